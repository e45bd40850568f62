// Drawing benchmark: what one pen-stroke mouse move costs (the stroke step
// and the repaint of the main window at fit zoom) on a 24-megapixel image
// beside a 1-megapixel one, and a flood fill of 24 megapixels (through the
// tool, with its working copy and pixel cache, and the bare fill). A Windows
// program run by scripts/bench.sh under Wine; it prints figures and judges
// nothing.
#include <windows.h>
#include <commctrl.h>
#include <gdiplus.h>

#include <cstdio>
#include <vector>

#include "core/ui_text.h"
#include "edit/edit_draw.h"
#include "edit/edit_draw_pixels.h"
#include "edit/edit_draw_state.h"
#include "tests/bench/bench_clock.h"
#include "viewer/viewer_commands_rules.h"
#include "viewer/viewer_document.h"
#include "viewer/viewer_layout.h"
#include "viewer/viewer_main.h"
#include "viewer/viewer_state.h"
#include "viewer/viewer_wnd.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

// Mouse moves per stroke and per drag; the summed times are divided by it for the per-move
// figures.
constexpr int kMoves = 60;

// An opaque white 32-bit ARGB bitmap, or null when GDI+ cannot make one; if the lock fails, the
// bitmap is returned unfilled.
GpBitmap* make_image(int width, int height)
{
    GpBitmap* bitmap = nullptr;
    if (GdipCreateBitmapFromScan0(width, height, 0, PixelFormat32bppARGB, nullptr, &bitmap) != Ok)
        return nullptr;
    GpRect rect = {0, 0, width, height};
    BitmapData data = {};
    if (GdipBitmapLockBits(bitmap, &rect, ImageLockModeWrite, PixelFormat32bppARGB, &data) == Ok) {
        for (int y = 0; y < height; ++y) {
            // Rows are found through the stride, which may be larger than width * 4.
            uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(data.Scan0) + static_cast<ptrdiff_t>(y) * data.Stride);
            for (int x = 0; x < width; ++x)
                row[x] = 0xFFFFFFFFu;
        }
        GdipBitmapUnlockBits(bitmap, &data);
    }
    return bitmap;
}

// Handles every queued message without waiting, so pending paints and window messages finish
// before the next timing.
void pump(void)
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Replaces the viewer's image with a fresh white bitmap at fit zoom and paints it once, so that
// first paint stays out of the timed repaints.
void show(HWND window, int width, int height)
{
    viewer_close_image();
    g_viewer.image = make_image(width, height);
    g_viewer.width = static_cast<uint32_t>(width);
    g_viewer.height = static_cast<uint32_t>(height);
    g_viewer.generation += 1;
    g_viewer.fit_mode = 1;
    viewer_compute_fit_zoom();
    InvalidateRect(window, nullptr, FALSE);
    UpdateWindow(window);
    pump();
}

// Times the first press, each move, split into the stroke step and the synchronous repaint, and
// the release of one pen stroke, then a drag of the layer it made.
void bench_stroke(HWND window, int width, int height)
{
    show(window, width, height);
    edit_draw_state().tool = EDIT_TOOL_PEN;
    const double begin_start = bench_now_ms();
    edit_draw_begin_at(g_viewer.image, g_viewer.width, g_viewer.height, POINT{width / 4, height / 4});
    const double begin_ms = bench_now_ms() - begin_start;
    double step_ms = 0, paint_ms = 0;
    for (int i = 1; i <= kMoves; ++i) {
        // Example for 1000 x 1000: move i goes to (250 + i*1000/120, 250 + i*1000/240), so move 60
        // lands at (750, 500) and the stroke crosses the middle of the image diagonally.
        const POINT to = {width / 4 + i * width / (2 * kMoves), height / 4 + i * height / (4 * kMoves)};
        const double start = bench_now_ms();
        edit_draw_apply(to);
        const double drawn = bench_now_ms();
        // UpdateWindow paints whatever is invalid at once, and GdiFlush sends batched GDI calls,
        // so paint_ms holds the whole repaint.
        UpdateWindow(window);
        GdiFlush();
        paint_ms += bench_now_ms() - drawn;
        step_ms += drawn - start;
    }
    edit_draw_stop_stroke();
    const double commit_start = bench_now_ms();
    // Only the commit is timed as the release; stopping the stroke just before it is not counted.
    edit_draw_commit();
    const double commit_ms = bench_now_ms() - commit_start;
    std::printf("%5d x %-5d  first press %8.1f ms   per move: stroke %7.2f ms + repaint %7.2f ms   release %8.1f ms\n",
                width, height, begin_ms, step_ms / kMoves, paint_ms / kMoves, commit_ms);

    // Dragging the stroke just drawn.
    RECT canvas;
    // The drag runs only when a canvas rectangle is given. The grip starts at its centre and moves
    // 3 px right and 2 px down per move, ending 180 x 120 px away after 60 moves.
    if (edit_draw_canvas_rect(&canvas)) {
        const POINT grip = {(canvas.left + canvas.right) / 2, (canvas.top + canvas.bottom) / 2};
        const double grab_start = bench_now_ms();
        const bool grabbed = edit_draw_begin_layer_drag(grip);
        const double grab_ms = bench_now_ms() - grab_start;
        double move_ms = 0, repaint_ms = 0;
        // If the grab fails, no move runs, but the line still prints with zero per-move times.
        for (int i = 1; grabbed && i <= kMoves; ++i) {
            const double start = bench_now_ms();
            edit_draw_apply(POINT{grip.x + i * 3, grip.y + i * 2});
            const double moved = bench_now_ms();
            UpdateWindow(window);
            GdiFlush();
            repaint_ms += bench_now_ms() - moved;
            move_ms += moved - start;
        }
        edit_draw_stop_stroke();
        edit_draw_commit();
        std::printf("%5d x %-5d  drag: grab %8.1f ms        per move: layer  %7.2f ms + repaint %7.2f ms\n", width,
                    height, grab_ms, move_ms / kMoves, repaint_ms / kMoves);
    }
    edit_draw_drop_working_copy();
}

