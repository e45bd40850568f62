// The image information dialog on the real main window: its facts for a
// saved and an unsaved image, the colour count through the worker, the
// limits that skip the clone, closing during a count, the copy button, and
// captures in both languages.
#include <windows.h>
#include <gdiplus.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include "core/text_table.h"
#include "core/ui_modal.h"
#include "core/ui_text.h"
#include "resources/resource_ids.h"
#include "tests/support/gui_driver.h"
#include "tests/support/test_paths.h"
#include "tests/viewer/viewer_window_fixture.h"
#include "viewer/viewer_commands_rules.h"
#include "viewer/viewer_info.h"
#include "viewer/viewer_state.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

// The thirteen value fields the driver thread reads once the count is over; each test then looks a
// field up by its id in InfoSeen::texts.
const int kValueIds[] = {IDC_INFO_NAME,      IDC_INFO_PATH,  IDC_INFO_FORMAT,    IDC_INFO_DIMENSIONS,
                         IDC_INFO_DEPTH,     IDC_INFO_FILE_SIZE, IDC_INFO_MEMORY, IDC_INFO_RESOLUTION,
                         IDC_INFO_MODIFIED,  IDC_INFO_ZOOM,  IDC_INFO_SELECTION, IDC_INFO_COLOURS,
                         IDC_INFO_LOAD_TIME};

// Reads one control's text through a fixed 2048-character buffer; a longer text comes back cut,
// and the zeroed buffer gives an empty string when nothing is copied.
std::wstring item_text(HWND dialog, int id)
{
    wchar_t text[2048] = {};
    GetDlgItemTextW(dialog, id, text, 2048);
    return text;
}

// What the dialog showed: its texts at once (in the hook) and once the
// count was over (read by a driver thread while the modal loop runs).
struct InfoSeen {
    // Set on the first hook call only; any later call returns at once, so one InfoSeen records
    // exactly one dialog.
    bool shown = false;
    std::wstring caption;
    // Read in the hook, before the worker can report, so it holds what the dialog began with: the
    // counting text, or the not-available text when the count is skipped.
    std::wstring colours_at_start;
    // Written by the driver thread; the test reads it only after run_dialog has joined that
    // thread.
    std::map<int, std::wstring> texts;
    bool copy_enabled = false, metadata_enabled = false;
    bool close_at_once = false;      // post Cancel in the hook, read nothing later
    bool press_copy = false;
    std::wstring capture;            // PNG path for a capture, empty for none
    // Taken when the hook runs, so a test can measure how long the modal run lasted after the
    // dialog appeared.
    ULONGLONG hook_tick = 0;
    // Started by the hook unless close_at_once is set; whoever runs the dialog must join it once
    // the modal call has returned.
    std::thread driver;
};

