// The main window built in the test process: its menus, tool bar, status
// bar and the enable rules as the live controls show them.
#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/file_path.h"
#include "core/settings_catalog.h"
#include "core/ui_text.h"
#include "tests/support/gui_driver.h"
#include "tests/support/test_paths.h"
#include "tests/viewer/viewer_window_fixture.h"
#include "thumbs/thumbcache.h"
#include "core/ui_dpi.h"
#include "core/ui_modal.h"
#include "viewer/viewer_commands.h"
#include "viewer/viewer_layout.h"
#include "viewer/viewer_menus_table.h"
#include "viewer/viewer_state.h"
#include "viewer/viewer_statusbar.h"
#include "viewer/viewer_toolbar_table.h"
#include "viewer/viewer_wnd.h"

namespace {

// Reads the text of the item at a position; the zeroed buffer leaves an empty string when the call
// fails, and texts longer than 255 characters are cut.
std::wstring menu_text(HMENU menu, UINT position)
{
    wchar_t text[256] = {};
    GetMenuStringW(menu, position, text, 256, MF_BYPOSITION);
    return text;
}

// GetMenuState returns -1 for an ID the menu does not have, which includes the MF_GRAYED bit, so a
// missing command reads as disabled.
bool menu_enabled(int id) { return !(GetMenuState(g_viewer.menu, static_cast<UINT>(id), MF_BYCOMMAND) & MF_GRAYED); }

// TB_ISBUTTONENABLED answers zero both for a disabled button and for a command ID the tool bar
// does not have.
bool button_enabled(int id)
{
    return SendMessageW(g_viewer.tool_bar, TB_ISBUTTONENABLED, static_cast<WPARAM>(id), 0) != 0;
}

TEST_F(ViewerWindowTest, BuildsMenusToolBarAndStatusBar)
{
    gui_capture_png(window_, test_output_dir() + L"viewer_window_empty.png");
    ASSERT_NE(g_viewer.menu, nullptr);
    // Seven top-level items: the popups from the menu table and, at position 6, the owner-drawn
    // item checked below.
    ASSERT_EQ(GetMenuItemCount(g_viewer.menu), 7);
    for (int i = 0; i < VIEWER_MENU_POPUP_COUNT; ++i) {
        const ViewerMenuPopup& popup = g_viewer_menu_popups[i];
        EXPECT_EQ(menu_text(g_viewer.menu, static_cast<UINT>(i)), popup.title);
        HMENU sub = GetSubMenu(g_viewer.menu, i);
        ASSERT_EQ(sub, g_viewer.popup_menus[i]);
        ASSERT_EQ(GetMenuItemCount(sub), popup.count) << i;
        for (int j = 0; j < popup.count; ++j) {
            // Separators carry no text to compare.
            if (popup.items[j].flags & VMI_SEPARATOR)
                continue;
            EXPECT_EQ(menu_text(sub, static_cast<UINT>(j)), popup.items[j].text);
            // An item that opens a sub-menu has no command ID of its own, so only plain items are
            // checked against the table.
            if (!popup.items[j].sub) {
                EXPECT_EQ(GetMenuItemID(sub, j), static_cast<UINT>(popup.items[j].id));
            }
        }
    }
    // 1999 is the command that LanguageCommandSwitchesMenuAndStatusBar sends to toggle the
    // language; its item is drawn by the window and pushed to the right end of the menu bar.
    MENUITEMINFOW info = {};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_ID;
    ASSERT_TRUE(GetMenuItemInfoW(g_viewer.menu, 6, TRUE, &info));
    EXPECT_EQ(info.wID, 1999u);
    EXPECT_TRUE(info.fType & MFT_OWNERDRAW);
    EXPECT_TRUE(info.fType & MFT_RIGHTJUSTIFY);

    ASSERT_NE(g_viewer.tool_bar, nullptr);
    ASSERT_EQ(SendMessageW(g_viewer.tool_bar, TB_BUTTONCOUNT, 0, 0), VIEWER_TOOLBAR_ENTRY_COUNT);
    for (int i = 0; i < VIEWER_TOOLBAR_ENTRY_COUNT; ++i) {
        TBBUTTON button = {};
        ASSERT_TRUE(SendMessageW(g_viewer.tool_bar, TB_GETBUTTON, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&button)));
        const ViewerToolbarButton& want = g_viewer_toolbar_buttons[i];
        // Table entries with a negative icon index are separators and must appear as BTNS_SEP
        // buttons.
        if (want.icon < 0) {
            EXPECT_TRUE(button.fsStyle & BTNS_SEP) << i;
            continue;
        }
        EXPECT_EQ(button.idCommand, want.command) << i;
        EXPECT_EQ(button.iBitmap, want.icon) << i;
    }
    EXPECT_EQ(ImageList_GetImageCount(g_viewer.tool_bar_images), VIEWER_TOOLBAR_ICON_COUNT);

