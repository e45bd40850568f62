// The main window built in the test process: its menus, tool bar, status
// bar and the enable rules as the live controls show them.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <string>

#include "core/ui_text.h"
#include "tests/support/gui_driver.h"
#include "tests/support/test_paths.h"
#include "tests/viewer/viewer_window_fixture.h"
#include "viewer/viewer_commands.h"
#include "viewer/viewer_menus_table.h"
#include "viewer/viewer_state.h"
#include "viewer/viewer_toolbar_table.h"

namespace {

std::wstring menu_text(HMENU menu, UINT position)
{
    wchar_t text[256] = {};
    GetMenuStringW(menu, position, text, 256, MF_BYPOSITION);
    return text;
}

bool menu_enabled(int id) { return !(GetMenuState(g_viewer.menu, static_cast<UINT>(id), MF_BYCOMMAND) & MF_GRAYED); }

bool button_enabled(int id)
{
    return SendMessageW(g_viewer.tool_bar, TB_ISBUTTONENABLED, static_cast<WPARAM>(id), 0) != 0;
}

TEST_F(ViewerWindowTest, BuildsMenusToolBarAndStatusBar)
{
    gui_capture_png(window_, test_output_dir() + L"viewer_window_empty.png");
    ASSERT_NE(g_viewer.menu, nullptr);
    ASSERT_EQ(GetMenuItemCount(g_viewer.menu), 7);
    for (int i = 0; i < VIEWER_MENU_POPUP_COUNT; ++i) {
        const ViewerMenuPopup& popup = g_viewer_menu_popups[i];
        EXPECT_EQ(menu_text(g_viewer.menu, static_cast<UINT>(i)), popup.title);
        HMENU sub = GetSubMenu(g_viewer.menu, i);
        ASSERT_EQ(sub, g_viewer.popup_menus[i]);
        ASSERT_EQ(GetMenuItemCount(sub), popup.count) << i;
        for (int j = 0; j < popup.count; ++j) {
            if (popup.items[j].flags & VMI_SEPARATOR)
                continue;
            EXPECT_EQ(menu_text(sub, static_cast<UINT>(j)), popup.items[j].text);
            if (!popup.items[j].sub) {
                EXPECT_EQ(GetMenuItemID(sub, j), static_cast<UINT>(popup.items[j].id));
            }
        }
    }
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
    EXPECT_EQ(edges[2], -1);
    EXPECT_EQ(status_text(0), L"Bereit");
    EXPECT_EQ(status_text(2), L"");
    EXPECT_FALSE(IsWindowVisible(g_viewer.hscroll));
    EXPECT_FALSE(IsWindowVisible(g_viewer.vscroll));
}

}  // namespace
