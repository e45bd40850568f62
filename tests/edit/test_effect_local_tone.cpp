// LocalTone on plain BGRA buffers: what it must never change, the clamping
// of its parameters, the tile tables and the blend between tiles worked out
// by hand on tiny regions, hue kept without clipping, and the failure path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "edit/effect_local_tone.h"
#include "tests/support/test_paths.h"

namespace {

using Pixels = std::vector<uint8_t>;

// A deterministic, photo-like test picture: smooth light falling across it,
// a dark corner, coloured areas and fine texture, with varied alpha when
// asked (alpha 0 on a few pixels, other values elsewhere).
Pixels scene(uint32_t w, uint32_t h, bool varied_alpha = false)
{
    Pixels px(static_cast<size_t>(w) * h * 4);
    uint32_t s = 12345;
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            s = s * 1103515245u + 12345u;
            const int texture = static_cast<int>((s >> 16) % 13) - 6;
            const double light = 0.15 + 0.85 * (x + 1.0) / w * (y + 1.0) / h;
            uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
            const int base = static_cast<int>(light * 230) + texture;
            p[0] = static_cast<uint8_t>(std::clamp(base * (x % 3 == 0 ? 1 : 2) / 2, 0, 255));
            p[1] = static_cast<uint8_t>(std::clamp(base * 3 / 4, 0, 255));
            p[2] = static_cast<uint8_t>(std::clamp(base + 20, 0, 255));
            p[3] = varied_alpha ? static_cast<uint8_t>((x * 37 + y * 11) % 5 == 0 ? 0 : 64 + (x + y) % 192) : 255;
        }
    }
    return px;
}

Pixels flat(uint32_t w, uint32_t h, uint8_t level)
{
    Pixels px(static_cast<size_t>(w) * h * 4, level);
    for (size_t i = 3; i < px.size(); i += 4)
        px[i] = 255;
    return px;
}

bool monotonic_table(const float* table)
{
    if (table[0] != 0.0f || std::fabs(table[kLocalToneTableSize - 1] - 255.0f) > 1e-3f)
        return false;
    for (uint32_t k = 1; k < kLocalToneTableSize; ++k)
        if (table[k] < table[k - 1])
            return false;
    return true;
}

struct AllocationReset {
    ~AllocationReset() { effect_local_tone_fail_allocation(-1); }
};

}  // namespace

TEST(LocalTone, NoStrengthChangesNothingWhateverTheOtherValues)
{
    struct Case {
        int strength, shadow, natural, protect;
    } cases[] = {{0, 100, 0, 100}, {0, 0, 0, 0}, {-5, 85, 50, 50}, {-2147483647 - 1, 1000, -1000, 1000}};
    for (const Case& c : cases) {
        Pixels px = scene(37, 23, true);
        const Pixels before = px;
        EXPECT_TRUE(effect_local_tone_apply(px.data(), 37, 23, c.strength, c.shadow, c.natural, c.protect));
        EXPECT_EQ(px, before) << c.strength;
    }
}

TEST(LocalTone, OutOfRangeValuesActAsTheirLimits)
{
    struct Case {
        int strength, shadow, natural, protect;  // given
        int s, sd, n, cp;                         // the values they must act as
    } cases[] = {
        {250, 500, -7, 1000, 100, 100, 0, 100},
        {101, -1, 101, -300, 100, 0, 100, 0},
        {2147483647, 2147483647, -2147483647 - 1, 2147483647, 100, 100, 0, 100},
    };
    for (const Case& c : cases) {
        Pixels given = scene(64, 48);
        Pixels limits = given;
        ASSERT_TRUE(effect_local_tone_apply(given.data(), 64, 48, c.strength, c.shadow, c.natural, c.protect));
        ASSERT_TRUE(effect_local_tone_apply(limits.data(), 64, 48, c.s, c.sd, c.n, c.cp));
        EXPECT_EQ(given, limits) << c.strength << " " << c.shadow << " " << c.natural << " " << c.protect;
    }
}