    int edges[3] = {};
    ASSERT_EQ(SendMessageW(g_viewer.status_bar, SB_GETPARTS, 3, reinterpret_cast<LPARAM>(edges)), 3);
    // The last part ends at -1, which lets it run to the right edge of the status bar.
    EXPECT_EQ(edges[2], -1);
    EXPECT_EQ(status_text(0), L"Bereit");
    EXPECT_EQ(status_text(2), L"");
    // With no image shown, neither scroll bar is visible.
    EXPECT_FALSE(IsWindowVisible(g_viewer.hscroll));
    EXPECT_FALSE(IsWindowVisible(g_viewer.vscroll));

    // Tips come in the interface language; the slide-show tip says what a click does.
    wchar_t buffer[80] = {};
    NMTBGETINFOTIPW tip = {};
    tip.hdr.hwndFrom = g_viewer.tool_bar;
    tip.hdr.code = TBN_GETINFOTIPW;
    tip.pszText = buffer;
    tip.cchTextMax = 80;
    // 1022 is the button whose German tip is expected to be the slide-show text.
    tip.iItem = 1022;
    SendMessageW(window_, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&tip));
    EXPECT_STREQ(buffer, L"Diashow");
    // Setting the flag directly, without starting a slide show, is enough to switch the tip to the
    // stop text.
    g_viewer.slideshow_running = 1;
    g_ui_english.exchange(1);
    SendMessageW(window_, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&tip));
    EXPECT_STREQ(buffer, L"Stop slide show");
    g_viewer.slideshow_running = 0;
    // Five units leave room for four characters and the terminator.
    tip.cchTextMax = 5;
    SendMessageW(window_, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&tip));
    EXPECT_STREQ(buffer, L"Slid") << "cut to the tool tip's buffer";
}

TEST_F(ViewerWindowTest, CommandStatesFollowTheDocumentAndTheClipboard)
{
    // Before any image is shown, command 1000 is available in menu and tool bar, while 1038, 1001
    // and 1031 are greyed.
    EXPECT_TRUE(menu_enabled(1000));
    EXPECT_TRUE(button_enabled(1000));
    EXPECT_FALSE(menu_enabled(1038));
    EXPECT_FALSE(button_enabled(1001));
    EXPECT_FALSE(menu_enabled(1031));

    // The test writes g_viewer directly, so viewer_update_command_states has to be called to bring
    // menu and tool bar in line with the new state.
    show_image(64, 48);
    g_viewer.selection.active = 1;
    g_viewer.selection.rect = RECT{2, 2, 12, 10};
    viewer_update_command_states();
    EXPECT_TRUE(menu_enabled(1038));
    EXPECT_TRUE(button_enabled(1001));
    EXPECT_TRUE(menu_enabled(1024));
    EXPECT_TRUE(button_enabled(1024));
    EXPECT_TRUE(menu_enabled(1008));
    EXPECT_FALSE(menu_enabled(1009)) << "an unsaved image has no file to reopen";
    EXPECT_FALSE(button_enabled(1016));
    EXPECT_FALSE(menu_enabled(1005));

    g_viewer.undo.count = 1;  // an entry-less stack, only counted here
    viewer_update_command_states();
    EXPECT_TRUE(menu_enabled(1005));
    EXPECT_TRUE(button_enabled(1005));
    EXPECT_FALSE(button_enabled(1043));
    // Reset right after the check, so no later update treats the counted but empty stack as
    // holding entries.
    g_viewer.undo.count = 0;

    // An image shown with these extra arguments turns button 1017 on and 1016 off, and with the
    // selection cleared, 1024 is greyed again.
    show_image(64, 48, 2, 0, 3);
    g_viewer.selection = ViewSelection{};
    viewer_update_command_states();
    EXPECT_FALSE(button_enabled(1016));
    EXPECT_TRUE(button_enabled(1017));
    EXPECT_TRUE(menu_enabled(1017));
    EXPECT_FALSE(menu_enabled(1024));

    // Only "image/png" on the clipboard: paste and append become possible.
    ASSERT_TRUE(OpenClipboard(window_));
    EmptyClipboard();
    // Eight bytes of any content suffice, since only the format's presence is checked; after a
    // successful SetClipboardData the system owns the memory.
    HGLOBAL data = GlobalAlloc(GMEM_MOVEABLE, 8);
    ASSERT_NE(data, nullptr);
    ASSERT_NE(SetClipboardData(RegisterClipboardFormatW(L"image/png"), data), nullptr);
    CloseClipboard();
    pump(300);  // WM_CLIPBOARDUPDATE
    EXPECT_TRUE(menu_enabled(1025));
    EXPECT_TRUE(button_enabled(1025));
    EXPECT_TRUE(menu_enabled(1026));
    EXPECT_TRUE(menu_enabled(1032));

    // Command 1032 empties the clipboard, after which the paste commands go grey again once the
    // update message has been pumped.
    SendMessageW(window_, WM_COMMAND, 1032, 0);
    pump(300);
    EXPECT_EQ(CountClipboardFormats(), 0);
    EXPECT_FALSE(menu_enabled(1025));
    EXPECT_FALSE(button_enabled(1025));
    EXPECT_FALSE(menu_enabled(1032));
}

