/*
 * Computes the self-drawn frame's geometry from plain integers, with no shared state.
 * ui_frame_hit_test asks ui_frame_caption_button_hit first, then tests the resize edges, the menu
 * band and the caption, and falls back to client. ui_frame_drag_rect works in 64-bit and narrows
 * the result through clamp_int. The client inset and the maximised placement are simple rectangle
 * arithmetic.
 */
#include "core/ui_frame_rules.h"

#include <cstdint>
#include <limits>

int ui_frame_caption_button_hit(int is_main, int x, int y, int width)
{
    // Rows outside 4..19 hit no button. For width 200: close spans x 181..196, minimise 161..179
    // and on-top 141..159, so x 180 and 160 fall in gaps and hit nothing.
    if (y < 4 || y > 19)
        return UI_FRAME_BUTTON_NONE;
    if (x >= width - 19 && x <= width - 4)
        return UI_FRAME_BUTTON_CLOSE;
    if (is_main && x >= width - 39 && x <= width - 21)
        return UI_FRAME_BUTTON_MINIMIZE;
    if (is_main && x >= width - 59 && x <= width - 41)
        return UI_FRAME_BUTTON_ONTOP;
    return UI_FRAME_BUTTON_NONE;
}

int ui_frame_hit_test(const FrameHitInput* in, int x, int y)
{
    // A borderless window has no frame parts, so every point is client.
    if (in->borderless)
        return UI_HT_CLIENT;
    const int w = in->width, h = in->height;
    // Buttons are tested before edges and caption, so a button wins wherever they meet.
    switch (ui_frame_caption_button_hit(in->is_main, x, y, w)) {
    case UI_FRAME_BUTTON_CLOSE: return UI_HT_CLOSE;
    case UI_FRAME_BUTTON_MINIMIZE: return UI_HT_MINBUTTON;
    case UI_FRAME_BUTTON_ONTOP: return UI_HT_ONTOP;
    default: break;
    }
    // Corners reach 5 pixels along the side columns, while the top and bottom edges are 3 pixels
    // thick. For h 300 at x 0: y 0..4 is top-left and y 295..299 is bottom-left.
    if (in->sizable && !in->collapsed && !in->maximized) {
        if (x <= 2)
            return y <= 4 ? UI_HT_TOPLEFT : y >= h - 5 ? UI_HT_BOTTOMLEFT : UI_HT_LEFT;
        if (x >= w - 3)
            return y <= 4 ? UI_HT_TOPRIGHT : y >= h - 5 ? UI_HT_BOTTOMRIGHT : UI_HT_RIGHT;
        if (y <= 2)
            return UI_HT_TOP;
        if (y >= h - 3)
            return UI_HT_BOTTOM;
    }
    if (in->has_menu_bar && x > 2 && x < w - 3 && y >= in->caption_height && y < in->client_top)
        return UI_HT_MENU;
    // Starting at y 3 means a window that is not sizable, or is collapsed or maximised, answers
    // client for y 0..2.
    if (y >= 3 && y < in->caption_height)
        return UI_HT_CAPTION;
    return UI_HT_CLIENT;
}

namespace {

// Saturates to the int range instead of wrapping.
int clamp_int(int64_t v)
{
    if (v < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    if (v > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    return static_cast<int>(v);
}

// Each corner code belongs to two of these groups, so both of its edges move.
bool moves_left(int g) { return g == UI_HT_LEFT || g == UI_HT_TOPLEFT || g == UI_HT_BOTTOMLEFT; }
bool moves_right(int g) { return g == UI_HT_RIGHT || g == UI_HT_TOPRIGHT || g == UI_HT_BOTTOMRIGHT; }
bool moves_top(int g) { return g == UI_HT_TOP || g == UI_HT_TOPLEFT || g == UI_HT_TOPRIGHT; }
bool moves_bottom(int g) { return g == UI_HT_BOTTOM || g == UI_HT_BOTTOMLEFT || g == UI_HT_BOTTOMRIGHT; }

}  // namespace

FrameBox ui_frame_drag_rect(int grab, FrameBox start, int64_t dx, int64_t dy, int min_width, int min_height)
{
    const int64_t min_w = min_width > UI_FRAME_MIN_DRAG_WIDTH ? min_width : UI_FRAME_MIN_DRAG_WIDTH;
    const int64_t min_h = min_height > UI_FRAME_MIN_DRAG_HEIGHT ? min_height : UI_FRAME_MIN_DRAG_HEIGHT;
    int64_t left = start.left, top = start.top, right = start.right, bottom = start.bottom;
    if (grab == UI_HT_CAPTION) {
        // A move keeps the size, even where the offset would leave the range.
        const int64_t lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
        // For right = INT_MAX - 10 and dx 50, dx becomes 10 and the box moves by 10 with its width
        // unchanged.
        if (dx > hi - right) dx = hi - right;
        if (dx < lo - left) dx = lo - left;
        if (dy > hi - bottom) dy = hi - bottom;
        if (dy < lo - top) dy = lo - top;
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
    } else {
        if (moves_left(grab)) {
            left += dx;
            // For left 100, right 300, min_w 80 and dx 150, left would be 250 and stops at 220.
            if (left > right - min_w)
                left = right - min_w;
        }
        if (moves_right(grab)) {
            right += dx;
            if (right < left + min_w)
                right = left + min_w;
        }
        if (moves_top(grab)) {
            top += dy;
            if (top > bottom - min_h)
                top = bottom - min_h;
        }
        if (moves_bottom(grab)) {
            bottom += dy;
            if (bottom < top + min_h)
                bottom = top + min_h;
        }
    }
    // A resize can push an edge past the int range; clamping keeps it representable.
    return FrameBox{clamp_int(left), clamp_int(top), clamp_int(right), clamp_int(bottom)};
}

FrameBox ui_frame_client_rect(FrameBox window)
{
    FrameBox client = {window.left + UI_FRAME_BORDER, window.top + UI_FRAME_CAPTION,
                        window.right - UI_FRAME_BORDER, window.bottom - UI_FRAME_BORDER};
    // For window 0,0,50,10 the client bottom 7 lies above top 21, so it becomes 21, giving zero
    // height.
    if (client.right < client.left)
        client.right = client.left;
    if (client.bottom < client.top)
        client.bottom = client.top;
    return client;
}

FrameMaxPlacement ui_frame_max_placement(FrameBox monitor, FrameBox work)
{
    // For monitor 0,0,1920,1080 and work area 48,0,1920,1080, this gives x 48, y 0, width 1872,
    // height 1080.
    return FrameMaxPlacement{work.left - monitor.left, work.top - monitor.top, work.right - work.left,
                             work.bottom - work.top};
}
