/*
 * Works out where the effects dialog window goes, using rectangle arithmetic only.
 * effect_dialog_place first puts the dialog one margin to the right of the main window,
 * top-aligned. It then picks the monitor the dialog overlaps most, falling back to the monitor
 * nearest the main window. If that monitor's work area holds the dialog's horizontal span and full
 * height, only the top edge is clamped. Otherwise the dialog is anchored in the bottom-right
 * corner of the image area, clipped to the work area and shrunk if needed. effect_dialog_scale and
 * effect_dialog_scaled_rect then turn that shrinkage into a content factor and a window rectangle
 * that keeps the placed right and bottom edges.
 */
#include "edit/effect_place_rules.h"

#include <algorithm>

namespace {

int64_t overlap_area(UiRect a, UiRect b)
{
    // The subtractions are done in 64 bits so extreme int32 edges cannot wrap. For example, spans
    // 0..100 and 50..200 give w = 100 - 50 = 50.
    const int64_t w = int64_t{std::min(a.right, b.right)} - std::max(a.left, b.left);
    const int64_t h = int64_t{std::min(a.bottom, b.bottom)} - std::max(a.top, b.top);
    return w > 0 && h > 0 ? w * h : 0;
}

// Squared distance between two rectangles (0 when they touch or overlap).
int64_t distance2(UiRect a, UiRect b)
{
    // Only one of the two gaps can be positive: b.left - a.right when b lies to the right, a.left
    // - b.right when it lies to the left. For example, a.right 100 and b.left 130 give dx = 30.
    const int64_t dx = std::max<int64_t>({0, int64_t{b.left} - a.right, int64_t{a.left} - b.right});
    const int64_t dy = std::max<int64_t>({0, int64_t{b.top} - a.bottom, int64_t{a.top} - b.bottom});
    return dx * dx + dy * dy;
}

bool fits_beside(UiRect candidate, UiRect work, int32_t dialog_height)
{
    // The vertical position is not tested here. The caller clamps the top afterwards, so only the
    // work area's height has to hold the dialog.
    return candidate.left >= work.left && candidate.right <= work.right &&
           int64_t{work.bottom} - work.top >= dialog_height;
}

// The inset of one axis: the margin, but at most (extent - 1) / 2.
int64_t inset_of(int64_t extent, int32_t margin)
{
    // Two insets always leave at least one pixel when the extent is at least 1. For example,
    // extent 10 with margin 8 gives min(8, 9 / 2 = 4) = 4, and extent 0 gives 0.
    return std::min<int64_t>(margin, std::max<int64_t>((extent - 1) / 2, 0));
}

}  // namespace

int32_t effect_dialog_margin(int32_t dpi)
{
    // Adding 48 (half of 96) rounds to the nearest pixel. For example, dpi 120 gives 1008 / 96 =
    // 10.
    const int64_t scaled = (int64_t{8} * (dpi > 0 ? dpi : 96) + 48) / 96;
    return static_cast<int32_t>(std::clamp<int64_t>(scaled, 0, INT32_MAX));
}

int32_t effect_monitor_overlapping_most(const EffectMonitor* monitors, uint32_t count, UiRect rect)
{
    // best_area starts at 0 and the test is strict, so a monitor needs a positive shared area to
    // win. On ties the lower index wins.
    int32_t best = -1;
    int64_t best_area = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const int64_t area = overlap_area(monitors[i].monitor, rect);
        if (area > best_area) {
            best_area = area;
            best = static_cast<int32_t>(i);
        }
    }
    return best;
}

int32_t effect_monitor_nearest(const EffectMonitor* monitors, uint32_t count, UiRect rect)
{
    const int32_t most = effect_monitor_overlapping_most(monitors, count, rect);
    // A monitor that is overlapped wins outright. With no monitors this returns -1.
    if (most >= 0 || count == 0)
        return most;
    int32_t best = 0;
    for (uint32_t i = 1; i < count; ++i) {
        // The strict comparison keeps the earlier monitor when distances tie.
        if (distance2(monitors[i].monitor, rect) < distance2(monitors[best].monitor, rect))
            best = static_cast<int32_t>(i);
    }
    return best;
}