TEST_F(ViewerWindowTest, StatusBarAndTitleShowTheImage)
{
    const std::wstring folder = test_temp_dir(L"viewer_status");
    const std::wstring file = folder + L"picture.png";
    HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // 2621440 bytes is exactly 2.50 MiB, the first size in the status text.
    std::string bytes(2621440, 'x');
    DWORD written = 0;
    WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(h);

    // 4000 × 3000 is 12,000,000 pixels, shown as 12.00 MP; 45.78 MiB matches four bytes per pixel,
    // 48,000,000 bytes divided by 1,048,576.
    show_image(4000, 3000);
    wcscpy(g_viewer.path, file.c_str());
    g_viewer.fit_mode = 1;
    g_viewer.zoom_percent = 31;
    viewer_update_status_bar();
    viewer_update_title(g_viewer.path);
    EXPECT_EQ(status_text(0), L"4000 x 3000 Pixel   1/1   2.50 MiB / 45.78 MiB   12.00 MP");
    // The temporary folder may lie on any drive, so only the drive letter, the colon and the blank
    // are compared.
    EXPECT_EQ(status_text(1).substr(0, 3), std::wstring(1, file[0]) + L": ") << "the drive of the file";
    EXPECT_EQ(status_text(2), L"Einpassen (31 %)");
    EXPECT_EQ(gui_window_text(window_), L"picture.png - Velisk");

    // An empty path stands for an image without a file, which the title names as unsaved.
    g_viewer.path[0] = 0;
    viewer_update_title(g_viewer.path);
    EXPECT_EQ(gui_window_text(window_), L"Ungespeichertes Bild - Velisk");
    g_ui_english.exchange(1);
    viewer_update_title(g_viewer.path);
    EXPECT_EQ(gui_window_text(window_), L"Unsaved image - Velisk");
    viewer_update_status_bar();
    // With the path gone the position field begins with 0 instead of 1/1, and the unit word
    // follows the language.
    EXPECT_EQ(status_text(0).substr(0, 22), L"4000 x 3000 pixels   0");
    test_remove_tree(folder);
}

TEST_F(ViewerWindowTest, CtrlOOpensTheFileTheDialogChose)
{
    const std::wstring folder = test_temp_dir(L"viewer_open_dialog");
    const std::wstring chosen = write_png(folder, L"chosen.png", 64, 48);
    // The script holds one answer line, the path to pick; the dialog reads it from the file named
    // by the environment variable and writes what it was asked to the same name plus .log.
    const std::wstring script = folder + L"answers.txt";
    const std::string line = std::string(chosen.begin(), chosen.end()) + "\n";
    FILE* f = _wfopen(script.c_str(), L"wb");
    ASSERT_NE(f, nullptr);
    fwrite(line.data(), 1, line.size(), f);
    fclose(f);
    SetEnvironmentVariableW(L"VELISK_FILE_DIALOG_SCRIPT", script.c_str());

    ASSERT_TRUE(gui_press_key(window_, 'O', GUI_CTRL));
    // The key press goes through the message queue, so the dialog and the load only happen while
    // messages are pumped.
    pump(800);
    // Removed once the key press is handled, so later dialogs in this process are not answered
    // from the script.
    SetEnvironmentVariableW(L"VELISK_FILE_DIALOG_SCRIPT", nullptr);

    f = _wfopen((script + L".log").c_str(), L"rb");
    ASSERT_NE(f, nullptr) << "the dialog was not asked";
    char log[1024] = {};
    fread(log, 1, sizeof log - 1, f);
    fclose(f);
    // The log line is the dialog's title bytes, a tab and the answer line as written.
    EXPECT_EQ(std::string(log), "\xC3\x96" "ffnen\t" + line);
    EXPECT_EQ(std::wstring(g_viewer.path), chosen);
    EXPECT_EQ(g_viewer.width, 64u);
    EXPECT_EQ(gui_window_text(window_), L"chosen.png - Velisk");
    EXPECT_EQ(status_text(0).substr(0, 14), L"64 x 48 Pixel ");
    EXPECT_TRUE(menu_enabled(1009)) << "a file on disk can be reopened";
    gui_capture_png(window_, test_output_dir() + L"viewer_window_opened.png");
    test_remove_tree(folder);
}

