// Velisk.exe as a user starts it: the main window comes up, keys reach
// commands through the message loop, and closing ends the process with 0.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/support/gui_driver.h"
#include "tests/support/test_paths.h"

namespace {

std::string read_file(const std::wstring& path)
{
    std::string text;
    FILE* f = _wfopen(path.c_str(), L"rb");
    if (!f)
        return text;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
        text.append(buffer, n);
    fclose(f);
    return text;
}

TEST(ViewerProcess, OpenByKeyThenCloseEndsWithZero)
{
    const std::wstring folder = test_temp_dir(L"viewer_process");
    const std::wstring script = folder + L"answers.txt";
    // Cancel: the dialog returns nothing, and nothing is opened.
    FILE* f = _wfopen(script.c_str(), L"wb");
    ASSERT_NE(f, nullptr);
    fputs("\n", f);
    fclose(f);
    SetEnvironmentVariableW(L"VELISK_FILE_DIALOG_SCRIPT", script.c_str());
    GuiProcess process = {};
    const bool started = gui_start(test_velisk_exe(), L"", &process);
    SetEnvironmentVariableW(L"VELISK_FILE_DIALOG_SCRIPT", nullptr);
    ASSERT_TRUE(started);

    HWND window = gui_wait_window(process, L"VELISK_WINDOW_V01", nullptr, 20000);
    ASSERT_NE(window, nullptr);
    Sleep(500);
    gui_capture_png(window, test_output_dir() + L"viewer_process_start.png");

    ASSERT_TRUE(gui_press_key(window, 'O', GUI_CTRL));
    const std::wstring log = script + L".log";
    for (int i = 0; i < 100 && read_file(log).empty(); ++i)
        Sleep(50);
    EXPECT_EQ(read_file(log), "\xC3\x96" "ffnen\t\n") << "Ctrl+O asks the open dialog";

    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(gui_wait_exit(&process, 10000), 0u);
    gui_close(&process);
    test_remove_tree(folder);
}

}  // namespace
