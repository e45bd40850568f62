// The drive-name cache with its real query threads under Wine: texts while
// the name is unknown and the posted notification when a query ends.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "core/file_drive_names.h"

namespace {

int g_notifications;

LRESULT CALLBACK counting_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == FILE_DRIVE_NAMES_MESSAGE)
        ++g_notifications;
    return DefWindowProcW(window, message, wparam, lparam);
}

HWND make_listener()
{
    WNDCLASSW wc = {};
    wc.lpfnWndProc = counting_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"VeliskTestDriveListener";
    RegisterClassW(&wc);
    return CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
}

// Pumps messages until count notifications arrived or the time is up.
bool wait_notifications(int count, DWORD limit_ms)
{
    const ULONGLONG until = GetTickCount64() + limit_ms;
    while (g_notifications < count) {
        const ULONGLONG now = GetTickCount64();
        if (now >= until)
            return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(until - now), QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
    }
    return true;
}

std::wstring display(const wchar_t* path, HWND notify)
{
    wchar_t out[FILE_DRIVE_TEXT_CAPACITY];
    file_drive_display_name(path, out, notify);
    return out;
}

TEST(DriveNames, PathsWithoutADriveLetter)
{
    EXPECT_EQ(display(L"\\\\server\\share\\a.jpg", nullptr), L"Netzlaufwerk");
    EXPECT_EQ(display(L"relative\\a.jpg", nullptr), L"");
    EXPECT_EQ(display(L"c:", nullptr), L"");
}

TEST(DriveNames, QueryPostsToTheWindowAndResetAsksAgain)
{
    HWND listener = make_listener();
    ASSERT_NE(listener, nullptr);
    g_notifications = 0;

    EXPECT_EQ(display(L"C:\\windows\\a.jpg", listener), L"C: ?") << "unknown until the thread answers";
    ASSERT_TRUE(wait_notifications(1, 20000)) << "0x821D did not arrive";

    // The answer is whatever this machine's C: device reports; the text keeps
    // its form either way and asking again starts no new query.
    const std::wstring known = display(L"c:/other.png", listener);
    EXPECT_EQ(known.compare(0, 3, L"C: "), 0) << known;
    EXPECT_GT(known.size(), 3u);
    Sleep(200);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&msg);
    EXPECT_EQ(g_notifications, 1) << "a known entry is not queried again";

    file_drive_cache_reset();
    EXPECT_EQ(display(L"C:\\a.jpg", listener), L"C: ?") << "a reset forgets the name";
    ASSERT_TRUE(wait_notifications(2, 20000)) << "the reset entry is queried again";
    EXPECT_EQ(display(L"C:\\a.jpg", nullptr), known);

    file_drive_cache_shutdown(INFINITE);
    DestroyWindow(listener);
}

}  // namespace
