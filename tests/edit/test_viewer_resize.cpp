// Ctrl+R's command on the real main window: the resized image replaces the
// shown one with one undo step and its own resolution while the file stays
// as it is; a cancelled resize changes and shows nothing.
#include <windows.h>
#include <gdiplus.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/ui_modal.h"
#include "image/image_gdiplus.h"
#include "resources/resource_ids.h"
#include "tests/image/gdiplus_fixture.h"
#include "tests/support/modal_recorder.h"
#include "tests/support/test_paths.h"
#include "tests/viewer/viewer_window_fixture.h"
#include "viewer/viewer_commands_rules.h"
#include "viewer/viewer_state.h"

namespace {

// Reads the whole file as binary. A file that cannot be opened gives an empty vector.
std::vector<char> bytes_of(const std::wstring& path)
{
    std::ifstream in(path.c_str(), std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What the dialog hook does: halve in dialog 214; in the wait dialog,
// optionally press Cancel at once.
struct Driver {
    bool cancel_wait = false;
    int resize_dialogs = 0, wait_dialogs = 0;
};

void drive(void* context, HWND dialog)
{
    Driver* d = static_cast<Driver*>(context);
    // The wait dialog is recognised by its text control; every other dialog is taken for the
    // resize dialog.
    if (GetDlgItem(dialog, IDC_WAIT_TEXT)) {
        ++d->wait_dialogs;
        if (d->cancel_wait)
            PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        return;
    }
    ++d->resize_dialogs;
    // Sent synchronously, so the halved size is in the fields before the posted OK is handled.
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_RESIZE_HALF, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDC_RESIZE_HALF)));
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
}

class ViewerResizeTest : public ViewerWindowTest {
protected:
    void resize(Driver* driver)
    {
        ui_modal_set_dialog_hook(drive, driver);
        // The hook is removed after the command, and pump handles any messages still posted.
        SendMessageW(window_, WM_COMMAND, VCMD_RESIZE, 0);
        ui_modal_set_dialog_hook(nullptr, nullptr);
        pump();
    }
    ModalRecorder messages_;
};

TEST_F(ViewerResizeTest, HalvesWithOneUndoStepAndLeavesTheFile)
{
    const std::wstring folder = test_temp_dir(L"viewer_resize");
    const std::wstring file = write_png(folder, L"shown.png", 40, 20);
    const std::vector<char> before = bytes_of(file);
    Gdiplus::GpImage* loaded = nullptr;
    ASSERT_EQ(Gdiplus::DllExports::GdipLoadImageFromFile(file.c_str(), &loaded), Gdiplus::Ok);
    // Sets 200 dpi on the loaded image, so the test can check that the resized image keeps that
    // resolution.
    ASSERT_EQ(Gdiplus::DllExports::GdipBitmapSetResolution(static_cast<Gdiplus::GpBitmap*>(loaded), 200.0f, 200.0f),
              Gdiplus::Ok);
    // The bottom-right pixel of the 40 by 20 original. After undo it must come back exactly.
    const uint32_t corner = test_pixel(loaded, 39, 19);
    g_viewer.image = loaded;
    g_viewer.width = 40;
    g_viewer.height = 20;
    wcscpy(g_viewer.path, file.c_str());
    g_viewer.generation += 1;

    Driver driver;
    resize(&driver);
    EXPECT_EQ(driver.resize_dialogs, 1);
    EXPECT_EQ(driver.wait_dialogs, 1);
    // Halving turns 40 by 20 into 20 by 10.
    EXPECT_EQ(g_viewer.width, 20u);
    EXPECT_EQ(g_viewer.height, 10u);
    Gdiplus::REAL dpi = 0;
    Gdiplus::DllExports::GdipGetImageHorizontalResolution(g_viewer.image, &dpi);
    EXPECT_FLOAT_EQ(dpi, 200.0f);
    EXPECT_EQ(g_viewer.undo.count, 1u);
    EXPECT_EQ(bytes_of(file), before) << "the file is untouched until saved";

    SendMessageW(window_, WM_COMMAND, VCMD_UNDO, 0);
    pump();
    EXPECT_EQ(g_viewer.width, 40u);
    EXPECT_EQ(g_viewer.height, 20u);
    EXPECT_EQ(test_pixel(g_viewer.image, 39, 19), corner);
    EXPECT_TRUE(messages_.boxes.empty());
    // The fixture does not clean up this image, so the test frees it, clears the path and removes
    // its folder itself.
    image_dispose(g_viewer.image);
    g_viewer.image = nullptr;
    g_viewer.path[0] = 0;
    test_remove_tree(folder);
}

TEST_F(ViewerResizeTest, CancelledResizeChangesAndShowsNothing)
{
    show_image(4000, 3000);
    Gdiplus::GpImage* shown = g_viewer.image;
    Driver driver;
    // Cancelling the wait dialog must leave the same image pointer, the 4000 by 3000 size and an
    // empty undo stack.
    driver.cancel_wait = true;
    resize(&driver);
    EXPECT_EQ(driver.wait_dialogs, 1);
    EXPECT_EQ(g_viewer.image, shown);
    EXPECT_EQ(g_viewer.width, 4000u);
    EXPECT_EQ(g_viewer.height, 3000u);
    EXPECT_EQ(g_viewer.undo.count, 0u);
    EXPECT_TRUE(messages_.boxes.empty());
}

}  // namespace
