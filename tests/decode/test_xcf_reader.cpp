// XCF reader: formats, blending, the layer tree and GIMP's own files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "decode/xcf_internal.h"
#include "tests/decode/xcf_test_support.h"
#include "tests/decode/xcf_test_writer.h"
#include "tests/support/test_paths.h"

namespace {

// Returns the largest per-byte absolute difference. Vectors of different sizes start at 256, above
// any possible byte difference, so a length mismatch fails any check of 255 or less.
int max_difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    int worst = a.size() == b.size() ? 0 : 256;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    return worst;
}

// 70 x 3 pixels: two tile columns, the second one 6 pixels wide.
XcfTestImage gradient_image(uint32_t version, bool file_tag, uint32_t precision, uint32_t compression)
{
    XcfTestImage image;
    image.version = version;
    image.file_tag = file_tag;
    image.precision = precision;
    image.compression = compression;
    image.width = 70;
    image.height = 3;
    XcfTestLayer layer;
    layer.width = 70;
    layer.height = 3;
    layer.properties = {xcf_prop_mode(kXcfModeNormal)};
    // Red steps through 17 levels along x, green is 0, 0.5 and 1 by row, and blue stays 0.25.
    // Every fifth column has alpha 0.6, so partly transparent pixels fall in both tile columns.
    for (uint32_t y = 0; y < 3; ++y)
        for (uint32_t x = 0; x < 70; ++x)
            layer.samples.insert(layer.samples.end(), {(x % 17) / 16.0, y / 2.0, 0.25, x % 5 == 0 ? 0.6 : 1.0});
    image.layers.push_back(layer);
    return image;
}

struct FormatCase {
    uint32_t version;
    bool file_tag;
    uint32_t precision;
    XcfFailure failure;
};

// Each row is decoded with all three compressions. Versions 4 to 6 and 24 and up are refused
// outright, and a precision is refused where its version does not allow it: 200 is refused in
// version 10 but loads in version 12.
const FormatCase kFormats[] = {
    {0, true, 150, XCF_OK},         {1, false, 150, XCF_OK},        {3, false, 150, XCF_OK},
    {4, false, 150, XCF_REFUSED},   {5, false, 150, XCF_REFUSED},   {6, false, 150, XCF_REFUSED},
    {7, false, 150, XCF_OK},        {10, false, 150, XCF_OK},       {10, false, 200, XCF_REFUSED},
    {11, false, 100, XCF_OK},       {11, false, 600, XCF_REFUSED},  {12, false, 200, XCF_OK},
    {12, false, 125, XCF_REFUSED},  {12, false, 175, XCF_OK},       {12, false, 400, XCF_REFUSED},
    {12, false, 800, XCF_REFUSED},  {12, false, 50, XCF_REFUSED},   {13, false, 250, XCF_OK},
    {16, false, 300, XCF_OK},       {16, false, 375, XCF_OK},       {20, false, 500, XCF_OK},
    {20, false, 550, XCF_OK},       {23, false, 600, XCF_OK},       {23, false, 650, XCF_OK},
    {23, false, 700, XCF_OK},       {23, false, 750, XCF_OK},       {24, false, 150, XCF_REFUSED},
    {100, false, 150, XCF_REFUSED},
};

TEST(XcfReader, VersionsPrecisionsAndCompressionsGiveTheStoredPixels)
{
    for (const FormatCase& format : kFormats) {
        for (uint32_t compression = 0; compression <= 2; ++compression) {
            SCOPED_TRACE("version " + std::to_string(format.version) + " precision " +
                         std::to_string(format.precision) + " compression " + std::to_string(compression));
            XcfTestImage image = gradient_image(format.version, format.file_tag, format.precision, compression);
            image.rle_wide_counts = format.version == 13;
            const XcfDecoded decoded = xcf_test_decode(xcf_test_write(image).bytes);
            EXPECT_EQ(decoded.ok, format.failure == XCF_OK);
            EXPECT_EQ(decoded.info.failure, format.failure);
            if (!decoded.ok)
                continue;
            EXPECT_EQ(decoded.info.version, format.version);
            EXPECT_EQ(decoded.info.layer_count, 1u);
            ASSERT_EQ(decoded.rgba.size(), 70u * 3 * 4);
            // Precisions that are multiples of 100 hold linear values and the others encoded ones,
            // so 200 compares as linear while 150 and 175 compare as encoded. Alpha is compared
            // unencoded at every precision.
            const bool linear = format.precision % 100 == 0;
            int worst = 0;
            for (uint32_t i = 0; i < 70 * 3; ++i) {
                const double* s = &image.layers[0].samples[i * 4];
                for (int k = 0; k < 3; ++k)
                    worst = std::max(worst, std::abs(decoded.rgba[i * 4 + k] - xcf_test_expected_byte(s[k], linear)));
                worst = std::max(worst, std::abs(decoded.rgba[i * 4 + 3] - xcf_test_expected_byte(s[3], false)));
            }
            // Allows one step of rounding in any byte.
            EXPECT_LE(worst, 1);
        }
    }
}

