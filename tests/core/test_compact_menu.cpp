// The compact menu bar on a live owner window: keys that move between the
// pop-ups, a chosen command, the language toggle, and the owner destroyed
// while a pop-up is open.
#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

#include "core/text_table.h"
#include "core/ui_compact_menu.h"
#include "core/ui_text.h"
#include "tests/support/gui_driver.h"
#include "tests/support/test_paths.h"

namespace {

const wchar_t kOwnerClass[] = L"VeliskCompactMenuTestOwner";
HWND g_bar;
std::vector<int> g_opened;   // hot item each time a pop-up was seen open
std::vector<WPARAM> g_keys;  // keys to press, one per pop-up seen
size_t g_key_index;
HWND g_destroy_owner;        // destroy this window once a pop-up is open
int g_language_messages;

LRESULT CALLBACK owner_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_MENUSELECT:
        ui_compact_menu_menu_select(g_bar, reinterpret_cast<HMENU>(lparam), HIWORD(wparam));
        return 0;
    case kUiMsgLanguageSwitched:
        ++g_language_messages;
        return 0;
    default:
        return DefWindowProcW(window, message, wparam, lparam);
    }
}

HMENU build_menu()
{
    HMENU bar = CreateMenu();
    const wchar_t* titles[6] = {L"&Datei", L"&Bearbeiten", L"&Ansicht", L"B&ild", L"E&xtras", L"&Hilfe"};
    for (int i = 0; i < 6; ++i) {
        HMENU popup = CreatePopupMenu();
        AppendMenuW(popup, MF_STRING, 100 * (i + 1) + 1, L"Eins");
        AppendMenuW(popup, MF_STRING, 100 * (i + 1) + 2, L"Zwei");
        AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), titles[i]);
    }
    return bar;
}

// Runs inside the menu loop: notes which item is open and presses the next
// key, or destroys the owner.
void CALLBACK menu_timer(HWND, UINT, UINT_PTR, DWORD)
{
    CompactMenuState* state = ui_compact_menu_state(g_bar);
    if (g_destroy_owner) {
        HWND owner = g_destroy_owner;
        g_destroy_owner = nullptr;
        if (state && state->popup_open) {
            g_opened.push_back(state->hot);
            DestroyWindow(owner);
        }
        return;
    }
    if (!state || !state->popup_open || g_key_index >= g_keys.size())
        return;
    if (g_opened.size() > g_key_index)
        return;  // this pop-up has had its key already
    g_opened.push_back(state->hot);
    const WPARAM key = g_keys[g_key_index++];
    HWND target = GetFocus() ? GetFocus() : g_bar;
    PostMessageW(target, WM_KEYDOWN, key, 1);
    PostMessageW(target, WM_KEYUP, key, 0xC0000001);
}

class CompactMenuTest : public testing::Test {
protected:
    void SetUp() override
    {
        WNDCLASSEXW wc = {};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = owner_proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
        wc.lpszClassName = kOwnerClass;
        RegisterClassExW(&wc);
        owner_ = CreateWindowExW(0, kOwnerClass, L"Owner", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 100, 100, 500, 300,
                                 nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_TRUE(owner_);
        menu_ = build_menu();
        g_bar = ui_compact_menu_create(owner_, menu_);
        ASSERT_TRUE(g_bar);
        ShowWindow(owner_, SW_SHOW);
        SetForegroundWindow(owner_);
        SetActiveWindow(owner_);
        RECT client = {};
        GetClientRect(owner_, &client);
        MoveWindow(g_bar, 0, 0, client.right, ui_compact_menu_height(g_bar), TRUE);
        HDC dc = GetDC(g_bar);
        ui_compact_menu_layout(ui_compact_menu_state(g_bar), dc);
        ReleaseDC(g_bar, dc);
        g_opened.clear();
        g_keys.clear();
        g_key_index = 0;
        g_destroy_owner = nullptr;
        timer_ = SetTimer(nullptr, 0, 60, menu_timer);
    }
    void TearDown() override
    {
        KillTimer(nullptr, timer_);
        if (owner_ && IsWindow(owner_))
            DestroyWindow(owner_);
        else if (menu_)
            DestroyMenu(menu_);  // a destroyed window that had no menu bar leaves its menu behind
        ui_language_set_windows(nullptr, nullptr);
        EXPECT_EQ(ui_compact_menu_live_states(), 0);
    }
    // WM_COMMAND messages waiting for the owner.
    std::vector<WPARAM> posted_commands()
    {
        std::vector<WPARAM> commands;
        MSG msg;
        while (PeekMessageW(&msg, nullptr, WM_COMMAND, WM_COMMAND, PM_REMOVE)) {
            EXPECT_EQ(msg.lParam, 0);
            commands.push_back(msg.wParam);
        }
        return commands;
    }
    HWND owner_ = nullptr;
    HMENU menu_ = nullptr;
    UINT_PTR timer_ = 0;
};

TEST_F(CompactMenuTest, LeftOnTheFirstItemWrapsToTheLastAndRightBack)
{
    g_keys = {VK_LEFT, VK_RIGHT, VK_ESCAPE};
    CompactMenuState* state = ui_compact_menu_state(g_bar);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(ui_compact_menu_height(g_bar), state->height);
    ui_compact_menu_track_popup(state, 0, 1);
    ASSERT_EQ(g_opened.size(), 3u);
    EXPECT_EQ(g_opened[0], 0);
    EXPECT_EQ(g_opened[1], 5);
    EXPECT_EQ(g_opened[2], 0);
    // Esc in a pop-up opened from the keyboard keeps keyboard mode and the item.
    EXPECT_EQ(state->popup_open, 0);
    EXPECT_EQ(state->keyboard_mode, 1);
    EXPECT_EQ(state->hot, 0);
    EXPECT_TRUE(posted_commands().empty());
}

TEST_F(CompactMenuTest, ChosenCommandIsPostedToTheOwner)
{
    CompactMenuState* state = ui_compact_menu_state(g_bar);
    // Down selects the first entry of the pop-up, Enter chooses it.
    struct Local {
        static void CALLBACK enter_timer(HWND, UINT, UINT_PTR id, DWORD)
        {
            CompactMenuState* s = ui_compact_menu_state(g_bar);
            if (!s || !s->popup_open)
                return;
            HWND target = GetFocus() ? GetFocus() : g_bar;
            PostMessageW(target, WM_KEYDOWN, g_key_index == 0 ? VK_DOWN : VK_RETURN, 1);
            ++g_key_index;
            if (g_key_index >= 2)
                KillTimer(nullptr, id);
        }
    };
    KillTimer(nullptr, timer_);
    timer_ = SetTimer(nullptr, 0, 60, Local::enter_timer);
    ui_compact_menu_track_popup(state, 2, 1);
    const std::vector<WPARAM> commands = posted_commands();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0], 301u);
    // A chosen command ends keyboard mode.
    EXPECT_EQ(state->hot, -1);
    EXPECT_EQ(state->keyboard_mode, 0);
}

