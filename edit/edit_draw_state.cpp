// Strokes, the working copy, the movable last element and the working pixel
// cache of the drawing tools. The viewer drives it through edit/edit_draw.h:
// begin at a pixel, apply on every move, commit at the release; the panel
// (edit_paint_panel.cpp) holds the settings.
#include "edit/edit_draw_state.h"

#include <algorithm>
#include <cstring>

#include "core/ui_text.h"
#include "edit/edit_draw.h"
#include "edit/edit_draw_pixels.h"
#include "edit/edit_paint_panel.h"
#include "edit/edit_text_tool.h"
#include "edit/edit_undo.h"
#include "image/image_alloc.h"
#include "image/image_limits.h"
#include "image/pixel_compose.h"
#include "viewer/viewer_commands.h"
#include "viewer/viewer_hq_scale.h"
#include "viewer/viewer_layout.h"
#include "viewer/viewer_paint.h"
#include "viewer/viewer_state.h"
#include "viewer/viewer_statusbar.h"

using Gdiplus::GpImage;

namespace {

// The one drawing state that every function here reads and writes. The buffers it points to
// (working, backup, layer, cache) are released only by dispose_working, free_backup,
// edit_draw_free_points and edit_draw_drop_working_copy.
DrawToolState g_draw;

void free_backup(void)
{
    // Nulling the pointer is what tells edit_commit_working_pixels, edit_draw_begin_layer_drag and
    // edit_draw_commit that no movable element is left.
    image_free(g_draw.backup);
    g_draw.backup = nullptr;
}

void dispose_working(void)
{
    // A null working bitmap is how edit_draw_apply and edit_draw_commit see that nothing is in
    // progress.
    image_dispose(g_draw.working);
    g_draw.working = nullptr;
}

// Covers every tool numbered from EDIT_TOOL_LINE to EDIT_TOOL_ELLIPSE. These tools redraw from the
// start point on each move instead of adding segments.
bool is_shape(int tool) { return tool >= EDIT_TOOL_LINE && tool <= EDIT_TOOL_ELLIPSE; }

// An empty rectangle (width or height not above zero) is ignored, so it can start an accumulation.
// Example: {0,0,10,10} with {5,5,10,10} gives {0,0,15,15}.
PixelRect unite(const PixelRect& a, const PixelRect& b)
{
    if (a.width <= 0 || a.height <= 0)
        return b;
    if (b.width <= 0 || b.height <= 0)
        return a;
    const int32_t left = a.x < b.x ? a.x : b.x, top = a.y < b.y ? a.y : b.y;
    const int32_t right = a.x + a.width > b.x + b.width ? a.x + a.width : b.x + b.width;
    const int32_t bottom = a.y + a.height > b.y + b.height ? a.y + a.height : b.y + b.height;
    return PixelRect{left, top, right - left, bottom - top};
}

// Invalidates the window pixels showing image rectangle r: on a large image
// at fit zoom, repainting only what a stroke step drew is what lets the
// stroke keep up with the mouse.
void repaint_pixels(const PixelRect& r)
{
    HWND main = g_viewer.main_window;
    // A zero image size would divide by zero below, and an empty rectangle has nothing to show.
    if (!main || !g_viewer.width || !g_viewer.height || r.width <= 0 || r.height <= 0)
        return;
    RECT display;
    viewer_get_image_rect(&display);
    const int64_t dw = display.right - display.left, dh = display.bottom - display.top;
    const int64_t w = g_viewer.width, h = g_viewer.height;
    // The 64-bit products avoid overflow on large images. Left and top round down and right and
    // bottom round up, and each side gets 2 extra pixels so edge pixels are not left stale.
    // Example: a 4000-pixel-wide image shown 1000 pixels wide, with r.x 10 and width 3, gives
    // window x from 0 to 6 relative to display.left.
    RECT window = {static_cast<LONG>(display.left + r.x * dw / w - 2), static_cast<LONG>(display.top + r.y * dh / h - 2),
                   static_cast<LONG>(display.left + ((r.x + static_cast<int64_t>(r.width)) * dw + w - 1) / w + 2),
                   static_cast<LONG>(display.top + ((r.y + static_cast<int64_t>(r.height)) * dh + h - 1) / h + 2)};
    InvalidateRect(main, &window, FALSE);
}

// Copies a locked view into a packed buffer of the same size.
void pack_into(uint8_t* packed, const PixelView& view)
{
    // The source stride may differ from width*4. The packed buffer must hold width*height*4 bytes.
    const size_t row = static_cast<size_t>(view.width) * 4;
    for (uint32_t y = 0; y < view.height; ++y)
        std::memcpy(packed + y * row, image_view_row(view, y), row);
}

// Returns false so that a caller can return its result directly. The preview, layer and backup are
// gone afterwards.
bool fail(void)
{
    edit_draw_discard_preview();
    edit_draw_error();
    return false;
}

// Layer pixels in layer coordinates; (0,0) here is image pixel (layer_x, layer_y).
PixelView layer_view(void) { return edit_packed_view(g_draw.layer, g_draw.layer_width, g_draw.layer_height); }

// The part of the layer under rect (image coordinates), with its offset.
bool layer_part(const PixelRect& rect, PixelView* part, int32_t* x, int32_t* y)
{
    // Converts rect to layer-local offsets. The rect must lie wholly inside the layer, or the call
    // fails. Example: a layer at (0,0) with rect {5,7,3,3} gives data at 7 rows and 5 pixels in,
    // and x=5, y=7.
    const int64_t left = rect.x - static_cast<int64_t>(g_draw.layer_x);
    const int64_t top = rect.y - static_cast<int64_t>(g_draw.layer_y);
    if (rect.width <= 0 || rect.height <= 0 || left < 0 || top < 0 || left + rect.width > g_draw.layer_width ||
        top + rect.height > g_draw.layer_height)
        return false;
    const PixelView whole = layer_view();
    *part = whole;
    part->data = whole.data + top * whole.stride + left * 4;
    part->width = static_cast<uint32_t>(rect.width);
    part->height = static_cast<uint32_t>(rect.height);
    *x = rect.x;
    *y = rect.y;
    return true;
}

// Steps 2-4 of a move: the segment into the working bitmap and the layer.
// An EditDrawResult for the working bitmap's pixels.
int draw_step(const PixelView& work, POINT to)
{
    // Called with the working bitmap already locked; the caller unlocks it.
    const int tool = g_draw.tool;
    const uint32_t w = g_draw.stroke_width;
    const PixelView layer = layer_view();
    const PixelView backup = edit_packed_view(g_draw.backup, g_draw.working_width, g_draw.working_height);
    POINT from = g_draw.last;
    // Shapes are drawn from the start point to the pointer each time, so the last preview is
    // undone first, using the rectangle stored by the previous edit_draw_apply.
    if (is_shape(tool)) {
        // The previous preview of the shape goes back to what was under it.
        if (!edit_copy_rect(work, backup, g_draw.dirty))
            return EDIT_DRAW_FAILED;
        from = g_draw.start;
    }
    uint32_t colour = g_draw.foreground;
    // Eraser mode 1 paints 0 (fully transparent), mode 2 the background colour. Mode 0 does not
    // paint here at all (see below).
    if (tool == EDIT_TOOL_ERASER)
        colour = g_draw.eraser_mode == 1 ? 0u : g_draw.background;

    int result = EDIT_DRAW_UNCHANGED;
    // In eraser mode 0 nothing is drawn into the working bitmap; its pixels come from the cache
    // further down.
    if (tool != EDIT_TOOL_ERASER || g_draw.eraser_mode != 0) {
        result = edit_draw_stroke_segment(work, tool, colour, w, g_draw.filled, from.x, from.y, to.x, to.y);
        if (result == EDIT_DRAW_FAILED)
            return result;
    }

    // Clears the shape's previous marks from the layer so that the layer holds only the current
    // shape.
    if (is_shape(tool) && g_draw.dirty.width > 0 && !image_fill_rect(layer, g_draw.dirty, 0))
        return EDIT_DRAW_FAILED;
    // The eraser marks the layer with opaque white, which later works as a mask. Other tools store
    // their own colour, which edit_draw_blend_layer later puts over the backup.
    const uint32_t mark = tool == EDIT_TOOL_ERASER ? 0xFFFFFFFFu : colour;
    if (edit_draw_stroke_segment(layer, tool, mark, w, g_draw.filled, from.x, from.y, to.x, to.y) == EDIT_DRAW_FAILED)
        return EDIT_DRAW_FAILED;

    // Eraser mode 0 restores the cached original image wherever the layer is marked. Only the
    // segment just drawn is blended, so each move costs the segment's area rather than the
    // image's.
    if (tool == EDIT_TOOL_ERASER && g_draw.eraser_mode == 0) {
        const PixelRect segment =
            edit_dirty_rect(g_draw.working_width, g_draw.working_height, w, from.x, from.y, to.x, to.y);
        PixelView mask;
        int32_t x = 0, y = 0;
        // Needs the cache, and needs the segment to lie inside the layer. Otherwise the step
        // fails.
        if (!g_draw.cache || !layer_part(segment, &mask, &x, &y))
            return EDIT_DRAW_FAILED;
        const PixelView cache = edit_packed_view(g_draw.cache, g_draw.cache_width, g_draw.cache_height);
        result = edit_draw_blend_overlay(work, cache, mask, x, y);
    }
    return result;
}

// The layer cropped to its marked pixels and marked placed; an empty layer
// is freed. False when the crop could not be allocated.
bool place_layer(void)
{
    // When no layer pixel is marked, the layer is freed and the call succeeds; layer_placed stays
    // false, so edit_draw_commit then drops the backup.
    PixelRect box;
    if (!edit_alpha_bounds(layer_view(), &box)) {
        edit_draw_free_points();
        return true;
    }
    // Example: a 800x600 layer at (0,0) with marks in {100,50,20,10} becomes a 20x10 layer at
    // (100,50), because box is in layer coordinates and is added to the old offset.
    uint8_t* cropped = static_cast<uint8_t*>(image_alloc_array(static_cast<uint64_t>(box.width) * box.height, 4));
    if (!cropped)
        return false;
    const size_t row = static_cast<size_t>(box.width) * 4;
    for (int32_t y = 0; y < box.height; ++y)
        std::memcpy(cropped + y * row,
                    g_draw.layer + (static_cast<size_t>(box.y + y) * g_draw.layer_width + box.x) * 4, row);
    image_free(g_draw.layer);
    g_draw.layer = cropped;
    g_draw.layer_x += box.x;
    g_draw.layer_y += box.y;
    g_draw.layer_width = static_cast<uint32_t>(box.width);
    g_draw.layer_height = static_cast<uint32_t>(box.height);
    g_draw.layer_placed = true;
    return true;
}

// A moved element replaces the image without an undo step: undo goes back
// to the image before the element was drawn.
void install_moved(GpImage* moved)
{
    GpImage* old = g_viewer.image;
    // The DPI is copied before the old image is disposed. Raising the generation and dropping the
    // back buffer and high-quality bitmap make the viewer rebuild what it derived from the old
    // image.
    image_copy_dpi(old, moved);
    g_viewer.image = moved;
    image_dispose(old);
    g_viewer.generation += 1;
    viewer_backbuffer_mark_invalid();
    viewer_hq_bitmap_drop();
    viewer_update_command_states();
    viewer_update_status_bar();
    edit_draw_repaint();
}

int32_t clamp_position(int64_t wanted, uint32_t layer_side, uint32_t image_side)
{
    // A layer that fits stays wholly inside: from 0 to image-layer. Example: layer 50 in image 200
    // allows 0..150, so 180 becomes 150. A larger layer must overlap by at least one pixel: layer
    // 300 in image 200 allows -299..199.
    int64_t lo = 0, hi = static_cast<int64_t>(image_side) - layer_side;
    if (layer_side > image_side) {
        lo = 1 - static_cast<int64_t>(layer_side);
        hi = static_cast<int64_t>(image_side) - 1;
    }
    return static_cast<int32_t>(wanted < lo ? lo : wanted > hi ? hi : wanted);
}

void pick_colour(GpImage* image, POINT pixel)
{
    ImageLock lock;
    PixelView view;
    // The cast to unsigned makes negative coordinates fail the bounds test too.
    if (!image_lock_view(image, kImageLockRead, &lock, &view) || static_cast<uint32_t>(pixel.x) >= view.width ||
        static_cast<uint32_t>(pixel.y) >= view.height) {
        image_unlock_view(&lock);
        edit_draw_error();
        return;
    }
    // Alpha is forced opaque, so picking a transparent pixel still gives a visible colour.
    g_draw.foreground = edit_get_pixel(view, static_cast<uint32_t>(pixel.x), static_cast<uint32_t>(pixel.y)) |
                        0xFF000000u;
    image_unlock_view(&lock);
    edit_panel_show_colours();
}

void fill_at(GpImage* image, uint32_t width, uint32_t height, POINT pixel)
{
    // A fill needs no backup because it leaves no movable element. The cache is made first because
    // it drops the working copy.
    if (!edit_cache_working_pixels(image, width, height) || !edit_working_copy_create(image, width, height, false)) {
        fail();
        return;
    }
    ImageLock lock;
    PixelView view;
    int result = EDIT_DRAW_FAILED;
    if (edit_working_lock(&lock, &view, kImageLockReadWrite)) {
        result = edit_flood_fill(view, pixel.x, pixel.y, g_draw.foreground, g_draw.tolerance);
        // A failed unlock counts as a failed fill.
        if (!image_unlock_view(&lock))
            result = EDIT_DRAW_FAILED;
    }
    if (result == EDIT_DRAW_FAILED) {
        fail();
        return;
    }
    // running stays false, so edit_draw_commit at release hands over the working bitmap only when
    // the fill changed a pixel.
    g_draw.changed = result == EDIT_DRAW_CHANGED;
}

void start_stroke(GpImage* image, uint32_t width, uint32_t height, POINT pixel)
{
    // The layer covers the whole image at (0,0), so every segment of the stroke lands inside it.
    if (!edit_cache_working_pixels(image, width, height) || !edit_working_copy_create(image, width, height, true) ||
        !edit_paint_alloc_canvas(0, 0, width, height)) {
        fail();
        return;
    }
    g_draw.layer_mode = 0;
    g_draw.layer_colour = 0;
    if (g_draw.tool == EDIT_TOOL_ERASER) {
        // Eraser mode 0 becomes layer mode 2 (restore cache). Mode 1 becomes mode 1 with colour 0
        // (transparent). Mode 2 becomes mode 1 with the background colour.
        g_draw.layer_mode = g_draw.eraser_mode == 0 ? 2 : 1;
        g_draw.layer_colour = g_draw.eraser_mode == 2 ? g_draw.background : 0u;
    }
    g_draw.start = g_draw.last = pixel;
    g_draw.dirty = PixelRect{};
    g_draw.changed = false;
    g_draw.running = true;
    // Applying at the press point draws a dot even when the mouse never moves.
    edit_draw_apply(pixel);
}

}  // namespace

