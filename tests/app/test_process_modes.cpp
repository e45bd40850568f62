// Real processes under Wine: the process modes as a user starts them.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "tests/support/gui_driver.h"
#include "tests/support/test_paths.h"

namespace {

const DWORD kStartTimeout = 30000;
const DWORD kExitTimeout = 20000;

struct Started {
    GuiProcess process = {};
    ~Started() { gui_close(&process); }
};

const wchar_t kViewerClass[] = L"VELISK_WINDOW_V01";
const wchar_t kTamselClass[] = L"VL_IMAGE_COMPARE_X64_V01";

// Starts `exe` and waits for its window of the class; null when none came.
HWND start_window(Started* run, const std::wstring& exe, const wchar_t* args, const wchar_t* window_class)
{
    if (!gui_start(exe, args, &run->process))
        return nullptr;
    return gui_wait_window(run->process, window_class, nullptr, kStartTimeout);
}

// Closes the window as a user would; the process must end with 0.
void close_expect_zero(Started* run, HWND window)
{
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(gui_wait_exit(&run->process, kExitTimeout), 0u);
}

TEST(ProcessModes, ViewerOpensEmptyAndClosesWithZero)
{
    Started run;
    HWND window = start_window(&run, test_velisk_exe(), L"", kViewerClass);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(gui_window_text(window), L"Velisk");

    RECT client;
    GetClientRect(window, &client);
    POINT centre = {client.right / 2, client.bottom / 2};
    ClientToScreen(window, &centre);
    SetForegroundWindow(window);
    Sleep(300);  // let the first paint reach the screen
    EXPECT_EQ(gui_screen_pixel(centre.x, centre.y), 0x1E2A44L) << "empty image area in the background colour";
    EXPECT_TRUE(gui_capture_png(window, test_output_dir() + L"viewer-empty.png"));

    close_expect_zero(&run, window);
}

TEST(ProcessModes, ExitCodeIgnoresWhatQuitCarried)
{
    Started run;
    HWND window = start_window(&run, test_velisk_exe(), L"", kViewerClass);
    ASSERT_NE(window, nullptr);
    const DWORD thread = GetWindowThreadProcessId(window, nullptr);
    ASSERT_TRUE(PostThreadMessageW(thread, WM_QUIT, 7, 0));
    EXPECT_EQ(gui_wait_exit(&run.process, kExitTimeout), 0u);
}

TEST(ProcessModes, TamselSwitchOpensTamselWindow)
{
    Started run;
    HWND window = start_window(&run, test_velisk_exe(), L"-TAMSEL", kTamselClass);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(gui_window_text(window), L"Tamsel v0.4 build 10 - x64");
    RECT rect;
    GetWindowRect(window, &rect);
    EXPECT_EQ(rect.right - rect.left, 1120);
    EXPECT_EQ(rect.bottom - rect.top, 760);
    EXPECT_TRUE(gui_capture_png(window, test_output_dir() + L"tamsel-empty.png"));
    close_expect_zero(&run, window);
}

// The word in the executable's own file name starts Tamsel; in a folder name it does not.
TEST(ProcessModes, ExecutableNameChoosesTheMode)
{
    const std::wstring folder = test_temp_dir(L"exe-name");
    const std::wstring named = folder + L"WebTAMSELx.exe";
    const std::wstring in_folder_dir = folder + L"tamsel\\";
    CreateDirectoryW(in_folder_dir.c_str(), nullptr);
    const std::wstring in_folder = in_folder_dir + L"Velisk.exe";
    ASSERT_TRUE(CopyFileW(test_velisk_exe().c_str(), named.c_str(), FALSE));
    ASSERT_TRUE(CopyFileW(test_velisk_exe().c_str(), in_folder.c_str(), FALSE));

    {
        Started run;
        HWND window = start_window(&run, named, L"", kTamselClass);
        ASSERT_NE(window, nullptr);
        close_expect_zero(&run, window);
    }
    {
        Started run;
        HWND window = start_window(&run, in_folder, L"", kViewerClass);
        ASSERT_NE(window, nullptr);
        close_expect_zero(&run, window);
    }
    test_remove_tree(folder);
}

TEST(ProcessModes, CleanSelftestExitsZeroWithoutWindow)
{
    Started run;
    ASSERT_TRUE(gui_start(test_velisk_exe(), L"--vl-crash-clean-selftest", &run.process));
    EXPECT_EQ(gui_wait_exit(&run.process, kExitTimeout), 0u);
}

TEST(ProcessModes, CrashSelftestEndsWithItsExceptionCode)
{
    // A copy, so the crash report lands in a folder of its own.
    const std::wstring folder = test_temp_dir(L"crash-selftest");
    const std::wstring copy = folder + L"Velisk.exe";
    ASSERT_TRUE(CopyFileW(test_velisk_exe().c_str(), copy.c_str(), FALSE));
    {
        Started run;
        ASSERT_TRUE(gui_start(copy, L"--vl-crash-selftest", &run.process));
        EXPECT_EQ(gui_wait_exit(&run.process, kExitTimeout), 0xE0564C01u);
    }
    test_remove_tree(folder);
}

TEST(ProcessModes, SelftestSwitchWithAnotherArgumentIsAFileToOpen)
{
    // The viewer tries to open the switch as a file and reports that it
    // cannot; the answer script keeps that message box from waiting for a
    // person.
    const std::wstring folder = test_temp_dir(L"selftest-file");
    const std::wstring script = folder + L"answers.txt";
    ASSERT_TRUE(gui_begin_answer_script(script));
    for (const wchar_t* args : {L"--vl-crash-selftest x", L"--VL-CRASH-SELFTEST"}) {
        Started run;
        HWND window = start_window(&run, test_velisk_exe(), args, kViewerClass);
        ASSERT_NE(window, nullptr) << args;
        close_expect_zero(&run, window);
    }
    gui_end_answer_script();
    test_remove_tree(folder);
}

// Windows reads the manifest before the process runs: paths of MAX_PATH
// units and more open everywhere only when it declares long paths (and the
// system has them enabled).
TEST(ProcessModes, ManifestDeclaresLongPaths)
{
    HMODULE exe = LoadLibraryExW(test_velisk_exe().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(exe, nullptr);
    HRSRC found = FindResourceW(exe, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // RT_MANIFEST
    ASSERT_NE(found, nullptr);
    const char* text = static_cast<const char*>(LockResource(LoadResource(exe, found)));
    const std::string manifest(text, SizeofResource(exe, found));
    FreeLibrary(exe);
    EXPECT_NE(manifest.find("<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">true"
                            "</longPathAware>"),
              std::string::npos);
}

}  // namespace