TEST_F(ViewerWindowTest, WheelWithCtrlZoomsOneStepPerMessage)
{
    show_image(300, 200);
    viewer_set_zoom(100, 0);
    // With Ctrl held, each message zooms one step whatever its delta; the values fit a factor of
    // 1.25 with the fraction dropped: 125 × 1.25 = 156.25 gives 156, and 156 / 1.25 = 124.8 gives
    // 124.
    SendMessageW(window_, WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, 120), 0);
    EXPECT_EQ(g_viewer.zoom_percent, 125);
    SendMessageW(window_, WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, 960), 0);
    EXPECT_EQ(g_viewer.zoom_percent, 156) << "a fast wheel still zooms one step";
    SendMessageW(window_, WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, static_cast<WORD>(-120)), 0);
    EXPECT_EQ(g_viewer.zoom_percent, 124);
    EXPECT_EQ(status_text(2), L"Zoom: 124 %");

    // Without Ctrl the wheel collects units for stepping through the folder.
    SendMessageW(window_, WM_MOUSEWHEEL, MAKEWPARAM(0, 60), 0);
    // Half a notch is kept in wheel_remainder; the second half completes a notch of 120, which is
    // spent on a file step and leaves 0, while the zoom stays as it was.
    EXPECT_EQ(g_viewer.wheel_remainder, 60);
    SendMessageW(window_, WM_MOUSEWHEEL, MAKEWPARAM(0, 60), 0);
    EXPECT_EQ(g_viewer.wheel_remainder, 0);
    EXPECT_EQ(g_viewer.zoom_percent, 124);
}

TEST_F(ViewerWindowTest, ZoomCommandsAndKeys)
{
    show_image(300, 200);
    // 1015 sets 100 % and leaves fit mode; 1010 zooms in one step.
    SendMessageW(window_, WM_COMMAND, 1015, 0);
    EXPECT_EQ(g_viewer.zoom_percent, 100);
    EXPECT_EQ(g_viewer.fit_mode, 0);
    SendMessageW(window_, WM_COMMAND, 1010, 0);
    EXPECT_EQ(g_viewer.zoom_percent, 125);
    ASSERT_TRUE(gui_press_key(window_, VK_SUBTRACT, 0));
    pump(200);
    EXPECT_EQ(g_viewer.zoom_percent, 100);
    // F turns fit mode on; a 300 × 200 image already fits the layout, so the fitted width stays
    // its own 300.
    ASSERT_TRUE(gui_press_key(window_, 'F', 0));
    pump(200);
    EXPECT_EQ(g_viewer.fit_mode, 1);
    EXPECT_EQ(g_viewer.zoom_percent, 100) << "fit never enlarges";
    EXPECT_EQ(g_viewer.fit_width, 300);
    // Ctrl+H, which MainWindowKeys maps to the 100 % command, leaves fit mode again.
    ASSERT_TRUE(gui_press_key(window_, 'H', GUI_CTRL));
    pump(200);
    EXPECT_EQ(g_viewer.fit_mode, 0);

    g_viewer.zoom_percent = 3;
    SendMessageW(window_, WM_COMMAND, 1010, 0);
    EXPECT_EQ(g_viewer.zoom_percent, 3) << "zoom in at 3 % stays at 3 %";
    // At the low end, zoom out stays at 1 and a requested 0 is raised to 1; at the high end, 5000
    // is cut to 3200.
    g_viewer.zoom_percent = 1;
    SendMessageW(window_, WM_COMMAND, 1011, 0);
    EXPECT_EQ(g_viewer.zoom_percent, 1);
    viewer_set_zoom(0, 0);
    EXPECT_EQ(g_viewer.zoom_percent, 1);
    viewer_set_zoom(5000, 0);
    EXPECT_EQ(g_viewer.zoom_percent, 3200);
    // At 3200 % the 300 × 200 image covers 9600 × 6400 display pixels, so both scroll bars appear.
    EXPECT_TRUE(IsWindowVisible(g_viewer.hscroll));
    EXPECT_TRUE(IsWindowVisible(g_viewer.vscroll));
    pump(300);
    gui_capture_png(window_, test_output_dir() + L"viewer_window_3200.png");
}

