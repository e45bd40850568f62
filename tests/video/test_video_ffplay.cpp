// The video window with the scripted fake ffplay (tests/video/fake_tool.cpp):
// start, embedding, status parsing, keys and clicks, failures and stop.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <tlhelp32.h>

#include <cstdio>
#include <string>

#include "core/settings.h"
#include "core/settings_catalog.h"
#include "tests/support/gui_driver.h"
#include "tests/support/modal_recorder.h"
#include "tests/support/settings_override.h"
#include "tests/support/test_paths.h"
#include "video/video_mf.h"
#include "video/video_positions.h"
#include "video/video_tools.h"
#include "video/video_window.h"

namespace {

const char kVersion[] = "version=ffplay version n6.1\\nlibavformat 60\\nlibavcodec 60\\n\n";
const char kExampleStderr[] =
    "ffstderr=Input #0, mov,mp4, from 'clip.mp4':\\n  Duration: 00:01:05.50, start: 0.500000, bitrate: 1 kb/s\\n"
    "  12.34 A-V:  0.001 fd=   0 aq=    0KB vq=    0KB sq=    0B \\r\n";

// Runs the message loop for at least `ms` milliseconds, sleeping 5 ms between passes. The do-while
// makes at least one pass even when `ms` is 0. The unsigned subtraction keeps the deadline right
// when the tick count wraps.
void pump(DWORD ms)
{
    const DWORD start = GetTickCount();
    do {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        Sleep(5);
    } while (GetTickCount() - start < ms);
}

// Looks up the panel child first and then the control with that ID inside it. The result is null
// when the window has no panel or the panel has no such control.
HWND panel_item(HWND window, int id)
{
    return GetDlgItem(FindWindowExW(window, nullptr, L"Velisk.VideoPanel", nullptr), id);
}

// Counts every process in the system whose file name is ffplay.exe, compared without regard to
// case, so a copy started outside these tests would also be counted. TearDown relies on this count
// being zero.
int ffplay_processes()
{
    int count = 0;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
        count += _wcsicmp(entry.szExeFile, L"ffplay.exe") == 0;
    CloseHandle(snapshot);
    return count;
}

// Media Foundation comes from the system folder only: a DLL of that name
// beside the program or in the current folder is never taken. The check runs
// in a copy of this program placed beside such a file.
TEST(VideoMf, PlantedLibraryNeverLoads)
{
    wchar_t flag[8] = L"";
    // Without the flag this run is the parent: it prepares the folder, reruns only this test there
    // as a child, and judges by the child's exit code. With the flag it is the child and runs the
    // check below.
    if (!GetEnvironmentVariableW(L"VELISK_PLANTED_CHILD", flag, 8)) {
        const std::wstring dir = test_temp_dir(L"video_planted");
        wchar_t self[MAX_PATH];
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        const std::wstring copy = dir + L"planted.exe";
        ASSERT_TRUE(CopyFileW(self, copy.c_str(), FALSE));
        // The fake mfplat.dll sits beside the copied program, and the child's current directory is
        // set to this same folder. That covers both places named in the comment above.
        FILE* f = _wfopen((dir + L"mfplat.dll").c_str(), L"wb");
        ASSERT_NE(f, nullptr);
        fputs("not a library", f);
        fclose(f);
        // Set just before CreateProcessW, which passes a null environment so the child inherits
        // it. It is cleared right after, so later tests in this process take the parent branch.
        SetEnvironmentVariableW(L"VELISK_PLANTED_CHILD", L"1");
        std::wstring line = L"\"" + copy + L"\" --gtest_filter=VideoMf.PlantedLibraryNeverLoads";
        STARTUPINFOW si = {};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi = {};
        const BOOL started =
            CreateProcessW(copy.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, dir.c_str(), &si, &pi);
        SetEnvironmentVariableW(L"VELISK_PLANTED_CHILD", nullptr);
        ASSERT_TRUE(started);
        ASSERT_EQ(WaitForSingleObject(pi.hProcess, 60000), WAIT_OBJECT_0);
        // Starts as 1 so that a failed GetExitCodeProcess also counts as a failure.
        DWORD code = 1;
        GetExitCodeProcess(pi.hProcess, &code);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        EXPECT_EQ(code, 0u) << "the child found Media Foundation missing or taken from its own folder";
        return;
    }
    wchar_t path[MAX_PATH], system[MAX_PATH];
    const UINT length = GetSystemDirectoryW(system, MAX_PATH);
    if (GetFileAttributesW((std::wstring(system) + L"\\mfplat.dll").c_str()) == INVALID_FILE_ATTRIBUTES)
        GTEST_SKIP() << "no mfplat.dll in this system";
    const bool loaded = video_mf_init_once();
    HMODULE module = GetModuleHandleW(L"mfplat.dll");
    ASSERT_NE(module, nullptr);
    GetModuleFileNameW(module, path, MAX_PATH);
    // Only the first `length` characters are compared, so the loaded module must lie under the
    // system folder. Case is ignored.
    EXPECT_EQ(_wcsnicmp(path, system, length), 0) << path;
    EXPECT_TRUE(loaded);
}

class VideoFfplay : public ::testing::Test {
protected:
    // Copies the fake tool as ffplay.exe, turns on external tools with ffplay preferred, and
    // stores the copy's path in the settings. The tool cache is cleared last so the next lookup
    // sees this path instead of an earlier result.
    void SetUp() override
    {
        INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
        InitCommonControlsEx(&icc);
        dir_ = test_temp_dir(L"video_ffplay");
        exe_ = dir_ + L"ffplay.exe";
        ASSERT_TRUE(CopyFileW((test_bin_dir() + L"fake_tool.exe").c_str(), exe_.c_str(), FALSE));
        settings_.set(L"VideoExternalTools", 1);
        settings_.set(L"VideoPreferFFplay", 1);
        ASSERT_EQ(settings_write_string(SETTINGS_KEY_SETTINGS, L"VideoFFplay", exe_.c_str()), 0);
        video_tool_cache_clear();
    }
    void TearDown() override
    {
        // The window is destroyed and messages are pumped before counting processes, so any ffplay
        // left running is caught here for every test.
        video_destroy_window();
        pump(50);
        EXPECT_EQ(ffplay_processes(), 0) << "an ffplay outlived its window";
        settings_write_string(SETTINGS_KEY_SETTINGS, L"VideoFFplay", L"");
        video_tool_cache_clear();
    }
    void script(const std::string& text)
    {
        // The fake tool is given its behaviour through ffplay.script beside the copied exe. Each
        // test writes this file before opening the player.
        FILE* f = _wfopen((dir_ + L"ffplay.script").c_str(), L"wb");
        ASSERT_NE(f, nullptr);
        fputs(text.c_str(), f);
        fclose(f);
    }
    std::string log()
    {
        // Reads the whole ffplay.log byte by byte. A missing log gives an empty string instead of
        // a failure.
        std::string text;
        if (FILE* f = _wfopen((dir_ + L"ffplay.log").c_str(), L"rb")) {
            for (int c; (c = fgetc(f)) != EOF;)
                text += static_cast<char>(c);
            fclose(f);
        }
        return text;
    }
    // Pumps until the play button reads `label` or the time runs out.
    bool wait_label(HWND w, int id, const std::wstring& label, DWORD ms)
    {
        const DWORD start = GetTickCount();
        while (GetTickCount() - start < ms) {
            pump(50);
            // Returns false at once if the window has been destroyed, instead of polling a dead
            // handle until the time runs out.
            if (!IsWindow(w))
                return false;
            if (gui_window_text(panel_item(w, id)) == label)
                return true;
        }
        return false;
    }
    bool wait_log(const std::string& needle, DWORD ms)
    {
        const DWORD start = GetTickCount();
        while (GetTickCount() - start < ms) {
            pump(50);
            if (log().find(needle) != std::string::npos)
                return true;
        }
        return false;
    }
    SettingsOverride settings_;
    std::wstring dir_, exe_;
};

TEST_F(VideoFfplay, EmbedsReadsTheClockAndTakesKeysAndClicks)
{
    // With kExampleStderr the expected clock is 00:00:11 / 00:01:05. That reading follows from the
    // 0.5 s start being taken off the 12.34 s status, leaving 11.84, and whole seconds being
    // shown; the 65.50 s duration shows as 00:01:05.
    script(std::string(kVersion) + kExampleStderr);
    ModalRecorder boxes;
    ASSERT_TRUE(video_open_player(nullptr, GetModuleHandleW(nullptr), L"C:\\videos\\clip.mp4"));
    HWND w = video_window_handle();
    ASSERT_TRUE(wait_label(w, 1, L"Pause / Weiter", 8000));
    wchar_t title[96];
    // The title carries the process ID and a counter, which is 1 for the first embedding in this
    // process.
    swprintf(title, 96, L"clip.mp4 - Velisk Video [ffplay: Velisk.ffplay.%lu.1]", GetCurrentProcessId());
    EXPECT_EQ(gui_window_text(w), title);
    const std::string argv = log();
    HWND surface = FindWindowExW(w, nullptr, L"Velisk.VideoSurface", nullptr);
    RECT host;
    GetClientRect(surface, &host);
    char size[64];
    // The -x and -y values passed to ffplay must equal the surface's client size, so ffplay opens
    // at exactly the size of its host.
    snprintf(size, sizeof size, "-volume 30 -autoexit -x %ld -y %ld -window_title", host.right, host.bottom);
    EXPECT_NE(argv.find(size), std::string::npos) << argv;
    EXPECT_NE(argv.find(" -bytes 0 -i \"C:\\videos\\clip.mp4\""), std::string::npos) << argv;

    HWND embedded = GetWindow(surface, GW_CHILD);
    ASSERT_NE(embedded, nullptr);
    // Gives the embedded window time to be resized and the status line time to be parsed before
    // sizes and the clock are checked.
    pump(600);
    RECT inner;
    GetClientRect(embedded, &inner);
    EXPECT_EQ(inner.right, host.right);
    EXPECT_EQ(inner.bottom, host.bottom);
    EXPECT_EQ(gui_window_text(panel_item(w, 12)), L"00:00:11 / 00:01:05");

    // The fake tool logs each key it receives as a code followed by a hex lParam, and the test
    // matches those exact values.
    video_action_toggle_play();
    EXPECT_TRUE(wait_log("key 32 00390001", 2000));
    video_action_seek(5);
    EXPECT_TRUE(wait_log("key 39 014d0001", 2000));
    // The position slider clicked at its middle: a right click at half width.
    HWND slider = panel_item(w, 3);
    ASSERT_TRUE(IsWindowEnabled(slider));
    RECT channel = {};
    SendMessageW(slider, TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&channel));
    const int x = channel.left + (channel.right - channel.left) / 2;
    SendMessageW(slider, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, 10));
    SendMessageW(slider, WM_LBUTTONUP, 0, MAKELPARAM(x, 10));
    char click[32];
    // A click at the middle of the channel must reach ffplay as a right click at the middle of the
    // surface, with the coordinates packed by MAKELPARAM. For example, a 640 x 360 surface gives
    // 320, 180.
    snprintf(click, sizeof click, "rclick %08lx", static_cast<unsigned long>(MAKELPARAM(host.right / 2, host.bottom / 2)));
    EXPECT_TRUE(wait_log(click, 2000)) << log();
    // The volume slider moved from 30 % to 50 %: six presses of "0".
    HWND volume = panel_item(w, 6);
    // Setting the position alone sends no notification. The WM_HSCROLL that the slider would send
    // its parent is therefore sent by hand with the new value.
    SendMessageW(volume, TBM_SETPOS, TRUE, 50);
    SendMessageW(w, WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, 50), reinterpret_cast<LPARAM>(volume));
    // Waits long enough for all six key presses to be written before the log is counted.
    pump(1200);
    const std::string keys = log();
    size_t presses = 0;
    for (size_t at = keys.find("key 48 "); at != std::string::npos; at = keys.find("key 48 ", at + 1))
        ++presses;
    EXPECT_EQ(presses, 6u);
    // The volume label is shown as approximate and reads 49, not the 50 the slider was set to.
    EXPECT_EQ(gui_window_text(panel_item(w, 13)), L"\u2248 49 %");

    // The stop button, ID 2, is clicked with no pump before the process count. The stop must
    // therefore end ffplay before SendMessageW returns.
    SendMessageW(w, WM_COMMAND, MAKEWPARAM(2, BN_CLICKED), 0);
    EXPECT_EQ(ffplay_processes(), 0);
    EXPECT_EQ(gui_window_text(panel_item(w, 11)), L"Gestoppt. Wiedergabe startet die Datei erneut.");
}