EffectPlacement effect_dialog_place(const EffectPlaceInput& in)
{
    const int32_t dw = std::max(in.dialog_width, 0), dh = std::max(in.dialog_height, 0);
    UiRect candidate{};
    candidate.left = static_cast<int32_t>(std::clamp<int64_t>(int64_t{in.main.right} + in.margin, INT32_MIN, INT32_MAX - dw));
    candidate.top = in.main.top;
    candidate.right = candidate.left + dw;
    candidate.bottom = static_cast<int32_t>(std::min<int64_t>(int64_t{candidate.top} + dh, INT32_MAX));
    EffectPlacement out{candidate, false};
    if (!in.monitors || in.monitor_count == 0)
        return out;

    // count is nonzero here, so the nearest-monitor fallback always yields a valid index.
    int32_t index = effect_monitor_overlapping_most(in.monitors, in.monitor_count, candidate);
    if (index < 0 || !fits_beside(candidate, in.monitors[index].work, dh))
        index = effect_monitor_nearest(in.monitors, in.monitor_count, in.main);
    const UiRect work = in.monitors[index].work;

    if (fits_beside(candidate, work, dh)) {
        // fits_beside has ensured the work height is at least dh. The max keeps clamp's low bound
        // at or below its high bound. For example, work 0..1040, dh 600 and main.top 700 give top
        // 440.
        const int64_t top = std::clamp<int64_t>(in.main.top, work.top, std::max<int64_t>(int64_t{work.bottom} - dh, work.top));
        out.rect.top = static_cast<int32_t>(top);
        out.rect.bottom = static_cast<int32_t>(top + dh);
        return out;
    }

    // Into the image area's bottom-right corner on that screen.
    UiRect area{std::max(in.image_area.left, work.left), std::max(in.image_area.top, work.top),
                std::min(in.image_area.right, work.right), std::min(in.image_area.bottom, work.bottom)};
    // If the image area does not intersect the work area, the whole work area is used.
    if (area.left >= area.right || area.top >= area.bottom)
        area = work;
    const int64_t extent_x = int64_t{area.right} - area.left, extent_y = int64_t{area.bottom} - area.top;
    const int64_t inset_x = inset_of(extent_x, in.margin), inset_y = inset_of(extent_y, in.margin);
    // For example, an area 500 wide with margin 8 and dw 600 gives width min(600, 484) = 484, so
    // reduced becomes true.
    const int64_t width = std::min<int64_t>(dw, std::max<int64_t>(extent_x - 2 * inset_x, 1));
    const int64_t height = std::min<int64_t>(dh, std::max<int64_t>(extent_y - 2 * inset_y, 1));
    out.rect.right = static_cast<int32_t>(area.right - inset_x);
    out.rect.bottom = static_cast<int32_t>(area.bottom - inset_y);
    out.rect.left = static_cast<int32_t>(out.rect.right - width);
    out.rect.top = static_cast<int32_t>(out.rect.bottom - height);
    out.reduced = width < dw || height < dh;
    return out;
}

double effect_dialog_scale(int32_t reduced_w, int32_t reduced_h, int32_t client_w, int32_t client_h,
                           int32_t window_w, int32_t window_h)
{
    const double cw = client_w > 0 ? client_w : 1, ch = client_h > 0 ? client_h : 1;
    // Subtracting the frame (window - client) from the reduced size leaves the client extent
    // available. For example, window 620, client 600 and reduced 484 give 464 / 600 ≈ 0.773.
    const double sx = (static_cast<double>(reduced_w) + client_w - window_w) / cw;
    const double sy = (static_cast<double>(reduced_h) + client_h - window_h) / ch;
    return std::min(sx, sy);
}

UiRect effect_dialog_scaled_rect(UiRect placed, int32_t client_w, int32_t client_h, int32_t window_w,
                                 int32_t window_h, double s)
{
    // Continuing that example, 20 + trunc(600 × 0.773) = 483.
    const int64_t width = int64_t{window_w} - client_w + static_cast<int64_t>(client_w * s);
    const int64_t height = int64_t{window_h} - client_h + static_cast<int64_t>(client_h * s);
    return UiRect{static_cast<int32_t>(placed.right - width), static_cast<int32_t>(placed.bottom - height),
                  placed.right, placed.bottom};
}
