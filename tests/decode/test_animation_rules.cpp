// AVIF acceptability, frame delays and the repetition rules of AVIF and WebP
// sequences.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "decode/animation_rules.h"

namespace {

// Baseline traits that the first case accepts as sRGB 8 bit. Every field not set here stays zero
// from the value initialisation.
DecodeAvifTraits srgb(uint32_t w, uint32_t h)
{
    DecodeAvifTraits t{};
    t.width = w;
    t.height = h;
    t.depth = 8;
    t.color_primaries = 1;
    t.transfer = 13;
    return t;
}

// Counts how many times a sequence plays until the rule ends it (cap 100).
int avif_plays(uint32_t frames, int32_t repetition)
{
    // loops carries the rule's state from one call to the next. plays starts at 1 for the first
    // pass, and the cap of 100 stands for endless.
    uint32_t loops = 0;
    int plays = 1;
    while (plays < 100 && decode_avif_should_restart(frames, repetition, &loops))
        ++plays;
    return plays;
}

int webp_plays(uint32_t loop_count)
{
    // The same count for WebP, where only the loop count and the state decide.
    uint32_t loops = 0;
    int plays = 1;
    while (plays < 100 && decode_webp_should_restart(loop_count, &loops))
        ++plays;
    return plays;
}

}  // namespace

TEST(DecodeAnimationRules, AvifAcceptability)
{
    struct Case {
        const char* name;
        DecodeAvifTraits traits;
        bool ok;
    };
    // Changes a copy, so each case starts from an untouched baseline.
    auto with = [](DecodeAvifTraits t, auto change) {
        change(t);
        return t;
    };
    // Size cases sit on both sides of the limits: 32768 x 1953 (63,995,904 pixels) passes while a
    // width of 32769 fails even with one row. A pixel-aspect box passes only with a 1:1 ratio and
    // no other transform.
    const Case cases[] = {
        {"sRGB 8 bit", srgb(16, 32), true},
        {"unspecified primaries and transfer", with(srgb(4, 4), [](auto& t) { t.color_primaries = 2, t.transfer = 2; }), true},
        {"BT.709 transfer", with(srgb(4, 4), [](auto& t) { t.transfer = 1; }), true},
        {"8000 x 8000", srgb(8000, 8000), true},
        {"8001 x 8000", srgb(8001, 8000), false},
        {"32768 x 1953", srgb(32768, 1953), true},
        {"32769 x 1", srgb(32769, 1), false},
        {"zero width", srgb(0, 1), false},
        {"10 bit", with(srgb(4, 4), [](auto& t) { t.depth = 10; }), false},
        {"ICC profile", with(srgb(4, 4), [](auto& t) { t.icc_size = 3144; }), false},
        {"BT.2020 primaries", with(srgb(4, 4), [](auto& t) { t.color_primaries = 9; }), false},
        {"PQ transfer", with(srgb(4, 4), [](auto& t) { t.transfer = 16; }), false},
        {"rotation", with(srgb(4, 4), [](auto& t) { t.transform_flags = DECODE_AVIF_TRANSFORM_IROT; }), false},
        {"mirror", with(srgb(4, 4), [](auto& t) { t.transform_flags = DECODE_AVIF_TRANSFORM_IMIR; }), false},
        {"clean aperture", with(srgb(4, 4), [](auto& t) { t.transform_flags = DECODE_AVIF_TRANSFORM_CLAP; }), false},
        {"square pixels box", with(srgb(4, 4), [](auto& t) { t.transform_flags = DECODE_AVIF_TRANSFORM_PASP, t.pasp_h = t.pasp_v = 1; }), true},
        {"wide pixels box", with(srgb(4, 4), [](auto& t) { t.transform_flags = DECODE_AVIF_TRANSFORM_PASP, t.pasp_h = 2, t.pasp_v = 1; }), false},
        {"zero pixels box", with(srgb(4, 4), [](auto& t) { t.transform_flags = DECODE_AVIF_TRANSFORM_PASP; }), false},
        {"box and rotation", with(srgb(4, 4), [](auto& t) { t.transform_flags = DECODE_AVIF_TRANSFORM_PASP | DECODE_AVIF_TRANSFORM_IROT, t.pasp_h = t.pasp_v = 1; }), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decode_avif_traits_acceptable(c.traits), c.ok) << c.name;
}

TEST(DecodeAnimationRules, AvifDelays)
{
    // From seconds to milliseconds. Under 0.01 s comes back as 10 ms, 0.0125 rounds to 13, and
    // very large values stop at 2147483647; negative values and NaN are refused.
    struct Case {
        double seconds;
        bool ok;
        uint32_t ms;
    } const cases[] = {
        {0.004, true, 10}, {0.0, true, 10}, {0.0099, true, 10}, {0.01, true, 10}, {0.05, true, 50},
        {0.0125, true, 13}, {1.0 / 3.0, true, 333}, {2147483.647, true, 2147483647u}, {1e12, true, 2147483647u},
        {-0.001, false, 0}, {std::numeric_limits<double>::quiet_NaN(), false, 0},
    };
    for (const Case& c : cases) {
        uint32_t ms = 0;
        EXPECT_EQ(decode_avif_delay_ms(c.seconds, &ms), c.ok) << c.seconds;
        // The output is checked only for accepted delays.
        if (c.ok) {
            EXPECT_EQ(ms, c.ms) << c.seconds;
        }
    }
}

TEST(DecodeAnimationRules, RepetitionCounts)
{
    // Repetition count 1 with three frames: the first call restarts and the second ends, so 2
    // plays.
    EXPECT_EQ(avif_plays(3, 0), 1);    // repetition count 0: plays once
    EXPECT_EQ(avif_plays(3, 1), 2);
    EXPECT_EQ(avif_plays(3, 3), 4);    // n repetitions: n + 1 plays
    EXPECT_EQ(avif_plays(3, -1), 100); // endless
    EXPECT_EQ(avif_plays(3, -2), 100); // unknown counts as endless
    // One frame never restarts, even with an endless count.
    EXPECT_EQ(avif_plays(1, -1), 1);   // a still image never restarts

    EXPECT_EQ(webp_plays(0), 100);     // loop count 0: endless
    EXPECT_EQ(webp_plays(1), 1);
    EXPECT_EQ(webp_plays(2), 2);       // loop count n: exactly n plays
}

TEST(DecodeAnimationRules, WebpDelays)
{
    uint32_t ms = 0;
    // The frame length is the first argument minus the second.
    EXPECT_TRUE(decode_webp_delay_ms(105, 100, &ms));
    EXPECT_EQ(ms, 10u);  // a 5 ms frame is shown for 10 ms
    EXPECT_TRUE(decode_webp_delay_ms(100, 0, &ms));
    EXPECT_EQ(ms, 100u);
    // The difference of the signed extremes, 0xFFFFFFFF, still fits the unsigned result.
    EXPECT_TRUE(decode_webp_delay_ms(0x7FFFFFFF, -0x7FFFFFFF - 1, &ms));
    EXPECT_EQ(ms, 0xFFFFFFFFu);
    // A first argument below the second is refused.
    EXPECT_FALSE(decode_webp_delay_ms(99, 100, &ms));
}