// The bytes are big-endian, so 0x80 0x00 at precision 200 is 32768, giving 32768/65535. Results
// outside 0..1 clamp and NaN becomes 0. The size passed is the channel width, from 1 byte at
// precision 150 to 8 bytes at precision 700.
TEST(XcfReader, SampleConversionClampsAndMapsSpecialValues)
{
    struct Case {
        uint32_t precision;
        std::vector<uint8_t> bytes;
        float expected;
    } cases[] = {
        {150, {0x80}, 128.0f / 255.0f},
        {200, {0xFF, 0xFF}, 1.0f},
        {200, {0x80, 0x00}, 32768.0f / 65535.0f},
        {300, {0xFF, 0xFF, 0xFF, 0xFF}, 1.0f},
        {500, {0x38, 0x00}, 0.5f},      // half 0.5
        {500, {0x00, 0x01}, std::ldexp(1.0f, -24)},
        {500, {0x7C, 0x00}, 1.0f},      // +infinity
        {500, {0xFC, 0x00}, 0.0f},      // -infinity
        {500, {0x7E, 0x00}, 0.0f},      // NaN
        {500, {0x40, 0x00}, 1.0f},      // 2.0 clamped
        {600, {0x3F, 0x00, 0x00, 0x00}, 0.5f},
        {600, {0xBF, 0x00, 0x00, 0x00}, 0.0f},
        {600, {0x7F, 0xC0, 0x00, 0x00}, 0.0f},   // NaN
        {600, {0x7F, 0x80, 0x00, 0x00}, 1.0f},   // +infinity
        {700, {0x3F, 0xD0, 0, 0, 0, 0, 0, 0}, 0.25f},
        {700, {0x7F, 0xF0, 0, 0, 0, 0, 0, 0}, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.precision);
        EXPECT_FLOAT_EQ(xcf_channel_to_float(c.precision, uint32_t(c.bytes.size()), c.bytes.data()), c.expected);
    }
}

// The final encoding uses a table of where each byte value starts; it must
// give what the formula gives, also right at and around every start.
TEST(XcfReader, TableEncodingMatchesTheFormula)
{
    // Zero-initialise the reader, then fill the tables that the encoder and these checks read.
    XcfReader reader = {};
    xcf_init_tables(&reader);
    auto formula = [](float linear) {
        const float v = xcf_linear_to_srgb(linear);
        // !(v > 0) sends NaN, negatives and zero to 0, values of 1 or more give 255, and the rest
        // round half up: v = 0.5 gives int(128.0) = 128.
        return !(v > 0.0f) ? 0 : v >= 1.0f ? 255 : int(v * 255.0f + 0.5f);
    };
    std::vector<float> values = {-1.0f, -0.0f, 0.0f, 1e-30f, 0.5f, 1.0f, 1.5f, 1e30f, std::nanf("")};
    // For bytes 1 to 255, tests each start value and the floats just below and above it, where a
    // table lookup could pick the neighbouring byte.
    for (uint32_t b = 1; b < 256; ++b) {
        const float start = reader.srgb_byte_start[b];
        values.insert(values.end(), {start, std::nextafter(start, -1.0f), std::nextafter(start, 2.0f)});
    }
    // Adds 1,000,001 evenly spaced inputs over 0..1.
    for (uint32_t i = 0; i <= 1000000; ++i)
        values.push_back(float(i) / 1000000.0f);
    int mismatches = 0;
    for (float v : values)
        mismatches += xcf_srgb_encode(&reader, v) != formula(v);
    EXPECT_EQ(mismatches, 0);
    // Both byte-indexed tables must equal their formulas exactly, with no tolerance.
    for (uint32_t b = 0; b < 256; ++b) {
        EXPECT_EQ(reader.byte_to_unit[b], float(b) / 255.0f);
        EXPECT_EQ(reader.byte_to_linear[b], xcf_srgb_to_linear(float(b) / 255.0f));
    }
}

