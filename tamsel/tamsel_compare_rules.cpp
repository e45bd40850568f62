/*
 * Holds the window-independent geometry and rules of the two-pane view: control rectangles from
 * the client size, the image's shown size and position from fit, zoom and pan, zoom steps, a
 * remembered level per format group, and which controls are enabled. It uses no window calls;
 * tamsel_view_clamp_pan relies on tamsel_view_place being rerun.
 */
#include "tamsel/tamsel_compare_rules.h"

namespace {

// x, y, width, height of each place: a base plus multiples of the pane width
// P, the client width W and the client height H.
struct PlaceRow {
    int x, x_per_pane;
    int y, y_from_bottom;  // y_from_bottom: y counts from H
    int width, width_per_pane, width_from_client;  // width_from_client: W + width
    int height, height_from_bottom;                // height_from_bottom: H + height
};

// For example, with W = 1000 and H = 700 the pane is 482 wide and 442 high. The left pane spans
// 12..494 and the right pane 506..988, and the quality slider sits at y = 538.
const PlaceRow kRows[TAMSEL_PLACE_COUNT] = {
    {12, 0, 12, 0, 106, 0, 0, 30, 0},        // Open
    {126, 0, 12, 0, 152, 0, 0, 30, 0},       // Save
    {302, 0, 12, 0, 62, 0, 0, 30, 0},        // 1:1
    {372, 0, 12, 0, 94, 0, 0, 30, 0},        // Fit
    {480, 0, 12, 0, 34, 0, 0, 30, 0},        // -
    {520, 0, 12, 0, 34, 0, 0, 30, 0},        // +
    {570, 0, 20, 0, 180, 0, 0, 22, 0},       // zoom label
    {12, 0, 58, 0, 0, 1, 0, 24, 0},          // left info
    {24, 1, 58, 0, 0, 1, 0, 24, 0},          // right info
    {12, 0, 88, 0, 0, 1, 0, -258, 1},        // left pane
    {24, 1, 88, 0, 0, 1, 0, -258, 1},        // right pane
    {12, 0, -155, 1, 106, 0, 0, 24, 0},      // quality label
    {124, 0, -162, 1, 30, 0, 0, 30, 0},      // quality -
    {446, 0, -162, 1, 30, 0, 0, 30, 0},      // quality +
    {160, 0, -162, 1, 280, 0, 0, 36, 0},     // quality slider
    {486, 0, -155, 1, 40, 0, 0, 24, 0},      // quality value
    {12, 0, -122, 1, 150, 0, 0, 28, 0},      // lossless
    {174, 0, -122, 1, 80, 0, 0, 28, 0},      // level label
    {254, 0, -122, 1, 30, 0, 0, 28, 0},      // level -
    {290, 0, -122, 1, 150, 0, 0, 30, 0},     // level slider
    {446, 0, -122, 1, 30, 0, 0, 28, 0},      // level +
    {486, 0, -122, 1, 40, 0, 0, 24, 0},      // level value
    {12, 0, -79, 1, -24, 0, 1, 24, 0},       // hint line
    {12, 0, -43, 1, -124, 0, 1, 24, 0},      // status line
};

int at_least(int value, int low) { return value < low ? low : value; }

}  // namespace

// The 36 pixels cover three 12-pixel margins. A negative difference shifts to a negative value,
// which is then floored at 0.
int tamsel_pane_width(int client_width) { return at_least((client_width - 36) >> 1, 0); }

int tamsel_pane_height(int client_height) { return at_least(client_height - 258, 0); }

TamselRect tamsel_place_rect(int place, int client_width, int client_height)
{
    if (place < 0 || place >= TAMSEL_PLACE_COUNT)
        return TamselRect{0, 0, 0, 0};
    const PlaceRow& r = kRows[place];
    const int pane = tamsel_pane_width(client_width);
    TamselRect rect;
    rect.x = r.x + r.x_per_pane * pane;
    rect.y = r.y + (r.y_from_bottom ? client_height : 0);
    rect.width = r.width + r.width_per_pane * pane + (r.width_from_client ? client_width : 0);
    // With height_from_bottom set, the row's height value is not read; the height comes from
    // tamsel_pane_height, which is H − 258 floored at zero.
    rect.height = r.height_from_bottom ? tamsel_pane_height(client_height) : r.height;
    rect.width = at_least(rect.width, 0);
    return rect;
}