// Runs when the modal helper shows a dialog; the context is the InfoSeen handed to
// ui_modal_set_dialog_hook.
void on_info_dialog(void* context, HWND dialog)
{
    auto* seen = static_cast<InfoSeen*>(context);
    if (seen->shown)
        return;
    seen->shown = true;
    seen->hook_tick = GetTickCount64();
    // As the program's activation hook does: the resource's labels go into
    // the interface language.
    ui_retranslate_top_window(dialog, 0);
    wchar_t caption[256] = {};
    GetWindowTextW(dialog, caption, 256);
    seen->caption = caption;
    seen->colours_at_start = item_text(dialog, IDC_INFO_COLOURS);
    seen->copy_enabled = IsWindowEnabled(GetDlgItem(dialog, IDC_INFO_COPY)) != 0;
    seen->metadata_enabled = IsWindowEnabled(GetDlgItem(dialog, IDC_INFO_METADATA)) != 0;
    // Posted, so the Cancel is handled by the modal loop after the hook returns; no driver thread
    // starts, and texts stays empty.
    if (seen->close_at_once) {
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        return;
    }
    // A separate thread is needed because the modal loop holds the test thread until the dialog
    // ends; this thread only reads controls and sends or posts messages to the dialog.
    seen->driver = std::thread([seen, dialog] {
        // Looked up through ui_tr so the wait matches the counting text in English as well.
        const std::wstring counting = ui_tr(L"Werden gezählt…");
        // Polls every 20 ms for at most 60 seconds; after that the fields are read anyway, so a
        // stuck count fails the colour expectation instead of hanging.
        const ULONGLONG until = GetTickCount64() + 60000;
        while (item_text(dialog, IDC_INFO_COLOURS) == counting && GetTickCount64() < until)
            Sleep(20);
        for (int id : kValueIds)
            seen->texts[id] = item_text(dialog, id);
        // SendMessageW blocks until the dialog's thread has handled the copy, so the clipboard
        // holds the path before IDOK is posted.
        if (seen->press_copy)
            SendMessageW(dialog, WM_COMMAND, IDC_INFO_COPY, 0);
        if (!seen->capture.empty()) {
            // Brings the dialog to the top, and the 300 ms wait gives it time to paint before the
            // capture.
            SetWindowPos(dialog, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
            Sleep(300);
            gui_capture_png(dialog, seen->capture);
        }
        // IDOK ends the modal loop, which lets run_dialog return and join this thread.
        PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    });
}

class ViewerInfoTest : public ViewerWindowTest {
protected:
    void SetUp() override
    {
        ViewerWindowTest::SetUp();
        folder_ = test_temp_dir(L"viewer_info");
    }
    void TearDown() override
    {
        ViewerWindowTest::TearDown();
        test_remove_tree(folder_);
    }

    // Opens the dialog through command 1006 and waits for it to end.
    void run_dialog(InfoSeen* seen)
    {
        // The hook is set only around the command so no other dialog reaches on_info_dialog;
        // SendMessageW returns once the command handler has finished, which includes the modal
        // run.
        ui_modal_set_dialog_hook(on_info_dialog, seen);
        SendMessageW(window_, WM_COMMAND, VCMD_INFO, 0);
        ui_modal_set_dialog_hook(nullptr, nullptr);
        // Not joinable when close_at_once was set or no dialog appeared.
        if (seen->driver.joinable())
            seen->driver.join();
    }

    // Fills the shown image: pixel i gets fill(i) as 0xAARRGGBB.
    static void fill_image(const std::function<uint32_t(uint32_t)>& fill)
    {
        // Locks the whole image as 32bpp ARGB for writing, so each pixel is one uint32_t whatever
        // the bitmap's own format.
        Rect whole(0, 0, static_cast<INT>(g_viewer.width), static_cast<INT>(g_viewer.height));
        BitmapData data = {};
        ASSERT_EQ(GdipBitmapLockBits(static_cast<GpBitmap*>(g_viewer.image), &whole, ImageLockModeWrite,
                                     PixelFormat32bppARGB, &data),
                  Ok);
        uint32_t i = 0;
        for (uint32_t y = 0; y < g_viewer.height; ++y) {
            // Rows are stepped by Stride, not by width × 4, because rows may be padded; i keeps
            // counting across rows, so pixel (x, y) gets fill(y × width + x).
            auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(data.Scan0) + y * data.Stride);
            for (uint32_t x = 0; x < g_viewer.width; ++x)
                row[x] = fill(i++);
        }
        GdipBitmapUnlockBits(static_cast<GpBitmap*>(g_viewer.image), &data);
    }

    // Names are appended to it directly, as in folder_ + L"my.photos", so it ends in a separator.
    std::wstring folder_;
};

TEST_F(ViewerInfoTest, SavedImageFactsAndColourCount)
{
    // The file is written as PNG under a .Heic name; the expected format "Heic" shows the field
    // follows the name's extension as written, not the content.
    const std::wstring path = write_png(folder_, L"my photo.Heic", 64, 48);
    show_image(64, 48);
    // One value for every pixel, so the count below is 1.
    fill_image([](uint32_t) { return 0xFF336699u; });
    lstrcpynW(g_viewer.path, path.c_str(), FILE_PATH_CAPACITY);
    g_viewer.zoom_percent = 250;
    g_viewer.load_time_ms = 12.34;
    g_viewer.selection.active = 1;
    g_viewer.selection.rect = RECT{2, 3, 12, 23};
    InfoSeen seen;
    run_dialog(&seen);
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.caption, L"Velisk - Bildinformationen");
    EXPECT_EQ(seen.texts[IDC_INFO_NAME], L"my photo.Heic");
    EXPECT_EQ(seen.texts[IDC_INFO_PATH], path);
    EXPECT_EQ(seen.texts[IDC_INFO_FORMAT], L"Heic");
    EXPECT_EQ(seen.texts[IDC_INFO_DIMENSIONS], L"64 × 48 Pixel");
    EXPECT_EQ(seen.texts[IDC_INFO_DEPTH], L"32 Bit");
    // 64 × 48 pixels × 4 bytes = 12288 bytes, shown as 12,0 KiB with German decimal and thousands
    // separators.
    EXPECT_EQ(seen.texts[IDC_INFO_MEMORY], L"12,0 KiB (12.288 Bytes)");
    EXPECT_EQ(seen.texts[IDC_INFO_ZOOM], L"250 %");
    // The rect {2, 3, 12, 23} gives 12 − 2 = 10 by 23 − 3 = 20.
    EXPECT_EQ(seen.texts[IDC_INFO_SELECTION], L"10 × 20 Pixel");
    // 12.34 ms is shown rounded to one decimal, with a point rather than the German comma.
    EXPECT_EQ(seen.texts[IDC_INFO_LOAD_TIME], L"12.3 ms");
    EXPECT_EQ(seen.texts[IDC_INFO_COLOURS], L"1");
    EXPECT_NE(seen.texts[IDC_INFO_FILE_SIZE], L"—");
    EXPECT_EQ(seen.texts[IDC_INFO_MODIFIED].size(), 20u) << seen.texts[IDC_INFO_MODIFIED];  // dd.mm.yyyy  hh:mm:ss
    EXPECT_TRUE(seen.copy_enabled);
    EXPECT_TRUE(seen.metadata_enabled);
}

