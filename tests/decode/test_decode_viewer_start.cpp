// The whole road from the command line: Velisk.exe opens an image (title
// names the file) or reports a broken one in a message box and stays empty.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/decode/decode_win_support.h"
#include "tests/support/gui_driver.h"
#include "tests/support/test_paths.h"

namespace {

const wchar_t kViewerClass[] = L"VELISK_WINDOW_V01";

// Waits until the window's title equals `title` (at most timeout_ms).
bool wait_title(HWND window, const std::wstring& title, DWORD timeout_ms)
{
    for (DWORD waited = 0; waited < timeout_ms; waited += 50) {
        if (gui_window_text(window) == title)
            return true;
        Sleep(50);
    }
    return false;
}

std::string read_text(const std::wstring& path)
{
    std::string text;
    FILE* file = _wfopen(path.c_str(), L"rb");
    if (!file)
        return text;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, got);
    std::fclose(file);
    return text;
}

}  // namespace

TEST(DecodeViewerStart, CommandLineOpensAnImageOrReportsAFailure)
{
    const std::wstring folder = test_temp_dir(L"viewer-start");
    const std::wstring script = folder + L"answers.txt";
    HANDLE file = CreateFileW(script.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    SetEnvironmentVariableW(L"VELISK_MODAL_SCRIPT", script.c_str());

    GuiProcess good = {};
    ASSERT_TRUE(gui_start(test_velisk_exe(), L"\"" + decode_fixture(L"webp-anim3.webp") + L"\"", &good));
    HWND window = gui_wait_window(good, kViewerClass, nullptr, 20000);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(wait_title(window, L"webp-anim3.webp - Velisk", 20000)) << "title: " << gui_window_text(window).size();
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(gui_wait_exit(&good, 20000), 0u);
    gui_close(&good);

    GuiProcess bad = {};
    ASSERT_TRUE(gui_start(test_velisk_exe(), L"\"" + decode_fixture(L"png-actl.png") + L"\"", &bad));
    window = gui_wait_window(bad, kViewerClass, nullptr, 20000);
    ASSERT_NE(window, nullptr);
    // The box is answered from the script and logged beside it.
    std::string log;
    for (int i = 0; i < 400 && log.empty(); ++i) {
        Sleep(50);
        log = read_text(script + L".log");
    }
    // In the interface language the process chose (English on an English system).
    EXPECT_TRUE(log.find("Die Bilddatei konnte nicht geladen werden.") != std::string::npos ||
                log.find("The image file could not be loaded.") != std::string::npos)
        << log;
    EXPECT_EQ(gui_window_text(window), L"Velisk");
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(gui_wait_exit(&bad, 20000), 0u);
    gui_close(&bad);

    SetEnvironmentVariableW(L"VELISK_MODAL_SCRIPT", nullptr);
    test_remove_tree(folder);
}