DrawToolState& edit_draw_state(void) { return g_draw; }

PixelView edit_packed_view(uint8_t* pixels, uint32_t width, uint32_t height)
{
    PixelView view;
    view.data = pixels;
    view.width = width;
    view.height = height;
    // Rows are packed, so the stride is exactly 4 bytes per pixel.
    view.stride = static_cast<int64_t>(width) * 4;
    return view;
}

void edit_draw_repaint(void)
{
    // No rectangle is given, so the whole client area is redrawn.
    if (g_viewer.main_window)
        InvalidateRect(g_viewer.main_window, nullptr, FALSE);
}

bool edit_working_copy_create(GpImage* image, uint32_t width, uint32_t height, bool with_backup)
{
    // Any earlier working bitmap and backup are released first, even if the new copy fails.
    dispose_working();
    free_backup();
    uint32_t image_w = 0, image_h = 0;
    // The image's real size must equal width x height, or the row copies below would read past its
    // rows.
    bool ok = image_size_ok(width, height) && image_get_size_checked(image, &image_w, &image_h) && image_w == width &&
              image_h == height && image_create_argb32(width, height, &g_draw.working);
    // The size is recorded even on failure.
    g_draw.working_width = width;
    g_draw.working_height = height;
    ImageLock source_lock, work_lock;
    PixelView source, work;
    if (ok)
        ok = image_lock_view(image, kImageLockRead, &source_lock, &source) &&
             image_lock_view(g_draw.working, kImageLockWrite, &work_lock, &work);
    if (ok) {
        for (uint32_t y = 0; y < height; ++y)
            std::memcpy(image_view_row(work, y), image_view_row(source, y), static_cast<size_t>(width) * 4);
    }
    if (ok && with_backup) {
        g_draw.backup = static_cast<uint8_t*>(image_alloc_array(static_cast<uint64_t>(width) * height, 4));
        ok = g_draw.backup != nullptr;
        if (ok)
            pack_into(g_draw.backup, work);
    }
    // The bitwise & runs both unlocks, so neither lock is left out when the first one fails.
    const bool unlocked = image_unlock_view(&work_lock) & image_unlock_view(&source_lock);
    if (!ok || !unlocked) {
        // A failure also frees the layer and clears running and dragging.
        edit_draw_discard_preview();
        return false;
    }
    return true;
}

