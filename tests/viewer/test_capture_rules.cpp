// Screen capture rules: what stored values of the wrong kind leave, the
// hot-key conversions, the edge-triggered poll and the numbered names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "viewer/capture_rules.h"

namespace {

// Each case starts from default settings, applies one stored value and reads back the value that
// would be written. A mode outside 3300..3305, or one whose kind flag is false, comes back as
// 3302. Delays 1500 and 4000 come back as 0 while 5000 stays. A zero hot-key key comes back as
// 122. Modifiers lose their high bits: 0x400B gives 0xB and 0xFFF1 gives 1. Auto-save 7 gives 1,
// and format 7 gives 0 while 6 stays.
TEST(CaptureSettingsRead, EachValueFollowsItsRule)
{
    struct Case {
        int which;
        // The flag tells whether the stored value was of the expected kind; false sends even the
        // in-range mode 3300 to the fallback.
        CaptureStoredValue stored;
        uint32_t expected;  // as written back
    } cases[] = {
        {CAPTURE_VALUE_MODE, {true, 3300}, 3300},      {CAPTURE_VALUE_MODE, {true, 3305}, 3305},
        {CAPTURE_VALUE_MODE, {true, 3299}, 3302},      {CAPTURE_VALUE_MODE, {true, 3306}, 3302},
        {CAPTURE_VALUE_MODE, {false, 3300}, 3302},     {CAPTURE_VALUE_CURSOR, {true, 77}, 77},
        {CAPTURE_VALUE_DELAY, {true, 5000}, 5000},     {CAPTURE_VALUE_DELAY, {true, 1500}, 0},
        {CAPTURE_VALUE_DELAY, {true, 4000}, 0},        {CAPTURE_VALUE_HOTKEY_VK, {true, 0}, 122},
        {CAPTURE_VALUE_HOTKEY_VK, {true, 0x41}, 0x41}, {CAPTURE_VALUE_HOTKEY_MOD, {true, 0x400B}, 0xB},
        {CAPTURE_VALUE_HOTKEY_MOD, {true, 0xFFF1}, 1}, {CAPTURE_VALUE_AUTO_SAVE, {true, 7}, 1},
        {CAPTURE_VALUE_SHOW_MAIN, {true, 0}, 0},       {CAPTURE_VALUE_FORMAT, {true, 6}, 6},
        {CAPTURE_VALUE_FORMAT, {true, 7}, 0},
    };
    for (const Case& c : cases) {
        static CaptureSettings s;
        // Reset before every case, so a value applied by an earlier case cannot show up in this
        // case's read-back.
        s = CaptureSettings{};
        capture_apply_value(&s, c.which, c.stored);
        EXPECT_EQ(capture_stored_value(s, c.which), c.expected)
            << kCaptureValueNames[c.which] << " " << c.stored.value;
    }
    // The settings field itself holds the stored modifiers with CAPTURE_MOD_NOREPEAT added,
    // checked here for a stored 2; the read-backs above go through capture_stored_value instead.
    static CaptureSettings s;
    capture_apply_value(&s, CAPTURE_VALUE_HOTKEY_MOD, {true, 2});
    EXPECT_EQ(s.hotkey_mod, 2u | CAPTURE_MOD_NOREPEAT);
}

// Going to hot-key flags, CAPTURE_MOD_WIN and CAPTURE_MOD_NOREPEAT are dropped. Coming back,
// CAPTURE_MOD_NOREPEAT is added in both cases shown, even when no flag is set.
TEST(CaptureHotkey, ControlFlagsLeaveOutTheWindowsKey)
{
    EXPECT_EQ(capture_mod_to_hotkeyf(CAPTURE_MOD_WIN | CAPTURE_MOD_CONTROL | CAPTURE_MOD_NOREPEAT),
              static_cast<uint32_t>(CAPTURE_HOTKEYF_CONTROL));
    EXPECT_EQ(capture_mod_to_hotkeyf(CAPTURE_MOD_ALT | CAPTURE_MOD_SHIFT),
              static_cast<uint32_t>(CAPTURE_HOTKEYF_ALT | CAPTURE_HOTKEYF_SHIFT));
    EXPECT_EQ(capture_hotkeyf_to_mod(CAPTURE_HOTKEYF_ALT | CAPTURE_HOTKEYF_CONTROL),
              static_cast<uint32_t>(CAPTURE_MOD_ALT | CAPTURE_MOD_CONTROL | CAPTURE_MOD_NOREPEAT));
    EXPECT_EQ(capture_hotkeyf_to_mod(0), static_cast<uint32_t>(CAPTURE_MOD_NOREPEAT));
}

// The overlay keeps the mouse while dragging, so the release can come from
// beyond the frozen image (here 1024 x 768) on any side.
TEST(CaptureRegion, DragIsNormalisedAndClippedToTheFrozenImage)
{
    struct Case {
        const char* name;
        int32_t ax, ay, bx, by;
        CaptureRegion expected;
        bool usable;
    } cases[] = {
        {"inside, dragged down-right", 10, 20, 110, 90, {10, 20, 110, 90}, true},
        {"inside, dragged up-left", 110, 90, 10, 20, {10, 20, 110, 90}, true},
        {"released beyond the right and bottom edges", 1000, 700, 1500, 900, {1000, 700, 1024, 768}, true},
        {"released beyond the left and top edges", 50, 40, -300, -20, {0, 0, 50, 40}, true},
        {"the whole image and more", -32768, -32768, 32767, 32767, {0, 0, 1024, 768}, true},
        {"one pixel wide", 10, 10, 11, 100, {10, 10, 11, 100}, false},
        {"two pixels each way", 10, 10, 12, 12, {10, 10, 12, 12}, true},
        {"wide only beyond the edge", 1023, 10, 1400, 100, {1023, 10, 1024, 100}, false},
        {"wholly beyond the bottom", 10, 800, 200, 900, {10, 768, 200, 768}, false},
    };
    // A region is usable only when it is at least 2 pixels each way after clipping. 10..11 is
    // refused and 10..12 accepted. A drag from 1023 clips to 1023..1024 and is refused, and a drag
    // wholly below 768 clips both edges to 768, leaving height 0.
    for (const Case& c : cases) {
        // Filled with -1 so that a field left unwritten would fail the checks; the region is
        // written even when it is not usable.
        CaptureRegion r = {-1, -1, -1, -1};
        EXPECT_EQ(capture_region_from_drag(c.ax, c.ay, c.bx, c.by, 1024, 768, &r), c.usable) << c.name;
        EXPECT_EQ(r.left, c.expected.left) << c.name;
        EXPECT_EQ(r.top, c.expected.top) << c.name;
        EXPECT_EQ(r.right, c.expected.right) << c.name;
        EXPECT_EQ(r.bottom, c.expected.bottom) << c.name;
    }
}

// A capture fires on the first tick where the key is down and the pressed modifiers equal the
// wanted ones exactly, leaving CAPTURE_MOD_NOREPEAT aside, so Control wanted with Control and
// Shift held never fires. The latch then holds off further captures until a tick where that match
// ends, by key up or by changed modifiers; this is why the "no modifiers wanted" case fires again
// after pressed 1.
TEST(CapturePoll, KeyStateSequencesGiveOneCapturePerPress)
{
    struct Tick {
        bool key;
        uint32_t pressed;
    };
    struct Case {
        const char* name;
        uint32_t wanted;
        std::vector<Tick> ticks;
        int captures;
    } cases[] = {
        {"held for many ticks", CAPTURE_MOD_CONTROL,
         {{false, 2}, {true, 2}, {true, 2}, {true, 2}, {true, 2}}, 1},
        {"pressed twice", CAPTURE_MOD_CONTROL, {{true, 2}, {false, 2}, {true, 2}, {true, 2}}, 2},
        {"Shift as well", CAPTURE_MOD_CONTROL, {{true, 6}, {true, 6}}, 0},
        {"Shift let go", CAPTURE_MOD_CONTROL, {{true, 6}, {true, 2}, {true, 2}}, 1},
        {"Windows key counts", CAPTURE_MOD_CONTROL | CAPTURE_MOD_WIN, {{true, 2}, {true, 10}}, 1},
        {"no modifiers wanted", 0 | CAPTURE_MOD_NOREPEAT, {{true, 0}, {true, 1}, {true, 0}}, 2},
        {"modifier first then key", CAPTURE_MOD_ALT, {{false, 1}, {false, 1}, {true, 1}}, 1},
    };
    for (const Case& c : cases) {
        // Every case starts with the latch open, so a key already down on the first matching tick
        // fires.
        bool latch = false;
        int captures = 0;
        for (const Tick& t : c.ticks)
            captures += capture_poll_step(&latch, t.key, t.pressed, c.wanted);
        EXPECT_EQ(captures, c.captures) << c.name;
    }
}

// The name is the folder, then one separator unless the folder already ends with a backslash or
// slash, then Aufnahme_ with date and time, then _n only when the number is not 0, then the
// extension. A 20-unit buffer is too small and the call fails.
TEST(CaptureNames, NumberedNamesAndTheLengthRule)
{
    // Fields are given in the order year, month, day, hour, minute, second, as the expected
    // 20260307_090501 shows; single digits are padded to two.
    const CaptureTime t = {2026, 3, 7, 9, 5, 1};
    wchar_t path[40000];
    ASSERT_TRUE(capture_file_path(path, 40000, L"C:\\shots", t, 0, L"png"));
    EXPECT_EQ(std::wstring(path), L"C:\\shots\\Aufnahme_20260307_090501.png");
    ASSERT_TRUE(capture_file_path(path, 40000, L"C:\\shots\\", t, 1, L"webp"));
    EXPECT_EQ(std::wstring(path), L"C:\\shots\\Aufnahme_20260307_090501_1.webp");
    ASSERT_TRUE(capture_file_path(path, 40000, L"D:/x/", t, 9999, L"avif"));
    EXPECT_EQ(std::wstring(path), L"D:/x/Aufnahme_20260307_090501_9999.avif");
    EXPECT_FALSE(capture_file_path(path, 20, L"C:\\shots", t, 0, L"png"));

    // Folder and name together must stay below 32766 units.
    std::wstring folder(32766 - 29, L'a');
    EXPECT_TRUE(capture_file_path(path, 40000, folder.c_str(), t, 0, L"png"));  // 32737 + 28
    // One more folder unit crosses the length limit, so the same call now fails even though the
    // 40000-unit buffer would hold the result.
    folder.push_back(L'a');
    EXPECT_FALSE(capture_file_path(path, 40000, folder.c_str(), t, 0, L"png"));

    // Format numbers map to extensions; 7 has none, matching the stored format 7 that reads back
    // as 0 above.
    EXPECT_EQ(std::wstring(capture_format_extension(4)), L"tif");
    EXPECT_EQ(capture_format_extension(7), nullptr);
}

}  // namespace
