// The viewer's main window inside the test process: the same class and
// window procedure as the program, created fresh for each test, with the
// program's message-loop step (key routing included) to pump it.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

class ViewerWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Runs the viewer's loop step over pending messages for at least `ms`.
    // Stops early at WM_QUIT (remembered in quit_seen_ / quit_code_).
    void pump(DWORD ms = 50);

    // Puts a new 32-bit bitmap of the size into the document as if a file
    // had been committed (no window sizing).
    void show_image(uint32_t width, uint32_t height, int doc_kind = 0, uint32_t page = 0, uint32_t pages = 0);

    // Writes a w x h PNG (a colour ramp) into folder; its full path.
    static std::wstring write_png(const std::wstring& folder, const wchar_t* name, int width, int height);

    // Text of a status-bar part.
    std::wstring status_text(int part);

    HWND window_ = nullptr;
    bool quit_seen_ = false;
    WPARAM quit_code_ = 0;
};