bool edit_cache_working_pixels(GpImage* image, uint32_t width, uint32_t height)
{
    // Only the size decides whether the cached pixels are reused.
    if (g_draw.cache && g_draw.cache_width == width && g_draw.cache_height == height)
        return true;
    // Dropping the working copy also frees the old cache and discards any preview.
    edit_draw_drop_working_copy();
    if (!edit_working_copy_create(image, width, height, true))
        return false;
    // The backup taken from the fresh copy becomes the cache. backup is nulled so the same buffer
    // is not owned twice.
    g_draw.cache = g_draw.backup;
    g_draw.cache_width = width;
    g_draw.cache_height = height;
    g_draw.backup = nullptr;
    dispose_working();
    // Wraps to 1 rather than 0 because edit_draw_drop_working_copy uses 0 for no cache.
    g_draw.generation_counter = g_draw.generation_counter == UINT64_MAX ? 1 : g_draw.generation_counter + 1;
    g_draw.cache_generation = g_draw.generation_counter;
    return true;
}

bool edit_working_lock(ImageLock* lock, PixelView* view, uint32_t mode)
{
    // False when there is no working bitmap.
    return g_draw.working && image_lock_view(g_draw.working, mode, lock, view);
}

bool edit_paint_alloc_canvas(int32_t x, int32_t y, uint32_t width, uint32_t height)
{
    // The old layer is freed before the size check, so a failed call leaves no layer.
    edit_draw_free_points();
    if (!image_size_ok(width, height))
        return false;
    // Zeroed pixels have alpha 0, which the blends and edit_alpha_bounds treat as unmarked.
    g_draw.layer = static_cast<uint8_t*>(image_alloc_array_zeroed(static_cast<uint64_t>(width) * height, 4));
    if (!g_draw.layer)
        return false;
    g_draw.layer_width = width;
    g_draw.layer_height = height;
    g_draw.layer_x = x;
    g_draw.layer_y = y;
    return true;
}