// ffplay stopped at 30 s of a 64-s clip by closing the window: the next
// start of that clip asks ffplay to begin there.
TEST_F(VideoFfplay, AReopenedVideoStartsWhereItWasClosed)
{
    // Position memory is turned on and the data file deleted, so the first open starts with no
    // stored position. The clip is written as a real file at the path.
    settings_.set(L"VideoRememberPosition", 1);
    wchar_t data_path[FILE_PATH_CAPACITY];
    ASSERT_TRUE(settings_data_path(data_path, L"video_positions.dat"));
    DeleteFileW(data_path);
    const std::wstring clip = dir_ + L"clip.mp4";
    FILE* f = _wfopen(clip.c_str(), L"wb");
    ASSERT_NE(f, nullptr);
    fputs("not really a video", f);
    fclose(f);
    // This script gives a 64 s clip with start 0, and a status line at exactly 30.00 s.
    script(std::string(kVersion) +
           "ffstderr=Input #0, mov,mp4, from 'clip.mp4':\\n  Duration: 00:01:04.00, start: 0.000000, bitrate: 1 kb/s\\n"
           "  30.00 A-V:  0.001 fd=   0 aq=    0KB vq=    0KB sq=    0B \\r\n");
    ModalRecorder boxes;
    ASSERT_TRUE(video_open_player(nullptr, GetModuleHandleW(nullptr), clip.c_str()));
    HWND w = video_window_handle();
    ASSERT_TRUE(wait_label(w, 12, L"00:00:30 / 00:01:04", 8000)) << gui_window_text(panel_item(w, 12));
    // With nothing stored yet, the first start must not pass -ss.
    EXPECT_EQ(log().find(" -ss "), std::string::npos) << log();
    video_destroy_window();
    pump(50);
    // Closing the window stored the last clock in milliseconds: 30.00 s becomes 30000.
    EXPECT_EQ(video_positions_load(clip.c_str()), 30000u);

    ASSERT_TRUE(video_open_player(nullptr, GetModuleHandleW(nullptr), clip.c_str()));
    w = video_window_handle();
    // The stored 30000 ms comes back as -ss with three decimals.
    EXPECT_TRUE(wait_log(" -ss 30.000 ", 8000)) << log();
    video_destroy_window();
    pump(50);
    EXPECT_TRUE(boxes.boxes.empty());
    DeleteFileW(data_path);
}

