// Velisk.exe started with a video, as a user starts it, through the GUI
// driver: the title names the embedded ffplay (the scripted fake tool),
// Alt+Enter fills the monitor and Esc leaves full screen, then closes;
// closing by Esc or by the window's close leaves no tool process and ends
// Velisk. Without tools the information box comes and then the viewer.
#include <gtest/gtest.h>

#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>
#include <string>

#include "core/settings.h"
#include "core/settings_catalog.h"
#include "tests/support/gui_driver.h"
#include "tests/support/settings_override.h"
#include "tests/support/test_paths.h"

namespace {

// Script for the fake tool copied as ffplay.exe: a version answer naming ffplay, libavformat and
// libavcodec, and stderr text with a 65.5 s duration and one status line. Each entry ends at a
// real newline, while "\\n" puts a backslash and an n into the file.
const char kScript[] =
    "version=ffplay version n6.1\\nlibavformat 60\\nlibavcodec 60\\n\n"
    "ffstderr=Input #0, mov,mp4, from 'clip.mp4':\\n  Duration: 00:01:05.50, start: 0.500000, bitrate: 1 kb/s\\n"
    "  12.34 A-V:  0.001 fd=   0 aq=    0KB vq=    0KB sq=    0B \\r\n";

// Counts every process on the machine named ffplay, ffprobe or ffmpeg, ignoring case, not only
// Velisk's children, so such tools running elsewhere change the count.
int tool_processes()
{
    int count = 0;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
        count += _wcsicmp(entry.szExeFile, L"ffplay.exe") == 0 || _wcsicmp(entry.szExeFile, L"ffprobe.exe") == 0 ||
                 _wcsicmp(entry.szExeFile, L"ffmpeg.exe") == 0;
    CloseHandle(snapshot);
    return count;
}

// Polls every 50 ms until done succeeds or ms pass. The check after the loop catches a condition
// met during the last sleep. The unsigned tick difference stays correct across GetTickCount's
// wrap.
bool wait_until(bool (*done)(void*), void* context, DWORD ms)
{
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < ms) {
        if (done(context))
            return true;
        Sleep(50);
    }
    return done(context);
}

bool fills_monitor(void* window)
{
    // True only when the window's rectangle equals the nearest monitor's full rectangle, edge for
    // edge.
    HWND w = static_cast<HWND>(window);
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof monitor;
    RECT rect;
    return GetMonitorInfoW(MonitorFromWindow(w, MONITOR_DEFAULTTONEAREST), &monitor) && GetWindowRect(w, &rect) &&
           EqualRect(&rect, &monitor.rcMonitor);
}

bool has_child(void* window) { return GetWindow(static_cast<HWND>(window), GW_CHILD) != nullptr; }

// A destroyed window does not count, so an Esc that closes the window cannot pass as leaving full
// screen.
bool smaller_than_monitor(void* window) { return IsWindow(static_cast<HWND>(window)) && !fills_monitor(window); }

class VideoProcess : public ::testing::Test {
protected:
    // The clip holds text rather than video, so without tools it cannot open, as the last test
    // expects. The fake tool is copied under ffplay's name with its script beside it, and its
    // absolute path goes into the settings. TearDown writes an empty path back.
    void SetUp() override
    {
        dir_ = test_temp_dir(L"video_process");
        clip_ = dir_ + L"clip.mp4";
        FILE* f = _wfopen(clip_.c_str(), L"wb");
        ASSERT_NE(f, nullptr);
        fputs("not really a video", f);
        fclose(f);
        const std::wstring ffplay = dir_ + L"ffplay.exe";
        ASSERT_TRUE(CopyFileW((test_bin_dir() + L"fake_tool.exe").c_str(), ffplay.c_str(), FALSE));
        f = _wfopen((dir_ + L"ffplay.script").c_str(), L"wb");
        ASSERT_NE(f, nullptr);
        fputs(kScript, f);
        fclose(f);
        settings_.set(L"VideoExternalTools", 1);
        settings_.set(L"VideoPreferFFplay", 1);
        settings_.set(L"VideoRememberPosition", 0);
        ASSERT_EQ(settings_write_string(SETTINGS_KEY_SETTINGS, L"VideoFFplay", ffplay.c_str()), 0);
    }
    void TearDown() override
    {
        settings_write_string(SETTINGS_KEY_SETTINGS, L"VideoFFplay", L"");
        test_remove_tree(dir_);
    }
    // Starts Velisk.exe with the clip; the video window once its title names
    // the embedded ffplay.
    HWND start(GuiProcess* process)
    {
        // The quoted clip path is the only argument. The expected title names the ffplay window
        // Velisk.ffplay.<pid>.1, so it can only match this process's own tool.
        if (!gui_start(test_velisk_exe(), L"\"" + clip_ + L"\"", process))
            return nullptr;
        wchar_t title[128];
        swprintf(title, 128, L"clip.mp4 - Velisk Video [ffplay: Velisk.ffplay.%lu.1]", process->pid);
        return gui_wait_window(*process, L"Velisk.Video", title, 20000);
    }
    SettingsOverride settings_;
    std::wstring dir_, clip_;
};