void edit_draw_free_points(void)
{
    image_free(g_draw.layer);
    g_draw.layer = nullptr;
    g_draw.layer_width = g_draw.layer_height = 0;
    g_draw.layer_x = g_draw.layer_y = 0;
    // layer_placed cleared ends edit_draw_canvas_rect and edit_draw_hit_test for the element.
    g_draw.layer_placed = false;
}

int edit_commit_working_pixels(void)
{
    // Recomposing needs both the backup and the layer.
    if (!g_draw.backup || !g_draw.layer)
        return EDIT_DRAW_FAILED;
    ImageLock lock;
    PixelView work;
    if (!edit_working_lock(&lock, &work, kImageLockReadWrite))
        return EDIT_DRAW_FAILED;
    const PixelView backup = edit_packed_view(g_draw.backup, g_draw.working_width, g_draw.working_height);
    const PixelView layer = layer_view();
    int result = EDIT_DRAW_FAILED;
    if (work.width == backup.width && work.height == backup.height) {
        // The whole image goes back to the backup, so layer pixels from a previous position cannot
        // remain.
        edit_copy_rect(work, backup, PixelRect{0, 0, static_cast<int32_t>(work.width), static_cast<int32_t>(work.height)});
        // Mode 2 takes the cached original pixels through the layer as a mask; the other modes
        // blend the layer itself.
        if (g_draw.layer_mode == 2) {
            const PixelView cache = edit_packed_view(g_draw.cache, g_draw.cache_width, g_draw.cache_height);
            result = g_draw.cache ? edit_draw_blend_overlay(work, cache, layer, g_draw.layer_x, g_draw.layer_y)
                                  : EDIT_DRAW_FAILED;
        } else {
            result = edit_draw_blend_layer(work, layer, g_draw.layer_x, g_draw.layer_y, g_draw.layer_mode == 1,
                                           g_draw.layer_colour);
        }
    }
    // The lock is released on every path after a successful lock, including a size mismatch.
    if (!image_unlock_view(&lock))
        result = EDIT_DRAW_FAILED;
    return result;
}