TEST_F(CompactMenuTest, OwnerDestroyedWhileAPopupIsOpen)
{
    EXPECT_EQ(ui_compact_menu_live_states(), 1);
    g_destroy_owner = owner_;
    ui_compact_menu_track_popup(ui_compact_menu_state(g_bar), 1, 0);
    ASSERT_EQ(g_opened.size(), 1u);
    EXPECT_FALSE(IsWindow(owner_));
    EXPECT_FALSE(IsWindow(g_bar));
    // The pop-up is gone, the state was freed exactly once, nothing was posted.
    EXPECT_EQ(ui_compact_menu_live_states(), 0);
    EXPECT_TRUE(posted_commands().empty());
    owner_ = nullptr;
}

TEST_F(CompactMenuTest, LanguageToggleSwitchesAndTheBarTellsItsOwner)
{
    HWND toggle = ui_compact_menu_toggle(g_bar);
    ASSERT_TRUE(toggle);
    wchar_t text[16] = {};
    GetWindowTextW(toggle, text, 16);
    EXPECT_STREQ(text, L"DE|EN");
    const int english = ui_lang_is_english();
    g_language_messages = 0;
    SendMessageW(toggle, WM_KEYDOWN, VK_SPACE, 0);
    EXPECT_EQ(ui_lang_is_english(), !english);
    EXPECT_EQ(g_language_messages, 1);
    // A press released outside the toggle does nothing.
    SendMessageW(toggle, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    SendMessageW(toggle, WM_LBUTTONUP, 0, MAKELPARAM(40, 5));
    EXPECT_EQ(ui_lang_is_english(), !english);
    SendMessageW(toggle, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    SendMessageW(toggle, WM_LBUTTONUP, 0, MAKELPARAM(6, 6));
    EXPECT_EQ(ui_lang_is_english(), english);
    EXPECT_EQ(g_language_messages, 2);
}

TEST_F(CompactMenuTest, LooksLikeAMenuBar)
{
    RECT client = {};
    GetClientRect(owner_, &client);
    MoveWindow(ui_compact_menu_toggle(g_bar), client.right - 27, (ui_compact_menu_height(g_bar) - 13) / 2, 24, 13,
               TRUE);
    CompactMenuState* state = ui_compact_menu_state(g_bar);
    state->hot = 1;
    state->keyboard_mode = 1;
    RedrawWindow(owner_, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    EXPECT_TRUE(gui_capture_png(owner_, test_output_dir() + L"compact_menu_bar.png"));
    // And with a pop-up open.
    struct Local {
        static void CALLBACK capture_timer(HWND, UINT, UINT_PTR id, DWORD)
        {
            CompactMenuState* s = ui_compact_menu_state(g_bar);
            if (!s || !s->popup_open)
                return;
            // The second round: the pop-up has painted by then.
            static int rounds;
            if (++rounds < 2)
                return;
            KillTimer(nullptr, id);
            HWND popup = FindWindowW(L"#32768", nullptr);
            if (popup)
                RedrawWindow(popup, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
            RedrawWindow(g_bar, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
            GdiFlush();
            Sleep(200);
            // Wine's pop-up menu windows do not show in screen captures; this
            // one shows the bar with the open item.
            gui_capture_png(GetParent(g_bar), test_output_dir() + L"compact_menu_open.png");
            PostMessageW(GetFocus() ? GetFocus() : g_bar, WM_KEYDOWN, VK_ESCAPE, 1);
        }
    };
    KillTimer(nullptr, timer_);
    timer_ = SetTimer(nullptr, 0, 150, Local::capture_timer);
    ui_compact_menu_track_popup(state, 1, 0);
    EXPECT_EQ(state->hot, -1);  // Esc after opening with the mouse clears the hot item
    EXPECT_EQ(state->keyboard_mode, 0);
    RedrawWindow(g_bar, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    MSG msg;
    for (int i = 0; i < 10; ++i) {
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
        Sleep(20);
    }
    EXPECT_TRUE(gui_capture_png(owner_, test_output_dir() + L"compact_menu_closed.png"));
}

}  // namespace
