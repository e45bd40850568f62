// Exposure fusion's arithmetic on plain pixel rows: the memory estimate's
// edges, mirrored indexes, the pixel hash against a published FNV-1a value,
// the pyramid filters on hand-made levels, a 1 x 1 bracket that must give
// the weighted mean, identical shots that must come back unchanged, a shot
// changed between the passes and cancellation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "edit/effect_fusion_math.h"
#include "tests/support/test_paths.h"

namespace {

using Pixels = std::vector<uint8_t>;

Pixels photo(uint32_t w, uint32_t h, int brightness)
{
    Pixels px(static_cast<size_t>(w) * h * 4);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
            const int v = static_cast<int>((x * 7 + y * 13) % 97) + brightness;
            p[0] = static_cast<uint8_t>(std::min(255, v / 2));
            p[1] = static_cast<uint8_t>(std::min(255, v + static_cast<int>(x % 5) * 9));
            p[2] = static_cast<uint8_t>(std::min(255, v * 3 / 2));
            p[3] = 255;
        }
    return px;
}

struct FusionRun {
    FusionState state;
    ~FusionRun() { effect_fusion_state_free(&state); }
};

// Fuses shots of w x h through both passes; false when a step fails.
bool fuse(const std::vector<const Pixels*>& shots, uint32_t w, uint32_t h, Pixels* out)
{
    FusionRun run;
    if (!effect_fusion_state_init(&run.state, w, h, static_cast<uint32_t>(shots.size()), nullptr, nullptr))
        return false;
    const int64_t stride = static_cast<int64_t>(w) * 4;
    for (uint32_t i = 0; i < shots.size(); ++i)
        if (!effect_fusion_first_pass(&run.state, i, shots[i]->data(), stride))
            return false;
    for (uint32_t i = 0; i < shots.size(); ++i)
        if (!effect_fusion_second_pass(&run.state, i, shots[i]->data(), stride))
            return false;
    out->assign(static_cast<size_t>(w) * h * 4, 0);
    return effect_fusion_collapse(&run.state, out->data(), stride);
}

}  // namespace

TEST(FusionMath, MemoryEstimateAndItsLimits)
{
    struct Case {
        uint32_t w, h;
        uint64_t bytes;
    } cases[] = {
        {0, 5, 0},
        {5, 0, 0},
        {32769, 1, 0},
        {1, 32769, 0},
        {8000, 8001, 0},                 // 64,008,000 pixels
        {64000001, 1, 0},                // wider than a side may be
        {1, 1, 1048636},                 // one level: 4 x (5 + 3 + 7 + 262144)
        {3, 2, 1048996},                 // levels 3x2, 2x1, 1x1: T = 9, scratch 3 x 2 x 2
        {32768, 1, 3735524},             // 16 levels, the most allowed: T = 65535
        {1, 32768, 3932132},             // scratch 3 x 32768 x 1
        {8000, 8000, 4054385428ull},     // exactly 64,000,000 pixels, 14 levels
    };
    for (const Case& c : cases)
        EXPECT_EQ(effect_fusion_memory_estimate(c.w, c.h), c.bytes) << c.w << "x" << c.h;

    FusionRun run;
    ASSERT_TRUE(effect_fusion_state_init(&run.state, 32768, 1, 2, nullptr, nullptr));
    EXPECT_EQ(run.state.levels, 16u);
    EXPECT_EQ(run.state.total, 65535u);
    EXPECT_EQ(run.state.level_width[15], 1u);
    EXPECT_EQ(run.state.level_offset[1], 32768u);
    effect_fusion_state_free(&run.state);
    EXPECT_FALSE(effect_fusion_state_init(&run.state, 4, 4, 1, nullptr, nullptr));
    EXPECT_FALSE(effect_fusion_state_init(&run.state, 4, 4, 33, nullptr, nullptr));
    EXPECT_FALSE(effect_fusion_state_init(&run.state, 0, 4, 2, nullptr, nullptr));
}