namespace {

// The layer's rectangle clipped to the working bitmap (may be empty).
PixelRect layer_rect_in_image(void)
{
    // Example: a 30x20 layer at (-10,5) in a 100x100 image gives {0,5,20,20}. A layer wholly
    // outside gives an empty rectangle.
    const int64_t left = std::max<int64_t>(0, g_draw.layer_x), top = std::max<int64_t>(0, g_draw.layer_y);
    const int64_t right = std::min<int64_t>(g_draw.working_width, static_cast<int64_t>(g_draw.layer_x) + g_draw.layer_width);
    const int64_t bottom =
        std::min<int64_t>(g_draw.working_height, static_cast<int64_t>(g_draw.layer_y) + g_draw.layer_height);
    if (right <= left || bottom <= top)
        return PixelRect{};
    return PixelRect{static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right - left),
                     static_cast<int32_t>(bottom - top)};
}

// A drag step: the working bitmap already holds the backup with the layer at
// its previous place (before), so only that place goes back to the backup
// before the layer is put at its new one. The same pixels as a whole
// recomposition, without copying the whole image on every mouse move.
int recompose_moved(const PixelRect& before)
{
    ImageLock lock;
    PixelView work;
    if (!g_draw.backup || !g_draw.layer || !edit_working_lock(&lock, &work, kImageLockReadWrite))
        return EDIT_DRAW_FAILED;
    const PixelView backup = edit_packed_view(g_draw.backup, g_draw.working_width, g_draw.working_height);
    const PixelView layer = layer_view();
    int result = EDIT_DRAW_FAILED;
    // Only the old place is restored from the backup. Without it the layer would leave a trail of
    // copies.
    if (work.width == backup.width && work.height == backup.height && edit_copy_rect(work, backup, before)) {
        if (g_draw.layer_mode == 2) {
            const PixelView cache = edit_packed_view(g_draw.cache, g_draw.cache_width, g_draw.cache_height);
            result = g_draw.cache ? edit_draw_blend_overlay(work, cache, layer, g_draw.layer_x, g_draw.layer_y)
                                  : EDIT_DRAW_FAILED;
        } else {
            result = edit_draw_blend_layer(work, layer, g_draw.layer_x, g_draw.layer_y, g_draw.layer_mode == 1,
                                           g_draw.layer_colour);
        }
    }
    if (!image_unlock_view(&lock))
        result = EDIT_DRAW_FAILED;
    return result;
}

}  // namespace

