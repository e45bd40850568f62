/*
 * Tests the resizing code in three layers: image_resize_target turns a mode, two values and
 * options into target dimensions; image_filter_kernel and image_resample_weights give filter
 * values and per-output tap tables; image_resample_view and image_resample_view_with resample a
 * PixelView into a packed buffer. Pixel buffers use the local Pixels type, top-down with four
 * bytes per pixel. Results are checked against exact values, against a transposed run, or against
 * the stb reference inside a margin. image_resample_view returns 1 on success, 0 for refused
 * arguments and -1 when the cancel flag stops it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "image/image_resample.h"
#include "stb_reference.h"

namespace {

// Baseline options: Lanczos3, aspect kept, 96 dpi not applied; each table row changes only what it
// tests.
ResizeOptions options(int32_t mode, double a, double b)
{
    ResizeOptions o{};
    o.value1 = a;
    o.value2 = b;
    o.mode = mode;
    o.filter = RESIZE_FILTER_LANCZOS3;
    o.keep_aspect = 1;
    o.dpi = 96;
    return o;
}

struct TargetCase {
    const char* what;
    uint32_t w, h;
    ResizeOptions o;
    bool ok;
    uint32_t tw, th;
};

// Lets a table row adjust a copy of the baseline with a captureless lambda, which converts to this
// function pointer.
ResizeOptions with(ResizeOptions o, void (*change)(ResizeOptions&))
{
    change(o);
    return o;
}

TEST(ResizeTarget, Table)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Traced: 3 MP of 12 MP scales each side by sqrt(3/12) = 0.5; a short side of 1000 on 4000 x
    // 3000 scales by 1/3, and 4000/3 = 1333.3 gives 1333; 32768.5 rounds to 32769, one over the
    // side limit; height 10 x 100/4000 = 0.25 is raised to 1; leading_side 1 scales by the height,
    // 100/500, and -1 by the smaller of 0.4 and 0.2.
    const TargetCase cases[] = {
        {"12 MP", 4000, 3000, options(5, 12, 1), true, 4000, 3000},
        {"3 MP", 4000, 3000, options(5, 3, 1), true, 2000, 1500},
        {"long side", 4000, 3000, options(2, 1000, 1), true, 1000, 750},
        {"short side", 4000, 3000, options(3, 1000, 1), true, 1333, 1000},
        {"box", 4000, 3000, options(4, 1000, 1000), true, 1000, 750},
        {"size, no aspect", 4000, 3000, with(options(0, 640, 480), [](ResizeOptions& o) { o.keep_aspect = 0; }),
         true, 640, 480},
        {"size, width leads", 1000, 500, options(0, 400, 999), true, 400, 200},
        {"size, height leads", 1000, 500, with(options(0, 999, 100), [](ResizeOptions& o) { o.leading_side = 1; }),
         true, 200, 100},
        {"size, smaller scale", 1000, 500, with(options(0, 400, 100), [](ResizeOptions& o) { o.leading_side = -1; }),
         true, 200, 100},
        {"percent without aspect", 1000, 500,
         with(options(1, 50, 10), [](ResizeOptions& o) { o.keep_aspect = 0; }), true, 500, 50},
        {"shrink only at 200 %", 4000, 3000,
         with(options(1, 200, 1), [](ResizeOptions& o) { o.shrink_only = 1; }), true, 4000, 3000},
        {"enlarge only at 50 %", 4000, 3000,
         with(options(1, 50, 1), [](ResizeOptions& o) { o.enlarge_only = 1; }), true, 4000, 3000},
        {"shrink only per axis", 100, 100,
         with(options(0, 50, 300), [](ResizeOptions& o) { o.keep_aspect = 0, o.shrink_only = 1; }), true, 50, 100},
        {"both rules", 4000, 3000,
         with(options(1, 50, 1), [](ResizeOptions& o) { o.shrink_only = 1, o.enlarge_only = 1; }), false, 0, 0},
        {"32768.4", 1, 1, with(options(0, 32768.4, 1), [](ResizeOptions& o) { o.keep_aspect = 0; }), true, 32768, 1},
        {"32768.5", 1, 1, with(options(0, 32768.5, 1), [](ResizeOptions& o) { o.keep_aspect = 0; }), false, 0, 0},
        {"rounds to 0", 4000, 10, options(2, 100, 1), true, 100, 1},
        {"over 64 MP", 100, 100, with(options(0, 32768, 1954), [](ResizeOptions& o) { o.keep_aspect = 0; }), false, 0,
         0},
        {"at 64 MP", 100, 100, with(options(0, 32768, 1953), [](ResizeOptions& o) { o.keep_aspect = 0; }), true,
         32768, 1953},
        {"down to 1 x 1", 32768, 1953, with(options(0, 1, 1), [](ResizeOptions& o) { o.keep_aspect = 0; }), true, 1,
         1},
        {"NaN", 100, 100, options(2, nan, 1), false, 0, 0},
        {"NaN value 2", 100, 100, options(2, 50, nan), false, 0, 0},
        {"infinity", 100, 100, options(2, inf, 1), false, 0, 0},
        {"0", 100, 100, options(2, 0, 1), false, 0, 0},
        {"negative", 100, 100, options(2, -5, 1), false, 0, 0},
        {"value 2 is 0", 100, 100, options(2, 50, 0), false, 0, 0},
        {"huge megapixels", 100, 100, options(5, 1e300, 1), false, 0, 0},
        {"dpi 0", 100, 100, with(options(2, 50, 1), [](ResizeOptions& o) { o.set_dpi = 1, o.dpi = 0; }), false, 0,
         0},
        {"dpi 9601", 100, 100, with(options(2, 50, 1), [](ResizeOptions& o) { o.set_dpi = 1, o.dpi = 9601; }), false,
         0, 0},
        {"dpi 9600", 100, 100, with(options(2, 50, 1), [](ResizeOptions& o) { o.set_dpi = 1, o.dpi = 9600; }), true,
         50, 50},
        {"dpi 0 unused", 100, 100, with(options(2, 50, 1), [](ResizeOptions& o) { o.dpi = 0; }), true, 50, 50},
        {"mode 6", 100, 100, options(6, 50, 1), false, 0, 0},
        {"filter 4", 100, 100, with(options(2, 50, 1), [](ResizeOptions& o) { o.filter = 4; }), false, 0, 0},
        {"source too large", 32768, 1954, options(2, 50, 1), false, 0, 0},
        {"source empty", 0, 10, options(2, 50, 1), false, 0, 0},
    };
    for (const TargetCase& c : cases) {
        // Preset to 7; the outputs are checked only for accepted rows.
        uint32_t w = 7, h = 7;
        EXPECT_EQ(image_resize_target(c.w, c.h, &c.o, &w, &h), c.ok) << c.what;
        if (c.ok) {
            EXPECT_EQ(w, c.tw) << c.what;
            EXPECT_EQ(h, c.th) << c.what;
        }
    }
}

TEST(ResizeKernel, ValuesAndSupport)
{
    // Triangle is 1 - |x|; Mitchell is 8/9 at 0, 1/18 at 1 and ends at 2; Lanczos3 is 1 at 0, 0 at
    // 1, negative between 1 and 2 and ends at 3; the nearest filter has no kernel value.
    EXPECT_DOUBLE_EQ(image_filter_kernel(0.25, RESIZE_FILTER_TRIANGLE), 0.75);
    EXPECT_DOUBLE_EQ(image_filter_kernel(-1.0, RESIZE_FILTER_TRIANGLE), 0.0);
    EXPECT_NEAR(image_filter_kernel(0.0, RESIZE_FILTER_MITCHELL), 8.0 / 9.0, 1e-12);
    EXPECT_NEAR(image_filter_kernel(1.0, RESIZE_FILTER_MITCHELL), 1.0 / 18.0, 1e-12);
    EXPECT_NEAR(image_filter_kernel(1.999999, RESIZE_FILTER_MITCHELL), 0.0, 1e-6);
    EXPECT_DOUBLE_EQ(image_filter_kernel(2.0, RESIZE_FILTER_MITCHELL), 0.0);
    EXPECT_DOUBLE_EQ(image_filter_kernel(0.0, RESIZE_FILTER_LANCZOS3), 1.0);
    EXPECT_NEAR(image_filter_kernel(1.0, RESIZE_FILTER_LANCZOS3), 0.0, 1e-12);
    EXPECT_LT(image_filter_kernel(1.5, RESIZE_FILTER_LANCZOS3), 0.0);
    EXPECT_DOUBLE_EQ(image_filter_kernel(3.0, RESIZE_FILTER_LANCZOS3), 0.0);
    EXPECT_DOUBLE_EQ(image_filter_kernel(0.0, RESIZE_FILTER_NEAREST), 0.0);
}

TEST(ResizeWeights, LanczosHalvingHasTwelveInnerTapsSummingToOne)
{
    ResampleWeights t;
    // Halving widens the Lanczos support from 3 to 6 source pixels, so output i, centred at source
    // c = 2i + 0.5, reaches from ceil(c - 6) to floor(c + 6): 12 taps wherever that range lies
    // inside 0 to 63.
    ASSERT_TRUE(image_resample_weights(&t, 64, 32, RESIZE_FILTER_LANCZOS3));
    EXPECT_EQ(t.length, 32u);
    EXPECT_EQ(t.max_taps, 12u);
    for (uint32_t i = 0; i < 32; ++i) {
        const double c = 2.0 * i + 0.5;
        const int64_t lo = std::max<int64_t>(0, static_cast<int64_t>(std::ceil(c - 6)));
        const int64_t hi = std::min<int64_t>(63, static_cast<int64_t>(std::floor(c + 6)));
        EXPECT_EQ(t.first[i], static_cast<uint32_t>(lo)) << i;
        EXPECT_EQ(t.count[i], static_cast<uint32_t>(hi - lo + 1)) << i;
        // Outputs 3 to 28 see the whole range; i = 3 has c = 6.5 and taps 1 to 12, while i = 2 is
        // clipped at 0 to 11 taps.
        if (i >= 3 && i <= 28) {
            EXPECT_EQ(t.count[i], 12u) << i;
        }
        // Weights of one output lie contiguously from offset[i] and are renormalised to sum to 1
        // even where the range is clipped.
        double sum = 0;
        for (uint32_t k = 0; k < t.count[i]; ++k)
            sum += t.weights[t.offset[i] + k];
        EXPECT_NEAR(sum, 1.0, 1e-6) << i;
    }
    EXPECT_LT(t.count[0], 12u);
    EXPECT_LT(t.count[31], 12u);
    // Freeing resets the pointers, so the same table can be filled again below.
    image_resample_weights_free(&t);
    EXPECT_EQ(t.weights, nullptr);

    // No table is built for the nearest filter or for an empty source.
    EXPECT_FALSE(image_resample_weights(&t, 64, 32, RESIZE_FILTER_NEAREST));
    EXPECT_FALSE(image_resample_weights(&t, 0, 32, RESIZE_FILTER_TRIANGLE));
    // Enlarging keeps the kernel's own width: at most 2 x 3 + 1 taps.
    ASSERT_TRUE(image_resample_weights(&t, 10, 1000, RESIZE_FILTER_LANCZOS3));
    EXPECT_LE(t.max_taps, 7u);
    image_resample_weights_free(&t);
}

struct Pixels {
    uint32_t width, height;
    std::vector<uint32_t> data;  // 0xAARRGGBB: B, G, R, A in memory
    Pixels(uint32_t w, uint32_t h, uint32_t fill = 0) : width(w), height(h), data(static_cast<size_t>(w) * h, fill) {}
    PixelView view()
    {
        PixelView v;
        v.data = reinterpret_cast<uint8_t*>(data.data());
        v.width = width;
        v.height = height;
        v.stride = static_cast<int64_t>(width) * 4;
        return v;
    }
    uint8_t* bytes() { return reinterpret_cast<uint8_t*>(data.data()); }
    uint32_t& at(uint32_t x, uint32_t y) { return data[static_cast<size_t>(y) * width + x]; }
};

// Channel i of a packed pixel: 0 blue, 1 green, 2 red, 3 alpha.
int channel(uint32_t c, int i) { return static_cast<int>(c >> (8 * i) & 0xFF); }

Pixels resample(Pixels& src, uint32_t w, uint32_t h, int32_t filter, bool linear)
{
    // 0x12345678 marks any output the resampler failed to write.
    Pixels out(w, h, 0x12345678);
    EXPECT_EQ(image_resample_view(src.view(), out.bytes(), w, h, filter, linear, nullptr), 1);
    return out;
}

TEST(ResizePixels, CheckerboardHalvedByTriangleIsEvenGreyInside)
{
    Pixels src(32, 32);
    for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t x = 0; x < 32; ++x)
            src.at(x, y) = (x + y) % 2 ? 0xFFFFFFFFu : 0xFF000000u;
    // In gamma space the inner outputs are the plain average 0x80; in linear light black and white
    // average to 0.5, which converts back to about 188, 0xBC.
    for (bool linear : {false, true}) {
        Pixels out = resample(src, 16, 16, RESIZE_FILTER_TRIANGLE, linear);
        // Border outputs use clipped, renormalised taps; the inner ones see
        // the whole kernel.
        for (uint32_t y = 1; y < 15; ++y)
            for (uint32_t x = 1; x < 15; ++x)
                ASSERT_EQ(out.at(x, y), linear ? 0xFFBCBCBCu : 0xFF808080u) << x << "," << y;
    }
}

TEST(ResizePixels, TransparentAreasStayEmptyAndFaintPixelsKeepTheirColour)
{
    // Fully transparent white around one pixel of alpha 1: every output
    // either keeps that pixel's colour exactly (however faint) or is 0,
    // colour included; white never bleeds in.
    Pixels src(9, 9, 0x00FFFFFFu);
    // Alpha 1 with colour 0x0AC832: the colour must survive in full even though its weight is
    // tiny.
    src.at(4, 4) = 0x010AC832u;
    for (int32_t filter : {RESIZE_FILTER_TRIANGLE, RESIZE_FILTER_MITCHELL, RESIZE_FILTER_LANCZOS3}) {
        for (bool linear : {false, true}) {
            Pixels out = resample(src, 18, 18, filter, linear);
            int visible = 0;
            for (uint32_t y = 0; y < 18; ++y) {
                for (uint32_t x = 0; x < 18; ++x) {
                    const uint32_t px = out.at(x, y);
                    visible += px >> 24 != 0;
                    // Any output with colour at all must carry exactly that colour, so white from
                    // the alpha-0 surround cannot have mixed in.
                    if (px & 0xFFFFFF) {
                        ASSERT_EQ(px & 0xFFFFFF, 0x0AC832u) << filter << " " << x << "," << y;
                    }
                }
            }
            EXPECT_GT(visible, 0) << filter;
            // The corners lie out of every filter's reach from the single visible pixel and must
            // be zero throughout.
            EXPECT_EQ(out.at(0, 0), 0u) << filter;
            EXPECT_EQ(out.at(17, 17), 0u) << filter;
        }
    }
}

TEST(ResizePixels, SameSizeCopiesAndNearestPicksCentres)
{
    Pixels src(5, 3);
    for (uint32_t i = 0; i < src.data.size(); ++i)
        src.data[i] = 0x80000000u | i * 0x010203u;
    // Equal sizes copy the pixels unchanged, even with Lanczos3 in linear light.
    Pixels same = resample(src, 5, 3, RESIZE_FILTER_LANCZOS3, true);
    EXPECT_EQ(same.data, src.data);
    // Nearest takes the source under each output centre: x halves to x / 2, and row y's centre (y
    // + 0.5) x 3/2 floors to (2y + 1) x 3/4.
    Pixels near = resample(src, 10, 2, RESIZE_FILTER_NEAREST, false);
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 10; ++x)
            EXPECT_EQ(near.at(x, y), src.at(x / 2, (2 * y + 1) * 3 / 4));
}

TEST(ResizePixels, BothPassOrdersAgree)
{
    // 40 x 24 to 13 x 17 goes one way round, the transposed problem the
    // other: the results are each other's transposes.
    std::mt19937 random(5);
    // flipped is the transpose of src, filled from one seeded generator so every run sees the same
    // data.
    Pixels src(40, 24), flipped(24, 40);
    for (uint32_t y = 0; y < 24; ++y)
        for (uint32_t x = 0; x < 40; ++x)
            flipped.at(y, x) = src.at(x, y) = static_cast<uint32_t>(random());
    for (bool linear : {false, true}) {
        Pixels a = resample(src, 13, 17, RESIZE_FILTER_MITCHELL, linear);
        Pixels b = resample(flipped, 17, 13, RESIZE_FILTER_MITCHELL, linear);
        // The two pass orders round differently, so one step per channel is allowed.
        for (uint32_t y = 0; y < 17; ++y)
            for (uint32_t x = 0; x < 13; ++x)
                for (int c = 0; c < 4; ++c)
                    ASSERT_LE(std::abs(channel(a.at(x, y), c) - channel(b.at(y, x), c)), 1) << x << "," << y;
    }
}

TEST(ResizePixels, MatchesStbOnInnerPixels)
{
    std::mt19937 random(11);
    Pixels src(96, 80);
    for (uint32_t& px : src.data)
        px = static_cast<uint32_t>(random()) | 0x80000000u;  // alpha 128..255, colours at random
    struct Size {
        uint32_t w, h;
    };
    for (Size size : {Size{37, 29}, Size{150, 130}}) {
        for (int32_t filter : {RESIZE_FILTER_LANCZOS3, RESIZE_FILTER_MITCHELL}) {
            for (bool linear : {false, true}) {
                Pixels ours = resample(src, size.w, size.h, filter, linear);
                Pixels theirs(size.w, size.h);
                ASSERT_TRUE(stb_reference_resize(src.bytes(), 96, 80, theirs.bytes(), size.w, size.h, filter, linear));
                // stb clamps the edge instead of renormalising the clipped
                // kernel: compare where the kernel lies wholly inside.
                const uint32_t margin = 4 + 3 * 96 / size.w;
                int worst = 0;
                for (uint32_t y = margin; y + margin < size.h; ++y)
                    for (uint32_t x = margin; x + margin < size.w; ++x)
                        for (int c = 0; c < 4; ++c)
                            worst = std::max(worst, std::abs(channel(ours.at(x, y), c) - channel(theirs.at(x, y), c)));
                EXPECT_LE(worst, 1) << size.w << " filter " << filter << " linear " << linear;
            }
        }
    }
}

TEST(ResizePixels, ExtremeShapesNeedNoLargeBuffers)
{
    // Shrinking 32768 pixels to one and stretching one pixel to 32768 must keep a uniform colour
    // exactly.
    Pixels wide(32768, 2, 0xFF336699u);
    Pixels one = resample(wide, 1, 1, RESIZE_FILTER_LANCZOS3, true);
    EXPECT_EQ(one.at(0, 0), 0xFF336699u);
    Pixels dot(1, 1, 0x80102030u);
    Pixels line = resample(dot, 32768, 1, RESIZE_FILTER_MITCHELL, false);
    for (uint32_t px : line.data)
        ASSERT_EQ(px, 0x80102030u);
}

struct LineRaiser {
    CancelFlag flag{0};
    std::vector<uint32_t> lines;
};

void raise_before_line_10(void* context, uint32_t line)
{
    LineRaiser* raiser = static_cast<LineRaiser*>(context);
    raiser->lines.push_back(line);
    if (line == 10)
        raiser->flag.store(1);
}

// The flag is raised from the hook just before output line 10 is polled:
// the call stops there on any machine, lines 0..9 are written and line 10
// and after are not. Each path (same size, nearest, rows first, columns
// first) polls before every output line.
TEST(ResizePixels, CancelRaisedBeforeAKnownLineStopsThere)
{
    struct Row {
        const char* what;
        uint32_t width, height;  // target of a 300 x 200 source
        int32_t filter;
        bool linear_light;
        bool by_columns;  // the pass that writes the output runs over columns
    };
    const Row rows[] = {
        {"same size", 300, 200, RESIZE_FILTER_LANCZOS3, false, false},
        {"nearest", 150, 100, RESIZE_FILTER_NEAREST, false, false},
        {"rows first", 100, 190, RESIZE_FILTER_LANCZOS3, true, false},
        {"columns first", 290, 50, RESIZE_FILTER_MITCHELL, false, true},
    };
    Pixels src(300, 200, 0xFF808080u);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        LineRaiser raiser;
        const ResampleLineHook hook = {raise_before_line_10, &raiser};
        Pixels out(row.width, row.height, 0xA5A5A5A5u);
        EXPECT_EQ(image_resample_view_with(src.view(), out.bytes(), row.width, row.height, row.filter,
                                           row.linear_light, &raiser.flag, &hook),
                  -1);
        std::vector<uint32_t> expected(11);
        for (uint32_t i = 0; i < 11; ++i)
            expected[i] = i;
        EXPECT_EQ(raiser.lines, expected);
        // Where the writing pass runs over columns, a line is a column checked at its bottom
        // pixel; otherwise it is a row checked at its right end.
        const uint32_t lines = row.by_columns ? row.width : row.height;
        for (uint32_t line = 0; line < lines; ++line) {
            const uint32_t pixel = row.by_columns ? out.at(line, row.height - 1) : out.at(row.width - 1, line);
            // Lines before 10 are written; from 10 on the fill survives.
            EXPECT_EQ(pixel == 0xA5A5A5A5u, line >= 10) << "line " << line;
        }
    }
    // Raised before the start: nothing is done at all.
    CancelFlag raised{1};
    Pixels out(150, 100, 0xA5A5A5A5u);
    EXPECT_EQ(image_resample_view(src.view(), out.bytes(), 150, 100, RESIZE_FILTER_NEAREST, false, &raised), -1);
    EXPECT_EQ(out.at(0, 0), 0xA5A5A5A5u);
}

TEST(ResizePixels, RefusesBadArguments)
{
    Pixels src(4, 4);
    uint8_t out[64];
    // Filter 4, a null output, an empty view and a zero width each return 0.
    EXPECT_EQ(image_resample_view(src.view(), out, 4, 4, 4, false, nullptr), 0);
    EXPECT_EQ(image_resample_view(src.view(), nullptr, 2, 2, 1, false, nullptr), 0);
    EXPECT_EQ(image_resample_view(PixelView{}, out, 2, 2, 1, false, nullptr), 0);
    EXPECT_EQ(image_resample_view(src.view(), out, 0, 2, 1, false, nullptr), 0);
}

}  // namespace
