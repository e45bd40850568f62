/*
 * Decides each paint from two PaintKeys, the cached frame's and the new one, without touching a
 * window or DC, so every rule can be checked with plain numbers. viewer_paint_plan reuses
 * viewer_backbuffer_needs_full_paint_rule and viewer_backbuffer_scroll_plan, so the window code
 * and the plan cannot disagree about when a buffer is reusable.
 */
#include "viewer/viewer_paint_rules.h"

#include <algorithm>
#include <climits>

namespace {

ViewRect offset(const ViewRect& r, int dx, int dy) { return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; }

bool same_frame_source(const PaintKey& cached, const PaintKey& key)
{
    // Geometry and mode are left out: this only says the pixels come from the same bitmap state.
    return cached.image == key.image && cached.generation == key.generation;
}

int clamp_int(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX)); }

}  // namespace

ViewRect view_rect_intersect(const ViewRect& a, const ViewRect& b)
{
    ViewRect r = {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                  std::min(a.bottom, b.bottom)};
    // A disjoint pair always yields the all-zero rectangle, so empty results compare equal.
    if (r.right <= r.left || r.bottom <= r.top)
        r = {0, 0, 0, 0};
    return r;
}

bool view_rect_is_empty(const ViewRect& r) { return r.right <= r.left || r.bottom <= r.top; }

