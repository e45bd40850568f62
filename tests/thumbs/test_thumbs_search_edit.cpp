// The search field under a real parent: typing applies after the 200 ms
// pause (one application for a burst of keys), Enter at once without
// waiting, Esc empties the field and applies at once, as an emptied field
// does.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "thumbs/thumbs_search_edit.h"

namespace {

struct Browser {
    HWND window = nullptr, edit = nullptr;
    std::vector<std::wstring> applied;
    std::vector<DWORD> applied_at;
};
Browser* g_browser = nullptr;

void apply(void* context)
{
    Browser* b = static_cast<Browser*>(context);
    wchar_t text[THUMBS_SEARCH_TEXT_MAX + 1];
    thumbs_read_search_text(b->edit, text);
    b->applied.push_back(text);
    b->applied_at.push_back(GetTickCount());
}

LRESULT CALLBACK browser_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_COMMAND && HIWORD(wparam) == EN_CHANGE && g_browser) {
        if (thumbs_search_changed(window, g_browser->edit))
            apply(g_browser);
        return 0;
    }
    if (message == WM_TIMER && wparam == THUMBS_TIMER_SEARCH && g_browser) {
        KillTimer(window, THUMBS_TIMER_SEARCH);
        apply(g_browser);
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

void pump(DWORD ms)
{
    const DWORD start = GetTickCount();
    MSG msg;
    do {
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        Sleep(5);
    } while (GetTickCount() - start < ms);
}

TEST(ThumbSearchEdit, EnterAppliesAtOnceEscEmptiesTypingWaits)
{
    Browser b;
    g_browser = &b;
    WNDCLASSW wc = {};
    wc.lpfnWndProc = browser_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"SearchTestBrowser";
    RegisterClassW(&wc);
    b.window = CreateWindowW(L"SearchTestBrowser", L"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 200, nullptr,
                             nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(b.window, nullptr);
    b.edit = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, 4, 4,
                             150, 22, b.window, reinterpret_cast<HMENU>(0x13F1), GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(b.edit, nullptr);
    SendMessageW(b.edit, EM_LIMITTEXT, THUMBS_SEARCH_TEXT_MAX, 0);
    ASSERT_TRUE(thumbs_search_edit_attach(b.edit, apply, &b));

    // A burst of keys: nothing yet, one application after the pause.
    const DWORD typed = GetTickCount();
    for (wchar_t ch : std::wstring(L"beach"))
        SendMessageW(b.edit, WM_CHAR, ch, 1);
    pump(100);
    EXPECT_TRUE(b.applied.empty());
    pump(400);
    ASSERT_EQ(b.applied, (std::vector<std::wstring>{L"beach"}));
    EXPECT_GE(b.applied_at[0] - typed, 190u);

    // Enter: at once, and its character does not reach the text.
    SendMessageW(b.edit, WM_CHAR, L' ', 1);
    SendMessageW(b.edit, WM_CHAR, L'x', 1);
    SendMessageW(b.edit, WM_KEYDOWN, VK_RETURN, 1);
    SendMessageW(b.edit, WM_CHAR, L'\r', 1);
    ASSERT_EQ(b.applied.size(), 2u);
    EXPECT_EQ(b.applied[1], L"beach x");
    MSG probe = {};
    probe.message = WM_KEYDOWN;
    probe.wParam = VK_RETURN;
    EXPECT_NE(SendMessageW(b.edit, WM_GETDLGCODE, VK_RETURN, reinterpret_cast<LPARAM>(&probe)) & DLGC_WANTMESSAGE, 0);
    pump(400);
    const size_t after_enter = b.applied.size();
    EXPECT_EQ(after_enter, 2u) << "the typing delay applied the same text again";

    // Esc: the field empties and the empty search applies at once.
    SendMessageW(b.edit, WM_KEYDOWN, VK_ESCAPE, 1);
    EXPECT_EQ(GetWindowTextLengthW(b.edit), 0);
    ASSERT_EQ(b.applied.size(), after_enter + 1);
    EXPECT_EQ(b.applied.back(), L"");
    pump(400);
    EXPECT_EQ(b.applied.size(), after_enter + 1);  // the pending timer was stopped

    // At most 255 units are read.
    const std::wstring long_text(300, L'q');
    SendMessageW(b.edit, EM_LIMITTEXT, 400, 0);
    SetWindowTextW(b.edit, long_text.c_str());
    wchar_t text[THUMBS_SEARCH_TEXT_MAX + 1];
    thumbs_read_search_text(b.edit, text);
    EXPECT_EQ(std::wstring(text).size(), 255u);

    DestroyWindow(b.window);
    g_browser = nullptr;
}

}  // namespace