TEST(FusionMath, MirrorIndexReflectsWithoutRepeatingTheEdge)
{
    struct Case {
        int64_t i;
        uint32_t n, expected;
    } cases[] = {{0, 5, 0}, {4, 5, 4}, {-1, 5, 1}, {-2, 5, 2}, {5, 5, 3}, {6, 5, 2}, {9, 5, 1}, {-9, 5, 1},
                 {8, 5, 0},  {0, 1, 0}, {-3, 1, 0}, {7, 1, 0},  {-1, 2, 1}, {2, 2, 0}, {3, 2, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(effect_mirror_index(c.i, c.n), c.expected) << c.i << " in " << c.n;
}

TEST(FusionMath, HashIsFnv1a64OverBlueGreenRedRowByRow)
{
    // FNV-1a 64 of "abc" is 0xe71fa2190541574b; a pixel with blue 'a',
    // green 'b', red 'c' and any alpha hashes the same.
    FusionRun run;
    ASSERT_TRUE(effect_fusion_state_init(&run.state, 1, 1, 2, nullptr, nullptr));
    const uint8_t pixel[4] = {'a', 'b', 'c', 17};
    uint64_t hash = 0;
    ASSERT_TRUE(effect_fusion_hash_rows(&run.state, pixel, 4, &hash));
    EXPECT_EQ(hash, 0xe71fa2190541574bull);

    // A bottom-up lock (negative stride from the top row) hashes like the
    // same rows stored top-down.
    FusionRun two;
    ASSERT_TRUE(effect_fusion_state_init(&two.state, 3, 4, 2, nullptr, nullptr));
    const Pixels top_down = photo(3, 4, 20);
    Pixels bottom_up(top_down.size());
    for (uint32_t y = 0; y < 4; ++y)
        std::memcpy(&bottom_up[(3 - y) * 12], &top_down[y * 12], 12);
    uint64_t a = 0, b = 0;
    ASSERT_TRUE(effect_fusion_hash_rows(&two.state, top_down.data(), 12, &a));
    ASSERT_TRUE(effect_fusion_hash_rows(&two.state, &bottom_up[3 * 12], -12, &b));
    EXPECT_EQ(a, b);
}

TEST(FusionMath, RowCheckRefusesWhatCannotBeRead)
{
    FusionRun run;
    ASSERT_TRUE(effect_fusion_state_init(&run.state, 10, 2, 3, nullptr, nullptr));
    const Pixels px = photo(10, 2, 0);
    EXPECT_TRUE(effect_fusion_row_ok(&run.state, 2, px.data(), 40));
    EXPECT_TRUE(effect_fusion_row_ok(&run.state, 0, px.data() + 40, -40));
    EXPECT_FALSE(effect_fusion_row_ok(nullptr, 0, px.data(), 40));
    EXPECT_FALSE(effect_fusion_row_ok(&run.state, 3, px.data(), 40));
    EXPECT_FALSE(effect_fusion_row_ok(&run.state, 0, nullptr, 40));
    EXPECT_FALSE(effect_fusion_row_ok(&run.state, 0, px.data(), 39));
    EXPECT_FALSE(effect_fusion_row_ok(&run.state, 0, px.data(), -39));
    run.state.error = true;
    EXPECT_FALSE(effect_fusion_row_ok(&run.state, 0, px.data(), 40));
    run.state.error = false;
    run.state.finished = true;
    EXPECT_FALSE(effect_fusion_row_ok(&run.state, 0, px.data(), 40));
    run.state.finished = false;
    run.state.cancelled = true;
    EXPECT_FALSE(effect_fusion_row_ok(&run.state, 0, px.data(), 40));
}

TEST(FusionMath, ExpandAndReduceOnHandMadeLevels)
{
    // Coarse level 3 x 1, channel 1 holding 10, 20, 40. Fine columns:
    // 0 -> (20 + 6*10 + 20) / 8, 1 -> (10 + 20) / 2, 2 -> (10 + 6*20 + 40) / 8,
    // 4 -> (20 + 6*40 + 20) / 8 (column 3 mirrors to 1), 5 -> (40 + 20) / 2.
    const float coarse[9] = {0, 10, 0, 0, 20, 0, 0, 40, 0};
    const struct {
        uint32_t x;
        float value;
    } cases[] = {{0, 12.5f}, {1, 15.0f}, {2, 21.25f}, {3, 30.0f}, {4, 35.0f}, {5, 30.0f}};
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(effect_fusion_filter_sample(coarse, 3, 0, c.x, 1), c.value) << c.x;
        // One coarse row: every vertical tap reads it, (1 + 6 + 1) / 8 = 1.
        EXPECT_FLOAT_EQ(effect_fusion_expand_sample(coarse, 3, 1, c.x, 0, 1), c.value) << c.x;
        EXPECT_FLOAT_EQ(effect_fusion_expand_sample(coarse, 3, 1, c.x, 1, 1), c.value) << c.x;
        EXPECT_FLOAT_EQ(effect_fusion_expand_sample(coarse, 3, 1, c.x, 0, 0), 0.0f);
    }
    // Two coarse rows 0 and 100 (one column): fine row 1 is their mean, fine
    // row 2 (x/2 = 1, rows 0, 1, mirrored 0) is (0 + 600 + 0) / 8.
    const float column[6] = {0, 0, 0, 100, 100, 100};
    EXPECT_FLOAT_EQ(effect_fusion_expand_sample(column, 1, 2, 0, 1, 2), 50.0f);
    EXPECT_FLOAT_EQ(effect_fusion_expand_sample(column, 1, 2, 0, 2, 2), 75.0f);
    EXPECT_FLOAT_EQ(effect_fusion_expand_sample(column, 1, 2, 0, 0, 2), 25.0f);

    // Reduce of a 5 x 1 row 0, 16, 32, 48, 64 (one channel): target column 0
    // reads 32, 16, 0, 16, 32 (mirrored), column 1 reads 0..64, column 2
    // reads 32, 48, 64, 48, 32.
    FusionRun run;
    ASSERT_TRUE(effect_fusion_state_init(&run.state, 5, 1, 2, nullptr, nullptr));
    const float row[5] = {0, 16, 32, 48, 64};
    float target[3] = {};
    ASSERT_TRUE(effect_fusion_pyramid_reduce(&run.state, row, 5, 1, target, 1));
    EXPECT_FLOAT_EQ(target[0], (32 + 4 * 16 + 0 + 4 * 16 + 32) / 16.0f);
    EXPECT_FLOAT_EQ(target[1], (0 + 4 * 16 + 6 * 32 + 4 * 48 + 64) / 16.0f);
    EXPECT_FLOAT_EQ(target[2], (32 + 4 * 48 + 6 * 64 + 4 * 48 + 32) / 16.0f);
}

TEST(FusionMath, OnePixelShotsGiveTheWeightedMean)
{
    // One level only: the result is the mean of the shots weighted by
    // saturation x 0.0001 (no contrast in one pixel) x E(B) E(G) E(R), worked
    // out beforehand: weights 1.3773e-7, 1.0e-8, 6.9934e-8 give 92.53,
    // 209.54, 44.14.
    const Pixels a = {10, 200, 30, 255}, b = {128, 128, 128, 255}, c = {250, 240, 60, 255};
    Pixels out;
    ASSERT_TRUE(fuse({&a, &b, &c}, 1, 1, &out));
    EXPECT_EQ(out, (Pixels{93, 210, 44, 255}));
}

TEST(FusionMath, IdenticalShotsComeBackUnchanged)
{
    struct Case {
        uint32_t w, h, shots;
    } cases[] = {{37, 23, 2}, {64, 48, 3}, {1, 9, 2}, {9, 1, 2}, {2, 2, 32}};
    for (const Case& c : cases) {
        const Pixels shot = photo(c.w, c.h, 60);
        std::vector<const Pixels*> shots(c.shots, &shot);
        Pixels out;
        ASSERT_TRUE(fuse(shots, c.w, c.h, &out)) << c.w << "x" << c.h;
        EXPECT_EQ(out, shot) << c.w << "x" << c.h << " from " << c.shots;
    }
}

TEST(FusionMath, ShotChangedBetweenThePassesFails)
{
    FusionRun run;
    const Pixels a = photo(8, 6, 0), b = photo(8, 6, 90);
    Pixels b_later = b;
    b_later[5 * 4 + 1] ^= 1;
    ASSERT_TRUE(effect_fusion_state_init(&run.state, 8, 6, 2, nullptr, nullptr));
    ASSERT_TRUE(effect_fusion_first_pass(&run.state, 0, a.data(), 32));
    EXPECT_FALSE(effect_fusion_second_pass(&run.state, 0, a.data(), 32)) << "before every first pass";
    ASSERT_TRUE(effect_fusion_first_pass(&run.state, 1, b.data(), 32));
    ASSERT_TRUE(effect_fusion_second_pass(&run.state, 0, a.data(), 32));
    EXPECT_FALSE(effect_fusion_second_pass(&run.state, 1, b_later.data(), 32));
    EXPECT_TRUE(run.state.error);
    EXPECT_FALSE(run.state.cancelled);
}

TEST(FusionMath, CancelStopsAtTheNextRowAndStaysLatched)
{
    struct Counter {
        int calls = 0, cancel_after = 0;
    };
    auto answer = [](void* job) {
        Counter* c = static_cast<Counter*>(job);
        return ++c->calls > c->cancel_after;
    };
    for (int after : {0, 3, 40, 75}) {
        Counter counter;
        counter.cancel_after = after;
        FusionRun run;
        const Pixels a = photo(16, 16, 0), b = photo(16, 16, 120);
        ASSERT_TRUE(effect_fusion_state_init(&run.state, 16, 16, 2, answer, &counter));
        bool all = effect_fusion_first_pass(&run.state, 0, a.data(), 64) &&
                   effect_fusion_first_pass(&run.state, 1, b.data(), 64) &&
                   effect_fusion_second_pass(&run.state, 0, a.data(), 64) &&
                   effect_fusion_second_pass(&run.state, 1, b.data(), 64);
        EXPECT_FALSE(all) << after;
        EXPECT_TRUE(run.state.cancelled) << after;
        EXPECT_FALSE(run.state.error) << after;
        const int calls = counter.calls;
        EXPECT_TRUE(effect_fusion_progress(&run.state));
        EXPECT_EQ(counter.calls, calls) << "the answer is latched";
    }
}

TEST(FusionMath, WeightMirrorsNeighboursAtTheEdges)
{
    // Grey row 0, 100, 50 (no saturation: the factor 0.0001). Column 0 sees
    // column 1 on both sides, column 2 likewise; a one-row shot uses the
    // pixel itself above and below. Contrasts: 200, 150 and 100 / 255.
    FusionRun run;
    ASSERT_TRUE(effect_fusion_state_init(&run.state, 3, 1, 2, nullptr, nullptr));
    const uint8_t row[12] = {0, 0, 0, 255, 100, 100, 100, 255, 50, 50, 50, 255};
    const struct {
        uint32_t x;
        double contrast;
        int level;
    } cases[] = {{0, 200.0, 0}, {1, 150.0, 100}, {2, 100.0, 50}};
    for (const auto& c : cases) {
        const double d = c.level / 255.0 - 0.5;
        const double e = std::exp(-d * d / 0.08);
        const double expected = 1e-4 * c.contrast / 255.0 * e * e * e + 1e-12;
        EXPECT_NEAR(effect_fusion_weight(&run.state, row, 12, c.x, 0), expected, expected * 1e-4) << c.x;
    }
}

TEST(FusionMath, MatchesADoublePrecisionModelOnAThreeShotBracket)
{
    // A 40 x 30 plasma scene from ImageMagick at -evaluate multiply 0.4, 1
    // and 2, and the fusion of the three computed in double precision by an
    // independent model of the weights, pyramids and collapse. (The model
    // too gives a few black pixels where the dark shot has none: the
    // Laplacian blend undershoots beside strong weight changes.)
    const std::vector<uint8_t> dark = test_data_read("edit/fusion_model_dark_40x30.bgra");
    const std::vector<uint8_t> mid = test_data_read("edit/fusion_model_mid_40x30.bgra");
    const std::vector<uint8_t> bright = test_data_read("edit/fusion_model_bright_40x30.bgra");
    const std::vector<uint8_t> expected = test_data_read("edit/fusion_model_result_40x30.bgra");
    for (const auto* file : {&dark, &mid, &bright, &expected})
        ASSERT_EQ(file->size(), 40u * 30u * 4u);
    Pixels out;
    ASSERT_TRUE(fuse({&dark, &mid, &bright}, 40, 30, &out));
    size_t off_by_one = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        const int d = std::abs(out[i] - expected[i]);
        ASSERT_LE(d, 1) << "byte " << i;
        off_by_one += d;
    }
    EXPECT_LE(off_by_one, 12u);
}