// --- The hooks the viewer calls (edit/edit_draw.h). ---

uint64_t edit_draw_cache_generation(void) { return g_draw.cache_generation; }

// The bitmap stays owned here until edit_draw_commit hands it over; it is null when nothing is in
// progress.
GpImage* edit_draw_stroke_image(void) { return g_draw.working; }

int edit_draw_tool(void) { return g_draw.tool; }

bool edit_draw_stroke_running(void) { return g_draw.running; }

// edit_draw_commit does nothing while running is set, so this must come first at release.
void edit_draw_stop_stroke(void) { g_draw.running = false; }

bool edit_draw_canvas_rect(RECT* rect)
{
    // Only a placed element has a rectangle; a layer during a stroke does not.
    if (!g_draw.layer || !g_draw.layer_placed)
        return false;
    // The rectangle is in image pixels, with right and bottom exclusive as PtInRect expects.
    rect->left = g_draw.layer_x;
    rect->top = g_draw.layer_y;
    rect->right = g_draw.layer_x + static_cast<LONG>(g_draw.layer_width);
    rect->bottom = g_draw.layer_y + static_cast<LONG>(g_draw.layer_height);
    return true;
}

bool edit_draw_hit_test(POINT point)
{
    RECT canvas;
    POINT pixel;
    // The panel must be shown and the eraser not selected; the window point is converted to an
    // image pixel before the test.
    return g_viewer.drawing_panel && g_draw.tool != EDIT_TOOL_ERASER && edit_draw_canvas_rect(&canvas) &&
           viewer_window_to_image_point(point, &pixel, 0) && PtInRect(&canvas, pixel);
}