// Blending takes the curves from interpolated tables. Over 0..1, a little
// beyond (where rounding can carry a blend) and past the tables they must
// be no further from the curves in double precision than the 32-bit
// formulas are.
TEST(XcfReader, FastCurvesAreAsCloseAsTheFormulas)
{
    // Index 0 collects the linear-to-sRGB direction and index 1 the reverse, for the fast tables
    // and the float formulas alike.
    double fast[2] = {};
    double formula[2] = {};
    // Keeps the largest relative error, skipping x = 0, whose exact value is 0, so nothing is
    // divided by zero.
    auto worst = [](double* slot, float value, double exact) {
        if (exact > 0.0)
            *slot = std::max(*slot, std::fabs(value - exact) / exact);
    };
    // 3,000,001 inputs from 0 to 3 in steps of one millionth, so values past 1 are covered too.
    for (uint32_t i = 0; i <= 3000000; ++i) {
        const float x = float(i) / 1000000.0f;
        // The references are computed in double precision from the piecewise sRGB curves.
        const double srgb = x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(double(x), 1.0 / 2.4) - 0.055;
        const double linear = x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
        worst(&fast[0], xcf_linear_to_srgb_fast(x), srgb);
        worst(&formula[0], xcf_linear_to_srgb(x), srgb);
        worst(&fast[1], xcf_srgb_to_linear_fast(x), linear);
        worst(&formula[1], xcf_srgb_to_linear(x), linear);
    }
    EXPECT_LE(fast[0], formula[0]);
    EXPECT_LE(fast[1], formula[1]);
    EXPECT_LT(fast[0], 2e-7);
    EXPECT_LT(fast[1], 5e-7);
    // Negative input must give exactly what the formulas give.
    EXPECT_EQ(xcf_linear_to_srgb_fast(-0.5f), xcf_linear_to_srgb(-0.5f));
    EXPECT_EQ(xcf_srgb_to_linear_fast(-0.5f), xcf_srgb_to_linear(-0.5f));
}

// 50 % blue over opaque red: normal mode mixes linear light, legacy normal
// and the perceptual composite space mix the sRGB-encoded values.
TEST(XcfReader, LegacyAndNormalModesBlendInTheirOwnSpaces)
{
    // With blue at 0.5 opacity over red, a linear mix leaves red and blue at 0.5 linear, which
    // encodes to 188, while a mix of encoded values gives 128. Space −1 blends as an absent
    // property does, and −2 as 2 does.
    struct Case {
        uint32_t mode;
        int32_t space;   // stored composite space, 0 for none written
        int expected;
    } cases[] = {
        {kXcfModeNormal, 0, 188},   // linear_to_srgb(0.5)
        {kXcfModeNormal, -1, 188},
        {kXcfModeNormal, 2, 128},
        {kXcfModeNormal, -2, 128},
        {kXcfModeLegacyNormal, 0, 128},
        {kXcfModeLegacyNormal, 1, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " space " + std::to_string(c.space));
        XcfTestImage image;
        XcfTestLayer blue = xcf_test_solid_layer(1, 1, {0, 0, 1, 1});
        blue.properties = {xcf_prop_mode(c.mode), xcf_prop_float_opacity(0.5f)};
        if (c.space != 0)
            blue.properties.push_back(xcf_prop_u32(36, uint32_t(c.space)));
        // The red layer below is RGB without alpha, so every result is opaque and green stays 0.
        image.layers = {blue, xcf_test_solid_layer(1, 1, {1, 0, 0}, XCF_RGB)};
        const XcfDecoded decoded = xcf_test_decode(xcf_test_write(image).bytes);
        ASSERT_TRUE(decoded.ok);
        EXPECT_NEAR(decoded.rgba[0], c.expected, 1);
        EXPECT_EQ(decoded.rgba[1], 0);
        EXPECT_NEAR(decoded.rgba[2], c.expected, 1);
        EXPECT_EQ(decoded.rgba[3], 255);
    }
}

// A 12 × 12 layer at −10, −10 covers image pixels 0 and 1 in x and y with its own pixels 10 and
// 11. The other twelve pixels of the 4 × 4 image get no layer and stay transparent.
TEST(XcfReader, NegativeOffsetsClipAtTheTopLeft)
{
    XcfTestImage image;
    image.width = 4;
    image.height = 4;
    XcfTestLayer layer;
    layer.width = 12;
    layer.height = 12;
    layer.properties = {xcf_prop_offsets(-10, -10)};
    for (uint32_t y = 0; y < 12; ++y)
        for (uint32_t x = 0; x < 12; ++x)
            layer.samples.insert(layer.samples.end(), {x / 11.0, y / 11.0, 0.0, 1.0});
    image.layers.push_back(layer);
    const XcfDecoded decoded = xcf_test_decode(xcf_test_write(image).bytes);
    ASSERT_TRUE(decoded.ok);
    for (uint32_t y = 0; y < 4; ++y) {
        for (uint32_t x = 0; x < 4; ++x) {
            const uint8_t* p = &decoded.rgba[(y * 4 + x) * 4];
            if (x < 2 && y < 2) {
                EXPECT_NEAR(p[0], xcf_test_expected_byte((x + 10) / 11.0, false), 1);
                EXPECT_NEAR(p[1], xcf_test_expected_byte((y + 10) / 11.0, false), 1);
                EXPECT_EQ(p[3], 255);
            } else {
                EXPECT_EQ(p[3], 0) << x << "," << y;
            }
        }
    }
}