TEST_F(ViewerInfoTest, UnsavedImageAndFileDeletedBeforeOpening)
{
    // No path is set, so the file fields fall back; load_time_pending turns the load time into
    // "Noch nicht angezeigt".
    show_image(8, 8);
    g_viewer.load_time_pending = 1;
    InfoSeen unsaved;
    run_dialog(&unsaved);
    EXPECT_EQ(unsaved.texts[IDC_INFO_NAME], L"");
    EXPECT_EQ(unsaved.texts[IDC_INFO_PATH], L"(nicht gespeichert)");
    EXPECT_EQ(unsaved.texts[IDC_INFO_FORMAT], L"Unbekannt");
    EXPECT_EQ(unsaved.texts[IDC_INFO_FILE_SIZE], L"—");
    EXPECT_EQ(unsaved.texts[IDC_INFO_MODIFIED], L"—");
    EXPECT_EQ(unsaved.texts[IDC_INFO_LOAD_TIME], L"Noch nicht angezeigt");
    EXPECT_EQ(unsaved.texts[IDC_INFO_SELECTION], L"—");
    EXPECT_FALSE(unsaved.copy_enabled);
    EXPECT_FALSE(unsaved.metadata_enabled);

    // A dotted folder and no extension; the file went away meanwhile.
    const std::wstring dotted = folder_ + L"my.photos";
    ASSERT_TRUE(CreateDirectoryW(dotted.c_str(), nullptr));
    // The path names "scan" inside the dotted folder and is never created; the format stays
    // unknown because the only dot is in the folder name.
    lstrcpynW(g_viewer.path, (dotted + L"\\scan").c_str(), FILE_PATH_CAPACITY);
    g_viewer.load_time_pending = 0;
    InfoSeen gone;
    run_dialog(&gone);
    EXPECT_EQ(gone.texts[IDC_INFO_FORMAT], L"Unbekannt");
    EXPECT_EQ(gone.texts[IDC_INFO_FILE_SIZE], L"—");
    EXPECT_EQ(gone.texts[IDC_INFO_MODIFIED], L"—");
    EXPECT_EQ(gone.texts[IDC_INFO_LOAD_TIME], L"—");
    // A path alone enables the copy button even though the file is missing; metadata stays off.
    EXPECT_TRUE(gone.copy_enabled);
    EXPECT_FALSE(gone.metadata_enabled);
}

TEST_F(ViewerInfoTest, EveryRgbValueOnceCountsAll)
{
    // 4096 × 4096 = 16777216 pixels, each with its index as RGB, so every 24-bit colour appears
    // exactly once.
    show_image(4096, 4096);
    fill_image([](uint32_t i) { return 0x80000000u | i; });  // alpha plays no part
    InfoSeen seen;
    run_dialog(&seen);
    // The count has not finished when the dialog first shows.
    EXPECT_EQ(seen.colours_at_start, L"Werden gezählt…");
    EXPECT_EQ(seen.texts[IDC_INFO_COLOURS], L"16777216");
}