// Converts a length in logical pixels to the screen's DPI, so size expectations hold on scaled
// displays.
int scaled(int n) { return ui_scale_by_screen_dpi(n); }

TEST_F(ViewerWindowTest, SmallImageOpensAtFullSizeCentred)
{
    show_image(300, 200);
    viewer_fit_window_to_image();
    EXPECT_EQ(g_viewer.zoom_percent, 100);
    EXPECT_EQ(g_viewer.fit_mode, 0);
    RECT w, area, image;
    GetWindowRect(window_, &w);
    // The window keeps a minimum size even for a small image.
    EXPECT_GE(w.right - w.left, scaled(780));
    EXPECT_GE(w.bottom - w.top, scaled(240));
    viewer_get_image_area(&area);
    viewer_get_image_rect(&image);
    EXPECT_EQ(image.right - image.left, 300);
    // The image is centred with integer halving: an area 700 wide gives a left edge (700 - 300) /
    // 2 = 200 past the area's left.
    EXPECT_EQ(image.left, area.left + (area.right - area.left - 300) / 2);
    EXPECT_EQ(image.top, area.top + (area.bottom - area.top - 200) / 2);
    EXPECT_FALSE(IsWindowVisible(g_viewer.hscroll));

    // The right edge: the last pixel inside the image, the width on the edge.
    const POINT edge = {image.right, image.top + 10};
    POINT pixel = {};
    // image.right is one past the last column of the display rectangle; the last argument allows
    // clamping, and without it the edge position counts as outside.
    ASSERT_TRUE(viewer_window_to_image_point(edge, &pixel, 1));
    EXPECT_EQ(pixel.x, 299);
    ASSERT_TRUE(viewer_point_to_image(edge, &pixel, 1));
    EXPECT_EQ(pixel.x, 300);
    EXPECT_FALSE(viewer_point_to_image(edge, &pixel, 0)) << "outside without clamping";
}

TEST_F(ViewerWindowTest, LargeImageOpensFittedInsideTheWorkArea)
{
    show_image(4000, 3000);
    viewer_fit_window_to_image();
    pump(300);
    gui_capture_png(window_, test_output_dir() + L"viewer_window_fit.png");
    EXPECT_EQ(g_viewer.fit_mode, 1);
    RECT layout, w, image;
    viewer_get_layout(&layout);
    GetWindowRect(window_, &w);
    RECT work = {};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    // The fitted window stays within the work area in both directions.
    EXPECT_LE(w.bottom - w.top, work.bottom - work.top);
    EXPECT_LE(w.right - w.left, work.right - work.left);
    // The fitted image fills the layout in one direction, keeping its aspect.
    EXPECT_TRUE(g_viewer.fit_height == layout.bottom - layout.top || g_viewer.fit_width == layout.right - layout.left);
    // The 4:3 aspect is kept in integer arithmetic: a fitted height of 600 gives a width of 800.
    EXPECT_EQ(g_viewer.fit_width, g_viewer.fit_height * 4 / 3);
    // The percentage is rounded to the nearest: a fitted width of 1030 is 25.75 % and gives
    // (103000 + 2000) / 4000 = 26.
    EXPECT_EQ(g_viewer.zoom_percent, (g_viewer.fit_width * 100 + 2000) / 4000);
    viewer_get_image_rect(&image);
    EXPECT_GE(image.top, layout.top);
    EXPECT_LE(image.bottom, layout.bottom);
    EXPECT_FALSE(IsWindowVisible(g_viewer.vscroll));
}