TEST_F(VideoFfplay, FailuresShowTheStatusAndLeaveNoProcess)
{
    // The three cases are: the tool quits with exit code 1 after 600 ms; a stderr with a
    // differently formed status line; and a tool whose window never appears.
    const std::string cases[] = {
        std::string(kVersion) + kExampleStderr + "ffquit_ms=600\nffexit=1\n",
        std::string(kVersion) + "ffstderr=  Duration: 00:00:10.00, start: 0.0, bitrate\\n  3.0 M-A: 0\\r\n",
        std::string(kVersion) + "ffwindow=missing\n",  // given up after 15 s
    };
    ModalRecorder boxes;  // none expected; a box would block the run
    for (const std::string& c : cases) {
        script(c);
        ASSERT_TRUE(video_open_player(nullptr, GetModuleHandleW(nullptr), L"C:\\videos\\clip.mp4"));
        HWND w = video_window_handle();
        // The 20 s wait covers the 15 s after which a missing window is given up.
        EXPECT_TRUE(wait_label(w, 11, L"ffplay konnte das Video nicht wiedergeben oder einbinden.", 20000)) << c;
        EXPECT_EQ(ffplay_processes(), 0) << c;
        video_destroy_window();
        pump(50);
    }
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(VideoFfplay, PreferredButUnavailable)
{
    // ffplay is still preferred but external tools are off. The open fails with exactly one
    // message box and leaves no window.
    settings_.set(L"VideoExternalTools", 0);
    ModalRecorder boxes;
    EXPECT_FALSE(video_open_player(nullptr, GetModuleHandleW(nullptr), L"C:\\videos\\clip.mp4"));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].caption, L"Velisk Video");
    EXPECT_EQ(video_window_handle(), nullptr);
}

