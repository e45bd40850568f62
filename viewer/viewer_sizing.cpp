/*
 * Pure arithmetic for the viewer's zoom, fit, window size, scroll bars and point mapping.
 * Intermediates are worked in 64 bits and then saturated or clamped back to int.
 * viewer_size_for_new_image fits an oversized image with viewer_fit_size_keep_aspect and takes its
 * zoom from viewer_fit_zoom. That function and viewer_size_for_zoom both end in
 * viewer_place_in_work_area. viewer_display_rect turns a zoom or fit size into the on-screen
 * rectangle that viewer_point_to_pixel maps back to image pixels. No state is shared, so each
 * result depends only on the arguments.
 */
#include "viewer/viewer_sizing.h"

#include <algorithm>
#include <climits>

namespace {

// Narrows a 64-bit intermediate to int by pinning it at INT_MAX or INT_MIN instead of letting the
// conversion wrap.
int saturate(int64_t value)
{
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

}  // namespace

// Keeps a requested zoom inside VIEWER_ZOOM_MIN..VIEWER_ZOOM_MAX, so 0 becomes 1 and 5000 becomes
// 3200.
int viewer_clamp_zoom(int percent) { return std::clamp(percent, static_cast<int>(VIEWER_ZOOM_MIN), static_cast<int>(VIEWER_ZOOM_MAX)); }

int viewer_mul_div(int64_t n, int64_t numerator, int64_t denominator)
{
    // A zero denominator yields 0 rather than a division by zero.
    if (denominator == 0)
        return 0;
    // |n|, |numerator| stay within 32 bits for every caller, so the product fits.
    const int64_t product = n * numerator;
    // Rounds half away from zero on magnitudes: the sign is set aside, half the divisor's
    // magnitude is added, and the sign is restored. Example: n=3, numerator=50, denominator=100
    // gives product 150, half 50, (150+50)/100 = 2; with n=-3 the result is -2.
    const int64_t half = (denominator < 0 ? -denominator : denominator) / 2;
    const bool negative = (product < 0) != (denominator < 0);
    const int64_t magnitude = ((product < 0 ? -product : product) + half) / (denominator < 0 ? -denominator : denominator);
    return saturate(negative ? -magnitude : magnitude);
}

void viewer_fit_size_keep_aspect(int image_w, int image_h, int avail_w, int avail_h, int* out_w, int* out_h)
{
    // Raising zero or negative sizes to 1 keeps the divisions below away from zero and guarantees
    // a result of at least 1 per side.
    avail_w = std::max(avail_w, 1);
    avail_h = std::max(avail_h, 1);
    image_w = std::max(image_w, 1);
    image_h = std::max(image_h, 1);
    int64_t w, h;
    // An image no larger than the available area keeps its own size, so fitting never enlarges.
    if (image_w <= avail_w && image_h <= avail_h) {
        w = image_w;
        h = image_h;
    } else if (static_cast<int64_t>(avail_h) * image_w < static_cast<int64_t>(avail_w) * image_h) {
        // The image is relatively taller than the area, which is compared by cross-multiplication,
        // so the height is pinned and the width scaled down with truncation. Example: 1000×2000
        // into 800×600 gives 600×1000 = 600,000 < 800×2000 = 1,600,000, so h = 600 and w =
        // 600×1000/2000 = 300.
        h = avail_h;
        w = static_cast<int64_t>(avail_h) * image_w / image_h;
    } else {
        // Otherwise the width is pinned. Example: 2000×1000 into 800×600 gives w = 800 and h =
        // 800×1000/2000 = 400.
        w = avail_w;
        h = static_cast<int64_t>(avail_w) * image_h / image_w;
    }
    *out_w = static_cast<int>(std::max<int64_t>(w, 1));
    *out_h = static_cast<int>(std::max<int64_t>(h, 1));
}

int viewer_fit_zoom(int fit_w, int image_w)
{
    // A non-positive image width cannot be divided by, so 100 % is reported.
    if (image_w <= 0)
        return 100;
    // Rounds the percentage to nearest and never reports more than 100, because a fit only
    // shrinks. Example: fit_w 799, image_w 2000 gives (79,900 + 1000)/2000 = 40.
    const int64_t zoom = (static_cast<int64_t>(fit_w) * 100 + image_w / 2) / image_w;
    return static_cast<int>(std::clamp<int64_t>(zoom, 1, 100));
}

ViewRect viewer_display_rect(const ViewRect& area, int image_w, int image_h, int zoom, int fit_w, int fit_h,
                             int scroll_x, int scroll_y)
{
    // A positive fit size overrides the zoom. Otherwise the side is image × zoom / 100 rounded by
    // viewer_mul_div, e.g. 333 at 150 % gives (49,950 + 50)/100 = 500.
    const int w = fit_w > 0 ? fit_w : viewer_mul_div(image_w, zoom, 100);
    const int h = fit_h > 0 ? fit_h : viewer_mul_div(image_h, zoom, 100);
    const int area_w = view_rect_width(area), area_h = view_rect_height(area);
    ViewRect r;
    // When the area is narrower than the image, the scroll offset shifts the image past the area's
    // edge. Otherwise the offset is ignored and the spare width is halved, the odd pixel going
    // right: area 0..801 with w 500 gives left 150.
    r.left = area_w < w ? area.left - scroll_x : area.left + (area_w - w) / 2;
    r.top = area_h < h ? area.top - scroll_y : area.top + (area_h - h) / 2;
    // right and bottom are saturated so that a huge zoomed size cannot wrap past INT_MAX.
    r.right = saturate(static_cast<int64_t>(r.left) + w);
    r.bottom = saturate(static_cast<int64_t>(r.top) + h);
    return r;
}

ViewRect viewer_place_in_work_area(const ViewRect& window, int width, int height, const ViewRect& work)
{
    int left = window.left, top = window.top;
    // The end is computed in 64 bits so left + width cannot overflow while being tested against
    // the work area.
    if (static_cast<int64_t>(left) + width > work.right)
        left = work.right - width;
    if (static_cast<int64_t>(top) + height > work.bottom)
        top = work.bottom - height;
    // Applied after the move, so a window wider than the work area starts at work.left and sticks
    // out on the right instead of the left.
    left = std::max(left, work.left);
    top = std::max(top, work.top);
    return ViewRect{left, top, left + width, top + height};
}

NewImageLayout viewer_size_for_new_image(const NewImageSizing* in)
{
    // The chrome is what the window has beyond its image area. It is assumed to stay the same
    // while the image area changes size.
    const int over_w = view_rect_width(in->window) - in->image_area_w;
    const int over_h = view_rect_height(in->window) - in->image_area_h;
    const int work_w = view_rect_width(in->work), work_h = view_rect_height(in->work);
    // With the drawing panel open, its height plus the chrome becomes a lower bound for the window
    // height; when closed (0) it adds no bound.
    const int panel_h = in->panel_h > 0 ? over_h + in->panel_h : 0;

    NewImageLayout out = {};
    int shown_w = in->image_w, shown_h = in->image_h;
    // Fit mode is chosen only when image plus chrome overflows the work area in either direction.
    // The room left after the chrome is then the fit target.
    if (static_cast<int64_t>(work_w) < static_cast<int64_t>(over_w) + in->image_w ||
        static_cast<int64_t>(work_h) < static_cast<int64_t>(over_h) + in->image_h) {
        viewer_fit_size_keep_aspect(in->image_w, in->image_h, work_w - over_w, work_h - over_h, &shown_w, &shown_h);
        out.fit = 1;
        // The fitted width fixes the reported zoom, so the zoom shown matches the width actually
        // drawn.
        out.zoom = viewer_fit_zoom(shown_w, in->image_w);
        out.fit_w = shown_w;
        out.fit_h = shown_h;
    } else {
        // The image fits at full size, so fit, fit_w and fit_h stay 0 from the zero-initialised
        // result.
        out.zoom = 100;
    }
    // The wanted size is the image plus chrome, but at least the scaled minimum. Both sides are
    // then cut to the work area, so the minimums cannot push the window past it.
    const int64_t wanted_w = std::max<int64_t>(static_cast<int64_t>(over_w) + shown_w, in->min_window_w);
    const int64_t wanted_h =
        std::max<int64_t>({static_cast<int64_t>(in->min_window_h), panel_h, static_cast<int64_t>(over_h) + shown_h});
    const int width = static_cast<int>(std::min<int64_t>(work_w, wanted_w));
    const int height = static_cast<int>(std::min<int64_t>(work_h, wanted_h));
    out.window = viewer_place_in_work_area(in->window, width, height, in->work);
    return out;
}

ViewRect viewer_size_for_zoom(const ZoomSizing* in)
{
    // The chrome is measured around layout_w × layout_h. The wanted size is chrome plus zoomed
    // content, but at least chrome plus min_client_w or min_area_h.
    const int over_w = view_rect_width(in->window) - in->layout_w;
    const int over_h = view_rect_height(in->window) - in->layout_h;
    const int work_w = view_rect_width(in->work), work_h = view_rect_height(in->work);
    const int64_t wanted_w = std::max<int64_t>(static_cast<int64_t>(saturate(static_cast<int64_t>(over_w) + in->display_w)),
                                               static_cast<int64_t>(over_w) + in->min_client_w);
    const int64_t wanted_h = std::max<int64_t>(static_cast<int64_t>(saturate(static_cast<int64_t>(over_h) + in->display_h)),
                                               static_cast<int64_t>(over_h) + in->min_area_h);
    int width = static_cast<int>(std::min<int64_t>(work_w, wanted_w));
    int height = static_cast<int>(std::min<int64_t>(work_h, wanted_h));

    // After the cut to the work area, a side that no longer holds its content will carry a scroll
    // bar.
    const bool fits_w = width - over_w >= in->display_w;
    const bool fits_h = height - over_h >= in->display_h;
    // A lone vertical bar takes width, so the window is widened by the bar when the work area
    // allows, keeping the content horizontally unscrolled. A lone horizontal bar adds its height
    // in the same way. When both sides overflow, the size is left as is.
    if (!fits_h && fits_w && static_cast<int64_t>(width) + in->vscroll_w <= work_w)
        width += in->vscroll_w;
    else if (!fits_w && fits_h && static_cast<int64_t>(height) + in->hscroll_h <= work_h)
        height += in->hscroll_h;
    return viewer_place_in_work_area(in->window, width, height, in->work);
}

ScrollbarNeed viewer_scrollbar_need(int w, int h, int content_w, int content_h, int vscroll_w, int hscroll_h)
{
    ScrollbarNeed need = {};
    need.horizontal = w < content_w;
    need.vertical = h < content_h;
    // A lone bar's thickness narrows the other side, which is then tested again. Example: w 500, h
    // 400, content 495×450 with a 17-wide bar: vertical is needed, and 500−17 = 483 < 495 makes
    // horizontal needed too.
    if (need.vertical && !need.horizontal)
        need.horizontal = w - vscroll_w < content_w;
    else if (need.horizontal && !need.vertical)
        need.vertical = h - hscroll_h < content_h;
    // The remaining view subtracts each bar shown and never drops below 1, even when the bars are
    // thicker than the layout.
    need.view_w = std::max(need.vertical ? w - vscroll_w : w, 1);
    need.view_h = std::max(need.horizontal ? h - hscroll_h : h, 1);
    return need;
}

int viewer_point_to_pixel(const ViewRect& display, int image_w, int image_h, int px, int py, int clamp, int* out_x,
                          int* out_y)
{
    // right − left of a scrolled, zoomed rectangle can exceed the int range, hence 64 bits.
    const int64_t dw = static_cast<int64_t>(display.right) - display.left;
    const int64_t dh = static_cast<int64_t>(display.bottom) - display.top;
    // An empty display or image cannot be mapped, so the call returns 0 without writing the
    // outputs.
    if (image_w <= 0 || image_h <= 0 || dw <= 0 || dh <= 0)
        return 0;
    if (clamp) {
        // Clamping keeps the right and bottom edges, which map to image_w and image_h. Without
        // clamp those edges count as outside and fail.
        px = std::clamp(px, display.left, display.right);
        py = std::clamp(py, display.top, display.bottom);
    } else if (px < display.left || px >= display.right || py < display.top || py >= display.bottom) {
        return 0;
    }
    // Truncating division maps display pixels to image pixels. For a 400-wide image shown over
    // 0..800, px 799 gives 399, and a clamped px 800 gives 400.
    const int64_t x = (static_cast<int64_t>(px) - display.left) * image_w / dw;
    const int64_t y = (static_cast<int64_t>(py) - display.top) * image_h / dh;
    *out_x = static_cast<int>(std::clamp<int64_t>(x, 0, image_w));
    *out_y = static_cast<int>(std::clamp<int64_t>(y, 0, image_h));
    return 1;
}