// The children of a pass-through group, some in legacy mode, with a mask
// and partial opacity, over a gradient.
std::vector<XcfTestLayer> pass_through_children()
{
    XcfTestLayer legacy = xcf_test_solid_layer(3, 2, {0.1, 0.9, 0.3, 0.8});
    legacy.properties = {xcf_prop_mode(kXcfModeLegacyNormal), xcf_prop_float_opacity(0.7f), xcf_prop_offsets(1, 1)};
    XcfTestLayer masked = xcf_test_solid_layer(4, 3, {0.9, 0.2, 0.6, 0.5});
    masked.properties = {xcf_prop_mode(kXcfModeNormal)};
    // Twelve mask values, one per pixel of the 4 × 3 layer.
    masked.mask = {0, 0.25, 0.5, 1, 1, 1, 0.75, 0.3, 0.6, 0, 1, 0.2};
    return {legacy, masked};
}

XcfTestLayer gradient_background()
{
    XcfTestLayer background;
    background.width = 5;
    background.height = 4;
    background.type = XCF_RGB;
    background.properties = {xcf_prop_mode(kXcfModeNormal)};
    // 20 pixels of the 5 × 4 background, with red rising from 0 to 1 across them and green
    // falling.
    for (uint32_t i = 0; i < 20; ++i)
        background.samples.insert(background.samples.end(), {i / 19.0, 1 - i / 19.0, 0.5});
    return background;
}

// Decodes the children placed directly over the background, then the same children inside a
// pass-through group at {0} with the background at {1}. The two results must match byte for byte.
// layer_count of 4 counts the group as a layer.
TEST(XcfReader, PassThroughGroupAtFullOpacityEqualsItsChildrenFlattened)
{
    XcfTestImage flat;
    flat.width = 5;
    flat.height = 4;
    flat.layers = pass_through_children();
    flat.layers.push_back(gradient_background());

    // The copy keeps the 5 × 4 size; only its layer list is replaced.
    XcfTestImage grouped = flat;
    XcfTestLayer group = xcf_test_solid_layer(5, 4, {0, 0, 0, 0});
    group.properties = {xcf_prop_group(), xcf_prop_mode(kXcfModePassThrough), xcf_prop_path({0})};
    grouped.layers = {group};
    std::vector<XcfTestLayer> children = pass_through_children();
    for (uint32_t i = 0; i < children.size(); ++i) {
        children[i].properties.push_back(xcf_prop_path({0, i}));
        grouped.layers.push_back(children[i]);
    }
    XcfTestLayer background = gradient_background();
    background.properties.push_back(xcf_prop_path({1}));
    grouped.layers.push_back(background);

    const XcfDecoded a = xcf_test_decode(xcf_test_write(flat).bytes);
    const XcfDecoded b = xcf_test_decode(xcf_test_write(grouped).bytes);
    ASSERT_TRUE(a.ok);
    ASSERT_TRUE(b.ok);
    EXPECT_EQ(b.info.layer_count, 4u);
    EXPECT_LE(max_difference(a.rgba, b.rgba), 0);

    // Half opacity mixes the group's result with what lies below it.
    grouped.layers[0].properties.push_back(xcf_prop_float_opacity(0.5f));
    const XcfDecoded half = xcf_test_decode(xcf_test_write(grouped).bytes);
    ASSERT_TRUE(half.ok);
    // A difference above 10 shows that the group's opacity changes the result rather than being
    // ignored.
    EXPECT_GT(max_difference(a.rgba, half.rgba), 10);
}

