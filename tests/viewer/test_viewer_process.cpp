// Velisk.exe as a user starts it: the main window comes up, keys reach
// commands through the message loop, and closing ends the process with 0.
// Pages, reopening and folder steps are checked on what the user sees: the
// title names the file, the status bar gives the image size and the page.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/support/gui_driver.h"
#include "tests/support/test_paths.h"

namespace {

const wchar_t kViewerClass[] = L"VELISK_WINDOW_V01";

std::wstring viewer_fixture(const wchar_t* name) { return test_data_dir() + L"viewer\\" + name; }

// The status bar's first part: image size, page, folder position.
std::wstring status_text(HWND window)
{
    HWND bar = FindWindowExW(window, nullptr, STATUSCLASSNAMEW, nullptr);
    return bar ? gui_window_text(bar) : std::wstring();
}

// What the window shows, as one line for failure messages.
std::string shown(HWND window)
{
    const std::wstring text = gui_window_text(window) + L" | " + status_text(window);
    return std::string(text.begin(), text.end());  // the fixture names are ASCII
}

// Waits until the title is `name` - Velisk and the status bar starts with
// the size `size` ("40 x 10") and holds `page` ("3/3" after "Seite " or
// "Page ", in either interface language) when one is given.
bool wait_shown(HWND window, const std::wstring& name, const std::wstring& size, const std::wstring& page = L"")
{
    for (int i = 0; i < 200; ++i) {
        const std::wstring status = status_text(window);
        if (gui_window_text(window) == name + L" - Velisk" && status.compare(0, size.size() + 1, size + L" ") == 0 &&
            (page.empty() || status.find(L"Seite " + page) != std::wstring::npos ||
             status.find(L"Page " + page) != std::wstring::npos))
            return true;
        Sleep(50);
    }
    return false;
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
    for (int i = 0; i < 100 && gui_answer_log(script).empty(); ++i)
        Sleep(50);
    EXPECT_EQ(gui_answer_log(script), "\xC3\x96" "ffnen\t\n") << "Ctrl+O asks the open dialog";

    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(gui_wait_exit(&process, 10000), 0u);
    gui_close(&process);
    test_remove_tree(folder);
}

TEST(ViewerProcess, ReopenLoadsTheShownPageOfATiffAgain)
{
    const std::wstring folder = test_temp_dir(L"viewer_reopen");
    const std::wstring file = folder + L"pages.tif";
    ASSERT_TRUE(CopyFileW(viewer_fixture(L"pages3.tif").c_str(), file.c_str(), FALSE));
    GuiProcess process = {};
    ASSERT_TRUE(gui_start(test_velisk_exe(), L"\"" + file + L"\"", &process));
    HWND window = gui_wait_window(process, kViewerClass, nullptr, 20000);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(wait_shown(window, L"pages.tif", L"20 x 10", L"1/3")) << shown(window);

    EXPECT_TRUE(gui_press_key(window, VK_NEXT, GUI_CTRL));
    EXPECT_TRUE(wait_shown(window, L"pages.tif", L"30 x 10", L"2/3")) << shown(window);
    EXPECT_TRUE(gui_press_key(window, VK_NEXT, GUI_CTRL));
    EXPECT_TRUE(wait_shown(window, L"pages.tif", L"40 x 10", L"3/3")) << shown(window);

    // The file changes on disk (every page a little wider); Reopen (Shift+R)
    // must read it again at the shown page, under the same path.
    EXPECT_TRUE(CopyFileW(viewer_fixture(L"pages3-changed.tif").c_str(), file.c_str(), FALSE));
    EXPECT_TRUE(gui_press_key(window, 'R', GUI_SHIFT));
    EXPECT_TRUE(wait_shown(window, L"pages.tif", L"45 x 10", L"3/3")) << shown(window);
    // The path survived the reload: a second Reopen still finds the file.
    EXPECT_TRUE(CopyFileW(viewer_fixture(L"pages3.tif").c_str(), file.c_str(), FALSE));
    EXPECT_TRUE(gui_press_key(window, 'R', GUI_SHIFT));
    EXPECT_TRUE(wait_shown(window, L"pages.tif", L"40 x 10", L"3/3")) << shown(window);

    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(gui_wait_exit(&process, 10000), 0u);
    gui_close(&process);
    test_remove_tree(folder);
}

TEST(ViewerProcess, ArrowKeysStepThroughTheFolderInSortOrder)
{
    // tests/data/viewer/steps holds A.jpg (11 x 8), a.jpg (12 x 8), b.png
    // (13 x 8), c.gif (14 x 8) and x.txt. The names differ in case only for
    // A.jpg and a.jpg, so each step must land on the exact name, and a step
    // between those two must not count as "the same file" and stall.
    struct Step {
        WORD key;
        const wchar_t* name;
        const wchar_t* size;
    };
    const Step steps[] = {
        {VK_RIGHT, L"b.png", L"13 x 8"}, {VK_RIGHT, L"c.gif", L"14 x 8"}, {VK_RIGHT, L"A.jpg", L"11 x 8"},
        {VK_RIGHT, L"a.jpg", L"12 x 8"}, {VK_LEFT, L"A.jpg", L"11 x 8"},  {VK_LEFT, L"c.gif", L"14 x 8"},
    };
    GuiProcess process = {};
    ASSERT_TRUE(gui_start(test_velisk_exe(), L"\"" + viewer_fixture(L"steps\\a.jpg") + L"\"", &process));
    HWND window = gui_wait_window(process, kViewerClass, nullptr, 20000);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(wait_shown(window, L"a.jpg", L"12 x 8")) << shown(window);
    for (const Step& step : steps) {
        if (!gui_press_key(window, step.key, 0) || !wait_shown(window, step.name, step.size)) {
            ADD_FAILURE() << (step.key == VK_RIGHT ? "next" : "previous") << " should show "
                          << std::string(step.name, step.name + 5) << ", shows " << shown(window);
            break;
        }
    }
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(gui_wait_exit(&process, 10000), 0u);
    gui_close(&process);
}

}  // namespace