TEST_F(ViewerWindowTest, ScrollBarThatTakesRoomBringsTheOtherOne)
{
    RECT layout;
    viewer_get_layout(&layout);
    // w and h are the layout size with no scroll bar shown.
    const int w = layout.right - layout.left, h = layout.bottom - layout.top;
    // Five pixels narrower than the layout and fifty higher: at first only the height needs a bar,
    // and the vertical bar then takes more than five pixels of width, so the horizontal one is
    // needed too.
    show_image(static_cast<uint32_t>(w - 5), static_cast<uint32_t>(h + 50));
    g_viewer.zoom_percent = 100;
    g_viewer.fit_mode = 0;
    viewer_layout_scrollbars();
    EXPECT_TRUE(IsWindowVisible(g_viewer.vscroll));
    EXPECT_TRUE(IsWindowVisible(g_viewer.hscroll)) << "the vertical bar took the width the image needed";
    RECT hbar, vbar;
    GetWindowRect(g_viewer.hscroll, &hbar);
    GetWindowRect(g_viewer.vscroll, &vbar);
    EXPECT_LE(hbar.right, vbar.left) << "the bars do not overlap";

    // SB_BOTTOM scrolls to the full image height minus the visible height of the area, which the
    // horizontal bar has made smaller.
    SendMessageW(window_, WM_VSCROLL, SB_BOTTOM, reinterpret_cast<LPARAM>(g_viewer.vscroll));
    RECT area;
    viewer_get_image_area(&area);
    EXPECT_EQ(g_viewer.scroll_y, (h + 50) - (area.bottom - area.top));
    // SB_LINEUP moves back by 32 logical pixels scaled to the DPI, never below 0; SB_ENDSCROLL
    // then leaves the position alone.
    SendMessageW(window_, WM_VSCROLL, SB_LINEUP, reinterpret_cast<LPARAM>(g_viewer.vscroll));
    EXPECT_EQ(g_viewer.scroll_y, std::max<LONG>(0, (h + 50) - (area.bottom - area.top) - scaled(32)));
    SendMessageW(window_, WM_VSCROLL, SB_ENDSCROLL, reinterpret_cast<LPARAM>(g_viewer.vscroll));
    EXPECT_EQ(g_viewer.scroll_y, std::max<LONG>(0, (h + 50) - (area.bottom - area.top) - scaled(32)));
}

TEST_F(ViewerWindowTest, MaximisedWindowKeepsItsSizeAndScrolls)
{
    // A maximised window is not resized for a larger zoom; the image scrolls inside it instead.
    ShowWindow(window_, SW_MAXIMIZE);
    pump(200);
    RECT before, after;
    GetWindowRect(window_, &before);
    show_image(3000, 400);
    viewer_set_zoom(200, 0);
    GetWindowRect(window_, &after);
    EXPECT_TRUE(EqualRect(&before, &after));
    EXPECT_TRUE(IsWindowVisible(g_viewer.hscroll));
}

TEST_F(ViewerWindowTest, MappingAt3200PercentOnAWideImageUses64Bits)
{
    // At 3200 % an image 65535 pixels wide is 2,097,120 display pixels wide, and products such as
    // 2,000,000 × 65535 exceed 32 bits, so the mapping needs 64-bit arithmetic.
    show_image(65535, 1);
    g_viewer.fit_mode = 0;
    g_viewer.zoom_percent = 3200;
    viewer_layout_scrollbars();
    ASSERT_TRUE(IsWindowVisible(g_viewer.hscroll));
    // The requested position is clamped to the scrollable range; the check only needs it past
    // 1,900,000 to reach the large products.
    viewer_set_scroll_pos(2000000, 0);
    ASSERT_GT(g_viewer.scroll_x, 1900000);
    RECT area, display;
    viewer_get_image_area(&area);
    viewer_get_image_rect(&display);
    const POINT point = {area.left + 10, display.top + 5};
    POINT pixel = {};
    ASSERT_TRUE(viewer_window_to_image_point(point, &pixel, 0));
    // Display position times image width over the width at 3200 % reduces to dividing by 32: with
    // scroll_x at 2,000,000 the pixel would be 2,000,010 / 32 = 62,500.
    const int64_t expected = (int64_t{10} + g_viewer.scroll_x) * 65535 / (int64_t{65535} * 32);
    EXPECT_EQ(pixel.x, expected);
    EXPECT_EQ(pixel.y, 0);
}

TEST_F(ViewerWindowTest, CloseDestroysTheWindowAndEndsTheLoop)
{
    // EnableWindow(FALSE) puts the window in the state it has while a modal dialog runs.
    EnableWindow(window_, FALSE);
    SendMessageW(window_, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(window_)) << "a modal dialog is open: close waits";
    EnableWindow(window_, TRUE);
    // Once enabled, WM_CLOSE destroys the window and clears the window and menu globals; the quit
    // message only arrives when the queue is pumped.
    SendMessageW(window_, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(window_));
    EXPECT_EQ(g_viewer.main_window, nullptr);
    EXPECT_EQ(g_viewer.menu, nullptr);
    pump(100);
    EXPECT_TRUE(quit_seen_);
    EXPECT_EQ(quit_code_, 0u);
}

