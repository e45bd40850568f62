// One paint of the image area: choose the frame, reuse what the back buffer
// holds, render what is missing, copy to the window, draw the outlines.
#include "viewer/viewer_paint.h"

#include "edit/edit_draw.h"

#include <algorithm>

#include "image/image_gdiplus.h"
#include "viewer/pdf_view.h"
#include "viewer/viewer_layout.h"
#include "viewer/viewer_state.h"
#include "viewer/viewer_wnd.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

// The GDI+ 32-bit ARGB format.
constexpr uint32_t kFormatArgb32 = 0x26200A;

uint64_t pixels_of(const RECT& r)
{
    return r.right > r.left && r.bottom > r.top
               ? static_cast<uint64_t>(r.right - r.left) * static_cast<uint64_t>(r.bottom - r.top)
               : 0;
}

int blit_region(HDC dc, HDC buffer, const RECT& region, ViewerPaintResult* r)
{
    r->pixels_blitted += pixels_of(region);
    return BitBlt(dc, region.left, region.top, region.right - region.left, region.bottom - region.top, buffer,
                  region.left, region.top, SRCCOPY) != 0;
}

void store_frame(HDC buffer, const PaintKey& key, int valid)
{
    if (!buffer)
        return;
    g_viewer.back_buffer.key = key;
    g_viewer.back_buffer.valid = valid;
}

// The continuous PDF view: the PDF painter draws all pages; the key holds
// the content's rectangle so that a pure scroll moves the buffer.
void paint_pdf(HDC dc, const RECT& client, const RECT& area, const RECT& region, ViewerPaintResult* r)
{
    int content_w = 0, content_h = 0;
    pdf_view_content_size(static_cast<uint32_t>(g_viewer.zoom_percent), &content_w, &content_h);
    const bool exact = viewer_smooth_pan_memory_ok(kFormatArgb32, client.right, client.bottom) != 0;
    const int aw = area.right - area.left, ah = area.bottom - area.top;
    const int sx = g_viewer.scroll_x, sy = g_viewer.scroll_y;
    PaintKey key = {g_viewer.image, g_viewer.generation, viewer_view_rect(area),
                    {area.left - sx, area.top - sy, area.left + std::max(aw, content_w) - sx,
                     area.top + std::max(ah, content_h) - sy},
                    VIEWER_MODE_NEAREST};
    const int mode = viewer_paint_mode(g_viewer.zoom_percent, g_viewer.resample_mode);
    HDC buffer = viewer_backbuffer_get(dc, client.right, client.bottom);
    if (!buffer) {
        pdf_view_paint(dc, &area, sx, sy, mode, exact);
        r->pixels_rendered += pixels_of(area);
        r->action = VIEWER_PAINT_RENDER_AREA;
        return;
    }
    r->action = VIEWER_PAINT_BLIT_ONLY;
    if (viewer_backbuffer_needs_full_paint(&key, 0)) {
        RECT strips[4];
        const int n = viewer_backbuffer_scroll(&key, strips);
        for (int i = 0; i < n; ++i) {
            const int saved = SaveDC(buffer);
            IntersectClipRect(buffer, strips[i].left, strips[i].top, strips[i].right, strips[i].bottom);
            pdf_view_paint(buffer, &area, sx, sy, mode, exact);
            RestoreDC(buffer, saved);
            r->pixels_rendered += pixels_of(strips[i]);
        }
        if (n == 0) {
            pdf_view_paint(buffer, &area, sx, sy, mode, exact);
            r->pixels_rendered += pixels_of(area);
        }
        r->action = n ? VIEWER_PAINT_SCROLL : VIEWER_PAINT_RENDER_AREA;
    }
    store_frame(buffer, key, 1);
    if (!blit_region(dc, buffer, region, r))
        r->blits_ok = 0;
}

// The zoom preview: the previous frame stretched onto the new display at
// once, so a zoom step answers before the new frame is rendered.
void paint_zoom_preview(HDC dc, const RECT& area, const RECT& display)
{
    const DisplayBackBuffer& b = g_viewer.back_buffer;
    const RECT old_display = viewer_win_rect(b.key.display);
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, area.left, area.top, area.right, area.bottom);
    viewer_fill_background(dc, area);
    SetStretchBltMode(dc, COLORONCOLOR);
    const BOOL ok = StretchBlt(dc, display.left, display.top, display.right - display.left,
                               display.bottom - display.top, b.dc, old_display.left, old_display.top,
                               old_display.right - old_display.left, old_display.bottom - old_display.top, SRCCOPY);
    RestoreDC(dc, saved);
    if (ok)
        GdiFlush();
}

int blit_hq_result(HDC target, const RECT& area)
{
    HDC memory = CreateCompatibleDC(target);
    if (!memory)
        return 0;
    HGDIOBJ old = SelectObject(memory, g_viewer.hq_job.bitmap);
    const BOOL ok = old && BitBlt(target, area.left, area.top, area.right - area.left, area.bottom - area.top,
                                  memory, area.left, area.top, SRCCOPY);
    if (old)
        SelectObject(memory, old);
    DeleteDC(memory);
    return ok != 0;
}

// True when no pixel of the shown image needs the checkerboard: a PDF page
// as loaded, or an image whose format and palette carry no alpha.
int shown_image_opaque(uint32_t* pixel_format)
{
    const bool opaque = image_is_opaque(g_viewer.image, pixel_format);
    if (g_viewer.doc_kind == VIEWER_DOC_PDF && g_viewer.generation == g_viewer.loaded_generation)
        return 1;
    return opaque;
}

