/*
 * A gtest fixture that runs the real viewer window inside the test process. SetUpTestSuite starts
 * GDI+, common controls and the UI text module and registers the viewer's class on
 * viewer_wnd_proc; SetUp resets g_viewer and creates, shows and pumps a fresh window; TearDown
 * destroys it and drains the queue. pump sends each message through viewer_process_message, while
 * show_image, write_png and status_text let tests load a document, make files and read the status
 * bar.
 */
#include "tests/viewer/viewer_window_fixture.h"

#include <commctrl.h>
#include <gdiplus.h>

#include "core/text_table.h"
#include "core/ui_text.h"
#include "decode/pdf_rules.h"
#include "tests/support/gui_driver.h"
#include "viewer/viewer_main.h"
#include "viewer/viewer_state.h"
#include "viewer/viewer_wnd.h"

namespace {

ULONG_PTR g_gdiplus_token;

}  // namespace

void ViewerWindowTest::SetUpTestSuite()
{
    // The function-local static runs the lambda once per process, so every later suite reuses the
    // running GDI+ and the registered class.
    static bool ready = [] {
        Gdiplus::GdiplusStartupInput input;
        Gdiplus::GdiplusStartup(&g_gdiplus_token, &input, nullptr);
        INITCOMMONCONTROLSEX controls = {sizeof controls, 0xFF};
        InitCommonControlsEx(&controls);
        ui_text_set_module(GetModuleHandleW(nullptr));
        WNDCLASSEXW wc = {};
        wc.cbSize = sizeof wc;
        wc.style = CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = viewer_wnd_proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.hbrBackground = CreateSolidBrush(VIEWER_BACKGROUND_COLOR);
        wc.lpszClassName = VIEWER_WINDOW_CLASS;
        return RegisterClassExW(&wc) != 0;
    }();
    ASSERT_TRUE(ready);
}

void ViewerWindowTest::SetUp()
{
    g_ui_english.exchange(0);
    // Replacing the whole state drops whatever a previous test left behind; only instance and
    // pdf_dpi are set again before the window is created.
    g_viewer = ViewerState{};
    g_viewer.instance = GetModuleHandleW(nullptr);
    g_viewer.pdf_dpi = PDF_DPI_DEFAULT;
    window_ = ui_create_window_tr(0, VIEWER_WINDOW_CLASS, viewer_app_title(), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                                  40, 30, 780, 500, nullptr, nullptr, g_viewer.instance, nullptr);
    ASSERT_NE(window_, nullptr);
    ShowWindow(window_, SW_SHOWNORMAL);
    UpdateWindow(window_);
    SetForegroundWindow(window_);
    // Handles the creation, sizing and first paint messages before the test body starts.
    pump();
}

void ViewerWindowTest::TearDown()
{
    if (window_ && IsWindow(window_))
        DestroyWindow(window_);
    // With 0 the deadline has already passed, so pump handles what is queued and returns.
    pump(0);
    // The window's WM_DESTROY posts WM_QUIT; it must not reach the next test.
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    g_ui_english.exchange(0);
}

void ViewerWindowTest::pump(DWORD ms)
{
    // The loop repeats until the deadline, waiting at most 10 ms between rounds while no input
    // arrives.
    const ULONGLONG until = GetTickCount64() + ms;
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // Returning here leaves later messages queued; TearDown removes them.
            if (msg.message == WM_QUIT) {
                quit_seen_ = true;
                quit_code_ = msg.wParam;
                return;
            }
            viewer_process_message(&msg);
        }
        if (GetTickCount64() >= until)
            return;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

void ViewerWindowTest::show_image(uint32_t width, uint32_t height, int doc_kind, uint32_t page, uint32_t pages)
{
    // Straight from GDI+: the viewer shows images up to 65535 pixels wide,
    // above what the program's own image builders make.
    Gdiplus::GpBitmap* image = nullptr;
    // On failure ASSERT_EQ returns from this function, leaving g_viewer untouched.
    ASSERT_EQ(Gdiplus::DllExports::GdipCreateBitmapFromScan0(static_cast<INT>(width), static_cast<INT>(height), 0,
                                                             PixelFormat32bppARGB, nullptr, &image),
              Gdiplus::Ok);
    if (g_viewer.image)
        Gdiplus::DllExports::GdipDisposeImage(g_viewer.image);
    g_viewer.image = image;
    g_viewer.width = width;
    g_viewer.height = height;
    g_viewer.doc_kind = doc_kind;
    g_viewer.page_index = page;
    g_viewer.page_count = pages;
    // Incremented as a committed file would do, so the new bitmap counts as a new document.
    g_viewer.generation += 1;
}

std::wstring ViewerWindowTest::write_png(const std::wstring& folder, const wchar_t* name, int width, int height)
{
    const std::wstring path = folder + name;
    Gdiplus::Bitmap bitmap(width, height, PixelFormat32bppARGB);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bitmap.SetPixel(x, y, Gdiplus::Color(255, static_cast<BYTE>(x * 255 / width), static_cast<BYTE>(y * 255 / height), 90));
    CLSID encoder;
    // Without a PNG encoder nothing is written, yet the path is still returned.
    if (png_encoder(&encoder)) {
        EXPECT_EQ(bitmap.Save(path.c_str(), &encoder, nullptr), Gdiplus::Ok);
    }
    return path;
}

std::wstring ViewerWindowTest::status_text(int part)
{
    wchar_t text[1024] = {};
    const LRESULT length = SendMessageW(g_viewer.status_bar, SB_GETTEXTLENGTHW, static_cast<WPARAM>(part), 0);
    // The low word holds the length; 1024 or more would leave no room for the terminator in the
    // buffer.
    if (LOWORD(length) >= 1024)
        return L"(too long)";
    SendMessageW(g_viewer.status_bar, SB_GETTEXTW, static_cast<WPARAM>(part), reinterpret_cast<LPARAM>(text));
    return text;
}