// The thumbnail cache stays open while the viewer lives (the browser and
// its workers use it) and is closed with the main window, so that the file
// is free for the next Velisk.
TEST_F(ViewerWindowTest, CloseClosesTheThumbnailCache)
{
    // The temporary folder ends in a backslash; the trailing ones are removed for the cache calls,
    // and the separator is added back for the store's file name and the final removal.
    std::wstring root = test_temp_dir(L"viewercache");
    while (!root.empty() && root.back() == L'\\')
        root.pop_back();
    // Registers the folder as a cache root and opens its cache, which must be writable.
    ASSERT_TRUE(thumbcache_write_root(root.c_str(), 1, 1));
    thumbcache_open_for_folder(root.c_str());
    EXPECT_EQ(g_thumbcache_writable, 1);
    SendMessageW(window_, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(window_));
    EXPECT_EQ(g_thumbcache_store, nullptr);
    EXPECT_EQ(g_thumbcache_active, 0);
    int32_t writable = 0;
    // Opening the store again as writable only works when the closed window left no handle on the
    // file.
    RecordStore* again = thumbcache_open_store((root + L"\\" THUMBCACHE_FILE_NAME).c_str(), 0, 0, &writable);
    EXPECT_NE(again, nullptr);
    EXPECT_EQ(writable, 1) << "no handle of the closed window's cache is left";
    recstore_close(again);
    // The root's registry key under SETTINGS_KEY_THUMBNAIL_CACHES is named by the digits
    // thumbcache_root_key gives; deleting it keeps the root from outliving the test.
    wchar_t digits[17];
    if (thumbcache_root_key(root.c_str(), digits))
        RegDeleteTreeW(HKEY_CURRENT_USER, (std::wstring(SETTINGS_KEY_THUMBNAIL_CACHES) + L"\\" + digits).c_str());
    test_remove_tree(root + L"\\");
}

TEST_F(ViewerWindowTest, CloseWhileTheBrowserLivesHidesUntilItCloses)
{
    // Any window put in thumbs_window makes the close wait for it; a hidden STATIC popup is
    // enough.
    HWND browser = CreateWindowExW(0, L"STATIC", L"browser", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    g_viewer.thumbs_window = browser;
    show_image(64, 64);
    // While thumbs_window is set, WM_CLOSE only hides the viewer and drops the image.
    SendMessageW(window_, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(window_));
    EXPECT_FALSE(IsWindowVisible(window_));
    EXPECT_EQ(g_viewer.image, nullptr) << "the display is cleared";
    g_viewer.thumbs_window = nullptr;
    DestroyWindow(browser);
    // With the browser gone, message 0x81FF completes the close that was held back.
    SendMessageW(window_, 0x81FF, 0, 0);
    EXPECT_FALSE(IsWindow(window_));
}

TEST_F(ViewerWindowTest, LanguageCommandSwitchesMenuAndStatusBar)
{
    // The same command toggles the language; sent twice, it returns to German, and menu and status
    // bar follow each switch.
    SendMessageW(window_, WM_COMMAND, 1999, 0);
    pump(100);
    EXPECT_EQ(g_ui_english.load(), 1);
    EXPECT_EQ(menu_text(g_viewer.menu, 0), L"&File");
    EXPECT_EQ(menu_text(g_viewer.popup_menus[1], 0), L"Undo\tCtrl+Z");
    EXPECT_EQ(status_text(0), L"Ready");
    SendMessageW(window_, WM_COMMAND, 1999, 0);
    pump(100);
    EXPECT_EQ(g_ui_english.load(), 0);
    EXPECT_EQ(menu_text(g_viewer.menu, 0), L"&Datei");
    EXPECT_EQ(status_text(0), L"Bereit");
}

}  // namespace

