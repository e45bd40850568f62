// The back buffer of the client size and the pan that moves it.
#include "viewer/viewer_paint.h"

#include "viewer/viewer_layout.h"
#include "viewer/viewer_state.h"

namespace {

// Every function here works on the one buffer in g_viewer, so a free or invalidation reaches the
// DC the others hand out.
DisplayBackBuffer& buffer(void) { return g_viewer.back_buffer; }

}  // namespace

HDC viewer_backbuffer_get(HDC dc, int width, int height)
{
    DisplayBackBuffer& b = buffer();
    if (width <= 0 || height <= 0)
        return nullptr;
    // Same size: reused with its valid flag and key; any other size is freed first, even when the
    // new one then fails.
    if (b.dc && b.width == width && b.height == height)
        return b.dc;
    viewer_backbuffer_free();
    // Above the limit the caller gets null and no buffer exists.
    if (static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > kViewerBackBufferMaxPixels)
        return nullptr;
    HDC memory = CreateCompatibleDC(dc);
    HBITMAP bitmap = memory ? CreateCompatibleBitmap(dc, width, height) : nullptr;
    HGDIOBJ old = bitmap ? SelectObject(memory, bitmap) : nullptr;
    if (!old) {
        if (bitmap)
            DeleteObject(bitmap);
        if (memory)
            DeleteDC(memory);
        return nullptr;
    }
    b.dc = memory;
    b.bitmap = bitmap;
    b.old_bitmap = old;
    b.width = width;
    b.height = height;
    // A new bitmap holds no frame yet, so the next paint renders fully.
    b.valid = 0;
    return memory;
}

int viewer_backbuffer_needs_full_paint(const PaintKey* key, int force)
{
    const DisplayBackBuffer& b = buffer();
    return viewer_backbuffer_needs_full_paint_rule(b.dc && b.valid, b.key, *key, force);
}

int viewer_backbuffer_scroll(const PaintKey* key, RECT strips[4])
{
    const DisplayBackBuffer& b = buffer();
    BackBufferScroll plan;
    if (!b.dc || !viewer_backbuffer_scroll_plan(b.valid, b.key, *key, &plan))
        return 0;
    const ViewRect& v = plan.moved;
    // Copies within the DC from the old position; failure returns 0 and the caller renders
    // everything.
    if (!BitBlt(b.dc, v.left, v.top, view_rect_width(v), view_rect_height(v), b.dc, v.left - plan.dx,
                v.top - plan.dy, SRCCOPY))
        return 0;
    for (int i = 0; i < plan.count; ++i)
        strips[i] = viewer_win_rect(plan.strips[i]);
    return plan.count;
}

void viewer_backbuffer_free(void)
{
    DisplayBackBuffer& b = buffer();
    // The original bitmap goes back into the DC before the buffer bitmap is deleted.
    if (b.dc && b.old_bitmap)
        SelectObject(b.dc, b.old_bitmap);
    if (b.bitmap)
        DeleteObject(b.bitmap);
    if (b.dc)
        DeleteDC(b.dc);
    b = DisplayBackBuffer{};
}

void viewer_backbuffer_mark_invalid(void) { buffer().valid = 0; }