void paint_single(HWND window, HDC dc, const RECT& client, const RECT& area, const RECT& region,
                  ViewerPaintResult* r)
{
    GpImage* image = g_viewer.image;
    RECT display = {};
    if (image)
        viewer_get_image_rect(&display);
    const int force = g_viewer.drawing_panel || viewer_has_animation();
    PaintKey key = {image, g_viewer.generation, viewer_view_rect(area), viewer_view_rect(display),
                    viewer_paint_mode(g_viewer.zoom_percent, g_viewer.resample_mode)};
    int draw_mode = key.mode;

    int one_to_one = 0, opaque = 0;
    if (image && !force && static_cast<uint32_t>(display.right - display.left) == g_viewer.width &&
        static_cast<uint32_t>(display.bottom - display.top) == g_viewer.height) {
        one_to_one = 1;
        uint32_t format = 0;
        opaque = shown_image_opaque(&format);
        viewer_smooth_pan_memory_ok(format, client.right, client.bottom);
    }

    if (viewer_hq_eligible(g_viewer.resample_mode, force, image != nullptr, g_viewer.zoom_percent)) {
        viewer_hq_prepare(&key, client.right, client.bottom);
        // Until the rescale is done this paint is a fast nearest-neighbour one.
        if (!g_viewer.hq_job.bitmap && !g_viewer.hq_job.failed)
            draw_mode = VIEWER_MODE_NEAREST;
        r->hq_wanted = 1;
    } else {
        viewer_hq_bitmap_drop();
        KillTimer(window, VIEWER_TIMER_HQ_POLL);
    }

    const DisplayBackBuffer& b = g_viewer.back_buffer;
    if (viewer_zoom_preview_wanted(b.dc && b.valid, b.key, key, one_to_one, force))
        paint_zoom_preview(dc, area, display);

    // The buffer is compared with the frame this paint would draw: while the
    // rescale runs, the fast frame it already holds is that frame, and is
    // blitted instead of drawn again.
    PaintKey drawn = key;
    drawn.mode = draw_mode;
    HDC buffer = viewer_backbuffer_get(dc, client.right, client.bottom);
    ViewerPaintFacts facts = {buffer != nullptr, b.valid, b.key, drawn, force, one_to_one, opaque, r->hq_wanted,
                              viewer_hq_bitmap_ready()};
    const ViewerPaintPlan plan = viewer_paint_plan(facts);
    HDC target = buffer ? buffer : dc;
    int ok = 1;
    r->action = plan.action;
    if (plan.action != VIEWER_PAINT_BLIT_ONLY) {
        int done = 0;
        if (plan.action == VIEWER_PAINT_SCROLL) {
            RECT strips[4];
            const int n = viewer_backbuffer_scroll(&drawn, strips);
            for (int i = 0; i < n; ++i) {
                ok = viewer_paint_image_area(buffer, &display, &strips[i], draw_mode, 1, 1) && ok;
                r->pixels_rendered += pixels_of(strips[i]);
            }
            if (n) {
                const BackBufferScroll& s = plan.scroll;
                r->pixels_moved += pixels_of(viewer_win_rect(s.moved));
                done = 1;
            }
        } else if (plan.action == VIEWER_PAINT_HQ_RESULT) {
            done = blit_hq_result(target, area);
        }
        if (!done) {
            r->action = VIEWER_PAINT_RENDER_AREA;
            // A stroke step invalidates only what it drew; the buffer holds
            // the rest of the frame from the previous paint of the stroke,
            // which began with a full one.
            const RECT& render = buffer && force && edit_draw_stroke_running() ? region : area;
            ok = viewer_paint_image_area(target, &display, &render, draw_mode, one_to_one, opaque);
            if (image)
                r->pixels_rendered += pixels_of(render);
            else
                viewer_paint_hint(target, &area);
        }
        // The buffer keeps the mode it was actually drawn in: a fast frame
        // drawn while the rescale runs must not pass for the bicubic one, or
        // the finished rescale would never be shown.
        store_frame(buffer, drawn, (!image || ok) && !force);
    }
    if (buffer && !blit_region(dc, buffer, region, r))
        r->blits_ok = 0;
    viewer_paint_overlays(dc, &area, &display);
    r->drew_image = image && ok;
}

}  // namespace

void viewer_paint_frame(HWND window, HDC dc, const RECT* update, ViewerPaintResult* result)
{
    ViewerPaintResult r = {};
    RECT client = {}, area = {}, region;
    GetClientRect(window, &client);
    viewer_get_image_area(&area);
    if (!IsIconic(window) && IntersectRect(&region, update, &area)) {
        r.painted = 1;
        r.blits_ok = 1;
        if (g_viewer.pdf_view_active)
            paint_pdf(dc, client, area, region, &r);
        else
            paint_single(window, dc, client, area, region, &r);
    }
    if (result)
        *result = r;
}

void viewer_paint_finish(HWND window, const ViewerPaintResult* r, BOOL end_ok)
{
    if (g_viewer.load_time_pending && r->drew_image && r->blits_ok && end_ok && GdiFlush()) {
        g_viewer.load_time_pending = 0;
        LARGE_INTEGER now;
        if (g_viewer.counter_frequency > 0 && QueryPerformanceCounter(&now) &&
            now.QuadPart >= g_viewer.load_start_ticks)
            g_viewer.load_time_ms = static_cast<double>(now.QuadPart - g_viewer.load_start_ticks) * 1000.0 /
                                    static_cast<double>(g_viewer.counter_frequency);
    }
    const HqScaleState& hq = g_viewer.hq_job;
    if (r->hq_wanted && r->drew_image && !hq.bitmap && !hq.failed &&
        !SetTimer(window, VIEWER_TIMER_HQ_POLL, kViewerHqPollMs, nullptr)) {
        g_viewer.hq_job.failed = 1;
        InvalidateRect(window, nullptr, FALSE);
    }
}