// A group at {1} holds green at {1, 0} over red at {1, 1}; blue is listed after the group and an
// empty group comes first. The single pixel must come out pure green. The first layer in file
// order is on top, inside a group as outside, and the empty group adds nothing.
TEST(XcfReader, FileOrderIsTopMostFirstAlsoInsideGroups)
{
    XcfTestImage image;
    XcfTestLayer group = xcf_test_solid_layer(1, 1, {0, 0, 0, 0});
    group.properties = {xcf_prop_group(), xcf_prop_mode(kXcfModeNormal), xcf_prop_path({0})};
    XcfTestLayer green = xcf_test_solid_layer(1, 1, {0, 1, 0, 1});
    green.properties = {xcf_prop_path({0, 0})};
    XcfTestLayer red = xcf_test_solid_layer(1, 1, {1, 0, 0, 1});
    red.properties = {xcf_prop_path({0, 1})};
    XcfTestLayer blue = xcf_test_solid_layer(1, 1, {0, 0, 1, 1});
    XcfTestLayer empty_group = group;
    empty_group.properties = {xcf_prop_group()};
    image.layers = {empty_group, group, green, red, blue};
    image.layers[1].properties.back() = xcf_prop_path({1});
    image.layers[2].properties.back() = xcf_prop_path({1, 0});
    image.layers[3].properties.back() = xcf_prop_path({1, 1});
    const XcfDecoded decoded = xcf_test_decode(xcf_test_write(image).bytes);
    ASSERT_TRUE(decoded.ok);
    EXPECT_EQ(decoded.rgba, (std::vector<uint8_t>{0, 255, 0, 255}));
}

// Each case moves the top layer's first tile 100 bytes past the end of the file. A hidden layer,
// or one at opacity 0 (integer or float), must still load and show the red beneath it, so its
// damaged tiles cannot stop the load. A visible, opaque layer must fail.
TEST(XcfReader, HiddenOrTransparentLayerWithDamagedTilesStillLoads)
{
    struct Case {
        XcfTestProperty property;
        bool ok;
    } cases[] = {
        {xcf_prop_visible(false), true},
        {xcf_prop_u32(6, 0), true},
        {xcf_prop_float_opacity(0.0f), true},
        {xcf_prop_visible(true), false},
    };
    for (const Case& c : cases) {
        XcfTestImage image;
        XcfTestLayer damaged = xcf_test_solid_layer(1, 1, {0, 1, 0, 1});
        damaged.properties = {c.property};
        image.layers = {damaged, xcf_test_solid_layer(1, 1, {1, 0, 0, 1})};
        XcfTestFile file = xcf_test_write(image);
        xcf_test_put_offset(&file, image.version, file.first_tile_field[0], file.bytes.size() + 100);
        const XcfDecoded decoded = xcf_test_decode(file.bytes);
        EXPECT_EQ(decoded.ok, c.ok) << c.property.type;
        if (c.ok) {
            EXPECT_EQ(decoded.rgba, (std::vector<uint8_t>{255, 0, 0, 255}));
        }
    }
}

// GIMP's files and GIMP's own composite of each (make-fixtures.sh).
TEST(XcfReader, GimpFilesMatchGimpsComposite)
{
    // Each fixture is 8 × 6, so its composite is 8 × 6 × 4 = 192 bytes. Alpha is compared
    // everywhere and colour only where GIMP's alpha is non-zero, each within one step.
    const char* names[] = {
        "layers-u8-rle",          "layers-u8-zlib",         "layers-u16-linear-rle",     "layers-u32-gamma-zlib",
        "layers-half-gamma-zlib", "layers-float-linear-rle", "layers-double-linear-zlib", "layers-grey-rle",
        "layers-indexed-rle",     "groups-u8-rle",           "groups-float-gamma-zlib",   "groups-u16-gamma-rle",
    };
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> xcf = test_data_read(std::string("xcf/") + name + ".xcf");
        const std::vector<uint8_t> expected = test_data_read(std::string("xcf/") + name + ".rgba");
        ASSERT_FALSE(xcf.empty());
        ASSERT_EQ(expected.size(), 8u * 6 * 4);
        const XcfDecoded decoded = xcf_test_decode(xcf);
        ASSERT_TRUE(decoded.ok) << decoded.info.failure;
        ASSERT_EQ(decoded.info.width, 8u);
        ASSERT_EQ(decoded.info.height, 6u);
        int worst_colour = 0;
        int worst_alpha = 0;
        for (size_t i = 0; i < expected.size(); i += 4) {
            worst_alpha = std::max(worst_alpha, std::abs(decoded.rgba[i + 3] - expected[i + 3]));
            if (expected[i + 3] == 0)
                continue;   // no colour to compare
            for (int k = 0; k < 3; ++k)
                worst_colour = std::max(worst_colour, std::abs(decoded.rgba[i + k] - expected[i + k]));
        }
        EXPECT_LE(worst_alpha, 1);
        EXPECT_LE(worst_colour, 1);
    }
}

}  // namespace
