// The menus, tool tips, main-window keys and wheel and scroll rules.
#include <gtest/gtest.h>

#include <cwchar>

#include "core/text_table.h"
#include "viewer/key_router.h"
#include "viewer/viewer_commands_keys.h"
#include "viewer/viewer_commands_rules.h"
#include "viewer/viewer_layout_rules.h"
#include "viewer/viewer_menus_table.h"
#include "viewer/viewer_toolbar_table.h"

namespace {

// Texts the same in both languages, which the table leaves out.
bool same_in_english(const wchar_t* text)
{
    // The two texts the table has no English entry for; expect_translated skips them.
    return wcscmp(text, L"Thumbnails\tT") == 0 || wcscmp(text, L"DE / EN") == 0;
}

void expect_translated(const wchar_t* text)
{
    if (same_in_english(text))
        return;
    // The check counts getting the same pointer back as having no English entry.
    EXPECT_NE(text_table_lookup(text, 1), text) << "no English text";
}

TEST(WindowTables, EveryMenuTextHasAnEnglishText)
{
    int items = 0;
    // Walks the top-level titles, every non-separator item and one level of sub-menu items; the
    // count of 52 includes items and sub-items but not titles.
    for (const ViewerMenuPopup& popup : g_viewer_menu_popups) {
        expect_translated(popup.title);
        for (int i = 0; i < popup.count; ++i) {
            const ViewerMenuItem& item = popup.items[i];
            if (item.flags & VMI_SEPARATOR)
                continue;
            expect_translated(item.text);
            ++items;
            for (int j = 0; item.sub && j < item.sub_count; ++j) {
                if (!(item.sub[j].flags & VMI_SEPARATOR)) {
                    expect_translated(item.sub[j].text);
                    ++items;
                }
            }
        }
    }
    EXPECT_EQ(items, 52);  // 51 commands and the paste-special sub-menu
    EXPECT_STREQ(text_table_lookup(L"Einstellungen... ", 1), L"Settings... ") << "the trailing blank is the key";
}

TEST(WindowTables, ToolTips)
{
    int buttons = 0;
    for (const ViewerToolbarButton& b : g_viewer_toolbar_buttons) {
        // Separators have no command and so no tip.
        if (b.icon < 0)
            continue;
        ++buttons;
        const wchar_t* tip = viewer_toolbar_tip(b.command, 0);
        EXPECT_NE(tip[0], 0) << b.command;
        // VCMD_THUMBNAILS is exempt from the English check, like the texts skipped for the menus.
        if (b.command != VCMD_THUMBNAILS) {
            EXPECT_NE(text_table_lookup(tip, 1), tip) << b.command;
        }
    }
    EXPECT_EQ(buttons, 24);
    // The second argument selects the text for a running slide show.
    EXPECT_STREQ(viewer_toolbar_tip(VCMD_SLIDESHOW, 0), L"Diashow");
    EXPECT_STREQ(viewer_toolbar_tip(VCMD_SLIDESHOW, 1), L"Diashow beenden");
    EXPECT_STREQ(text_table_lookup(viewer_toolbar_tip(VCMD_REDO, 0), 1), L"Redo image edit (Ctrl+J)");
    // A command without a tip gets an empty string, not a null pointer.
    EXPECT_STREQ(viewer_toolbar_tip(VCMD_EXIT, 0), L"");
}

TEST(WindowTables, MainWindowKeys)
{
    // Each case gives a key code, a modifier mask, whether a PDF is shown, and the expected action
    // and argument; extra modifiers make a bound key fall back to the default, as Ctrl+Alt+H and
    // Ctrl+Shift+3 show, and the PDF scroll keys act only with a PDF shown and without Ctrl.
    struct Case {
        uint32_t key, mods;
        int pdf;
        MainKeyAction action;
        int arg;
    } cases[] = {
        {'H', KEYMOD_CTRL, 0, MAIN_KEY_COMMAND, VCMD_ZOOM_100},
        {'H', KEYMOD_CTRL | KEYMOD_ALT, 0, MAIN_KEY_DEFAULT, 0},
        {KR_VK_F12, 0, 0, MAIN_KEY_COMMAND, VCMD_DRAWING},
        {'3', KEYMOD_SHIFT, 0, MAIN_KEY_EXTERNAL, 3},
        {0x65, KEYMOD_SHIFT, 0, MAIN_KEY_EXTERNAL, 5},  // numeric keypad 5
        {'3', KEYMOD_SHIFT | KEYMOD_CTRL, 0, MAIN_KEY_DEFAULT, 0},
        {'1', 0, 0, MAIN_KEY_COMMAND, VCMD_ZOOM_100},
        {KR_VK_RETURN, 0, 0, MAIN_KEY_COMMAND, VCMD_FULL_SCREEN},
        {KR_VK_ESCAPE, 0, 0, MAIN_KEY_ESCAPE, 0},
        {0x2E, 0, 0, MAIN_KEY_COMMAND, VCMD_DELETE},
        {KR_VK_LEFT, 0, 0, MAIN_KEY_COMMAND, VCMD_PREV_IMAGE},
        {KR_VK_RIGHT, 0, 0, MAIN_KEY_COMMAND, VCMD_NEXT_IMAGE},
        {0x6B, 0, 0, MAIN_KEY_COMMAND, VCMD_ZOOM_IN},   // keypad +
        {0xBB, 0, 0, MAIN_KEY_COMMAND, VCMD_ZOOM_IN},   // main keyboard +
        {0x6D, 0, 0, MAIN_KEY_COMMAND, VCMD_ZOOM_OUT},  // keypad -
        {0xBD, 0, 0, MAIN_KEY_COMMAND, VCMD_ZOOM_OUT},
        {'C', 0, 0, MAIN_KEY_COMMAND, VCMD_CAPTURE},
        {'C', KEYMOD_CTRL, 0, MAIN_KEY_DEFAULT, 0},
        {'T', 0, 0, MAIN_KEY_COMMAND, VCMD_THUMBNAILS},
        {'F', 0, 0, MAIN_KEY_COMMAND, VCMD_FIT},
        {KR_VK_DOWN, 0, 1, MAIN_KEY_PDF_SCROLL, 1},
        {KR_VK_NEXT, 0, 1, MAIN_KEY_PDF_SCROLL, 3},
        {0x24, 0, 1, MAIN_KEY_PDF_SCROLL, 6},  // Home
        {0x23, 0, 1, MAIN_KEY_PDF_SCROLL, 7},  // End
        {KR_VK_DOWN, KEYMOD_CTRL, 1, MAIN_KEY_DEFAULT, 0},
        {KR_VK_DOWN, 0, 0, MAIN_KEY_DEFAULT, 0},
        {'Q', 0, 0, MAIN_KEY_DEFAULT, 0},
    };
    for (const Case& c : cases) {
        const MainKey k = viewer_main_key(c.key, c.mods, c.pdf);
        EXPECT_EQ(k.action, c.action) << std::hex << c.key << " mods " << c.mods;
        // MAIN_KEY_DEFAULT and MAIN_KEY_ESCAPE carry no argument, so arg is compared only for the
        // other actions.
        if (c.action != MAIN_KEY_DEFAULT && c.action != MAIN_KEY_ESCAPE) {
            EXPECT_EQ(k.arg, c.arg) << std::hex << c.key;
        }
    }
}

TEST(WindowTables, WheelSteps)
{
    int remainder = 0;
    // A positive delta steps back and a negative one forward; half notches add up: 60 + 60 = 120
    // is one notch, one file back.
    EXPECT_EQ(viewer_wheel_file_steps(&remainder, 60), 0);
    EXPECT_EQ(viewer_wheel_file_steps(&remainder, 60), -1) << "two half notches: one file back";
    EXPECT_EQ(remainder, 0);
    EXPECT_EQ(viewer_wheel_file_steps(&remainder, -480), 4) << "a fast wheel steps four files forward";
    EXPECT_EQ(remainder, 0);
    // -119 and then 119 add up to 0 with no step in between, so a partial notch never moves.
    EXPECT_EQ(viewer_wheel_file_steps(&remainder, -119), 0);
    EXPECT_EQ(viewer_wheel_file_steps(&remainder, 119), 0);
    EXPECT_EQ(remainder, 0);

    // PDF scrolling: one notch moves one step; the rest is kept.
    int pdf = 0;
    // The rest is kept in units of delta times step, not wheel units, so the -50 call below starts
    // from 40 and adds -5000.
    EXPECT_EQ(viewer_wheel_pdf_pixels(&pdf, 120, 96), 96);
    EXPECT_EQ(pdf, 0);
    EXPECT_EQ(viewer_wheel_pdf_pixels(&pdf, 40, 100), 33);
    EXPECT_EQ(pdf, 40) << "4000 units: 33 pixels and 40 left over";
    EXPECT_EQ(viewer_wheel_pdf_pixels(&pdf, -50, 100), -41) << "toward zero: -4960 / 120";
    EXPECT_EQ(pdf, -40);
    int big = 0;
    // 32767 × 100000 = 3,276,700,000 is beyond a 32-bit int, so the product must be formed in 64
    // bits; the result, 27,305,833, fits again.
    EXPECT_EQ(viewer_wheel_pdf_pixels(&big, 32767, 100000), static_cast<int>(32767LL * 100000 / 120))
        << "large page sizes do not wrap";
}

TEST(WindowTables, ScrollTargets)
{
    int t = 0;
    // Request 0 moves back by the last argument, 100 - 32 = 68; request 3 moves forward by a page,
    // 100 + 300 = 400; request 5 takes the track position 777; requests 6 and 7 go to the minimum
    // 0 and the maximum 999.
    EXPECT_TRUE(viewer_scroll_target(0, 100, 0, 0, 999, 300, 32, &t));
    EXPECT_EQ(t, 68);
    EXPECT_TRUE(viewer_scroll_target(3, 100, 0, 0, 999, 300, 32, &t));
    EXPECT_EQ(t, 400);
    EXPECT_TRUE(viewer_scroll_target(5, 100, 777, 0, 999, 300, 32, &t));
    EXPECT_EQ(t, 777);
    EXPECT_TRUE(viewer_scroll_target(6, 100, 0, 0, 999, 300, 32, &t));
    EXPECT_EQ(t, 0);
    EXPECT_TRUE(viewer_scroll_target(7, 100, 0, 0, 999, 300, 32, &t));
    EXPECT_EQ(t, 999);
    // t is preset so the check can see that a refused request leaves it untouched.
    t = -5;
    EXPECT_FALSE(viewer_scroll_target(8, 100, 0, 0, 999, 300, 32, &t)) << "SB_ENDSCROLL changes nothing";
    EXPECT_EQ(t, -5);
}

}  // namespace