bool edit_draw_begin_layer_drag(POINT pixel)
{
    // Only a placed element with its backup can be dragged.
    if (!g_draw.layer_placed || !g_draw.backup || !g_viewer.image)
        return false;
    dispose_working();
    // A fresh bitmap of the viewer's size is filled by edit_commit_working_pixels from the backup
    // and layer, not copied from the shown image.
    if (!image_create_argb32(g_viewer.width, g_viewer.height, &g_draw.working))
        return false;
    g_draw.working_width = g_viewer.width;
    g_draw.working_height = g_viewer.height;
    // The start position and grab point stay fixed for the drag; each move is measured from them.
    g_draw.drag_layer_x = g_draw.layer_x;
    g_draw.drag_layer_y = g_draw.layer_y;
    g_draw.drag_point = pixel;
    g_draw.dragging = true;
    g_draw.running = true;
    g_draw.changed = false;
    return edit_commit_working_pixels() != EDIT_DRAW_FAILED;
}

void edit_draw_begin_at(GpImage* image, uint32_t width, uint32_t height, POINT pixel)
{
    // A new press first abandons any preview, layer and backup, so a previous element is no longer
    // movable.
    edit_draw_discard_preview();
    if (!image || pixel.x < 0 || pixel.y < 0 || static_cast<uint32_t>(pixel.x) >= width ||
        static_cast<uint32_t>(pixel.y) >= height)
        return;
    // Reading the panel fields here takes values that were typed but never left their field.
    edit_draw_read_fields();
    switch (g_draw.tool) {
    case EDIT_TOOL_PICKER: pick_colour(image, pixel); return;
    case EDIT_TOOL_TEXT: edit_text_tool_run(image, width, height, pixel); return;
    case EDIT_TOOL_FILL: fill_at(image, width, height, pixel); return;
    // The selection tool starts nothing here.
    case EDIT_TOOL_SELECTION: return;
    default: start_stroke(image, width, height, pixel); return;
    }
}

void edit_draw_apply(POINT pixel)
{
    if (!g_draw.running || !g_draw.working)
        return;
    if (g_draw.dragging) {
        const PixelRect before = layer_rect_in_image();
        // The new place is the start place plus the pointer's movement since the press, clamped
        // per axis.
        g_draw.layer_x = clamp_position(static_cast<int64_t>(g_draw.drag_layer_x) + pixel.x - g_draw.drag_point.x,
                                        g_draw.layer_width, g_draw.working_width);
        g_draw.layer_y = clamp_position(static_cast<int64_t>(g_draw.drag_layer_y) + pixel.y - g_draw.drag_point.y,
                                        g_draw.layer_height, g_draw.working_height);
        if (recompose_moved(before) == EDIT_DRAW_FAILED) {
            fail();
            return;
        }
        // A drag that ends where it began counts as unchanged, so edit_draw_commit then restores
        // the start place.
        g_draw.changed = g_draw.layer_x != g_draw.drag_layer_x || g_draw.layer_y != g_draw.drag_layer_y;
        // Both the old and new places must be redrawn.
        repaint_pixels(unite(before, layer_rect_in_image()));
        return;
    }
    ImageLock lock;
    PixelView work;
    if (!edit_working_lock(&lock, &work, kImageLockReadWrite)) {
        fail();
        return;
    }
    const int result = draw_step(work, pixel);
    // A failed unlock is treated like a failed step.
    if (!image_unlock_view(&lock) || result == EDIT_DRAW_FAILED) {
        fail();
        return;
    }
    PixelRect touched;
    if (is_shape(g_draw.tool)) {
        // A shape's change reflects only its current preview, because each move redraws it from
        // scratch.
        g_draw.changed = result == EDIT_DRAW_CHANGED;
        const PixelRect previous = g_draw.dirty;
        // Stored after draw_step, so the next step restores exactly this rectangle.
        g_draw.dirty = edit_dirty_rect(g_draw.working_width, g_draw.working_height, g_draw.stroke_width,
                                       g_draw.start.x, g_draw.start.y, pixel.x, pixel.y);
        // The old preview was erased, so its area is repainted as well as the new one.
        touched = unite(previous, g_draw.dirty);
    } else {
        // Freehand changes accumulate over the stroke: one changing segment is enough.
        g_draw.changed = g_draw.changed || result == EDIT_DRAW_CHANGED;
        touched = edit_dirty_rect(g_draw.working_width, g_draw.working_height, g_draw.stroke_width, g_draw.last.x,
                                  g_draw.last.y, pixel.x, pixel.y);
    }
    g_draw.last = pixel;
    repaint_pixels(touched);
}