TEST(LocalTone, BlackTransparentAndAlphaNeverChangeAndFullChannelsNeverRise)
{
    const uint32_t w = 61, h = 47;
    Pixels px = scene(w, h, true);
    // Sprinkle black pixels and pixels whose brightest channel is 255.
    for (size_t i = 0; i < static_cast<size_t>(w) * h; i += 7) {
        uint8_t* p = &px[i * 4];
        if (i % 2) {
            p[0] = p[1] = p[2] = 0;
        } else {
            p[i % 3] = 255;
        }
    }
    const Pixels before = px;
    ASSERT_TRUE(effect_local_tone_apply(px.data(), w, h, 100, 100, 0, 100));
    size_t changed = 0;
    for (size_t i = 0; i < px.size(); i += 4) {
        const uint8_t* b = &before[i];
        const uint8_t* a = &px[i];
        EXPECT_EQ(a[3], b[3]) << i / 4;
        const bool black = b[0] == 0 && b[1] == 0 && b[2] == 0;
        if (black || b[3] == 0) {
            EXPECT_TRUE(std::equal(a, a + 4, b)) << i / 4;
            continue;
        }
        if (std::max({b[0], b[1], b[2]}) == 255) {
            for (int c = 0; c < 3; ++c)
                EXPECT_LE(a[c], b[c]) << i / 4 << " channel " << c;
        }
        changed += !std::equal(a, a + 3, b);
    }
    EXPECT_GT(changed, px.size() / 8) << "the effect did nothing at full strength";
}

TEST(LocalTone, WithoutColourProtectionEveryChannelGetsTheSameGainAndNothingClips)
{
    // Strong settings on a picture with saturated bright and dark areas: the
    // gain may be large, but each pixel's channels keep their ratios (within
    // the rounding of one level) and so keep hue and saturation.
    const uint32_t w = 96, h = 64;
    Pixels px = scene(w, h);
    const Pixels before = px;
    ASSERT_TRUE(effect_local_tone_apply(px.data(), w, h, 100, 100, 0, 0));
    size_t brightened = 0;
    for (size_t i = 0; i < px.size(); i += 4) {
        const uint8_t* b = &before[i];
        const uint8_t* a = &px[i];
        const int bmax = std::max({b[0], b[1], b[2]});
        const int amax = std::max({a[0], a[1], a[2]});
        if (bmax == 0)
            continue;
        const double gain = static_cast<double>(amax) / bmax;
        for (int c = 0; c < 3; ++c)
            EXPECT_LE(std::fabs(a[c] - b[c] * gain), 1.0) << "pixel " << i / 4 << " channel " << c;
        brightened += amax > bmax;
    }
    EXPECT_GT(brightened, px.size() / 16);
}

TEST(LocalTone, FlatPicturesStayFlat)
{
    // Every tile sees the same single level: the equalisation has nothing to
    // spread, so the picture stays one colour (up to one level where tiles
    // of different pixel counts meet) and black stays black.
    for (int level : {0, 1, 40, 128, 254, 255}) {
        Pixels px = flat(200, 150, static_cast<uint8_t>(level));
        ASSERT_TRUE(effect_local_tone_apply(px.data(), 200, 150, 100, 100, 50, 35));
        uint8_t lo = 255, hi = 0;
        for (size_t i = 0; i < px.size(); i += 4) {
            lo = std::min({lo, px[i], px[i + 1], px[i + 2]});
            hi = std::max({hi, px[i], px[i + 1], px[i + 2]});
            ASSERT_EQ(px[i + 3], 255);
        }
        EXPECT_LE(hi - lo, 1) << level;
        if (level == 0 || level == 255) {
            EXPECT_EQ(hi, level);
        }
    }
}

TEST(LocalTone, OneRowOrOneColumnRegionsWork)
{
    struct Case {
        uint32_t w, h;
    } cases[] = {{1, 1}, {1, 300}, {300, 1}, {2, 1}, {1, 13}, {13, 2}};
    for (const Case& c : cases) {
        Pixels px = scene(c.w, c.h, true);
        const Pixels before = px;
        ASSERT_TRUE(effect_local_tone_apply(px.data(), c.w, c.h, 100, 100, 100, 100)) << c.w << "x" << c.h;
        for (size_t i = 3; i < px.size(); i += 4)
            EXPECT_EQ(px[i], before[i]);
        Pixels again = before;
        ASSERT_TRUE(effect_local_tone_apply(again.data(), c.w, c.h, 100, 100, 100, 100));
        EXPECT_EQ(again, px) << "same input, same result";
    }
}

