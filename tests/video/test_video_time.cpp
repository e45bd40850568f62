/*
 * Table tests for the video player's pure time, position, slider and volume helpers. Times are in
 * 100 ns units, so kSecond is 10,000,000, and tick counts are 32-bit values that wrap. Each case
 * feeds fixed inputs to one helper and checks the result, including bounds, values near
 * UINT64_MAX, zero divisors and outputs left untouched on refusal. No state is shared between
 * tests.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "video/video_time.h"

namespace {

constexpr uint64_t kSecond = 10000000;

// Accepted forms are seconds, m:ss or h:mm:ss, with up to three fraction digits after a dot or
// comma on the last field. Fields after the first stay below 60, a field has at most seven digits,
// and blanks may surround the whole text. 1:02:03.5 gives 3723 s plus 5,000,000 units.
TEST(VideoGotoTime, Table)
{
    struct Case {
        const wchar_t* text;
        bool ok;
        uint64_t target;
    } cases[] = {
        {L"90", true, 90 * kSecond},
        {L"1:30", true, 90 * kSecond},
        {L"1:02:03.5", true, 3723 * kSecond + 5000000},
        {L"1,5", true, 15000000},  // decimal comma
        {L"0.007", true, 70000},
        {L"61:00", true, 3660 * kSecond},
        {L" \t7 \t", true, 7 * kSecond},
        {L"9999999", true, 9999999 * kSecond},
        {L"999:59:59.999", true, (999 * 3600 + 59 * 60 + 59) * kSecond + 9990000},
        {L"1:60", false, 0},
        {L"1:60:00", false, 0},
        {L"1:2:3:4", false, 0},
        {L".5", false, 0},
        {L"5.1234", false, 0},
        {L"5.", false, 0},
        {L"10000000", false, 0},  // eight digits
        {L"1::2", false, 0},
        {L":5", false, 0},
        {L"5:", false, 0},
        {L"", false, 0},
        {L"   ", false, 0},
        {L"5 s", false, 0},
        {L"1.5:30", false, 0},
        {L"-5", false, 0},
        {L"+5", false, 0},
        {L"\x0663", false, 0},  // a non-ASCII digit
    };
    for (const Case& c : cases) {
        // The sentinel 12345 shows that a refused text leaves target unchanged.
        uint64_t target = 12345;
        EXPECT_EQ(video_goto_time_parse(c.text, &target), c.ok) << c.text;
        EXPECT_EQ(target, c.ok ? c.target : 12345u) << c.text;
    }
}

TEST(VideoTimeLabel, Table)
{
    // Times are shown in whole seconds, rounded down, so 11.9999999 s shows 00:00:11. A duration
    // of 0 prints --:--:--, while external mode prints the position alone. UINT64_MAX units are
    // 1,844,674,407,370 s, which is 512409557 h 36 min 10 s.
    struct Case {
        uint64_t position, duration;
        bool external;
        const wchar_t* text;
    } cases[] = {
        {0, 0, false, L"00:00:00 / --:--:--"},
        {0, 0, true, L"00:00:00"},
        {11 * kSecond + 9999999, 65 * kSecond + 5000000, true, L"00:00:11 / 00:01:05"},
        {3599 * kSecond, 3600 * kSecond, false, L"00:59:59 / 01:00:00"},
        {1000ull * 3600 * kSecond, 0, false, L"1000:00:00 / --:--:--"},
        {UINT64_MAX, UINT64_MAX, false, L"512409557:36:10 / 512409557:36:10"},
    };
    for (const Case& c : cases) {
        wchar_t text[kVideoTimeLabelChars];
        video_format_time_label(text, kVideoTimeLabelChars, c.position, c.duration, c.external);
        EXPECT_EQ(std::wstring(text), c.text);
    }
    // A buffer of 6 characters keeps the first five and the terminator.
    wchar_t small[6];
    video_format_time_label(small, 6, 0, 0, false);
    EXPECT_EQ(std::wstring(small), L"00:00");
}

TEST(VideoTimeLabel, RedrawsOnlyWhenTheSecondOrDurationChanges)
{
    // A redraw is reported only when the whole second of the position or of the duration changes.
    // kSecond - 1 is still second 0, and a duration of 5 s + 7 units is still 5 s.
    VideoTimeShown shown = {};
    EXPECT_TRUE(video_time_shown_update(&shown, 0, 0));
    EXPECT_FALSE(video_time_shown_update(&shown, kSecond - 1, 0));
    EXPECT_TRUE(video_time_shown_update(&shown, kSecond - 1, 5 * kSecond));  // duration became known
    EXPECT_TRUE(video_time_shown_update(&shown, kSecond, 5 * kSecond));
    EXPECT_FALSE(video_time_shown_update(&shown, kSecond + 5, 5 * kSecond + 7));
}

TEST(VideoSeek, Clamp)
{
    // Targets at or past the end are pulled back to 10,000 units (1 ms) before it.
    EXPECT_EQ(video_seek_clamp(5, 100 * kSecond), 5u);
    EXPECT_EQ(video_seek_clamp(100 * kSecond, 100 * kSecond), 100 * kSecond - 10000);
    EXPECT_EQ(video_seek_clamp(UINT64_MAX, 100 * kSecond), 100 * kSecond - 10000);
    EXPECT_EQ(video_seek_clamp(9999, 9999), 0u);  // clip shorter than 1 ms
}

TEST(VideoSlider, PositionAndDurationWithoutOverflowOrDivisionByZero)
{
    // The slider runs from 0 to 1,000,000. Half of 1000 hours maps to 500000, and a position past
    // the end gives 1,000,000. UINT64_MAX - 1 of UINT64_MAX gives 999999, where multiplying the
    // position by 1,000,000 first would overflow 64 bits.
    const uint64_t hours1000 = 1000ull * 3600 * kSecond;
    uint32_t slider = 77;
    // The timer runs before the clip reports its duration: nothing to show.
    EXPECT_FALSE(video_slider_from_position(5 * kSecond, 0, &slider));
    EXPECT_EQ(slider, 77u);
    struct Case {
        uint64_t position, duration;
        uint32_t slider;
    } cases[] = {
        {0, 1, 0},
        {hours1000 / 2, hours1000, 500000},
        {hours1000 - 1, hours1000, 999999},
        {hours1000 * 2, hours1000, 1000000},  // a position past the end
        {UINT64_MAX - 1, UINT64_MAX, 999999},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(video_slider_from_position(c.position, c.duration, &slider));
        EXPECT_EQ(slider, c.slider) << c.position;
    }
    // Going back, 1,000,000 gives the full duration even at UINT64_MAX, and slider values above
    // 1,000,000 are held at the duration.
    EXPECT_EQ(video_position_from_slider(500000, hours1000), hours1000 / 2);
    EXPECT_EQ(video_position_from_slider(1000000, UINT64_MAX), UINT64_MAX);
    EXPECT_EQ(video_position_from_slider(2000000, 100), 100u);

    // A zero width is refused. Otherwise the slider is (x - left) / width scaled to 1,000,000 and
    // clamped: x 110 on a track from 10, 200 wide, gives 500000. INT32_MIN minus INT32_MAX would
    // not fit 32 bits, yet gives 0.
    EXPECT_FALSE(video_slider_from_point(5, 0, 0, &slider));
    struct Point {
        int32_t x, left, width;
        uint32_t slider;
    } points[] = {{10, 10, 200, 0}, {110, 10, 200, 500000}, {500, 10, 200, 1000000}, {-5, 10, 200, 0},
                  {INT32_MIN, INT32_MAX, 1, 0}};
    for (const Point& p : points) {
        ASSERT_TRUE(video_slider_from_point(p.x, p.left, p.width, &slider));
        EXPECT_EQ(slider, p.slider) << p.x;
    }
}

TEST(VideoFfplay, ClickPoint)
{
    // x is the first value's share of the second across the width, so 32750 of 65500 gives 400 of
    // 800, held at 799 at most. A zero second value, widths 1 and 32768, and height 0 are refused.
    int32_t x = -1, y = -1;
    ASSERT_TRUE(video_ffplay_click_point(32750, 65500, 800, 450, &x, &y));
    EXPECT_EQ(x, 400);
    EXPECT_EQ(y, 225);
    ASSERT_TRUE(video_ffplay_click_point(UINT64_MAX, 65500, 800, 450, &x, &y));
    EXPECT_EQ(x, 799);
    EXPECT_FALSE(video_ffplay_click_point(0, 0, 800, 450, &x, &y));
    EXPECT_FALSE(video_ffplay_click_point(0, 100, 1, 450, &x, &y));
    EXPECT_FALSE(video_ffplay_click_point(0, 100, 32768, 450, &x, &y));
    EXPECT_FALSE(video_ffplay_click_point(0, 100, 800, 0, &x, &y));
}

TEST(VideoVolume, FfplayModel)
{
    // ffplay volume runs from 0 to 128. 30 % gives 38, and 38 reads back as 30 %. A press moves 38
    // to 41 or 35, steps stop at 0 and 128, and 500 reads as 100 %.
    EXPECT_EQ(video_ffplay_volume_from_percent(30), 38);
    EXPECT_EQ(video_ffplay_volume_step(38, 1), 41);
    EXPECT_EQ(video_ffplay_volume_step(38, -1), 35);
    EXPECT_EQ(video_ffplay_volume_step(0, 1), 1);
    EXPECT_EQ(video_ffplay_volume_step(128, 1), 128);
    EXPECT_EQ(video_ffplay_volume_step(0, -1), 0);
    EXPECT_EQ(video_ffplay_volume_percent(38), 30);
    EXPECT_EQ(video_ffplay_volume_percent(500), 100);

    // Slider from 30 % to 50 %: the target is the reachable 63, six presses.
    int32_t model = 38;
    // From 38, 50 % would be 64, but presses from 38 land on 63, so the target is 63. From 64 it
    // stays 64.
    const int32_t target = video_ffplay_volume_target(model, 50);
    EXPECT_EQ(target, 63);
    const int32_t expected[] = {41, 45, 49, 53, 58, 63};
    int presses = 0;
    while (model != target && presses < 20) {
        model = video_ffplay_volume_step(model, target > model ? 1 : -1);
        ASSERT_LT(presses, 6);
        EXPECT_EQ(model, expected[presses]);
        ++presses;
    }
    EXPECT_EQ(presses, 6);
    EXPECT_EQ(video_ffplay_volume_target(38, 0), 0);
    EXPECT_EQ(video_ffplay_volume_target(38, 100), 128);
    EXPECT_EQ(video_ffplay_volume_target(64, 50), 64);
    // Every target is reachable by presses, whatever the start.
    for (int32_t from = 0; from <= 128; ++from)
        for (int32_t percent = 0; percent <= 100; ++percent) {
            // For each start from 0 to 128 and each percent, the target must be reached within 200
            // presses.
            const int32_t goal = video_ffplay_volume_target(from, percent);
            int32_t v = from;
            for (int i = 0; i < 200 && v != goal; ++i)
                v = video_ffplay_volume_step(v, goal > v ? 1 : -1);
            ASSERT_EQ(v, goal) << from << " " << percent;
        }
}

// Deltas add up in remainder, and each 120 makes one step. 119 + 1 gives one step, then 250 gives
// two more with 10 left. 100 - 30 leaves 70 and no step.
TEST(VideoVolume, WheelRemainder)
{
    struct Case {
        int32_t deltas[3];
        int32_t steps;
        int32_t remainder;
    } cases[] = {
        {{60, 60, 0}, 1, 0},
        {{-240, 0, 0}, -2, 0},
        {{100, -30, 0}, 0, 70},
        {{-119, 0, 0}, 0, -119},
        {{119, 1, 250}, 3, 10},
    };
    for (const Case& c : cases) {
        int32_t remainder = 0, steps = 0;
        for (int32_t d : c.deltas)
            steps += video_wheel_steps(&remainder, d);
        EXPECT_EQ(steps, c.steps);
        EXPECT_EQ(remainder, c.remainder);
    }
}

TEST(VideoPositions, ResumeAndNearEnd)
{
    EXPECT_FALSE(video_resume_position_usable(60 * kSecond, 64 * kSecond));  // less than 5 s would remain
    EXPECT_TRUE(video_resume_position_usable(60 * kSecond, 66 * kSecond));
    // A position of 0, or one past the end, is never resumed.
    EXPECT_FALSE(video_resume_position_usable(0, 66 * kSecond));
    EXPECT_FALSE(video_resume_position_usable(70 * kSecond, 66 * kSecond));
    // 5 s left counts as ended near the end and 6 s does not. An unknown duration never does.
    EXPECT_TRUE(video_ended_near_end(61 * kSecond, 66 * kSecond));
    EXPECT_FALSE(video_ended_near_end(60 * kSecond, 66 * kSecond));
    EXPECT_FALSE(video_ended_near_end(0, 0));
    // A seek counts as done once 2000 ms have passed, or after 150 ms when the two positions are
    // at most 3 s apart; 149 ms is too soon even on target. Elapsed time is the unsigned tick
    // difference, so 10 after 0xFFFFFF00 is 266 ms.
    EXPECT_TRUE(video_ffplay_seek_done(2000, 0, 0, 100 * kSecond));
    EXPECT_FALSE(video_ffplay_seek_done(149, 0, 5 * kSecond, 5 * kSecond));
    EXPECT_TRUE(video_ffplay_seek_done(150, 0, 8 * kSecond, 5 * kSecond));
    EXPECT_FALSE(video_ffplay_seek_done(150, 0, 8 * kSecond + 1, 5 * kSecond));
    EXPECT_TRUE(video_ffplay_seek_done(10, 0xFFFFFF00u, 5 * kSecond, 5 * kSecond));  // tick wrap
    // Ticks compare by their wrapping difference: 5 is 21 ticks after 0xFFFFFFF0, while the
    // reverse order is not reached.
    EXPECT_TRUE(video_tick_reached(5, 0xFFFFFFF0u));
    EXPECT_FALSE(video_tick_reached(0xFFFFFFF0u, 5));
}

}  // namespace
