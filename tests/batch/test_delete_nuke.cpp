// Delete where no recycle bin takes the file, in a process of its own: Wine
// looks at its trash once per process, and here it must find it unusable
// from the start (a plain file where $XDG_DATA_HOME/Trash should be). The
// delete would then be final; the system's warning asks first, and No keeps
// the file.
#include <windows.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "batch/batch_single.h"
#include "tests/support/modal_recorder.h"
#include "tests/support/test_paths.h"
#include "tests/viewer/viewer_window_fixture.h"
#include "viewer/viewer_commands_rules.h"
#include "viewer/viewer_open.h"
#include "viewer/viewer_state.h"

namespace {

class NoRecycleBin : public ViewerWindowTest {};

TEST_F(NoRecycleBin, TheSystemAsksAndNoKeepsTheFile)
{
    const std::wstring data = test_env_dir(L"XDG_DATA_HOME");
    if (data.empty())
        GTEST_SKIP() << "XDG_DATA_HOME not set for this test";
    test_remove_tree(data + L"Trash");
    CreateDirectoryW(data.c_str(), nullptr);
    HANDLE plain = CreateFileW((data + L"Trash").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(plain, INVALID_HANDLE_VALUE);
    CloseHandle(plain);

    const std::wstring folder = test_temp_dir(L"batch_nuke");
    const std::wstring file = write_png(folder, L"shown.png", 8, 4);
    const std::string bytes = test_read_file(file);
    ASSERT_TRUE(viewer_open_path(file.c_str()));
    ModalRecorder messages(IDNO);
    batch_set_shift_function([] { return true; });

    std::atomic<bool> stop{false};
    std::atomic<int> answered{0};
    std::wstring caption;
    const DWORD ours = GetWindowThreadProcessId(window_, nullptr);
    std::thread driver([&] {
        while (!stop) {
            HWND box = FindWindowW(L"#32770", nullptr);
            wchar_t text[256] = {};
            if (box && GetWindowThreadProcessId(box, nullptr) == ours && GetWindowTextW(box, text, 256)) {
                caption = text;
                PostMessageW(box, WM_COMMAND, IDNO, 0);
                ++answered;
                Sleep(300);
            }
            Sleep(10);
        }
    });
    SendMessageW(window_, WM_COMMAND, VCMD_DELETE, 0);
    stop = true;
    driver.join();
    batch_set_shift_function(nullptr);
    DeleteFileW((data + L"Trash").c_str());

    EXPECT_EQ(answered.load(), 1) << "the system asked once";
    EXPECT_EQ(caption, L"Confirm file deletion");
    EXPECT_TRUE(messages.boxes.empty());
    EXPECT_EQ(test_read_file(file), bytes) << "No keeps the file";
    EXPECT_NE(g_viewer.image, nullptr);
    EXPECT_EQ(std::wstring(g_viewer.path), file);
    test_remove_tree(folder);
}

}  // namespace