TEST(LocalTone, TablesOfSmallRegionsRunMonotonicallyFrom0To255)
{
    // 8 x 8 gives 8 x 8 tiles at the finest scale (one pixel each), 6 x 6 and
    // 3 x 3 at the others; 1 x 40 one column of tiles at every scale.
    struct Case {
        uint32_t w, h, tiles, rows, cols;
    } cases[] = {{8, 8, 12, 8, 8}, {8, 8, 6, 6, 6}, {8, 8, 3, 3, 3}, {1, 40, 12, 12, 1}, {1, 40, 3, 3, 1}};
    for (const Case& c : cases) {
        Pixels px = scene(c.w, c.h, true);
        std::vector<float> Y(static_cast<size_t>(c.w) * c.h), T(Y.size(), 0.0f);
        for (size_t i = 0; i < Y.size(); ++i)
            Y[i] = 0.0722f * px[i * 4] + 0.7152f * px[i * 4 + 1] + 0.2126f * px[i * 4 + 2];
        std::vector<float> tables(kLocalToneMaxTiles * kLocalToneMaxTiles * kLocalToneTableSize, -1.0f);
        effect_local_tone_scale(px.data(), Y.data(), T.data(), c.w, c.h, c.tiles, 1.0f, 5.5f, tables.data());
        for (uint32_t t = 0; t < c.rows * c.cols; ++t)
            EXPECT_TRUE(monotonic_table(&tables[t * kLocalToneTableSize])) << c.w << "x" << c.h << " tile " << t;
        EXPECT_EQ(tables[c.rows * c.cols * kLocalToneTableSize], -1.0f) << "more tables than tiles written";
        for (float t : T)
            EXPECT_TRUE(t >= 0.0f && t <= 255.0f);
    }
}

TEST(LocalTone, TileTablesWorkedOutByHand)
{
    // Three counted pixels (one transparent pixel left out): lumas 10.5, 10.2
    // and 200. Clip 1.5 gives the limit ceil(1.5 x 3 / 256) = 1, so bin 10
    // loses one count to the excess; blend 3 / 256.
    Pixels px = flat(2, 2, 9);
    px[3 * 4 + 3] = 0;
    const float Y1[4] = {10.5f, 10.2f, 200.0f, 77.0f};
    float table[kLocalToneTableSize];
    effect_local_tone_tile_table(px.data(), Y1, 2, 0, 2, 0, 2, 1.5f, table);
    const struct {
        uint32_t k;
        float value;
    } small[] = {{0, 0.0f}, {5, 4.941559f}, {10, 9.883118f}, {11, 11.867523f}, {150, 149.242859f},
                 {200, 198.658447f}, {201, 200.642853f}, {256, 255.0f}};
    for (const auto& c : small)
        EXPECT_NEAR(table[c.k], c.value, 2e-3f) << c.k;

    // 16 x 16, half at luma 50 and half at 150, clip 2: limit 2, excess 252,
    // full blend.
    Pixels big = flat(16, 16, 0);
    std::vector<float> Y2(256);
    for (size_t i = 0; i < 256; ++i)
        Y2[i] = i % 2 ? 150.0f : 50.0f;
    effect_local_tone_tile_table(big.data(), Y2.data(), 16, 0, 16, 0, 16, 2.0f, table);
    const struct {
        uint32_t k;
        float value;
    } full[] = {{50, 49.026489f}, {51, 51.999207f}, {150, 149.071655f}, {151, 152.044373f}, {256, 255.0f}};
    for (const auto& c : full)
        EXPECT_NEAR(table[c.k], c.value, 2e-3f) << c.k;

    // A tile whose pixels are all transparent maps k to k x 255 / 256.
    Pixels clear(2 * 2 * 4, 0);
    effect_local_tone_tile_table(clear.data(), Y1, 2, 0, 2, 0, 2, 1.5f, table);
    EXPECT_FLOAT_EQ(table[128], 127.5f);
    EXPECT_FLOAT_EQ(table[256], 255.0f);

    // Lookup: v = 255 reads the last entry; v = 127.5 lies half-way between
    // entries 128 and 129 (a = 128.0 exactly, so entry 128).
    float ramp[kLocalToneTableSize];
    for (uint32_t k = 0; k < kLocalToneTableSize; ++k)
        ramp[k] = static_cast<float>(k * k) / 256.0f;
    EXPECT_FLOAT_EQ(effect_local_tone_lookup(ramp, 255.0f), 256.0f);
    EXPECT_FLOAT_EQ(effect_local_tone_lookup(ramp, 127.5f), 64.0f);
    EXPECT_NEAR(effect_local_tone_lookup(ramp, 255.0f * 10.25f / 256.0f), (100.0f + 21.0f * 0.25f) / 256.0f, 1e-4f);
}