// Times the fill tool at (100, 100) on a 6000 x 4000 white image, which includes the working copy
// and pixel cache, then edit_flood_fill alone on a separate buffer of the same size. The gap
// between the two is the tool's overhead.
void bench_fill(HWND window)
{
    show(window, 6000, 4000);
    edit_draw_state().tool = EDIT_TOOL_FILL;
    edit_draw_state().foreground = 0xFF2050A0u;
    const double start = bench_now_ms();
    edit_draw_begin_at(g_viewer.image, g_viewer.width, g_viewer.height, POINT{100, 100});
    const double tool_ms = bench_now_ms() - start;
    edit_draw_commit();
    edit_draw_drop_working_copy();

    // 24 million opaque white pixels (96 MB), as make_image makes, so both fills cover the same
    // region.
    std::vector<uint32_t> pixels(static_cast<size_t>(6000) * 4000, 0xFFFFFFFFu);
    PixelView view;
    view.data = reinterpret_cast<uint8_t*>(pixels.data());
    view.width = 6000;
    view.height = 4000;
    // Rows are packed: 6000 pixels of 4 bytes.
    view.stride = 6000 * 4;
    const double bare_start = bench_now_ms();
    const int result = edit_flood_fill(view, 100, 100, 0xFF2050A0u, 0);
    const double bare_ms = bench_now_ms() - bare_start;
    std::printf("flood fill of 6000 x 4000: through the tool %.1f ms (working copy, cache, fill), bare fill %.1f ms "
                "(result %d)\n",
                tool_ms, bare_ms, result);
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
    // The low eight flag bits register those common-control class groups before the viewer window
    // is created.
    INITCOMMONCONTROLSEX controls = {sizeof controls, 0xFF};
    InitCommonControlsEx(&controls);
    ui_text_set_module(GetModuleHandleW(nullptr));
    // The global viewer state is reset and the real viewer window procedure is used, so the
    // timings go through the product's own window code.
    g_viewer = ViewerState{};
    g_viewer.instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = viewer_wnd_proc;
    wc.hInstance = g_viewer.instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = VIEWER_WINDOW_CLASS;
    RegisterClassExW(&wc);
    HWND window = CreateWindowExW(0, VIEWER_WINDOW_CLASS, L"bench", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_VISIBLE,
                                  0, 0, 1280, 860, nullptr, nullptr, g_viewer.instance, nullptr);
    if (!window) {
        std::printf("no window\n");
        return 1;
    }
    // Creation messages are handled before the first image is shown. The drawing command is then
    // sent as a menu command would be, and a second pump handles what it queues.
    pump();
    show(window, 1000, 1000);
    SendMessageW(window, WM_COMMAND, VCMD_DRAWING, 0);
    pump();

    std::printf("pen stroke of width 3 at fit zoom, %d mouse moves, 1280 x 860 window\n", kMoves);
    bench_stroke(window, 1000, 1000);
    bench_stroke(window, 6000, 4000);
    bench_fill(window);

    DestroyWindow(window);
    pump();
    GdiplusShutdown(token);
    return 0;
}
