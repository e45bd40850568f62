#include "tests/viewer/viewer_test_support.h"

#include <cstring>

#include "viewer/viewer_hq_scale.h"
#include "viewer/viewer_open.h"
#include "viewer/viewer_paint.h"
#include "viewer/viewer_state.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

const wchar_t kClass[] = L"VeliskViewerTestWindow";

// The result is ignored, so the second and later windows still get created after the class already
// exists.
void register_class(void)
{
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kClass;
    RegisterClassExW(&wc);
}

}  // namespace

TestMainWindow::TestMainWindow(int width, int height)
{
    register_class();
    RECT r = {0, 0, width, height};
    // Grows the rectangle from client size to window size for this style, so client() reports
    // width x height.
    AdjustWindowRectEx(&r, WS_POPUP, FALSE, 0);
    window_ = CreateWindowExW(0, kClass, L"viewer test", WS_POPUP | WS_VISIBLE, 0, 0, r.right - r.left,
                              r.bottom - r.top, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    g_viewer.main_window = window_;
}

TestMainWindow::~TestMainWindow()
{
    // Clears the global only while it still points at this window, so a later window that took
    // over stays published.
    if (g_viewer.main_window == window_)
        g_viewer.main_window = nullptr;
    if (window_)
        DestroyWindow(window_);
}

RECT TestMainWindow::client() const
{
    RECT r = {};
    GetClientRect(window_, &r);
    return r;
}

void test_reset_viewer(void)
{
    // The rescale is stopped and its render hook cleared before the image and back buffer go, so
    // nothing rescales a closed document.
    viewer_hq_stop(10000);
    viewer_hq_set_render(nullptr);
    viewer_close_image();
    viewer_backbuffer_free();
    viewer_set_image_source(nullptr);
    g_viewer.zoom_percent = 100;
    g_viewer.fit_mode = 0;
    g_viewer.scroll_x = 0;
    g_viewer.scroll_y = 0;
    g_viewer.resample_mode = 0;
    g_viewer.smooth_pan = 1;
    g_viewer.smooth_pan_state = -1;
    g_viewer.pdf_view_active = 0;
    g_viewer.pdf_view_declined = 0;
    g_viewer.pdf_reload_pending = 0;
    g_viewer.capture_path[0] = 0;
}

GpBitmap* test_pattern_bitmap(int width, int height, PixelFormat format, uint32_t (*value)(int x, int y))
{
    GpBitmap* bitmap = nullptr;
    if (GdipCreateBitmapFromScan0(width, height, 0, format, nullptr, &bitmap) != Ok)
        return nullptr;
    GpRect rect = {0, 0, width, height};
    BitmapData data = {};
    // Locking as 32bppARGB whatever the bitmap's format lets value() return 0xAARRGGBB; GDI+
    // converts to the bitmap's own format at unlock.
    if (GdipBitmapLockBits(bitmap, &rect, ImageLockModeWrite, PixelFormat32bppARGB, &data) != Ok) {
        GdipDisposeImage(bitmap);
        return nullptr;
    }
    for (int y = 0; y < height; ++y) {
        // Rows are addressed by Stride, which can be wider than width * 4.
        uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(data.Scan0) + static_cast<ptrdiff_t>(y) * data.Stride);
        for (int x = 0; x < width; ++x)
            row[x] = value(x, y);
    }
    GdipBitmapUnlockBits(bitmap, &data);
    return bitmap;
}
