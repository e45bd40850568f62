// The PNG optimiser on real files from a real encoder (tests/data/save, made
// by make_fixtures.sh with ImageMagick) and on crafted ones: whatever it
// returns is strictly smaller, shows the same pixels, keeps every ancillary
// chunk and the interlace method; whatever it cannot rebuild safely it
// refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include <lodepng.h>

#include "save/png_optimize.h"
#include "tests/save/png_test_support.h"
#include "tests/support/test_paths.h"

namespace {

std::vector<uint8_t> fixture(const char* name)
{
    return test_data_read(std::string("save/") + name);
}

void expect_same_picture(const std::vector<uint8_t>& source, const uint8_t* out, size_t out_size)
{
    const unsigned depth = png_test_file_depth(source.data(), source.size());
    const PngTestPixels a = png_test_decode(source.data(), source.size(), depth);
    const PngTestPixels b = png_test_decode(out, out_size, depth);
    ASSERT_TRUE(a.ok);
    ASSERT_TRUE(b.ok);
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    EXPECT_TRUE(a.rgba == b.rgba) << "pixels differ";
    EXPECT_EQ(png_test_ancillary(source.data(), source.size()), png_test_ancillary(out, out_size));
    EXPECT_EQ(png_test_interlace(source.data(), source.size()), png_test_interlace(out, out_size));
}

struct FixtureCase {
    const char* name;
    bool must_shrink;  // at preset 6
};

// What must shrink follows from what each file holds: RGB that fits a
// palette (screen), an alpha channel that is opaque everywhere
// (opaque_rgba, screen_bkgd, whose bKGD must follow into the palette),
// 16-bit samples that are 8-bit values (wide16), a 16-colour
// palette that packs into fewer bits or compresses better at 8 (palette).
// The plasma noise of photo, photo_plain and grey_interlaced is already
// within a few bytes of what DEFLATE gets in their colour modes (which side
// depends on the libdeflate version): either answer is fine there, a larger
// file never.
const FixtureCase kFixtures[] = {
    {"photo.png", false},  {"photo_plain.png", false}, {"screen.png", true}, {"screen_bkgd.png", true},
    {"palette.png", true}, {"deep16.png", true},       {"wide16.png", true},
    {"alpha.png", true},   {"opaque_rgba.png", true},  {"grey_interlaced.png", false},
};

TEST(PngOptimize, RealFilesNeverGrowAndKeepPixelsChunksAndInterlace)
{
    for (const FixtureCase& c : kFixtures) {
        const std::vector<uint8_t> png = fixture(c.name);
        ASSERT_FALSE(png.empty()) << c.name;
        for (int level : {0, 3, 6}) {
            SCOPED_TRACE(std::string(c.name) + " level " + std::to_string(level));
            uint8_t* out = nullptr;
            size_t out_size = 0;
            const int32_t result = tamsel_png_optimize(png.data(), png.size(), level, &out, &out_size);
            if (level == 6 && c.must_shrink) {
                EXPECT_EQ(result, 0);
            }
            if (result != 0) {
                EXPECT_EQ(out, nullptr);
                EXPECT_EQ(out_size, 0u);
                continue;
            }
            ASSERT_NE(out, nullptr);
            EXPECT_LT(out_size, png.size());
            expect_same_picture(png, out, out_size);
            tamsel_png_optimize_free(out, out_size);
        }
    }
}

TEST(PngOptimize, ReductionsTakeEffect)
{
    // RGB with few colours becomes a palette, also when a bKGD names its
    // background in RGB; an opaque alpha channel goes; 16-bit samples that
    // hold 8-bit values become 8-bit.
    const struct {
        const char* name;
        uint8_t colour_type;
        uint8_t bit_depth_at_most;
    } rows[] = {{"screen.png", 3, 8}, {"screen_bkgd.png", 3, 8}, {"opaque_rgba.png", 2, 8}, {"wide16.png", 2, 8}};
    for (const auto& row : rows) {
        const std::vector<uint8_t> png = fixture(row.name);
        uint8_t* out = nullptr;
        size_t out_size = 0;
        ASSERT_EQ(tamsel_png_optimize(png.data(), png.size(), 2, &out, &out_size), 0) << row.name;
        EXPECT_EQ(out[25], row.colour_type) << row.name;
        EXPECT_LE(out[24], row.bit_depth_at_most) << row.name;
        tamsel_png_optimize_free(out, out_size);
    }
}

std::vector<uint8_t> make_chunk(const char* type, const std::string& data)
{
    std::vector<uint8_t> chunk(12 + data.size());
    const uint32_t n = static_cast<uint32_t>(data.size());
    chunk[0] = uint8_t(n >> 24);
    chunk[1] = uint8_t(n >> 16);
    chunk[2] = uint8_t(n >> 8);
    chunk[3] = uint8_t(n);
    std::memcpy(&chunk[4], type, 4);
    std::memcpy(&chunk[8], data.data(), data.size());
    const uint32_t crc = lodepng_crc32(&chunk[4], 4 + data.size());
    for (int i = 0; i < 4; ++i)
        chunk[8 + data.size() + i] = uint8_t(crc >> (24 - 8 * i));
    return chunk;
}

// Inserts a chunk right after IHDR (before = true) or right before IEND.
std::vector<uint8_t> with_chunk(std::vector<uint8_t> png, const std::vector<uint8_t>& chunk, bool after_ihdr)
{
    const size_t at = after_ihdr ? 33 : png.size() - 12;
    png.insert(png.begin() + long(at), chunk.begin(), chunk.end());
    return png;
}

// Few colours in an RGBA file: the optimiser wants a palette.
std::vector<uint8_t> few_colour_rgba()
{
    std::vector<uint8_t> rgba(64 * 64 * 4);
    for (size_t i = 0; i < 64 * 64; ++i) {
        const uint8_t v = uint8_t((i / 64 / 8 + i % 64 / 8) % 4 * 60);
        rgba[i * 4 + 0] = v;
        rgba[i * 4 + 1] = uint8_t(255 - v);
        rgba[i * 4 + 2] = 40;
        rgba[i * 4 + 3] = 255;
    }
    // LodePNG would pick a palette itself; force RGBA as a plain writer would.
    unsigned char* out = nullptr;
    size_t out_size = 0;
    LodePNGState state;
    lodepng_state_init(&state);
    state.encoder.auto_convert = 0;
    state.info_png.color.colortype = LCT_RGBA;
    state.info_png.color.bitdepth = 8;
    lodepng_encode(&out, &out_size, rgba.data(), 64, 64, &state);
    lodepng_state_cleanup(&state);
    std::vector<uint8_t> png(out, out + out_size);
    std::free(out);
    return png;
}

TEST(PngOptimize, KeepsEveryAncillaryChunkInAValidPlace)
{
    // iCCP must stay before the new PLTE; a private copy-safe chunk and the
    // text chunks come along unchanged.
    unsigned char* z = nullptr;
    size_t z_size = 0;
    const std::string icc = png_test_rgb_profile();
    ASSERT_EQ(lodepng_zlib_compress(&z, &z_size, reinterpret_cast<const unsigned char*>(icc.data()), icc.size(),
                                    &lodepng_default_compress_settings), 0u);
    const std::string iccp = std::string("Test RGB") + '\0' + '\0' + std::string(reinterpret_cast<char*>(z), z_size);
    std::free(z);
    std::vector<uint8_t> png = few_colour_rgba();
    png = with_chunk(png, make_chunk("tEXt", std::string("Comment") + '\0' + "kept"), false);
    png = with_chunk(png, make_chunk("prVt", "private, safe to copy"), true);
    png = with_chunk(png, make_chunk("pHYs", std::string("\0\0\x0b\x13\0\0\x0b\x13\x01", 9)), true);
    png = with_chunk(png, make_chunk("iCCP", iccp), true);

    uint8_t* out = nullptr;
    size_t out_size = 0;
    ASSERT_EQ(tamsel_png_optimize(png.data(), png.size(), 1, &out, &out_size), 0);
    expect_same_picture(png, out, out_size);
    EXPECT_EQ(out[25], 3);  // palette
    const std::string text(reinterpret_cast<const char*>(out), out_size);
    EXPECT_LT(text.find("iCCP"), text.find("PLTE"));
    EXPECT_LT(text.find("PLTE"), text.find("IDAT"));
    EXPECT_LT(text.find("IDAT"), text.find("tEXt"));
    tamsel_png_optimize_free(out, out_size);
}

TEST(PngOptimize, RefusesWhatItCannotRebuild)
{
    const std::vector<uint8_t> good = few_colour_rgba();
    std::vector<uint8_t> bad_crc = good;
    bad_crc[40] ^= 1;  // inside IDAT's data
    std::vector<uint8_t> trailing = good;
    trailing.push_back(0);
    const std::vector<uint8_t> truncated(good.begin(), good.end() - 1);
    const std::vector<uint8_t> animated = with_chunk(good, make_chunk("acTL", std::string(8, '\0')), true);
    const std::vector<uint8_t> unsafe = with_chunk(good, make_chunk("prVT", "unknown, unsafe to copy"), true);
    std::vector<uint8_t> huge_length = good;
    huge_length[33] = 0x80;  // IDAT length beyond 2^31 - 1
    const struct {
        const char* what;
        const std::vector<uint8_t>* png;
    } rows[] = {{"bad CRC", &bad_crc}, {"byte after IEND", &trailing}, {"truncated", &truncated},
                {"animation", &animated}, {"unsafe unknown chunk", &unsafe}, {"chunk length", &huge_length}};
    for (const auto& row : rows) {
        uint8_t* out = reinterpret_cast<uint8_t*>(1);
        size_t out_size = 1;
        EXPECT_EQ(tamsel_png_optimize(row.png->data(), row.png->size(), 6, &out, &out_size), 1) << row.what;
        EXPECT_EQ(out, nullptr) << row.what;
        EXPECT_EQ(out_size, 0u) << row.what;
    }
}

TEST(PngOptimize, NullArgumentsLeaveOutputsAlone)
{
    const std::vector<uint8_t> png = few_colour_rgba();
    uint8_t sentinel = 0;
    uint8_t* out = &sentinel;
    size_t out_size = 7;
    EXPECT_EQ(tamsel_png_optimize(nullptr, png.size(), 2, &out, &out_size), 1);
    EXPECT_EQ(out, &sentinel);
    EXPECT_EQ(out_size, 7u);
    EXPECT_EQ(tamsel_png_optimize(png.data(), png.size(), 2, nullptr, &out_size), 1);
    EXPECT_EQ(tamsel_png_optimize(png.data(), png.size(), 2, &out, nullptr), 1);
    EXPECT_EQ(out_size, 7u);
    tamsel_png_optimize_free(nullptr, 5);
    tamsel_png_optimize_free(&sentinel, 0);
}

TEST(PngOptimize, TimeLimitReturnsTheBestSoFar)
{
    // 1024 x 768 of busy RGB stored without compression: every trial at
    // preset 6 takes a while, all of them far longer than the limit.
    const unsigned w = 1024, h = 768;
    std::vector<uint8_t> rgb(size_t(w) * h * 3);
    uint32_t seed = 12345;
    for (size_t i = 0; i < rgb.size(); ++i) {
        seed = seed * 1103515245u + 12345u;
        rgb[i] = uint8_t((i / 3 % w) + ((seed >> 16) & 15));
    }
    LodePNGState state;
    lodepng_state_init(&state);
    state.info_raw.colortype = LCT_RGB;
    state.info_png.color.colortype = LCT_RGB;
    state.encoder.auto_convert = 0;
    state.encoder.zlibsettings.btype = 0;
    unsigned char* stored = nullptr;
    size_t stored_size = 0;
    ASSERT_EQ(lodepng_encode(&stored, &stored_size, rgb.data(), w, h, &state), 0u);
    lodepng_state_cleanup(&state);
    const std::vector<uint8_t> png(stored, stored + stored_size);
    std::free(stored);

    // The limit has to leave room for the decode and one trial, which on a
    // loaded machine under the sanitizers can take longer than the 300 ms
    // the test would like: a run at preset 0 (one light trial) measures it.
    uint8_t* out = nullptr;
    size_t out_size = 0;
    auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(png_optimize_with_limit(png.data(), png.size(), 0, 60000, &out, &out_size), 0);
    const auto one_trial = std::chrono::steady_clock::now() - started;
    tamsel_png_optimize_free(out, out_size);
    out = nullptr;
    const auto limit = std::max<std::chrono::milliseconds>(
        std::chrono::milliseconds(300), 2 * std::chrono::duration_cast<std::chrono::milliseconds>(one_trial));

    started = std::chrono::steady_clock::now();
    ASSERT_EQ(png_optimize_with_limit(png.data(), png.size(), 6, static_cast<uint32_t>(limit.count()), &out, &out_size), 0);
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_LT(took, limit + std::chrono::seconds(8));
    EXPECT_LT(out_size, png.size());
    expect_same_picture(png, out, out_size);
    tamsel_png_optimize_free(out, out_size);
}

TEST(PngOptimize, NoTimeLeftMeansNoResult)
{
    const std::vector<uint8_t> png = few_colour_rgba();
    uint8_t* out = nullptr;
    size_t out_size = 0;
    EXPECT_EQ(png_optimize_with_limit(png.data(), png.size(), 6, 0, &out, &out_size), 1);
    EXPECT_EQ(out, nullptr);
}

}  // namespace