TEST_F(VideoProcess, TitleFullScreenAndEscClose)
{
    GuiProcess process = {};
    HWND w = start(&process);
    ASSERT_NE(w, nullptr) << "no video window with the ffplay title";
    // Exactly one tool runs: the fake ffplay.
    EXPECT_EQ(tool_processes(), 1);
    HWND surface = FindWindowExW(w, nullptr, L"Velisk.VideoSurface", nullptr);
    ASSERT_NE(surface, nullptr);
    // The surface gets a child window only once ffplay's window is embedded in it.
    EXPECT_TRUE(wait_until(has_child, surface, 15000)) << "ffplay's window was not embedded";
    gui_capture_png(w, test_output_dir() + L"video_process_window.png");

    SetForegroundWindow(w);
    ASSERT_TRUE(gui_press_key(w, VK_RETURN, GUI_ALT));
    EXPECT_TRUE(wait_until(fills_monitor, w, 3000)) << "Alt+Enter did not fill the monitor";
    // The first Esc must only leave full screen. The second closes the only window, which must end
    // Velisk with exit code 0 and leave no tool behind.
    ASSERT_TRUE(gui_press_key(w, VK_ESCAPE, 0));
    EXPECT_TRUE(wait_until(smaller_than_monitor, w, 3000)) << "Esc did not leave full screen";
    EXPECT_TRUE(IsWindow(w)) << "the first Esc closed the window";
    ASSERT_TRUE(gui_press_key(w, VK_ESCAPE, 0));
    EXPECT_EQ(gui_wait_exit(&process, 15000), 0u) << "closing the only window did not end Velisk";
    gui_close(&process);
    EXPECT_EQ(tool_processes(), 0) << "a tool outlived Velisk";
}

TEST_F(VideoProcess, ClosingTheWindowLeavesNoTool)
{
    GuiProcess process = {};
    HWND w = start(&process);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(tool_processes(), 1);
    // Closing by message instead of Esc must equally end Velisk and the tool.
    PostMessageW(w, WM_CLOSE, 0, 0);
    EXPECT_EQ(gui_wait_exit(&process, 15000), 0u);
    gui_close(&process);
    EXPECT_EQ(tool_processes(), 0);
}

TEST_F(VideoProcess, WithoutToolsTheBoxThenTheViewer)
{
    // With tools off, the text clip cannot open. The answer script, active only while Velisk
    // starts, answers the single message box, and the viewer opens after it.
    settings_.set(L"VideoExternalTools", 0);
    settings_.set(L"VideoPreferFFplay", 0);
    const std::wstring script = dir_ + L"answers.txt";
    ASSERT_TRUE(gui_begin_answer_script(script));
    GuiProcess process = {};
    const bool started = gui_start(test_velisk_exe(), L"\"" + clip_ + L"\"", &process);
    gui_end_answer_script();
    ASSERT_TRUE(started);
    HWND viewer = gui_wait_window(process, L"VELISK_WINDOW_V01", nullptr, 30000);
    ASSERT_NE(viewer, nullptr) << "no viewer after the failed video";
    // One box, answered; in whichever language the test prefix has.
    const std::string log = gui_answer_log(script);
    EXPECT_TRUE(log ==
                    "Velisk Video\tDie Datei konnte nicht ge\xC3\xB6" "ffnet werden. F\xC3\xBC" "r zus\xC3\xA4" "tzliche "
                    "Videoformate bitte FFmpeg und ffplay in den Einstellungen aktivieren und pr\xC3\xBC" "fen.\t2\n" ||
                log ==
                    "Velisk Video\tCould not open the file. For additional video formats, enable and check FFmpeg and "
                    "ffplay in Settings.\t2\n")
        << log;
    // Neither a video window nor a tool process is left after the failure.
    EXPECT_EQ(FindWindowW(L"Velisk.Video", nullptr), nullptr);
    EXPECT_EQ(tool_processes(), 0);
    PostMessageW(viewer, WM_CLOSE, 0, 0);
    EXPECT_EQ(gui_wait_exit(&process, 10000), 0u);
    gui_close(&process);
}

}  // namespace
