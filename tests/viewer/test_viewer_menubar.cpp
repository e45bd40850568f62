// The message loop's menu-bar keys on a live bar: F10 and Alt enter keyboard
// mode, the arrows wrap over the six items, Esc leaves, a mnemonic opens its
// pop-up, and the bar's place in the client area.
#include <windows.h>

#include <gtest/gtest.h>

#include "core/ui_compact_menu.h"
#include "viewer/viewer_main.h"
#include "viewer/viewer_menubar.h"
#include "viewer/viewer_state.h"

namespace {

const wchar_t kClass[] = L"VeliskMenubarLoopTest";
// Written by the close_popup timer and read by the tests; SetUp resets both.
int g_popups_seen;
int g_popup_item;

// WM_MENUSELECT goes to the compact menu with the menu handle and the item flags from HIWORD;
// every other message goes to DefWindowProcW.
LRESULT CALLBACK main_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_MENUSELECT) {
        ui_compact_menu_menu_select(g_viewer.menubar, reinterpret_cast<HMENU>(lparam), HIWORD(wparam));
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

// Closes any pop-up the loop opened, noting which item it was.
void CALLBACK close_popup(HWND, UINT, UINT_PTR, DWORD)
{
    // A pop-up opened from the bar blocks in the system menu loop; that loop still dispatches this
    // timer, which records the hot item and calls EndMenu so the test's send call can return.
    CompactMenuState* state = ui_compact_menu_state(g_viewer.menubar);
    if (state && state->popup_open) {
        ++g_popups_seen;
        g_popup_item = state->hot;
        EndMenu();
    }
}

// Builds a MSG as the message loop would receive it; the default lParam 1 is a repeat count of
// one.
MSG key_message(HWND window, UINT message, WPARAM key, LPARAM lparam = 1)
{
    MSG msg = {};
    msg.hwnd = window;
    msg.message = message;
    msg.wParam = key;
    msg.lParam = lparam;
    return msg;
}

class ViewerMenubarTest : public testing::Test {
protected:
    void SetUp() override
    {
        WNDCLASSEXW wc = {};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = main_proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = kClass;
        // The result is not checked: from the second test on the class is still registered and the
        // call fails, leaving the first registration in use.
        RegisterClassExW(&wc);
        window_ = CreateWindowExW(0, kClass, L"Velisk", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 50, 50, 600, 400,
                                  nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_TRUE(window_);
        // The edit control holds the focus before keyboard mode, so a test can see Esc hand the
        // focus back to it.
        edit_ = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE, 10, 60, 100, 20, window_, nullptr, nullptr,
                                nullptr);
        HMENU menu = CreateMenu();
        // Mnemonics by index: D, B, A, i, x, H; the pop-ups carry ids 1000 to 1005.
        const wchar_t* titles[6] = {L"&Datei", L"&Bearbeiten", L"&Ansicht", L"B&ild", L"E&xtras", L"&Hilfe"};
        for (int i = 0; i < 6; ++i) {
            HMENU popup = CreatePopupMenu();
            AppendMenuW(popup, MF_STRING, 1000 + i, L"Eintrag");
            AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), titles[i]);
        }
        menu_ = menu;
        g_viewer.main_window = window_;
        ASSERT_TRUE(viewer_menubar_create(window_, menu));
        ShowWindow(window_, SW_SHOW);
        SetForegroundWindow(window_);
        SetActiveWindow(window_);
        SetFocus(edit_);
        RECT client = {};
        GetClientRect(window_, &client);
        // The bar is laid out to the client width before any test reads positions.
        viewer_layout_menubar(client.right);
        state_ = ui_compact_menu_state(g_viewer.menubar);
        ASSERT_NE(state_, nullptr);
        g_popups_seen = 0;
        g_popup_item = -1;
        // A thread timer with no window, firing every 50 ms into close_popup; timer_ keeps its id
        // for KillTimer.
        timer_ = SetTimer(nullptr, 0, 50, close_popup);
    }
    void TearDown() override
    {
        KillTimer(nullptr, timer_);
        DestroyWindow(window_);
        // The bar menu was never attached to the window, so it is destroyed on its own, taking its
        // pop-ups with it.
        DestroyMenu(menu_);
        g_viewer.main_window = nullptr;
        g_viewer.menubar = nullptr;
        g_viewer.language_toggle = nullptr;
        g_viewer.language_notify = nullptr;
        // Expects the bar's state to be freed with the window, as the next test creates a fresh
        // one.
        EXPECT_EQ(ui_compact_menu_live_states(), 0);
    }
    void send(UINT message, WPARAM key, LPARAM lparam = 1)
    {
        // Addressed to the focus window as a real key message would be, so it reaches the bar once
        // the bar has the focus; the main window is used when nothing has it.
        MSG msg = key_message(GetFocus() ? GetFocus() : window_, message, key, lparam);
        // Goes through viewer_process_message, the loop's own key handling, not through the window
        // procedure.
        viewer_process_message(&msg);
    }
    HWND window_ = nullptr, edit_ = nullptr;
    HMENU menu_ = nullptr;
    CompactMenuState* state_ = nullptr;
    UINT_PTR timer_ = 0;
};