namespace {

// A drop as the shell hands it over: DROPFILES followed by wide names, each
// terminated, and an empty name at the end.
HDROP make_drop(const std::vector<std::wstring>& files)
{
    // One unit for each name's terminator and one for the empty name at the end: two names of 5
    // characters need 1 + 6 + 6 = 13 units.
    size_t units = 1;
    for (const std::wstring& f : files)
        units += f.size() + 1;
    // GMEM_ZEROINIT supplies the final empty name, since the loop writes only the names and their
    // terminators.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + units * sizeof(wchar_t));
    if (!memory)
        return nullptr;
    DROPFILES* header = static_cast<DROPFILES*>(GlobalLock(memory));
    // pFiles is the offset from the start of the block to the first name, which follows the header
    // directly.
    header->pFiles = sizeof(DROPFILES);
    header->fWide = TRUE;
    wchar_t* names = reinterpret_cast<wchar_t*>(header + 1);
    for (const std::wstring& f : files) {
        wmemcpy(names, f.c_str(), f.size() + 1);
        names += f.size() + 1;
    }
    GlobalUnlock(memory);
    return static_cast<HDROP>(memory);
}

TEST_F(ViewerWindowTest, DropOpensTheFirstFileOnly)
{
    const std::wstring folder = test_temp_dir(L"viewer_drop");
    const std::wstring first = write_png(folder, L"first.png", 40, 30);
    const std::wstring second = write_png(folder, L"second.png", 20, 10);
    static wchar_t path[FILE_PATH_CAPACITY];
    // Of two names, only the first comes back.
    ASSERT_TRUE(viewer_take_dropped_path(make_drop({first, second}), path));
    EXPECT_EQ(std::wstring(path), first);

    // An empty drop holds just the final empty name; the call fails and leaves path empty.
    ASSERT_FALSE(viewer_take_dropped_path(make_drop({}), path)) << "an empty drop opens nothing";
    EXPECT_EQ(path[0], 0);

    const std::wstring longest(32767, L'x');
    // A name of 32767 characters is returned whole, so path holds it and its terminator.
    ASSERT_TRUE(viewer_take_dropped_path(make_drop({longest}), path));
    EXPECT_EQ(std::wstring(path).size(), 32767u);

    // Through the window: the first file is opened.
    SendMessageW(window_, WM_DROPFILES, reinterpret_cast<WPARAM>(make_drop({first, second})), 0);
    // WM_DROPFILES takes the same route and loads the first image, 40 × 30.
    EXPECT_EQ(std::wstring(g_viewer.path), first);
    EXPECT_EQ(g_viewer.width, 40u);
    EXPECT_EQ(gui_window_text(window_), L"first.png - Velisk");
    test_remove_tree(folder);
}

}  // namespace

namespace {

// Text typed into the resolution dialog's field.
struct DpiAnswer {
    const wchar_t* typed;
};

// Fills field 3821 with the prepared text and posts OK, so every dialog opened while the hook is
// set is confirmed.
void answer_dpi_dialog(void* context, HWND dialog)
{
    SetDlgItemTextW(dialog, 3821, static_cast<DpiAnswer*>(context)->typed);
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
}

// PdfDpi as stored, or 0 when there is none.
DWORD stored_pdf_dpi(void)
{
    // RRF_RT_REG_DWORD makes a value of another type fail as well, so that case also yields 0.
    DWORD value = 0, size = sizeof value, type = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, SETTINGS_KEY_SETTINGS, L"PdfDpi", RRF_RT_REG_DWORD, &type, &value, &size) !=
        ERROR_SUCCESS)
        return 0;
    return value;
}

void restore_pdf_dpi(DWORD value)
{
    // 0 means absent: the value is deleted rather than written, matching what stored_pdf_dpi
    // returns for a missing value.
    if (value)
        RegSetKeyValueW(HKEY_CURRENT_USER, SETTINGS_KEY_SETTINGS, L"PdfDpi", REG_DWORD, &value, sizeof value);
    else
        RegDeleteKeyValueW(HKEY_CURRENT_USER, SETTINGS_KEY_SETTINGS, L"PdfDpi");
}

TEST_F(ViewerWindowTest, PdfResolutionIsStoredOnlyWhenItCanBeUsed)
{
    // The stored value is kept to put back at the end; EXPECT rather than ASSERT lets the restore
    // below run even after a failed check.
    const DWORD before = stored_pdf_dpi();
    DpiAnswer answer = {L"300"};
    ui_modal_set_dialog_hook(answer_dpi_dialog, &answer);

    // No PDF shown: the new resolution is taken and stored.
    SendMessageW(window_, WM_COMMAND, 1034, 0);
    EXPECT_EQ(g_viewer.pdf_dpi, 300);
    EXPECT_EQ(stored_pdf_dpi(), 300u);

    // The same value again changes nothing.
    restore_pdf_dpi(before);
    SendMessageW(window_, WM_COMMAND, 1034, 0);
    EXPECT_EQ(stored_pdf_dpi(), before);

    // A PDF page that cannot be rendered again (its file is gone) keeps the
    // old resolution, on screen and stored.
    show_image(100, 140, 2, 0, 4);
    answer.typed = L"600";
    SendMessageW(window_, WM_COMMAND, 1034, 0);
    EXPECT_EQ(g_viewer.pdf_dpi, 300);
    EXPECT_EQ(stored_pdf_dpi(), before);

    // Cleared before restoring, so no later dialog is answered by a hook pointing at this test's
    // local answer.
    ui_modal_set_dialog_hook(nullptr, nullptr);
    restore_pdf_dpi(before);
}

}  // namespace
