// The pixel effects on tiny regions whose results can be worked out by hand,
// the box blur against a plain window-sum reference, and every effect over
// degenerate and small regions at the ends of its range (in bounds under
// the sanitizers, alpha kept where it must be, inner-pixel borders kept).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "edit/effect_kernels.h"
#include "edit/effect_table.h"

namespace {

struct Region {
    uint32_t w = 0, h = 0;
    std::vector<uint8_t> px;
    Region(uint32_t width, uint32_t height) : w(width), h(height), px(size_t{width} * height * 4, 0) {}
    uint8_t* at(uint32_t x, uint32_t y) { return px.data() + (size_t{y} * w + x) * 4; }
    std::array<int, 4> get(uint32_t x, uint32_t y) const
    {
        const uint8_t* p = px.data() + (size_t{y} * w + x) * 4;
        return {p[0], p[1], p[2], p[3]};
    }
    void set(uint32_t x, uint32_t y, int b, int g, int r, int a)
    {
        uint8_t* p = at(x, y);
        p[0] = static_cast<uint8_t>(b);
        p[1] = static_cast<uint8_t>(g);
        p[2] = static_cast<uint8_t>(r);
        p[3] = static_cast<uint8_t>(a);
    }
};

// Blue 10x + 50y, green 200 - 10x, red 7y, alpha varied.
Region ramp(uint32_t w, uint32_t h)
{
    Region r(w, h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            r.set(x, y, (10 * x + 50 * y) & 255, (200 - 10 * x) & 255, (7 * y) & 255, (x * 37 + y * 11 + 1) & 255);
    return r;
}

Region noise_region(uint32_t w, uint32_t h, uint32_t seed)
{
    Region r(w, h);
    std::mt19937 random(seed);
    for (uint8_t& b : r.px)
        b = static_cast<uint8_t>(random());
    return r;
}

bool run(int effect, Region& r, int e, uint32_t seed = 1) { return effect_apply(effect, r.px.data(), r.w, r.h, e, seed); }

using Px = std::array<int, 4>;

TEST(EffectKernels, HandComputedPixels)
{
    struct Case {
        const char* what;
        int effect, e;
        uint32_t w, h;
        uint32_t x, y;
        Px expected;
    };
    // On ramp(w, h); each expectation worked out from the effect's rule.
    const Case cases[] = {
        // Blur 50, centre of 3x3: blue neighbours sum 8 x 60 = 480, mean 60,
        // (60 x 50 + 50 x 60 + 50) / 100 = 60; green 190 stays; red 7.
        {"blur inner", EFFECT_BLUR, 50, 3, 3, 1, 1, {60, 190, 7, 49}},
        {"blur border kept", EFFECT_BLUR, 99, 3, 3, 0, 1, {50, 200, 7, 12}},
        // Sharpen 99 on a linear ramp: the mean equals the centre.
        {"sharpen linear ramp", EFFECT_SHARPEN, 99, 3, 3, 1, 1, {60, 190, 7, 49}},
        // Emboss 60: bias 143; (2,2) sums 120+180+14=314 -> 104, (0,0)
        // 0+200+0 -> 66; 143 + 104 - 66 = 181 in all three channels.
        {"emboss", EFFECT_EMBOSS, 60, 3, 3, 1, 1, {181, 181, 181, 49}},
        // Emboss -255: bias clamp(-63 + 128) = 65; 65 + 38 = 103.
        {"emboss negative", EFFECT_EMBOSS, -255, 3, 3, 1, 1, {103, 103, 103, 49}},
        // Relief: (2,2) - (0,0) + 128: blue 120 + 128 -> 248, green 180 - 200
        // + 128 = 108, red 14 + 128 = 142.
        {"relief", EFFECT_RELIEF, 5, 3, 3, 1, 1, {248, 108, 142, 49}},
        // Rock 6: blue 60 + ((120 - 0 - 120) x 6) / 2 = 60; green 190 +
        // ((380 - 200 - 180) x 6) / 2 = 190; red 7 + ((14 - 0 - 14) x 6)/2.
        {"rock linear ramp", EFFECT_ROCK, 6, 3, 3, 1, 1, {60, 190, 7, 49}},
        // Sepia of (10, 20, 30): l = (11740 + 8970 + 1140 + 500) / 1000 = 22.
        // Solarize keeps >= 128 and mirrors below.
        {"solarize", EFFECT_SOLARIZE, 5, 3, 3, 2, 2, {135, 180, 241, 97}},
        // Pixelize 9 on 20 x 1: blocks 9, 9 and 2 wide, sampled at columns 4,
        // 13 and 19 (the last block's column 1).
        {"pixelize first block", EFFECT_PIXELIZE, 9, 20, 1, 0, 0, {40, 160, 0, 149}},
        {"pixelize second block", EFFECT_PIXELIZE, 9, 20, 1, 17, 0, {130, 70, 0, 226}},
        {"pixelize cut block", EFFECT_PIXELIZE, 9, 20, 1, 18, 0, {190, 10, 0, 192}},
        // Fragment 1 on 5 x 1: up and down clamp onto the pixel itself.
        {"fragment left edge", EFFECT_FRAGMENT, 1, 5, 1, 0, 0, {3, 198, 0, 1}},
        {"fragment middle", EFFECT_FRAGMENT, 1, 5, 1, 2, 0, {20, 180, 0, 75}},
        {"fragment right edge", EFFECT_FRAGMENT, 1, 5, 1, 4, 0, {38, 163, 0, 149}},
        // Zoom Blur 100 on 21 x 1: column 0 samples 0, 0, 1, 1, 1, 1, 2, 2:
        // (0 + 0 + 40 + 40 + 4) / 8 = 10; green (400 + 760 + 360 + 4) / 8.
        {"zoom blur", EFFECT_ZOOM_BLUR, 100, 21, 1, 0, 0, {10, 190, 0, 1}},
        // Column 20 samples 20, 20, 19 x 4, 18 x 2: (400 + 760 + 360 + 4) / 8
        // for blue, green 0 x 2 + 10 x 4 + 20 x 2.
        {"zoom blur far edge", EFFECT_ZOOM_BLUR, 100, 21, 1, 20, 0, {190, 10, 0, 229}},
        // Radial Blur 30 on 9 x 9, corner: samples (0,1), 5 x (0,0), (1,0):
        // blue (50 + 0 + 10 + 3) / 7 = 9, green (200 x 6 + 190 + 3) / 7 = 199,
        // red (7 + 3) / 7 = 1.
        {"radial blur corner", EFFECT_RADIAL_BLUR, 30, 9, 9, 0, 0, {9, 199, 1, 1}},
        // Twirl 100 on 5 x 5: (2,0) takes (4,1), (1,2) takes (2,1), the
        // centre and the corners stay.
        {"twirl top", EFFECT_TWIRL, 100, 5, 5, 2, 0, {90, 160, 7, 160}},
        {"twirl left", EFFECT_TWIRL, 100, 5, 5, 1, 2, {70, 180, 7, 86}},
        {"twirl centre", EFFECT_TWIRL, 100, 5, 5, 2, 2, {120, 180, 14, 97}},
        {"twirl corner", EFFECT_TWIRL, 100, 5, 5, 0, 0, {0, 200, 0, 1}},
        // Radial Brighten -127 on 5 x 5: the centre gets -127 (clamped), the
        // corners (factor 0) stay.
        {"brighten centre darkest", EFFECT_RADIAL_BRIGHTEN, -127, 5, 5, 2, 2, {0, 53, 0, 97}},
        {"brighten corner kept", EFFECT_RADIAL_BRIGHTEN, -127, 5, 5, 4, 4, {240, 160, 28, 193}},
        // One pixel: the factor 1.
        {"brighten one pixel", EFFECT_RADIAL_BRIGHTEN, 50, 1, 1, 0, 0, {50, 250, 50, 1}},
        {"brighten one pixel clamps", EFFECT_RADIAL_BRIGHTEN, 127, 1, 1, 0, 0, {127, 255, 127, 1}},
        // 3D Button 1 on 6 x 6 (border 1): top lightens by 96, left by 64,
        // bottom darkens by 88, right by 48; the inside stays.
        {"button top", EFFECT_BUTTON_3D, 1, 6, 6, 2, 0, {20 + (235 * 96 + 127) / 255, 180 + (75 * 96 + 127) / 255, (255 * 96 + 127) / 255, 75}},
        {"button left", EFFECT_BUTTON_3D, 1, 6, 6, 0, 2, {100 + (155 * 64 + 127) / 255, 200 + (55 * 64 + 127) / 255,
                                                          14 + (241 * 64 + 127) / 255, 23}},
        {"button bottom-left corner is left", EFFECT_BUTTON_3D, 1, 6, 6, 0, 5,
         {250 + (5 * 64 + 127) / 255, 200 + (55 * 64 + 127) / 255, 35 + (220 * 64 + 127) / 255, 56}},
        {"button bottom", EFFECT_BUTTON_3D, 1, 6, 6, 2, 5, {14 - (14 * 88 + 127) / 255, 180 - (180 * 88 + 127) / 255, 35 - 12, 130}},
        {"button right", EFFECT_BUTTON_3D, 1, 6, 6, 5, 2, {150 - (150 * 48 + 127) / 255, 150 - (150 * 48 + 127) / 255,
                                                           14 - (14 * 48 + 127) / 255, 208}},
        {"button inside", EFFECT_BUTTON_3D, 1, 6, 6, 2, 2, {120, 180, 14, 97}},
    };
    for (const Case& c : cases) {
        Region r = ramp(c.w, c.h);
        ASSERT_TRUE(run(c.effect, r, c.e)) << c.what;
        EXPECT_EQ(r.get(c.x, c.y), c.expected) << c.what;
    }
}

TEST(EffectKernels, ZoomAndRadialBlurBarelyMoveOnFiveByFive)
{
    // On 5 x 5 the farthest sample moves 0.36 pixels (Zoom Blur 100) or
    // stays within the pixel's own cell (Radial Blur 30): every sample,
    // rounded, is the pixel itself.
    for (int effect : {EFFECT_ZOOM_BLUR, EFFECT_RADIAL_BLUR}) {
        const int e = effect == EFFECT_ZOOM_BLUR ? 100 : 30;
        Region r = noise_region(5, 5, 11);
        const std::vector<uint8_t> before = r.px;
        ASSERT_TRUE(run(effect, r, e));
        EXPECT_EQ(r.px, before) << effect;
    }
}

TEST(EffectKernels, SepiaAndSolarizeOverAllValues)
{
    Region grey(256, 1), solar(256, 1);
    for (uint32_t v = 0; v < 256; ++v) {
        grey.set(v, 0, static_cast<int>(v), static_cast<int>(v), static_cast<int>(v), static_cast<int>(255 - v));
        solar.set(v, 0, static_cast<int>(v), static_cast<int>(255 - v), static_cast<int>(v), static_cast<int>(v));
    }
    ASSERT_TRUE(run(EFFECT_SEPIA, grey, 5));
    ASSERT_TRUE(run(EFFECT_SOLARIZE, solar, 5));
    for (int v = 0; v < 256; ++v) {
        // A grey pixel's luma is its value.
        EXPECT_EQ(grey.get(v, 0), (Px{std::max(v - 20, 0), std::min(v + 15, 255), std::min(v + 40, 255), 255 - v}));
        const int s = v < 128 ? 255 - v : v, t = 255 - v < 128 ? v : 255 - v;
        EXPECT_EQ(solar.get(v, 0), (Px{s, t, s, v}));
    }
    Region colour(1, 1);
    colour.set(0, 0, 10, 20, 30, 7);
    ASSERT_TRUE(run(EFFECT_SEPIA, colour, 5));
    EXPECT_EQ(colour.get(0, 0), (Px{2, 37, 62, 7}));
}

TEST(EffectKernels, EdgeFilters)
{
    // Left column 0, right column 90: Gx = 90 + 180 + 90 = 360, Gy = 0, so
    // 360 / 4 = 90 times the gain, inverted for Find Edges.
    struct Case {
        int effect, e, expected;
    } cases[] = {{EFFECT_NEON_EDGE, 1, 90}, {EFFECT_NEON_EDGE, 0, 90}, {EFFECT_NEON_EDGE, 2, 180},
                 {EFFECT_NEON_EDGE, 5, 255}, {EFFECT_FIND_EDGES, 5, 165}};
    for (const Case& c : cases) {
        Region r(3, 3);
        for (uint32_t y = 0; y < 3; ++y) {
            r.set(0, y, 0, 0, 0, 10);
            r.set(1, y, 40, 40, 40, 20);
            r.set(2, y, 90, 90, 90, 30);
        }
        const std::vector<uint8_t> before = r.px;
        ASSERT_TRUE(run(c.effect, r, c.e));
        EXPECT_EQ(r.get(1, 1), (Px{c.expected, c.expected, c.expected, 20})) << c.effect << " " << c.e;
        r.set(1, 1, 40, 40, 40, 20);
        EXPECT_EQ(r.px, before) << "border pixels stay";
    }
}

// Box blur by the rule written out plainly: for each pass, each row and
// then each column, the clamped window's sum per channel.
void reference_box_blur(Region& r, int radius)
{
    const int widths[3] = {2 * radius - 1, 2 * radius - 1, 2 * radius + 1};
    const int64_t limit = std::max(r.w, r.h) - 1;
    for (int n : widths) {
        const int64_t half = std::clamp<int64_t>((n - 1) / 2, 0, limit);
        const int64_t d = 2 * half + 1;
        for (int axis = 0; axis < 2; ++axis) {
            Region src = r;
            for (uint32_t y = 0; y < r.h; ++y)
                for (uint32_t x = 0; x < r.w; ++x)
                    for (int c = 0; c < 3; ++c) {
                        int64_t sum = 0;
                        for (int64_t i = -half; i <= half; ++i) {
                            const int64_t sx = axis == 0 ? std::clamp<int64_t>(x + i, 0, r.w - 1) : x;
                            const int64_t sy = axis == 1 ? std::clamp<int64_t>(y + i, 0, r.h - 1) : y;
                            sum += src.get(static_cast<uint32_t>(sx), static_cast<uint32_t>(sy))[c];
                        }
                        r.at(x, y)[c] = static_cast<uint8_t>((sum + half) / d);
                    }
        }
    }
}

TEST(EffectKernels, BoxBlurMatchesPlainWindowSums)
{
    struct Case {
        uint32_t w, h;
        int radius;
    } cases[] = {{9, 7, 1}, {9, 7, 2}, {13, 5, 5}, {1, 11, 3}, {11, 1, 4}, {4, 3, 99}, {1, 1, 99}, {6, 6, 0}};
    for (const Case& c : cases) {
        Region fast = noise_region(c.w, c.h, c.w * 100 + c.h + static_cast<uint32_t>(c.radius));
        Region slow = fast;
        ASSERT_TRUE(effect_box_blur3(fast.px.data(), c.w, c.h, c.radius));
        reference_box_blur(slow, c.radius);
        EXPECT_EQ(fast.px, slow.px) << c.w << "x" << c.h << " r" << c.radius;
    }
    // A single bright pixel, radius 1: only the last pass (width 3) blurs.
    Region spot(5, 1);
    spot.set(2, 0, 255, 0, 0, 9);
    ASSERT_TRUE(effect_box_blur3(spot.px.data(), 5, 1, 1));
    EXPECT_EQ(spot.get(0, 0)[0], 0);
    EXPECT_EQ(spot.get(1, 0)[0], 85);
    EXPECT_EQ(spot.get(2, 0), (Px{85, 0, 0, 9}));
}

TEST(EffectKernels, ReciprocalDivisionIsExactOverTheBlurRange)
{
    for (uint32_t d = 1; d < 65536; ++d) {
        const uint64_t recip = effect_reciprocal(d);
        const uint64_t top = 255ull * d + d / 2;
        const uint64_t probes[] = {0, 1, d - 1, d, d + 1, top / 2, top - 1, top, (1ull << 24) - 1};
        for (uint64_t x : probes)
            ASSERT_EQ((x * recip) >> 40, x / d) << x << " / " << d;
    }
}

TEST(EffectKernels, NoiseShiftsAndExplosionFollowTheirHashes)
{
    // Noise 50 on 4 x 3: the first pixels get 34, 2 and 34 added to every
    // channel; -50 subtracts the same amounts; 0 changes nothing.
    Region up = ramp(4, 3), down = ramp(4, 3), zero = ramp(4, 3), again = ramp(4, 3);
    ASSERT_TRUE(run(EFFECT_NOISE, up, 50));
    ASSERT_TRUE(run(EFFECT_NOISE, down, -50));
    ASSERT_TRUE(run(EFFECT_NOISE, zero, 0));
    ASSERT_TRUE(run(EFFECT_NOISE, again, 50));
    EXPECT_EQ(up.get(0, 0), (Px{34, 234, 34, 1}));
    EXPECT_EQ(up.get(1, 0), (Px{12, 192, 2, 38}));
    EXPECT_EQ(up.get(2, 0), (Px{54, 214, 34, 75}));
    EXPECT_EQ(down.get(0, 0), (Px{0, 166, 0, 1}));
    EXPECT_EQ(down.get(2, 0), (Px{0, 146, 0, 75}));
    EXPECT_EQ(zero.px, ramp(4, 3).px);
    EXPECT_EQ(again.px, up.px) << "the pattern depends only on the region's size";

    // Horizontal Shift 10 on 30 x 4: rows move by -7, -9, -7 and 6 columns,
    // wrapping around; Vertical Shift 10 on 4 x 30: columns by -1, 2, -6, 8.
    Region rows = noise_region(30, 4, 5), shifted = rows;
    ASSERT_TRUE(run(EFFECT_HSHIFT, shifted, 10));
    const int row_shift[4] = {-7, -9, -7, 6};
    Region cols = noise_region(4, 30, 6), vshifted = cols;
    ASSERT_TRUE(run(EFFECT_VSHIFT, vshifted, 10));
    const int col_shift[4] = {-1, 2, -6, 8};
    for (uint32_t i = 0; i < 4; ++i)
        for (uint32_t j = 0; j < 30; ++j) {
            EXPECT_EQ(shifted.get(j, i), rows.get((j - row_shift[i] + 30) % 30, i)) << "row " << i;
            EXPECT_EQ(vshifted.get(i, j), cols.get(i, (j - col_shift[i] + 30) % 30)) << "column " << i;
        }

    // Explosion swaps whole pixels: the same seed gives the same result, the
    // pixels stay the same multiset, another seed gives another result.
    Region a = noise_region(20, 20, 7), b = a, c = a;
    ASSERT_TRUE(run(EFFECT_EXPLOSION, a, 3, 42));
    ASSERT_TRUE(run(EFFECT_EXPLOSION, b, 3, 42));
    ASSERT_TRUE(run(EFFECT_EXPLOSION, c, 3, 43));
    EXPECT_EQ(a.px, b.px);
    EXPECT_NE(a.px, c.px);
    auto pixels = [](const Region& r) {
        std::vector<uint32_t> v(r.px.size() / 4);
        std::memcpy(v.data(), r.px.data(), r.px.size());
        std::sort(v.begin(), v.end());
        return v;
    };
    EXPECT_EQ(pixels(a), pixels(noise_region(20, 20, 7)));
    EXPECT_NE(a.px, noise_region(20, 20, 7).px);
}

TEST(EffectKernels, RainDropNeedsMoreThanSevenPixelsEachWay)
{
    for (const auto& size : {std::array<uint32_t, 2>{7, 100}, {100, 7}}) {
        Region r = noise_region(size[0], size[1], 3);
        const std::vector<uint8_t> before = r.px;
        ASSERT_TRUE(run(EFFECT_RAIN_DROP, r, 5));
        EXPECT_EQ(r.px, before);
    }
    Region r = noise_region(64, 48, 4);
    const Region before = r;
    ASSERT_TRUE(run(EFFECT_RAIN_DROP, r, 5));
    EXPECT_NE(r.px, before.px);
    for (size_t i = 3; i < r.px.size(); i += 4)
        ASSERT_EQ(r.px[i], before.px[i]);
}

// Every effect over degenerate and small regions at both ends of its range
// (and 0 and the default): runs in bounds, keeps alpha where it computes
// channels only, keeps the border of inner-pixel effects, and keeps a
// constant image constant where it only averages or moves pixels.
TEST(EffectKernels, AllEffectsOnSmallRegionsAtExtremeValues)
{
    const uint32_t sizes[][2] = {{1, 1}, {1, 9}, {9, 1}, {2, 2}, {3, 200}, {200, 3}, {7, 5}, {8, 8}};
    for (int effect = 1; effect < EFFECT_COUNT; ++effect) {
        const EffectInfo* info = effect_info(effect);
        const bool moves_pixels = effect == EFFECT_EXPLOSION || effect == EFFECT_PIXELIZE ||
                                  effect == EFFECT_HSHIFT || effect == EFFECT_VSHIFT || effect == EFFECT_TWIRL;
        const bool inner_only = effect == EFFECT_BLUR || effect == EFFECT_SHARPEN || effect == EFFECT_EMBOSS ||
                                effect == EFFECT_RELIEF || effect == EFFECT_ROCK || effect == EFFECT_NEON_EDGE ||
                                effect == EFFECT_FIND_EDGES;
        const bool keeps_constant = moves_pixels || effect == EFFECT_BLUR || effect == EFFECT_GAUSSIAN_BLUR ||
                                    effect == EFFECT_SHARPEN || effect == EFFECT_UNSHARP ||
                                    effect == EFFECT_ZOOM_BLUR || effect == EFFECT_RADIAL_BLUR ||
                                    effect == EFFECT_FRAGMENT;
        for (int e : {info->min, info->max, info->value, 0}) {
            for (const auto& size : sizes) {
                const uint32_t w = size[0], h = size[1];
                Region r = noise_region(w, h, w * 7 + h);
                const Region before = r;
                ASSERT_TRUE(run(effect, r, e)) << effect;
                for (uint32_t y = 0; y < h; ++y)
                    for (uint32_t x = 0; x < w; ++x) {
                        const bool border = x == 0 || y == 0 || x + 1 == w || y + 1 == h;
                        if (!moves_pixels) {
                            ASSERT_EQ(r.get(x, y)[3], before.get(x, y)[3]) << effect << " alpha " << w << "x" << h;
                        }
                        if (inner_only && border) {
                            ASSERT_EQ(r.get(x, y), before.get(x, y)) << effect << " border " << w << "x" << h;
                        }
                    }
                if (keeps_constant) {
                    Region flat(w, h);
                    for (uint32_t y = 0; y < h; ++y)
                        for (uint32_t x = 0; x < w; ++x)
                            flat.set(x, y, 17, 130, 251, 77);
                    const std::vector<uint8_t> flat_before = flat.px;
                    ASSERT_TRUE(run(effect, flat, e));
                    ASSERT_EQ(flat.px, flat_before) << effect << " e " << e << " " << w << "x" << h;
                }
            }
        }
    }
    Region r(2, 2);
    for (int index : {-1, 0, 24})
        EXPECT_FALSE(run(index, r, 5)) << index;
    EXPECT_FALSE(effect_apply(EFFECT_BLUR, r.px.data(), 0, 2, 5, 0));
}

TEST(EffectTable, StepsStayInRangeAndSkipEffectsWithoutValue)
{
    struct Case {
        int effect, value, step, expected;
        bool changed;
    } cases[] = {
        {EFFECT_PIXELIZE, 2, -1, 2, false},  {EFFECT_PIXELIZE, 2, 1, 3, true},  {EFFECT_PIXELIZE, 50, 1, 50, false},
        {EFFECT_EMBOSS, -255, -1, -255, false}, {EFFECT_EMBOSS, 0, -1, -1, true}, {EFFECT_ROCK, 6, 1, 6, false},
        {EFFECT_NEON_EDGE, 0, -1, 0, false}, {EFFECT_NEON_EDGE, 0, 1, 1, true}, {EFFECT_RELIEF, 5, 1, 5, false},
        {EFFECT_RAIN_DROP, 5, -1, 5, false}, {EFFECT_LOCAL_TONE, 55, 1, 55, false}, {24, 5, 1, 5, false},
    };
    for (const Case& c : cases) {
        int32_t out = -9999;
        EXPECT_EQ(effect_step_value(c.effect, c.value, c.step, &out), c.changed) << c.effect << " " << c.value;
        EXPECT_EQ(out, c.expected) << c.effect << " " << c.value;
    }
    int without = 0;
    for (int i = 0; i < 24; ++i) {
        without += effect_has_value(i) ? 0 : 1;
        EXPECT_GE(g_effect_table[i].value, g_effect_table[i].min) << i;
        EXPECT_LE(g_effect_table[i].value, g_effect_table[i].max) << i;
    }
    EXPECT_EQ(without, 5);
    EXPECT_TRUE(effect_has_value(24));
}

}  // namespace