TEST(LocalTone, ScaleBlendsTheTablesAroundEachPixelByItsDistanceToTheirCentres)
{
    // 6 x 1 with 3 tiles: tiles cover columns 0-1, 2-3, 4-5, centres 1, 3, 5.
    // Column 0 lies before the first centre (tile 0 alone), column 2 (at 2.5)
    // is 3/4 of the way from centre 1 to centre 3, column 5 (at 5.5) beyond
    // the last centre.
    Pixels px = flat(6, 1, 0);
    const float Y[6] = {20.0f, 90.0f, 140.0f, 60.0f, 230.0f, 180.0f};
    float T[6] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    std::vector<float> tables(3 * kLocalToneTableSize);
    effect_local_tone_scale(px.data(), Y, T, 6, 1, 3, 0.5f, 3.0f, tables.data());

    float own[3][kLocalToneTableSize];
    for (uint32_t t = 0; t < 3; ++t)
        effect_local_tone_tile_table(px.data(), Y, 6, 2 * t, 2 * t + 2, 0, 1, 3.0f, own[t]);
    auto at = [&](int tile, int x) { return effect_local_tone_lookup(own[tile], Y[x]); };
    const float expected[6] = {
        at(0, 0),
        at(0, 1) * 0.75f + at(1, 1) * 0.25f,
        at(0, 2) * 0.25f + at(1, 2) * 0.75f,
        at(1, 3) * 0.75f + at(2, 3) * 0.25f,
        at(1, 4) * 0.25f + at(2, 4) * 0.75f,
        at(2, 5),
    };
    for (int x = 0; x < 6; ++x)
        EXPECT_NEAR(T[x], 1.0f + 0.5f * expected[x], 1e-4f) << x;
}

TEST(LocalTone, MissingMemoryFailsAndLeavesTheBufferUnchanged)
{
    AllocationReset reset;
    for (int which = 0; which < 3; ++which) {
        effect_local_tone_fail_allocation(which);
        Pixels px = scene(40, 30);
        const Pixels before = px;
        EXPECT_FALSE(effect_local_tone_apply(px.data(), 40, 30, 55, 30, 50, 35)) << which;
        EXPECT_EQ(px, before) << which;
    }
    effect_local_tone_fail_allocation(-1);
    Pixels px = scene(40, 30);
    EXPECT_TRUE(effect_local_tone_apply(px.data(), 40, 30, 55, 30, 50, 35));
}

TEST(LocalTone, MatchesADoublePrecisionModelOnAPhotoLikeScene)
{
    // A 100 x 75 plasma scene made with ImageMagick (-fx u*u for deep
    // shadows), a few pixels transparent or half-transparent, and its
    // results under three settings computed in double precision by an
    // independent model of the equalisation and gain. The float pipeline may
    // round differently where a value lies within a hair of .5, never more.
    const std::vector<uint8_t> input = test_data_read("edit/localtone_scene_100x75.bgra");
    ASSERT_EQ(input.size(), 100u * 75u * 4u);
    struct Case {
        int s, sd, n, cp;
        const char* expected;
    } cases[] = {{55, 30, 50, 35, "edit/localtone_55_30_50_35.bgra"},
                 {55, 85, 50, 50, "edit/localtone_55_85_50_50.bgra"},
                 {100, 100, 0, 100, "edit/localtone_100_100_0_100.bgra"}};
    for (const Case& c : cases) {
        const std::vector<uint8_t> expected = test_data_read(c.expected);
        ASSERT_EQ(expected.size(), input.size()) << c.expected;
        Pixels px(input.begin(), input.end());
        ASSERT_TRUE(effect_local_tone_apply(px.data(), 100, 75, c.s, c.sd, c.n, c.cp));
        size_t off_by_one = 0;
        for (size_t i = 0; i < px.size(); ++i) {
            const int d = std::abs(px[i] - expected[i]);
            ASSERT_LE(d, 1) << c.expected << " byte " << i;
            off_by_one += d;
        }
        EXPECT_LE(off_by_one, 40u) << c.expected;
    }
}