bool view_rect_equal(const ViewRect& a, const ViewRect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

bool view_rect_inside(const ViewRect& a, const ViewRect& b)
{
    return view_rect_is_empty(a) ||
           (a.left >= b.left && a.top >= b.top && a.right <= b.right && a.bottom <= b.bottom);
}

bool viewer_paint_key_equal(const PaintKey& a, const PaintKey& b)
{
    return a.image == b.image && a.generation == b.generation && view_rect_equal(a.area, b.area) &&
           view_rect_equal(a.display, b.display) && a.mode == b.mode;
}

int viewer_paint_mode(int zoom_percent, int resample_mode)
{
    // Zoom 100 gives nearest with any resample mode; zoom 50 gives bicubic unless the mode is 1.
    return zoom_percent > 99 || resample_mode == 1 ? VIEWER_MODE_NEAREST : VIEWER_MODE_BICUBIC;
}

int viewer_backbuffer_needs_full_paint_rule(int buffer_valid, const PaintKey& cached, const PaintKey& key,
                                           int force)
{
    return !(buffer_valid && !force && viewer_paint_key_equal(cached, key));
}

int viewer_backbuffer_scroll_plan(int buffer_valid, const PaintKey& cached, const PaintKey& key,
                                  BackBufferScroll* plan)
{
    *plan = BackBufferScroll{};
    // Scrolling needs the same area and an equally sized display, in nearest mode on both frames,
    // so a pan only shifts pixels already drawn.
    if (!buffer_valid || !same_frame_source(cached, key) || cached.mode != VIEWER_MODE_NEAREST ||
        key.mode != VIEWER_MODE_NEAREST || !view_rect_equal(cached.area, key.area) ||
        view_rect_width(cached.display) != view_rect_width(key.display) ||
        view_rect_height(cached.display) != view_rect_height(key.display))
        return 0;
    const int dx = key.display.left - cached.display.left;
    const int dy = key.display.top - cached.display.top;
    if (dx == 0 && dy == 0)
        return 0;
    const ViewRect old_shown = view_rect_intersect(cached.area, cached.display);
    const ViewRect new_shown = view_rect_intersect(key.area, key.display);
    // Area {0,0,800,600}, cached display {0,0,1000,1000} and new display {-50,0,950,1000} give dx
    // -50; the old shown part shifts to {-50,0,750,600} and moved becomes {0,0,750,600}.
    const ViewRect moved = view_rect_intersect(offset(old_shown, dx, dy), new_shown);
    if (view_rect_is_empty(old_shown) || view_rect_is_empty(moved))
        return 0;
    plan->moved = moved;
    plan->dx = dx;
    plan->dy = dy;
    const ViewRect& a = key.area;
    // Top and bottom strips span the full area width, left and right only the moved rows, so
    // strips never overlap; in the example only the right strip {750,0,800,600} is non-empty.
    const ViewRect candidates[4] = {
        {a.left, a.top, a.right, moved.top},
        {a.left, moved.bottom, a.right, a.bottom},
        {a.left, moved.top, moved.left, moved.bottom},
        {moved.right, moved.top, a.right, moved.bottom},
    };
    for (const ViewRect& strip : candidates)
        if (!view_rect_is_empty(strip))
            plan->strips[plan->count++] = strip;
    return plan->count;
}

int viewer_zoom_preview_wanted(int buffer_valid, const PaintKey& cached, const PaintKey& key, int one_to_one,
                               int force)
{
    // The old display lying inside the old area means the buffer holds the whole old image to
    // stretch.
    return !one_to_one && !force && buffer_valid && same_frame_source(cached, key) &&
           !view_rect_is_empty(cached.display) && !view_rect_is_empty(key.display) &&
           view_rect_inside(cached.display, cached.area) &&
           (!view_rect_equal(cached.display, key.display) || !view_rect_equal(cached.area, key.area));
}

int viewer_hq_eligible(int resample_mode, int force, int has_image, int zoom_percent)
{
    return resample_mode == 2 && !force && has_image && zoom_percent <= 99;
}

ViewerPaintPlan viewer_paint_plan(const ViewerPaintFacts& f)
{
    ViewerPaintPlan plan = {};
    // Checked in this order: a matching frame is blitted even when a scroll would also apply, and
    // force rules out both the blit and the scroll.
    if (f.has_buffer && !viewer_backbuffer_needs_full_paint_rule(f.buffer_valid, f.cached, f.key, f.force))
        plan.action = VIEWER_PAINT_BLIT_ONLY;
    else if (f.one_to_one && f.opaque && f.has_buffer && !f.force &&
             viewer_backbuffer_scroll_plan(f.buffer_valid, f.cached, f.key, &plan.scroll) > 0)
        plan.action = VIEWER_PAINT_SCROLL;
    else if (f.hq_wanted && f.hq_finished)
        plan.action = VIEWER_PAINT_HQ_RESULT;
    else
        plan.action = VIEWER_PAINT_RENDER_AREA;
    return plan;
}

ViewRect viewer_map_image_rect(const ViewRect& pixels, const ViewRect& display, uint32_t width, uint32_t height)
{
    if (width == 0 || height == 0)
        return {0, 0, 0, 0};
    const int64_t dw = view_rect_width(display), dh = view_rect_height(display);
    // Floor and ceiling division that also hold for negative products: with total 2, a product of
    // -7 gives -4 down and -3 up, and 7 gives 3 down and 4 up.
    auto down = [](int64_t size, int64_t edge, int64_t total) {
        const int64_t p = size * edge;
        return p >= 0 ? p / total : -((-p + total - 1) / total);
    };
    auto up = [](int64_t size, int64_t edge, int64_t total) {
        const int64_t p = size * edge;
        return p >= 0 ? (p + total - 1) / total : -(-p / total);
    };
    // A 100-pixel-wide image on a 200-pixel display at left 10 maps pixel columns 3 to 5 onto 16
    // to 20.
    return {clamp_int(display.left + down(dw, pixels.left, width)), clamp_int(display.top + down(dh, pixels.top, height)),
            clamp_int(display.left + up(dw, pixels.right, width)), clamp_int(display.top + up(dh, pixels.bottom, height))};
}

// Only states -1 and 1 can be due, so a denied state 0 stays until something sets -1 again.
int viewer_smooth_pan_check_due(int state, uint32_t now_ms, uint32_t last_check_ms)
{
    // Unsigned difference: correct across the 49.7-day wrap of the tick count.
    return state == -1 || (state == 1 && now_ms - last_check_ms > 2000);
}

uint64_t viewer_smooth_pan_bytes_needed(int client_width, int client_height, uint32_t image_width,
                                        uint32_t image_height, uint32_t pixel_format, int state)
{
    // Four bytes per client pixel, negative sizes counted as zero, plus 0x400000: a 1920 x 1080
    // client needs 12,488,704 bytes.
    uint64_t needed = static_cast<uint64_t>(std::max(client_width, 0)) * static_cast<uint64_t>(std::max(client_height, 0)) * 4 +
                      0x400000;
    // Once allowed, rechecks count only the buffer; before that, a 4000 x 3000 image that passes
    // the format test adds 48,000,000 bytes.
    if (state != 1 && (pixel_format & 0xFFFF) <= 8191)
        needed += static_cast<uint64_t>(image_width) * image_height * 4;
    return needed;
}