// Wine's own MFPlay refuses the volume (E_NOTIMPL): the window's first
// volume call reports the failure and the fallback embeds ffplay.
TEST_F(VideoFfplay, RealPlayerRefusingTheVolumeHandsOverToFfplay)
{
    // With ffplay no longer preferred, the Media Foundation player is tried first. ffplay can only
    // come in through the fallback.
    settings_.set(L"VideoPreferFFplay", 0);
    script(std::string(kVersion) + kExampleStderr);
    ModalRecorder boxes;
    video_mf_override_for_test(nullptr, 1);  // the system's player, the probe taken as passed
    const bool opened = video_open_player(nullptr, GetModuleHandleW(nullptr), L"C:\\videos\\clip.mp4");
    HWND w = video_window_handle();
    ASSERT_NE(w, nullptr);
    const bool embedded = wait_label(w, 1, L"Pause / Weiter", 8000);
    // The override is reset before the Media Foundation check so that check, and the tests after
    // it, see the normal state.
    video_mf_override_for_test(nullptr, -1);
    // The outcome is only judged where Media Foundation loads here; otherwise the test is skipped.
    if (!video_mf_init_once())
        GTEST_SKIP() << "no Media Foundation player here";
    EXPECT_FALSE(opened);  // the Media Foundation open itself failed
    EXPECT_TRUE(embedded);
    EXPECT_NE(gui_window_text(w).find(L"[ffplay: Velisk.ffplay."), std::wstring::npos);
    EXPECT_TRUE(boxes.boxes.empty());
}

}  // namespace