TEST_F(ViewerInfoTest, ImagesAboveTheLimitsAreNeverCloned)
{
    const struct {
        uint32_t w, h;
    } sizes[] = {{8000, 8001}, {65535, 2}};
    for (const auto& s : sizes) {
        show_image(s.w, s.h);
        InfoSeen seen;
        seen.close_at_once = true;
        // viewer_info_run is called directly with the test's own zeroed job, so after the dialog
        // ends its fields show whether the worker was ever set up.
        InfoCountJob job = {};
        ui_modal_set_dialog_hook(on_info_dialog, &seen);
        viewer_info_run(window_, &job);
        ui_modal_set_dialog_hook(nullptr, nullptr);
        ASSERT_TRUE(seen.shown);
        // Decided before the dialog showed: no worker, no clone.
        EXPECT_EQ(seen.colours_at_start, L"Nicht verfügbar") << s.w << " x " << s.h;
        EXPECT_EQ(job.width, 0);
        EXPECT_EQ(job.clone, nullptr);
        EXPECT_EQ(job.thread, nullptr);
    }
}

TEST_F(ViewerInfoTest, ClosingDuringALargeCountEndsAtOnce)
{
    // 7000 × 7000 = 49000000 pixels, large enough that the count is still running when the hook
    // posts Cancel.
    show_image(7000, 7000);
    fill_image([](uint32_t i) { return 0xFF000000u | (i * 2654435761u >> 8); });
    InfoSeen seen;
    seen.close_at_once = true;
    InfoCountJob job = {};
    ui_modal_set_dialog_hook(on_info_dialog, &seen);
    viewer_info_run(window_, &job);
    ui_modal_set_dialog_hook(nullptr, nullptr);
    // Measured from the hook call to the return of viewer_info_run, covering the Cancel and the
    // worker's stop.
    const ULONGLONG took = GetTickCount64() - seen.hook_tick;
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.colours_at_start, L"Werden gezählt…");
    EXPECT_EQ(job.thread, nullptr);
    EXPECT_EQ(job.clone, nullptr);
    // Zero together with the cleared thread and clone shows the worker was stopped and cleaned up
    // before finishing.
    EXPECT_EQ(job.success, 0);  // stopped by the flag, not finished
    EXPECT_LT(took, 2000u);
}

TEST_F(ViewerInfoTest, CopyButtonPutsExactlyThePath)
{
    // The name holds a non-ASCII letter, so the check covers UTF-16 clipboard text.
    const std::wstring path = write_png(folder_, L"kopie ä.png", 4, 4);
    show_image(4, 4);
    lstrcpynW(g_viewer.path, path.c_str(), FILE_PATH_CAPACITY);
    InfoSeen seen;
    seen.press_copy = true;
    run_dialog(&seen);
    // The clipboard is read after the dialog has ended; the driver's synchronous copy finished
    // before that.
    ASSERT_TRUE(OpenClipboard(window_));
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    std::wstring copied;
    if (data) {
        const wchar_t* text = static_cast<const wchar_t*>(GlobalLock(data));
        if (text)
            copied.assign(text, wcsnlen(text, GlobalSize(data) / sizeof(wchar_t)));
        GlobalUnlock(data);
    }
    CloseClipboard();
    // An exact match: the path and nothing else, no added line end.
    EXPECT_EQ(copied, path);
}

TEST_F(ViewerInfoTest, CapturesInBothLanguages)
{
    const std::wstring path = write_png(folder_, L"Urlaub am See.png", 640, 480);
    show_image(640, 480);
    // i runs over 640 × 480 = 307200 pixels, so i % 5000 takes all 5000 values, and times 3 they
    // stay distinct colours (at most 14997).
    fill_image([](uint32_t i) { return 0xFF000000u | (i % 5000) * 3; });
    lstrcpynW(g_viewer.path, path.c_str(), FILE_PATH_CAPACITY);
    g_viewer.load_time_ms = 48.25;
    for (int english = 0; english <= 1; ++english) {
        // Switched before each run; the hook's retranslation and the dialog's texts then follow
        // the chosen language.
        g_ui_english.exchange(english);
        InfoSeen seen;
        seen.capture = test_output_dir() + (english ? L"viewer_info_en.png" : L"viewer_info_de.png");
        run_dialog(&seen);
        EXPECT_EQ(seen.caption, english ? L"Velisk - Image information" : L"Velisk - Bildinformationen");
        EXPECT_EQ(seen.texts[IDC_INFO_DIMENSIONS], english ? L"640 × 480 pixels" : L"640 × 480 Pixel");
        EXPECT_EQ(seen.texts[IDC_INFO_COLOURS], L"5000");
    }
    // Set back to German so later tests see the default language.
    g_ui_english.exchange(0);
}

}  // namespace
