/*
 * Pixel painting, fill and compositing on caller-locked BGRA views, with every shape reduced to
 * per-pixel writes through set_if_diff. Each painting routine starts at EDIT_DRAW_UNCHANGED and
 * lets merge raise it to EDIT_DRAW_CHANGED once any write alters a pixel, so callers learn cheaply
 * whether a step did anything. The stroke tools funnel into edit_draw_thick_line, whose integer
 * capsule test fixes exactly which pixels a width covers. The flood fill, the layer and overlay
 * blends, the alpha bounds and the brush mask are independent passes over whole views. They share
 * only the byte helpers, the clamping, and the reach limits that keep their arithmetic inside its
 * integer types.
 */
#include "edit/edit_draw_pixels.h"

#include <cmath>
#include <cstring>

#include "image/image_alloc.h"

namespace {

// Coordinates of segment ends handed to the line painter stay within this
// reach, so every product below fits its integer type.
constexpr int64_t kLineReach = 1 << 20;

// Writes a 0xAARRGGBB value as the four memory bytes B, G, R, A, the order PixelView rows hold.
void put(uint8_t* p, uint32_t colour)
{
    p[0] = static_cast<uint8_t>(colour);
    p[1] = static_cast<uint8_t>(colour >> 8);
    p[2] = static_cast<uint8_t>(colour >> 16);
    p[3] = static_cast<uint8_t>(colour >> 24);
}

// Reassembles the four bytes written by put into 0xAARRGGBB, so get(put(c)) == c.
uint32_t get(const uint8_t* p)
{
    return static_cast<uint32_t>(p[3]) << 24 | static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 |
           p[0];
}

// 1 when the pixel changed, 2 when it already had the colour.
int set_if_diff(const PixelView& view, uint32_t x, uint32_t y, uint32_t colour)
{
    // No bounds check here: every caller has already clipped x and y to the view.
    uint8_t* p = image_view_row(view, y) + static_cast<size_t>(x) * 4;
    if (get(p) == colour)
        return EDIT_DRAW_UNCHANGED;
    put(p, colour);
    return EDIT_DRAW_CHANGED;
}

// Signed 64-bit arguments let callers test negative or far-off coordinates without wrapping them
// into range first.
bool inside(const PixelView& view, int64_t x, int64_t y)
{
    return x >= 0 && y >= 0 && x < view.width && y < view.height;
}

int64_t clamp64(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// Whether doubled point (px, py) lies within w (doubled half-width) of the
// doubled segment a..b. All in exact integers: the boundary pixels of a
// click must not depend on rounding.
bool in_capsule(int64_t px, int64_t py, int64_t ax, int64_t ay, int64_t dx, int64_t dy, int64_t len2, int64_t w)
{
    // Vector from the segment start to the point. dot projects it onto the segment direction: at
    // or below 0 the nearest segment point is a, at or above len2 it is b.
    const int64_t rx = px - ax, ry = py - ay;
    const int64_t w2 = w * w;
    const int64_t dot = rx * dx + ry * dy;
    if (len2 == 0 || dot <= 0)
        return rx * rx + ry * ry <= w2;
    if (dot >= len2) {
        const int64_t ex = rx - dx, ey = ry - dy;
        return ex * ex + ey * ey <= w2;
    }
    // Between the ends, the squared perpendicular distance is cross² / len2, so cross² <= w² *
    // len2 is tested instead, keeping the test free of division. The product can exceed 64 bits at
    // the reach limit, hence __int128.
    const __int128 cross = static_cast<__int128>(rx) * dy - static_cast<__int128>(ry) * dx;
    return cross * cross <= static_cast<__int128>(w2) * len2;
}

// A step that fails never reaches merge, and an unchanged step leaves the result alone, so one
// changed pixel anywhere makes the whole result EDIT_DRAW_CHANGED.
void merge(int* result, int step)
{
    if (step == EDIT_DRAW_CHANGED)
        *result = EDIT_DRAW_CHANGED;
}

int draw_arrow(const PixelView& view, uint32_t colour, uint32_t width, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    // The shaft comes first. A failure there returns before any barb is drawn.
    int result = edit_draw_thick_line(view, x0, y0, x1, y1, width, colour);
    if (result == EDIT_DRAW_FAILED)
        return result;
    const double dx = static_cast<double>(x1) - x0, dy = static_cast<double>(y1) - y0;
    const double length = std::sqrt(dx * dx + dy * dy);
    // A shaft of length 1 or less has no usable direction, so it gets no barbs. Written as
    // !(length > 1.0) so that a NaN also skips them.
    if (!(length > 1.0))
        return result;
    const double ux = dx / length, uy = dy / length;
    // Barb length is max(3 * width, 8), capped at 60% of the shaft. Example: shaft length 100 with
    // width 2 gives min(60, 8) = 8.
    const double barb = std::fmin(0.6 * length, std::fmax(3.0 * width, 8.0));
    // s = -1 and s = +1 give the two barbs. Each ends barb back from the tip along the shaft,
    // offset by barb / 2 to either side along the perpendicular (uy, -ux).
    for (int s = -1; s <= 1; s += 2) {
        // Barb ends are clamped into the view, so even a steep barb near an edge is drawn as a
        // shortened line rather than refused.
        const int64_t ex = clamp64(std::llround(x1 - ux * barb + uy * s * barb / 2), 0, view.width - 1);
        const int64_t ey = clamp64(std::llround(y1 - uy * barb - ux * s * barb / 2), 0, view.height - 1);
        const int step =
            edit_draw_thick_line(view, x1, y1, static_cast<int32_t>(ex), static_cast<int32_t>(ey), width, colour);
        if (step == EDIT_DRAW_FAILED)
            return step;
        merge(&result, step);
    }
    return result;
}

int draw_rectangle(const PixelView& view, uint32_t colour, uint32_t width, bool filled, int32_t x0, int32_t y0,
                   int32_t x1, int32_t y1)
{
    const int64_t left = x0 < x1 ? x0 : x1, right = x0 < x1 ? x1 : x0;
    const int64_t top = y0 < y1 ? y0 : y1, bottom = y0 < y1 ? y1 : y0;
    int result = EDIT_DRAW_UNCHANGED;
    for (int64_t y = top; y <= bottom; ++y) {
        // A pixel is painted when it lies within width of any side, or everywhere when filled.
        // Example: width 3 on a 10-wide box paints columns 0..2 and 7..9 of every row. A width of
        // half the box or more paints it solid.
        const bool edge_row = y - top < width || bottom - y < width;
        for (int64_t x = left; x <= right; ++x) {
            if (filled || edge_row || x - left < width || right - x < width)
                merge(&result, set_if_diff(view, static_cast<uint32_t>(x), static_cast<uint32_t>(y), colour));
        }
    }
    return result;
}

// Semi-axes count both corners of the box, so a click (start = end) is a
// box of one pixel whose ellipse is that pixel, not a division by zero.
int draw_ellipse(const PixelView& view, uint32_t colour, uint32_t width, bool filled, int32_t x0, int32_t y0,
                 int32_t x1, int32_t y1)
{
    const int64_t left = x0 < x1 ? x0 : x1, right = x0 < x1 ? x1 : x0;
    const int64_t top = y0 < y1 ? y0 : y1, bottom = y0 < y1 ? y1 : y0;
    // The +1 makes a box of n pixels have semi-axis n / 2 around the centre of its middle.
    // Example: a one-pixel click gives a = 0.5 with the pixel at dx = 0, so it is painted.
    const double a = static_cast<double>(right - left + 1) / 2, b = static_cast<double>(bottom - top + 1) / 2;
    const double cx = static_cast<double>(left + right) / 2, cy = static_cast<double>(top + bottom) / 2;
    // The outline is the ring between the outer ellipse and one shrunk by width on both axes. When
    // either inner semi-axis is 0 or less there is no hole, and the shape comes out solid.
    const double ia = a - width, ib = b - width;
    const bool has_inner = !filled && ia > 0 && ib > 0;
    int result = EDIT_DRAW_UNCHANGED;
    for (int64_t y = top; y <= bottom; ++y) {
        const double dy = static_cast<double>(y) - cy;
        for (int64_t x = left; x <= right; ++x) {
            const double dx = static_cast<double>(x) - cx;
            if ((dx / a) * (dx / a) + (dy / b) * (dy / b) > 1.0)
                continue;
            if (has_inner && (dx / ia) * (dx / ia) + (dy / ib) * (dy / ib) < 1.0)
                continue;
            merge(&result, set_if_diff(view, static_cast<uint32_t>(x), static_cast<uint32_t>(y), colour));
        }
    }
    return result;
}

// Bounds the layer offsets so the int64 span arithmetic in the blend routines stays small.
bool reach_ok(int32_t x, int32_t y)
{
    return x >= -kEditLayerReach && x <= kEditLayerReach && y >= -kEditLayerReach && y <= kEditLayerReach;
}

// Three rounds of a horizontal and then a vertical box blur over a w x h
// plane of alpha values; line holds max(w, h) bytes.
void box_blur_line(uint8_t* values, uint32_t count, int64_t step, uint32_t radius, uint8_t* line)
{
    // The line is copied first because the results are written back in place, and the sliding sum
    // must read the unblurred values.
    for (uint32_t i = 0; i < count; ++i)
        line[i] = values[i * step];
    const uint32_t span = 2 * radius + 1;
    uint32_t sum = 0;
    // The window starting at i = 0 covers -radius..radius. Positions outside the line count as 0,
    // so only 0..radius are summed.
    for (uint32_t i = 0; i <= radius && i < count; ++i)
        sum += line[i];
    for (uint32_t i = 0; i < count; ++i) {
        // Adding radius (half of span, rounded down) before dividing rounds to the nearest value.
        // Example, radius 1 on 0, 255, 0: each output is (255 + 1) / 3 = 85.
        values[i * step] = static_cast<uint8_t>((sum + radius) / span);
        // Slides the window from i to i + 1: index i + radius + 1 enters when it exists, and i -
        // radius leaves once it is a real position.
        const uint64_t enter = static_cast<uint64_t>(i) + radius + 1;
        if (enter < count)
            sum += line[enter];
        if (i >= radius)
            sum -= line[i - radius];
    }
}

}  // namespace

uint32_t edit_get_pixel(const PixelView& view, uint32_t x, uint32_t y)
{
    return get(image_view_row(view, y) + static_cast<size_t>(x) * 4);
}

int edit_set_pixel_if_diff(const PixelView& view, int32_t x, int32_t y, uint32_t colour)
{
    // The public form validates view and point itself, unlike the internal set_if_diff.
    if (!image_view_is_valid(view) || !inside(view, x, y))
        return EDIT_DRAW_FAILED;
    return set_if_diff(view, static_cast<uint32_t>(x), static_cast<uint32_t>(y), colour);
}

bool edit_colour_within_tolerance(uint32_t a, uint32_t b, uint32_t tolerance)
{
    // Compares each of the four channels in turn: blue, green, red, then alpha.
    for (int shift = 0; shift < 32; shift += 8) {
        const int da = static_cast<int>((a >> shift) & 0xFF), db = static_cast<int>((b >> shift) & 0xFF);
        const uint32_t diff = static_cast<uint32_t>(da > db ? da - db : db - da);
        if (diff > tolerance)
            return false;
    }
    return true;
}

bool edit_fill_mask_set(uint8_t* mask, uint64_t index)
{
    // Bit index & 7 of byte index >> 3, so the mask needs (pixels + 7) / 8 bytes.
    const uint8_t bit = static_cast<uint8_t>(1u << (index & 7));
    uint8_t& byte = mask[index >> 3];
    if (byte & bit)
        return false;
    byte |= bit;
    return true;
}

int edit_draw_thick_line(const PixelView& view, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t width,
                         uint32_t colour)
{
    if (!image_view_is_valid(view) || width < kEditStrokeMin || width > kEditStrokeMax)
        return EDIT_DRAW_FAILED;
    // Inside ±2^20 the doubled coordinates, their squares and len2 all fit int64, with only the
    // cross product needing 128 bits.
    if (x0 < -kLineReach || x0 > kLineReach || y0 < -kLineReach || y0 > kLineReach || x1 < -kLineReach ||
        x1 > kLineReach || y1 < -kLineReach || y1 > kLineReach)
        return EDIT_DRAW_FAILED;
    // Everything is doubled so the half-pixel shift of even widths stays an integer. Width 2,
    // click at (5,5): pixel (5,5) tests point (9,9) against (10,10), distance² 2 <= 4, painted.
    // Pixel (4,5) tests (7,9), distance² 10, not painted. The result is the 2 x 2 square from
    // (5,5).
    const int64_t p = (width & 1) ? 0 : 1;
    const int64_t ax = 2 * static_cast<int64_t>(x0), ay = 2 * static_cast<int64_t>(y0);
    const int64_t dx = 2 * (static_cast<int64_t>(x1) - x0), dy = 2 * (static_cast<int64_t>(y1) - y0);
    const int64_t len2 = dx * dx + dy * dy;
    const int64_t w = width;  // half the width, doubled
    // The bounding box widens by the full width, more than the half-width a capsule reaches, so no
    // covered pixel is missed. It is then clamped to the view.
    const int64_t left = clamp64((x0 < x1 ? x0 : x1) - w, 0, static_cast<int64_t>(view.width) - 1);
    const int64_t right = clamp64((x0 < x1 ? x1 : x0) + w, 0, static_cast<int64_t>(view.width) - 1);
    const int64_t top = clamp64((y0 < y1 ? y0 : y1) - w, 0, static_cast<int64_t>(view.height) - 1);
    const int64_t bottom = clamp64((y0 < y1 ? y1 : y0) + w, 0, static_cast<int64_t>(view.height) - 1);
    int result = EDIT_DRAW_UNCHANGED;
    // A box lying wholly outside the view draws nothing and answers unchanged rather than failing.
    // Otherwise the clamp would have pulled it onto an edge row or column.
    if ((x0 < x1 ? x1 : x0) + w < 0 || (y0 < y1 ? y1 : y0) + w < 0 || (x0 < x1 ? x0 : x1) - w >= view.width ||
        (y0 < y1 ? y0 : y1) - w >= view.height)
        return result;
    for (int64_t y = top; y <= bottom; ++y) {
        for (int64_t x = left; x <= right; ++x) {
            if (in_capsule(2 * x - p, 2 * y - p, ax, ay, dx, dy, len2, w))
                merge(&result, set_if_diff(view, static_cast<uint32_t>(x), static_cast<uint32_t>(y), colour));
        }
    }
    return result;
}

int edit_draw_stroke_segment(const PixelView& view, int tool, uint32_t colour, uint32_t width, bool filled,
                             int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    // Shape tools require both points inside the view, unlike edit_draw_thick_line, which accepts
    // off-view ends.
    if (!image_view_is_valid(view) || width < kEditStrokeMin || width > kEditStrokeMax || tool < 0 ||
        tool > EDIT_TOOL_ELLIPSE || !inside(view, x0, y0) || !inside(view, x1, y1))
        return EDIT_DRAW_FAILED;
    switch (tool) {
    case EDIT_TOOL_ARROW: return draw_arrow(view, colour, width, x0, y0, x1, y1);
    case EDIT_TOOL_RECTANGLE: return draw_rectangle(view, colour, width, filled, x0, y0, x1, y1);
    case EDIT_TOOL_ELLIPSE: return draw_ellipse(view, colour, width, filled, x0, y0, x1, y1);
    // Pen, eraser and line take this branch. The eraser differs only in the colour its caller
    // passes.
    default: return edit_draw_thick_line(view, x0, y0, x1, y1, width, colour);
    }
}

PixelRect edit_dirty_rect(uint32_t image_width, uint32_t image_height, uint32_t width, int32_t ax, int32_t ay,
                          int32_t bx, int32_t by)
{
    // The margin reaches beyond any pixel a shape or arrow barb of this width can paint. Example:
    // width 3 from (10,10) to (20,5) gives margin 28, x 0..49 (right exclusive).
    const int64_t margin = 4 * static_cast<int64_t>(width) + 16;
    const int64_t left = clamp64((ax < bx ? ax : bx) - margin, 0, image_width);
    const int64_t top = clamp64((ay < by ? ay : by) - margin, 0, image_height);
    // +1 turns the inclusive far corner into an exclusive edge. The clamp to image_width and
    // image_height keeps the rectangle inside the image.
    const int64_t right = clamp64(static_cast<int64_t>(ax < bx ? bx : ax) + margin + 1, 0, image_width);
    const int64_t bottom = clamp64(static_cast<int64_t>(ay < by ? by : ay) + margin + 1, 0, image_height);
    PixelRect rect;
    rect.x = static_cast<int32_t>(left);
    rect.y = static_cast<int32_t>(top);
    rect.width = right > left ? static_cast<int32_t>(right - left) : 0;
    rect.height = bottom > top ? static_cast<int32_t>(bottom - top) : 0;
    return rect;
}

bool edit_copy_rect(const PixelView& target, const PixelView& source, const PixelRect& rect)
{
    if (!image_view_is_valid(target) || !image_view_is_valid(source) || target.width != source.width ||
        target.height != source.height)
        return false;
    // A zero-sized rect succeeds without touching either view, but a negative size in it fails.
    if (rect.width == 0 || rect.height == 0)
        return rect.width >= 0 && rect.height >= 0;
    if (!image_view_contains_rect(target, rect))
        return false;
    const size_t bytes = static_cast<size_t>(rect.width) * 4;
    for (int32_t y = rect.y; y < rect.y + rect.height; ++y) {
        uint8_t* to = image_view_row(target, static_cast<uint32_t>(y)) + static_cast<size_t>(rect.x) * 4;
        const uint8_t* from = image_view_row(source, static_cast<uint32_t>(y)) + static_cast<size_t>(rect.x) * 4;
        // Skips the copy when both views share one buffer. memmove covers any other overlap.
        if (to != from)
            std::memmove(to, from, bytes);
    }
    return true;
}

int edit_flood_fill(const PixelView& view, int32_t x, int32_t y, uint32_t colour, uint32_t tolerance)
{
    if (!image_view_is_valid(view) || !inside(view, x, y) || tolerance > 255)
        return EDIT_DRAW_FAILED;
    const uint32_t seed = edit_get_pixel(view, static_cast<uint32_t>(x), static_cast<uint32_t>(y));
    // With tolerance 0 the region would be repainted in the colour it already has, so the search
    // is skipped.
    if (tolerance == 0 && seed == colour)
        return EDIT_DRAW_UNCHANGED;
    const uint64_t width = view.width, count = width * view.height;

    struct Seed {
        uint32_t x, y;
    };
    uint8_t* visited = static_cast<uint8_t*>(image_alloc_array_zeroed((count + 7) / 8, 1));
    // The stack starts at up to 256 seeds and doubles on demand, capped at the pixel count.
    uint64_t capacity = count < 256 ? count : 256;
    Seed* stack = static_cast<Seed*>(image_alloc_array(capacity, sizeof(Seed)));
    int result = visited && stack ? EDIT_DRAW_UNCHANGED : EDIT_DRAW_FAILED;
    uint64_t depth = 0;
    auto matches = [&](uint32_t px, uint32_t py) {
        return edit_colour_within_tolerance(edit_get_pixel(view, px, py), seed, tolerance);
    };
    auto is_visited = [&](uint32_t px, uint32_t py) {
        const uint64_t index = py * width + px;
        return (visited[index >> 3] >> (index & 7)) & 1;
    };
    // A seed is marked when pushed, so no pixel enters the stack twice and
    // the stack never needs more entries than there are pixels.
    auto push = [&](uint32_t px, uint32_t py) {
        if (depth == capacity) {
            const uint64_t grown = capacity * 2 < count ? capacity * 2 : count;
            // When the stack can no longer grow, the push fails and the whole fill answers
            // EDIT_DRAW_FAILED. Spans painted so far stay painted.
            Seed* bigger = grown > capacity ? static_cast<Seed*>(image_alloc_array(grown, sizeof(Seed))) : nullptr;
            if (!bigger)
                return false;
            std::memcpy(bigger, stack, depth * sizeof(Seed));
            image_free(stack);
            stack = bigger;
            capacity = grown;
        }
        edit_fill_mask_set(visited, py * width + px);
        stack[depth++] = Seed{px, py};
        return true;
    };
    // An allocation failure above leaves result FAILED, so neither the push nor the loop runs, and
    // both buffers are still freed below.
    if (result != EDIT_DRAW_FAILED && !push(static_cast<uint32_t>(x), static_cast<uint32_t>(y)))
        result = EDIT_DRAW_FAILED;
    while (result != EDIT_DRAW_FAILED && depth > 0) {
        const Seed s = stack[--depth];
        uint32_t left = s.x, right = s.x;
        // Each popped seed grows left and right over unvisited matching pixels, marking them as it
        // goes, to the widest run on its row.
        while (left > 0 && !is_visited(left - 1, s.y) && matches(left - 1, s.y))
            edit_fill_mask_set(visited, s.y * width + --left);
        while (right + 1 < view.width && !is_visited(right + 1, s.y) && matches(right + 1, s.y))
            edit_fill_mask_set(visited, s.y * width + ++right);
        // The span is painted before its neighbours are scanned. The visited check comes before
        // matches, so painted pixels are never taken up a second time.
        for (uint32_t px = left; px <= right; ++px)
            merge(&result, set_if_diff(view, px, s.y, colour));
        // For the rows above and below, one seed is pushed per run of unvisited matching pixels
        // under the span. The rest of each run is picked up when that seed's own span grows.
        for (int dir = -1; dir <= 1 && result != EDIT_DRAW_FAILED; dir += 2) {
            const int64_t row = static_cast<int64_t>(s.y) + dir;
            if (row < 0 || row >= view.height)
                continue;
            const uint32_t ny = static_cast<uint32_t>(row);
            uint32_t px = left;
            while (px <= right) {
                if (is_visited(px, ny) || !matches(px, ny)) {
                    ++px;
                    continue;
                }
                if (!push(px, ny)) {
                    result = EDIT_DRAW_FAILED;
                    break;
                }
                ++px;
                while (px <= right && !is_visited(px, ny) && matches(px, ny))
                    ++px;
            }
        }
    }
    image_free(stack);
    image_free(visited);
    return result;
}

int edit_draw_blend_layer(const PixelView& target, const PixelView& layer, int32_t x, int32_t y, bool replace,
                          uint32_t colour)
{
    if (!image_view_is_valid(target) || !image_view_is_valid(layer) || !reach_ok(x, y))
        return EDIT_DRAW_FAILED;
    int result = EDIT_DRAW_UNCHANGED;
    // The clamps give the part of the layer that lands inside the target. A layer wholly outside
    // leaves an empty range and answers unchanged.
    const int64_t y_from = clamp64(-static_cast<int64_t>(y), 0, layer.height);
    const int64_t y_to = clamp64(static_cast<int64_t>(target.height) - y, 0, layer.height);
    const int64_t x_from = clamp64(-static_cast<int64_t>(x), 0, layer.width);
    const int64_t x_to = clamp64(static_cast<int64_t>(target.width) - x, 0, layer.width);
    for (int64_t ly = y_from; ly < y_to; ++ly) {
        const uint8_t* src = image_view_row(layer, static_cast<uint32_t>(ly));
        uint8_t* dst = image_view_row(target, static_cast<uint32_t>(ly + y));
        for (int64_t lx = x_from; lx < x_to; ++lx) {
            const uint8_t* s = src + lx * 4;
            const uint32_t a = s[3];
            if (a == 0)
                continue;
            uint8_t* d = dst + (lx + x) * 4;
            uint32_t out;
            if (replace) {
                out = colour;
            } else {
                const uint32_t r = d[3];
                // t is 255 times the output alpha of "over": a * 255 + r * (255 - a). Since a > 0
                // here, t >= 255 and the divisions below are safe.
                const uint32_t t = 255 * a + (255 - a) * r;
                out = ((t + 127) / 255) << 24;
                for (int c = 0; c < 3; ++c) {
                    // Each channel is the alpha-weighted mean of source and destination, rounded
                    // by t / 2. With a = 255 it comes out exactly s[c]. With a = 128 over r = 255,
                    // t = 65025 and alpha stays 255.
                    const uint32_t v = (255 * a * s[c] + t / 2 + r * (255 - a) * d[c]) / t;
                    out |= (v > 255 ? 255 : v) << (8 * c);
                }
            }
            if (get(d) != out) {
                put(d, out);
                result = EDIT_DRAW_CHANGED;
            }
        }
    }
    return result;
}

int edit_draw_blend_overlay(const PixelView& target, const PixelView& source, const PixelView& mask, int32_t x,
                            int32_t y)
{
    if (!image_view_is_valid(target) || !image_view_is_valid(source) || !image_view_is_valid(mask) ||
        target.width != source.width || target.height != source.height || !reach_ok(x, y))
        return EDIT_DRAW_FAILED;
    int result = EDIT_DRAW_UNCHANGED;
    const int64_t y_from = clamp64(-static_cast<int64_t>(y), 0, mask.height);
    const int64_t y_to = clamp64(static_cast<int64_t>(target.height) - y, 0, mask.height);
    const int64_t x_from = clamp64(-static_cast<int64_t>(x), 0, mask.width);
    const int64_t x_to = clamp64(static_cast<int64_t>(target.width) - x, 0, mask.width);
    for (int64_t my = y_from; my < y_to; ++my) {
        const uint8_t* m = image_view_row(mask, static_cast<uint32_t>(my));
        uint8_t* d = image_view_row(target, static_cast<uint32_t>(my + y));
        const uint8_t* s = image_view_row(source, static_cast<uint32_t>(my + y));
        for (int64_t mx = x_from; mx < x_to; ++mx) {
            // Only the mask's alpha matters here: any pixel with alpha above 0 selects the source
            // pixel in full, with no blending.
            if (m[mx * 4 + 3] == 0)
                continue;
            const int64_t at = (mx + x) * 4;
            if (std::memcmp(d + at, s + at, 4) != 0) {
                std::memcpy(d + at, s + at, 4);
                result = EDIT_DRAW_CHANGED;
            }
        }
    }
    return result;
}

bool edit_alpha_bounds(const PixelView& view, PixelRect* bounds)
{
    if (!image_view_is_valid(view))
        return false;
    // The sentinels start past the opposite edges, so the first opaque pixel sets all four bounds.
    // right < 0 afterwards means none was found.
    int64_t left = view.width, right = -1, top = view.height, bottom = -1;
    for (uint32_t y = 0; y < view.height; ++y) {
        const uint8_t* row = image_view_row(view, y);
        for (uint32_t x = 0; x < view.width; ++x) {
            if (row[x * 4 + 3] == 0)
                continue;
            if (x < left)
                left = x;
            if (x > right)
                right = x;
            if (y < top)
                top = y;
            // Rows are scanned in increasing order, so the last opaque row seen is the bottom.
            bottom = y;
        }
    }
    if (right < 0)
        return false;
    bounds->x = static_cast<int32_t>(left);
    bounds->y = static_cast<int32_t>(top);
    bounds->width = static_cast<int32_t>(right - left + 1);
    bounds->height = static_cast<int32_t>(bottom - top + 1);
    return true;
}

bool edit_draw_brush_mask(const PixelView& view, uint32_t radius, uint32_t colour)
{
    if (radius > kEditBrushMaxRadius || !image_view_is_valid(view))
        return false;
    const uint32_t w = view.width, h = view.height;
    // Radius 0 skips the blur entirely and only recolours the pixels.
    if (radius > 0) {
        // The alpha channel is copied to a compact plane so the vertical pass can step by w bytes.
        // line is the blur's scratch row, sized for the longer side.
        uint8_t* alpha = static_cast<uint8_t*>(image_alloc_array(static_cast<uint64_t>(w) * h, 1));
        uint8_t* line = static_cast<uint8_t*>(image_alloc_array(w > h ? w : h, 1));
        if (!alpha || !line) {
            image_free(alpha);
            image_free(line);
            return false;
        }
        for (uint32_t y = 0; y < h; ++y) {
            const uint8_t* row = image_view_row(view, y);
            for (uint32_t x = 0; x < w; ++x)
                alpha[static_cast<size_t>(y) * w + x] = row[x * 4 + 3];
        }
        // Three box-blur rounds give a smoother falloff than one. Each round runs every row and
        // then every column.
        for (int round = 0; round < 3; ++round) {
            for (uint32_t y = 0; y < h; ++y)
                box_blur_line(alpha + static_cast<size_t>(y) * w, w, 1, radius, line);
            for (uint32_t x = 0; x < w; ++x)
                box_blur_line(alpha + x, h, w, radius, line);
        }
        for (uint32_t y = 0; y < h; ++y) {
            uint8_t* row = image_view_row(view, y);
            for (uint32_t x = 0; x < w; ++x)
                row[x * 4 + 3] = alpha[static_cast<size_t>(y) * w + x];
        }
        image_free(line);
        image_free(alpha);
    }
    // Every pixel, transparent ones included, takes the colour's blue, green and red, leaving only
    // the alpha to shape the brush.
    for (uint32_t y = 0; y < h; ++y) {
        uint8_t* row = image_view_row(view, y);
        for (uint32_t x = 0; x < w; ++x) {
            row[x * 4 + 0] = static_cast<uint8_t>(colour);
            row[x * 4 + 1] = static_cast<uint8_t>(colour >> 8);
            row[x * 4 + 2] = static_cast<uint8_t>(colour >> 16);
        }
    }
    return true;
}
