// The median-cut quantiser: the colour budget with transparency, 64-bit sums
// on large images, the colour key, 16-bit input and validation.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "core/cancel_flag.h"
#include "image/image_alloc.h"
#include "save/png_quantize.h"

namespace {

// Packs an RGBA pixel into one uint32_t with R in the low byte, so a std::set can count distinct
// output colours and transparent black packs to 0.
uint32_t packed(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

TEST(PngQuantize, ThreeHundredColoursAndTransparencyGive255PlusTransparentBlack)
{
    // 300 opaque colours in 300 different bins, then fully transparent pixels
    // whose colour channels are not zero.
    std::vector<uint8_t> rgba;
    for (int i = 0; i < 300; ++i) {
        // Each colour is written 1 + i % 3 times, so bins differ in weight; the 300 colours give
        // 100 * 1 + 100 * 2 + 100 * 3 = 600 pixels.
        for (int copy = 0; copy < 1 + i % 3; ++copy) {
            // R and G step by 24 over ten values and B by 60 over three, giving 10 x 10 x 3 = 300
            // distinct colours; i = 123 gives (72, 48, 60).
            rgba.push_back(uint8_t((i % 10) * 24));
            rgba.push_back(uint8_t((i / 10 % 10) * 24));
            rgba.push_back(uint8_t((i / 100) * 60));
            rgba.push_back(255);
        }
    }
    // The fifty transparent pixels carry colour on purpose: the output must turn them into
    // all-zero bytes whatever their RGB.
    for (int i = 0; i < 50; ++i) {
        const uint8_t t[4] = {200, 100, 50, 0};
        rgba.insert(rgba.end(), t, t + 4);
    }
    // 600 opaque plus 50 transparent pixels, so count is 650.
    const uint64_t count = rgba.size() / 4;
    uint8_t* out = nullptr;
    ASSERT_EQ(encode_png_quantize(rgba.data(), count, 8, &out), 0);
    std::set<uint32_t> opaque;
    for (uint64_t i = 0; i < count; ++i) {
        const uint8_t* p = out + i * 4;
        // Input alpha decides the check: transparent input must come out as packed 0, and opaque
        // input must stay fully opaque.
        if (rgba[i * 4 + 3] == 0) {
            EXPECT_EQ(packed(p), 0u) << i;
        } else {
            EXPECT_EQ(p[3], 255) << i;
            opaque.insert(packed(p));
        }
    }
    // With transparent black taking one entry, the 300 input colours must come out as exactly 255
    // distinct opaque colours.
    EXPECT_EQ(opaque.size(), 255u);
    EXPECT_EQ(opaque.count(0u), 0u);
    image_free(out);
}

TEST(PngQuantize, LargeWhiteImageStaysWhite)
{
    // 4200 x 4200 white: each channel sums to 4.5e9, beyond 32 bits.
    const uint64_t count = 4200ull * 4200ull;
    // Every byte is 255, so the only right output is the input itself, byte for byte; 17,640,000
    // pixels is under the 64000001 count refused further down.
    std::vector<uint8_t> rgba(count * 4, 255);
    uint8_t* out = nullptr;
    ASSERT_EQ(encode_png_quantize(rgba.data(), count, 8, &out), 0);
    EXPECT_EQ(std::memcmp(out, rgba.data(), rgba.size()), 0);
    image_free(out);
}

TEST(PngQuantize, SixteenBitInputUsesTheHighByte)
{
    std::vector<uint8_t> rgba8;
    std::vector<uint8_t> rgba16;
    for (int i = 0; i < 4000; ++i) {
        // Bytes wrap through uint8_t, and every fifth pixel has alpha 128; i = 10 gives (70, 32,
        // 0, 128).
        const uint8_t p[4] = {uint8_t(i * 7), uint8_t(i * 13 >> 2), uint8_t(i >> 4), uint8_t(i % 5 ? 255 : 128)};
        for (int c = 0; c < 4; ++c) {
            rgba8.push_back(p[c]);
            // Each 16-bit channel is stored high byte first: the 8-bit value, then a per-channel
            // low byte that must not change the result.
            rgba16.push_back(p[c]);
            rgba16.push_back(uint8_t(0x5a + c));  // the low byte must not matter
        }
    }
    uint8_t* a = nullptr;
    uint8_t* b = nullptr;
    ASSERT_EQ(encode_png_quantize(rgba8.data(), 4000, 8, &a), 0);
    ASSERT_EQ(encode_png_quantize(rgba16.data(), 4000, 16, &b), 0);
    // Both outputs are 4 bytes per pixel, so equal bytes show the 16-bit path used only each
    // channel's first byte.
    EXPECT_EQ(std::memcmp(a, b, 4000 * 4), 0);
    image_free(a);
    image_free(b);
}

TEST(PngQuantize, ColourKey)
{
    const struct {
        uint8_t rgba[4];
        uint32_t key;
    } rows[] = {
        {{0, 0, 0, 255}, 15u << 15},
        {{255, 255, 255, 255}, 0x1f | (0x1f << 5) | (0x1f << 10) | (15u << 15)},
        {{8, 16, 24, 240}, 1 | (2 << 5) | (3 << 10) | (14u << 15)},
        {{7, 0, 0, 239}, 14u << 15},
        {{0, 0, 0, 1}, 0},
    };
    // The rows show the key layout: R, G and B keep their top five bits at bits 0, 5 and 10 (8,
    // 16, 24 become 1, 2, 3; 7 becomes 0), and alpha sits from bit 15, with 255 giving 15, both
    // 240 and 239 giving 14, and alpha 1 giving a key of 0.
    for (const auto& row : rows)
        EXPECT_EQ(encode_quant_key(row.rgba), row.key);
}

TEST(PngQuantize, RefusesBadInputAndCancel)
{
    std::vector<uint8_t> rgba(64, 7);
    // out starts non-null so the test can see that a refusal clears it.
    uint8_t* out = reinterpret_cast<uint8_t*>(1);
    EXPECT_EQ(encode_png_quantize(rgba.data(), 16, 12, &out), 1);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(encode_png_quantize(rgba.data(), 0, 8, &out), 1);
    EXPECT_EQ(encode_png_quantize(nullptr, 16, 8, &out), 1);
    EXPECT_EQ(encode_png_quantize(rgba.data(), 64000001, 8, &out), 1);
    // With the shared cancel flag raised, valid input also fails with out null; the flag is
    // cleared after so later tests run normally.
    ui_cancel_request();
    EXPECT_EQ(encode_png_quantize(rgba.data(), 16, 8, &out), 1);
    EXPECT_EQ(out, nullptr);
    ui_cancel_clear();
}

}  // namespace