void tamsel_view_place(TamselView* view)
{
    // The 64-bit values keep the cross products in the fit test from overflowing for large images.
    const int64_t w = view->source_width, h = view->source_height;
    const int64_t pane_w = view->pane_width, pane_h = view->pane_height;
    if (w == 0 || h == 0) {
        view->shown_width = view->shown_height = 0;
        view->shown_x = view->shown_y = 0;
        return;
    }
    int64_t shown_w = w, shown_h = h;
    if (view->fit) {
        // Fitting only shrinks: an image that already fits is shown at its own size.
        if (w > pane_w || h > pane_h) {
            // For example, 4000×3000 in an 800×500 pane gives 2,000,000 < 2,400,000, so the height
            // limits the image and it is shown at 666×500.
            if (pane_h * w < pane_w * h) {
                shown_h = pane_h;
                shown_w = pane_h * w / h;
            } else {
                shown_w = pane_w;
                shown_h = pane_w * h / w;
            }
        }
    } else {
        shown_w = static_cast<int64_t>(static_cast<uint32_t>(w) * view->zoom / 100u);
        shown_h = static_cast<int64_t>(static_cast<uint32_t>(h) * view->zoom / 100u);
    }
    // Each shown side is at least one pixel, however small the zoom or the ratio.
    view->shown_width = static_cast<int>(shown_w < 1 ? 1 : shown_w);
    view->shown_height = static_cast<int>(shown_h < 1 ? 1 : shown_h);
    // The image is centred by half the difference, and the arithmetic shift floors odd negative
    // differences (−5 gives −3); the pan is then added.
    view->shown_x = ((view->pane_width - view->shown_width) >> 1) + view->pan_x;
    view->shown_y = ((view->pane_height - view->shown_height) >> 1) + view->pan_y;
}

namespace {

int clamp_axis(int pan, int shown, int pane)
{
    if (shown <= pane)
        return 0;
    // The pan may move the image by up to half its overflow, rounded up. For example, shown 1000
    // in a pane of 600 gives a limit of 200, so a pan of 250 becomes 200.
    const int limit = (shown - pane + 1) / 2;
    return pan < -limit ? -limit : (pan > limit ? limit : pan);
}

}  // namespace

void tamsel_view_clamp_pan(TamselView* view)
{
    // The first placement gives the shown size under the current fit and zoom; the second moves
    // the image to the clamped pan.
    tamsel_view_place(view);
    view->pan_x = clamp_axis(view->pan_x, view->shown_width, view->pane_width);
    view->pan_y = clamp_axis(view->pan_y, view->shown_height, view->pane_height);
    tamsel_view_place(view);
}

uint32_t tamsel_zoom_clamp(int64_t percent)
{
    if (percent < TAMSEL_ZOOM_MIN)
        return TAMSEL_ZOOM_MIN;
    if (percent > TAMSEL_ZOOM_MAX)
        return TAMSEL_ZOOM_MAX;
    return static_cast<uint32_t>(percent);
}

uint32_t tamsel_zoom_step_of(uint32_t zoom, bool in)
{
    const int64_t z = zoom;
    // Zooming in rounds up, so 100 becomes 125 and 1 becomes 2 instead of staying the same;
    // zooming out truncates, so 125 goes back to 100.
    return tamsel_zoom_clamp(in ? (z * 5 + 3) / 4 : z * 4 / 5);
}

uint32_t tamsel_zoom_fit_of(const TamselView* view)
{
    // With no image the current zoom is kept.
    if (view->source_width == 0 || view->source_height == 0)
        return view->zoom;
    const int64_t by_width = static_cast<int64_t>(view->pane_width) * 100 / view->source_width;
    const int64_t by_height = static_cast<int64_t>(view->pane_height) * 100 / view->source_height;
    int64_t zoom = by_width < by_height ? by_width : by_height;
    // The smaller ratio is truncated and capped at 100, so the fit zoom never enlarges, just as
    // fit mode in tamsel_view_place does. The 800×500 example gives 20 and 16, so the result is
    // 16.
    if (zoom > 100)
        zoom = 100;
    return tamsel_zoom_clamp(zoom);
}

bool tamsel_levels_choose_format(TamselLevels* levels, int format)
{
    // An out-of-range format or the current one changes nothing and returns false.
    if (format < TAMSEL_FORMAT_JPEG || format > TAMSEL_FORMAT_AVIF || format == levels->format)
        return false;
    // AVIF keeps its own level and all other formats share one. Switching from WebP at level 6 to
    // AVIF stores 6 in saved_other and loads saved_avif.
    if (levels->format == TAMSEL_FORMAT_AVIF)
        levels->saved_avif = levels->level;
    else
        levels->saved_other = levels->level;
    levels->format = format;
    levels->level = format == TAMSEL_FORMAT_AVIF ? levels->saved_avif : levels->saved_other;
    return true;
}

TamselEnabled tamsel_enabled_for(int format, int lossless)
{
    TamselEnabled e;
    // JPEG has neither lossless nor a level. Quality is off for PNG and for WebP or AVIF when
    // lossless is on.
    e.lossless = format != TAMSEL_FORMAT_JPEG;
    e.level = format != TAMSEL_FORMAT_JPEG;
    e.quality = !(format == TAMSEL_FORMAT_PNG ||
                  ((format == TAMSEL_FORMAT_WEBP || format == TAMSEL_FORMAT_AVIF) && lossless));
    e.hint_slot = format == TAMSEL_FORMAT_PNG ? 30 : 7;
    return e;
}

int tamsel_step_within(int value, int delta, int low, int high)
{
    // The sum is formed in 64 bits, so a value near INT_MAX plus a positive delta clamps to high
    // instead of wrapping.
    const int64_t v = static_cast<int64_t>(value) + delta;
    return v < low ? low : (v > high ? high : static_cast<int>(v));
}