TEST_F(ViewerMenubarTest, LayoutPutsTheBarAndToggleInPlace)
{
    RECT client = {};
    GetClientRect(window_, &client);
    RECT bar = {};
    GetWindowRect(g_viewer.menubar, &bar);
    EXPECT_EQ(bar.right - bar.left, client.right);
    EXPECT_EQ(bar.bottom - bar.top, state_->height);
    RECT toggle = {};
    GetWindowRect(g_viewer.language_toggle, &toggle);
    MapWindowPoints(nullptr, g_viewer.menubar, reinterpret_cast<POINT*>(&toggle), 2);
    // The toggle is 24 × 13 with its right edge 3 pixels inside the bar (client.right − 27 + 24),
    // centred in the bar's height.
    EXPECT_EQ(toggle.left, client.right - 27);
    EXPECT_EQ(toggle.top, (state_->height - 13) / 2);
    EXPECT_EQ(toggle.right - toggle.left, 24);
    EXPECT_EQ(toggle.bottom - toggle.top, 13);
    // Items start at the left edge and follow each other without a gap.
    EXPECT_EQ(state_->items[0].left, 0);
    EXPECT_EQ(state_->items[1].left, state_->items[0].right);
}

TEST_F(ViewerMenubarTest, F10ArrowsWrapAndEscGivesTheFocusBack)
{
    send(WM_KEYDOWN, VK_F10);
    EXPECT_EQ(state_->keyboard_mode, 1);
    EXPECT_EQ(state_->hot, 0);
    EXPECT_EQ(GetFocus(), g_viewer.menubar);
    // 0xC0000001 sets the previous-state and transition bits, marking the key's release.
    send(WM_KEYUP, VK_F10, 0xC0000001);
    send(WM_KEYDOWN, VK_LEFT);
    EXPECT_EQ(state_->hot, 5);  // Left on the first item goes to the last
    send(WM_KEYDOWN, VK_RIGHT);
    EXPECT_EQ(state_->hot, 0);  // Right on the last goes to the first
    send(WM_KEYDOWN, VK_RIGHT);
    EXPECT_EQ(state_->hot, 1);
    send(WM_KEYDOWN, VK_ESCAPE);
    EXPECT_EQ(state_->keyboard_mode, 0);
    // Esc leaves keyboard mode and leaves no item hot.
    EXPECT_EQ(state_->hot, -1);
    EXPECT_EQ(GetFocus(), edit_);
}

TEST_F(ViewerMenubarTest, AltAloneTogglesKeyboardModeAndMnemonicsOpenPopups)
{
    // 0x20000001 sets the context bit for Alt held; a press and release of Alt with no key between
    // turns keyboard mode on, a second one turns it off.
    send(WM_SYSKEYDOWN, VK_MENU, 0x20000001);
    send(WM_SYSKEYUP, VK_MENU, 0xC0000001);
    EXPECT_EQ(state_->keyboard_mode, 1);
    EXPECT_EQ(GetFocus(), g_viewer.menubar);
    send(WM_SYSKEYDOWN, VK_MENU, 0x20000001);
    send(WM_SYSKEYUP, VK_MENU, 0xC0000001);
    EXPECT_EQ(state_->keyboard_mode, 0);

    // Alt+X: "E&xtras".
    SetFocus(edit_);
    send(WM_SYSKEYDOWN, VK_MENU, 0x20000001);
    // Alt with 'x' opens "E&xtras", index 4; the timer closes it and notes that index.
    send(WM_SYSCHAR, L'x', 0x20000001);
    EXPECT_EQ(g_popups_seen, 1);
    EXPECT_EQ(g_popup_item, 4);
    // Typing a mnemonic while the bar has the focus: "&Ansicht".
    send(WM_KEYDOWN, VK_F10);
    send(WM_KEYDOWN, 'A');
    EXPECT_EQ(g_popups_seen, 2);
    EXPECT_EQ(g_popup_item, 2);
    EXPECT_EQ(viewer_menubar_find_mnemonic(g_viewer.menubar, L'i'), 3);
    // 'q' is no item's mnemonic, so the lookup gives -1.
    EXPECT_EQ(viewer_menubar_find_mnemonic(g_viewer.menubar, L'q'), -1);
}

}  // namespace