void edit_draw_commit(void)
{
    // A stroke that is still running is not committed.
    if (g_draw.running)
        return;
    if (!g_draw.working)
        return;
    if (!g_draw.changed) {
        // An unchanged drag puts the element back and keeps its layer and backup, so it stays
        // movable.
        if (g_draw.dragging) {
            g_draw.layer_x = g_draw.drag_layer_x;
            g_draw.layer_y = g_draw.drag_layer_y;
            g_draw.dragging = false;
            dispose_working();
            edit_draw_repaint();
        } else {
            edit_draw_discard_preview();
        }
        return;
    }
    const bool was_dragging = g_draw.dragging;
    // A new stroke's layer is cropped and placed here. A drag already has a placed layer.
    if (!was_dragging && g_draw.layer && !g_draw.layer_placed && !place_layer()) {
        fail();
        return;
    }
    g_draw.changed = false;
    g_draw.dragging = false;
    GpImage* result = g_draw.working;
    g_draw.working = nullptr;
    // The backup is kept only while an element is placed, for a later drag.
    if (!g_draw.layer_placed)
        free_backup();
    // The working bitmap now belongs to the viewer; g_draw.working was nulled so it is not
    // disposed here.
    if (was_dragging)
        install_moved(result);
    else
        edit_replace_image_reset(result);
}

void edit_draw_reset(void)
{
    // During a stroke, reset abandons it instead of fixing an element.
    if (g_draw.running) {
        edit_draw_discard_preview();
        return;
    }
    // Freeing the layer and backup fixes the last element in the image; the shown pixels do not
    // change.
    edit_draw_free_points();
    free_backup();
    edit_draw_repaint();
}

void edit_draw_discard_preview(void)
{
    const bool had_working = g_draw.working != nullptr;
    g_draw.dragging = false;
    dispose_working();
    g_draw.changed = false;
    g_draw.running = false;
    edit_draw_free_points();
    free_backup();
    // Releases the mouse capture only if the main window holds it.
    if (g_viewer.main_window && GetCapture() == g_viewer.main_window)
        ReleaseCapture();
    // Repaints only when a preview was shown.
    if (had_working && g_viewer.main_window)
        InvalidateRect(g_viewer.main_window, nullptr, FALSE);
}

void edit_draw_drop_working_copy(void)
{
    // Unlike edit_draw_discard_preview, this also frees the cache, and generation 0 marks that
    // there is none.
    edit_draw_discard_preview();
    image_free(g_draw.cache);
    g_draw.cache = nullptr;
    g_draw.cache_width = g_draw.cache_height = 0;
    g_draw.cache_generation = 0;
}

void edit_draw_error(void)
{
    // The message box text goes through ui_message_box_tr with the main window as owner.
    ui_message_box_tr(g_viewer.main_window,
                      L"Die Zeichenaktion konnte nicht ausgeführt werden. Das bisherige Bild bleibt erhalten.",
                      L"Zeichnen", MB_OK | MB_ICONERROR);
}
