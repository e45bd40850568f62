// Pan benchmark: what one pan step at 100 % costs through the back buffer
// (a self-copy plus the exposed strips) against a full repaint of the image
// area, for an opaque and a transparent image, and how long the background
// bicubic rescale of a large image to 50 % takes. A Windows program run by
// scripts/bench.sh under Wine; it prints figures and judges nothing.
#include <windows.h>
#include <gdiplus.h>

#include <cstdio>

#include "tests/bench/bench_clock.h"
#include "viewer/viewer_hq_scale.h"
#include "viewer/viewer_open.h"
#include "viewer/viewer_paint.h"
#include "viewer/viewer_state.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

// The client size is used both for the window created in main and for the rectangle every frame
// paints.
constexpr int kClientW = 1280, kClientH = 800;
constexpr int kImageW = 6000, kImageH = 4000;
// 200 steps of 8 pixels move scroll_x from 100 to 1700, well inside the 6000 - 1280 = 4720 pixels
// the image can scroll.
constexpr int kSteps = 200, kStepPx = 8;

// The pixels are written through a 32-bit ARGB lock whatever the bitmap's own format. Alpha 0xF0
// leaves the ARGB image partly transparent, while a 24-bit bitmap has no channel to keep it.
GpBitmap* make_image(PixelFormat format)
{
    GpBitmap* bitmap = nullptr;
    if (GdipCreateBitmapFromScan0(kImageW, kImageH, 0, format, nullptr, &bitmap) != Ok)
        return nullptr;
    GpRect rect = {0, 0, kImageW, kImageH};
    BitmapData data = {};
    if (GdipBitmapLockBits(bitmap, &rect, ImageLockModeWrite, PixelFormat32bppARGB, &data) == Ok) {
        for (int y = 0; y < kImageH; ++y) {
            // Rows are addressed by Stride, since the lock's rows may be longer than 4 * kImageW
            // bytes.
            uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(data.Scan0) + static_cast<ptrdiff_t>(y) * data.Stride);
            for (int x = 0; x < kImageW; ++x)
                row[x] = 0xF0000000u | static_cast<uint32_t>((x ^ y) & 0xFF) << 16 | static_cast<uint32_t>(x & 0xFF) << 8 |
                         static_cast<uint32_t>(y & 0xFF);
        }
        GdipBitmapUnlockBits(bitmap, &data);
    }
    return bitmap;
}

// Sums over the timed steps: bytes rendered, moved and blitted (pixels times 4), and milliseconds.
struct Totals {
    uint64_t rendered = 0, moved = 0, blitted = 0;
    double ms = 0;
};

// kSteps pan steps to the right; `full` invalidates the buffer before each
// paint, as a viewer without the strip rule would repaint.
Totals pan(HWND window, bool full)
{
    Totals t;
    HDC dc = GetDC(window);
    RECT client = {0, 0, kClientW, kClientH};
    // Both runs start from the same scroll position, so their rows compare like for like.
    g_viewer.scroll_x = 100;
    g_viewer.scroll_y = 100;
    // Dropping the back buffer and painting one untimed frame gives every run the same start and a
    // buffer for the first timed step to move from.
    viewer_backbuffer_free();
    viewer_paint_frame(window, dc, &client, nullptr);
    for (int i = 0; i < kSteps; ++i) {
        g_viewer.scroll_x += kStepPx;
        if (full)
            viewer_backbuffer_mark_invalid();
        ViewerPaintResult r = {};
        const double start = bench_now_ms();
        viewer_paint_frame(window, dc, &client, &r);
        // GdiFlush makes batched GDI drawing complete inside the timed span.
        GdiFlush();
        t.ms += bench_now_ms() - start;
        t.rendered += r.pixels_rendered * 4;
        t.moved += r.pixels_moved * 4;
        t.blitted += r.pixels_blitted * 4;
    }
    ReleaseDC(window, dc);
    return t;
}

void print_row(const char* name, const Totals& t)
{
    // Each column is divided by 1024 and by kSteps, giving KiB and milliseconds per pan step.
    std::printf("%-28s %12.1f %12.1f %14.1f %9.2f\n", name, t.rendered / 1024.0 / kSteps, t.moved / 1024.0 / kSteps,
                t.blitted / 1024.0 / kSteps, t.ms / kSteps);
}

void show(GpBitmap* image)
{
    // The previous image is closed before the new bitmap is installed. From then on g_viewer holds
    // it, and main's viewer_close_image ends it.
    viewer_close_image();
    g_viewer.image = image;
    g_viewer.width = kImageW;
    g_viewer.height = kImageH;
    g_viewer.zoom_percent = 100;
    g_viewer.fit_mode = 0;
    g_viewer.smooth_pan = 1;
    g_viewer.smooth_pan_state = -1;
}

void bench_rescale(void)
{
    GpBitmap* image = make_image(PixelFormat24bppRGB);
    HqScaleJob job{};
    job.clone = image;
    job.target_width = kClientW;
    job.target_height = kClientH;
    job.key.area = {0, 0, kClientW, kClientH};
    // 50 % gives 3000x2000, centred on the client: left -(3000 - 1280) / 2 = -860, top -(2000 -
    // 800) / 2 = -600, right 2140, bottom 1400.
    job.key.display = {-(kImageW / 2 - kClientW) / 2, -(kImageH / 2 - kClientH) / 2, 0, 0};
    job.key.display.right = job.key.display.left + kImageW / 2;
    job.key.display.bottom = job.key.display.top + kImageH / 2;
    const double start = bench_now_ms();
    HBITMAP result = viewer_hq_render_bicubic(&job);
    const double ms = bench_now_ms() - start;
    std::printf("\nbackground rescale, %dx%d at 50 %% into %dx%d: %.1f ms (%s)\n", kImageW, kImageH, kClientW,
                kClientH, ms, result ? "done" : "failed");
    // The result is a GDI bitmap, freed with DeleteObject; the GDI+ source is disposed separately.
    if (result)
        DeleteObject(result);
    GdipDisposeImage(image);
}

}  // namespace

int main()
{
    GdiplusStartupInput input;
    ULONG_PTR token = 0;
    if (GdiplusStartup(&token, &input, nullptr) != Ok) {
        std::printf("GDI+ did not start\n");
        return 1;
    }
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"VeliskBenchPan";
    RegisterClassExW(&wc);
    HWND window = CreateWindowExW(0, wc.lpszClassName, L"bench", WS_POPUP | WS_VISIBLE, 0, 0, kClientW, kClientH,
                                  nullptr, nullptr, wc.hInstance, nullptr);
    // The viewer's main window is set for the painting calls and cleared before the window is
    // destroyed.
    g_viewer.main_window = window;

    std::printf("pan at 100 %%: %dx%d image in a %dx%d client, %d steps of %d pixels\n", kImageW, kImageH, kClientW,
                kClientH, kSteps, kStepPx);
    std::printf("%-28s %12s %12s %14s %9s\n", "per step (KiB, ms)", "rendered", "moved", "to window", "time");
    show(make_image(PixelFormat24bppRGB));  // as GDI+ decodes a JPEG
    // The same opaque image runs full repaint first, then strip panning, so the two rows differ
    // only in the invalidation.
    print_row("opaque, full repaint", pan(window, true));
    print_row("opaque, pan (strips)", pan(window, false));
    show(make_image(PixelFormat32bppARGB));
    print_row("with alpha (always full)", pan(window, false));
    viewer_close_image();
    viewer_backbuffer_free();

    bench_rescale();

    g_viewer.main_window = nullptr;
    DestroyWindow(window);
    GdiplusShutdown(token);
    return 0;
}
