// Slideshow interval and folder rules, the animation timer's pause rule and
// GIF frame stepping with loop limits.
#include <gtest/gtest.h>

#include <cwctype>
#include <string>
#include <vector>

#include "decode/gif_frames.h"
#include "thumbs/folder_file_list.h"
#include "viewer/playback_rules.h"

namespace {

// Each case pairs the raw text with the seconds expected. Values outside the range clamp to 1 or
// 3600, leading blanks and a plus sign are accepted, and reading stops at the first non-digit, so
// "7x" gives 7. Empty, non-numeric or null text falls back to 1. Text past 32 bits, such as
// 4294967297, still clamps to 3600 rather than wrapping to a small number.
TEST(PlaybackRules, IntervalTextBecomesOneToThreeThousandSixHundredSeconds)
{
    struct Case {
        const wchar_t* text;
        int32_t seconds;
    } cases[] = {
        {L"0", 1},     {L"abc", 1},   {L"", 1},     {L"-3", 1},     {L"5000", 3600}, {L"5", 5},
        {L"1", 1},     {L"3600", 3600}, {L"3601", 3600}, {L"  12", 12}, {L"+9", 9},     {L"7x", 7},
        {L"99999999999", 3600}, {L"-99999999999", 1}, {L"4294967297", 3600}, {nullptr, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(viewer_slideshow_interval_from_text(c.text), c.seconds) << (c.text ? c.text : L"(null)");
}

TEST(PlaybackRules, FolderTextGetsOneSeparatorAndRoomForTheListing)
{
    std::vector<wchar_t> out(FILE_PATH_CAPACITY);
    // The return value is the prefix length in units: "C:\pics" gets a backslash appended, 7 + 1 =
    // 8.
    EXPECT_EQ(viewer_slideshow_folder_prefix(L"C:\\pics", out.data()), 8u);
    EXPECT_STREQ(out.data(), L"C:\\pics\\");
    // A trailing backslash or forward slash is kept as it stands, so no second separator is added
    // and the length stays 8.
    EXPECT_EQ(viewer_slideshow_folder_prefix(L"C:\\pics\\", out.data()), 8u);
    EXPECT_STREQ(out.data(), L"C:\\pics\\");
    EXPECT_EQ(viewer_slideshow_folder_prefix(L"C:/pics/", out.data()), 8u);
    EXPECT_STREQ(out.data(), L"C:/pics/");
    // Empty folder text yields length 0.
    EXPECT_EQ(viewer_slideshow_folder_prefix(L"", out.data()), 0u);

    // With its separator the folder must stay below 32766 units, because
    // the listing still appends "*".
    const std::wstring fits(32764, L'a'), too_long(32765, L'a'), with_separator = std::wstring(32765, L'a') + L"\\";
    // 32764 units plus the added separator make 32765, the longest prefix accepted, leaving room
    // for the "*" the listing appends.
    EXPECT_EQ(viewer_slideshow_folder_prefix(fits.c_str(), out.data()), 32765u);
    EXPECT_EQ(out[32764], L'\\');
    // 32765 units would need 32766 with the separator and are refused, and out is left as an empty
    // string.
    EXPECT_EQ(viewer_slideshow_folder_prefix(too_long.c_str(), out.data()), 0u);
    EXPECT_EQ(out[0], 0);
    // A folder that already ends in a separator is held to the same limit, so the separator counts
    // whether it was added or was already there.
    EXPECT_EQ(viewer_slideshow_folder_prefix(with_separator.c_str(), out.data()), 0u);
}

// Case-insensitive comparison for folder_list_sort: uppercases each pair of characters, returns
// the order of the first pair that differs, and returns 0 once both strings reach their terminator
// together.
int nocase(const wchar_t* a, const wchar_t* b)
{
    for (;; ++a, ++b) {
        const wint_t x = std::towupper(*a), y = std::towupper(*b);
        if (x != y)
            return x < y ? -1 : 1;
        // x equals y here, so a zero x means both strings ended at the same point.
        if (!x)
            return 0;
    }
}

TEST(PlaybackRules, FirstFileIsTheFirstOfTheFolderListsOrder)
{
    std::vector<wchar_t> out(FILE_PATH_CAPACITY);
    // Runs once sorted by name (0) and once by date (1); the third argument of folder_list_add is
    // the date value, so b.JPG at 30 is the newest.
    for (int by_date : {0, 1}) {
        FolderFileList list = {};
        ASSERT_TRUE(folder_list_add(&list, L"b.JPG", 30));
        ASSERT_TRUE(folder_list_add(&list, L"A.png", 10));
        ASSERT_TRUE(folder_list_add(&list, L"c.gif", 20));
        folder_list_sort(&list, by_date, nocase);
        // The 8 is the length of the prefix "D:\show\", the same value
        // viewer_slideshow_folder_prefix returns.
        ASSERT_TRUE(viewer_slideshow_first_path(L"D:\\show\\", 8, &list, out.data()));
        // By name A.png leads (ignoring case); newest first b.JPG does, and
        // the timer's steps then walk the same list.
        EXPECT_STREQ(out.data(), by_date ? L"D:\\show\\b.JPG" : L"D:\\show\\A.png");
        folder_list_free(&list);
    }

    FolderFileList empty = {};
    // An empty list gives false and leaves out as an empty string.
    EXPECT_FALSE(viewer_slideshow_first_path(L"D:\\show\\", 8, &empty, out.data()));
    EXPECT_EQ(out[0], 0);

    FolderFileList one = {};
    ASSERT_TRUE(folder_list_add(&one, L"abcdefgh.png", 1));
    // 32755 + 1 units of folder plus the 12-unit name make 32768, one over the 32767 limit.
    // Skipping the first character gives exactly 32767, which succeeds.
    const std::wstring folder = std::wstring(32755, L'f') + L"\\";  // + 12 units = 32768: one too many
    EXPECT_FALSE(viewer_slideshow_first_path(folder.c_str(), folder.size(), &one, out.data()));
    EXPECT_TRUE(viewer_slideshow_first_path(folder.c_str() + 1, folder.size() - 1, &one, out.data()));
    EXPECT_EQ(std::wstring(out.data()).size(), 32767u);
    folder_list_free(&one);
}

TEST(PlaybackRules, AnimationPausesForSelectionDragsPanelDialogsAndTheFirstPaint)
{
    // The values are positional. has_source and window_enabled are the set fields, since the cases
    // below turn each of them off to block the step.
    const AnimationTickFacts ready = {1, 0, 0, 1, 0, 0, 0, 0, 0};
    EXPECT_EQ(viewer_animation_may_step(ready), 1);
    struct Case {
        const char* name;
        // A pointer to member lets each case change one field of a copy of ready.
        int AnimationTickFacts::*field;
        int value;
    } cases[] = {
        {"no source", &AnimationTickFacts::has_source, 0},
        {"drawing panel", &AnimationTickFacts::panel_open, 1},
        {"first paint pending", &AnimationTickFacts::load_time_pending, 1},
        {"modal dialog", &AnimationTickFacts::window_enabled, 0},
        {"selection", &AnimationTickFacts::selection_active, 1},
        {"rubber band", &AnimationTickFacts::selecting, 1},
        {"moving", &AnimationTickFacts::moving, 1},
        {"edge drag", &AnimationTickFacts::edge_drag, 1},
        {"panning", &AnimationTickFacts::panning, 1},
    };
    for (const Case& c : cases) {
        AnimationTickFacts facts = ready;
        // Only this field differs from ready, so each case shows that this one fact alone stops
        // the animation from stepping.
        facts.*c.field = c.value;
        EXPECT_EQ(viewer_animation_may_step(facts), 0) << c.name;
    }
}

// Steps a table until it stops; the frames it selected.
std::vector<uint32_t> play(AnimationFrameTable* table, const void* image, int cap)
{
    std::vector<uint32_t> frames;
    uint32_t next = 0;
    // Stops when viewer_gif_next_frame reports no next frame or when cap frames are collected, so
    // an endless loop still ends.
    while (static_cast<int>(frames.size()) < cap && viewer_gif_next_frame(table, image, &next)) {
        // Marking the frame as shown moves the table on, so the next call yields the frame after
        // it.
        decode_gif_table_shown(table, next);
        frames.push_back(next);
    }
    return frames;
}

TEST(PlaybackRules, GifLoopCountMeansRepetitionsAfterTheFirstPlay)
{
    // The address of an int is the image identity handed to the table and to
    // viewer_gif_next_frame.
    int image_tag = 0;
    const void* image = &image_tag;
    auto* gp_image = reinterpret_cast<Gdiplus::GpImage*>(&image_tag);
    struct Case {
        const char* name;
        const uint8_t* loop;  // the file's loop count (little-endian SHORT) or none
        std::vector<uint32_t> frames;
    };
    const uint8_t once_more[2] = {1, 0}, twice_more[2] = {2, 0};
    // Starting on frame 0 of three, the first play steps to 1 and 2. Each loop repetition adds one
    // more pass of 0, 1, 2, so loop count 2 yields 2 + 3 + 3 = 8 frames.
    const Case cases[] = {
        {"no loop count: one play", nullptr, {1, 2}},
        {"loop count 1: two plays", once_more, {1, 2, 0, 1, 2}},
        {"loop count 2: three plays", twice_more, {1, 2, 0, 1, 2, 0, 1, 2}},
    };
    for (const Case& c : cases) {
        // Three frames, a null pointer with count 0, and the loop bytes with their length: 2 when
        // present, 0 when absent.
        AnimationFrameTable* table = decode_gif_table_create(gp_image, 3, nullptr, 0, c.loop, c.loop ? 2 : 0);
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(play(table, image, 100), c.frames) << c.name;
        // Ending leaves the table on its last frame with ended set, and later calls keep answering
        // 0.
        EXPECT_EQ(table->current_frame, 2u) << c.name << ": stops on the last frame";
        EXPECT_EQ(table->ended, 1u) << c.name;
        uint32_t next = 7;
        EXPECT_EQ(viewer_gif_next_frame(table, image, &next), 0) << c.name << ": stays ended";
        decode_gif_table_free(table);
    }

    // A loop count of 0 plays forever: only the cap of 50 stops play, and ended stays 0.
    const uint8_t forever[2] = {0, 0};
    AnimationFrameTable* endless = decode_gif_table_create(gp_image, 3, nullptr, 0, forever, 2);
    ASSERT_NE(endless, nullptr);
    EXPECT_EQ(play(endless, image, 50).size(), 50u);
    EXPECT_EQ(endless->ended, 0u);

    // A table that belongs to another image, or no image at all, stops.
    int other = 0;
    uint32_t next = 0;
    // A different image address, a null image or a null table each make next_frame answer 0.
    EXPECT_EQ(viewer_gif_next_frame(endless, &other, &next), 0);
    EXPECT_EQ(viewer_gif_next_frame(endless, nullptr, &next), 0);
    EXPECT_EQ(viewer_gif_next_frame(nullptr, image, &next), 0);
    decode_gif_table_free(endless);
}

}  // namespace
