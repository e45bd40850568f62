#include "core/ui_place_rules.h"

namespace {

// Position of a span of length size centred on [low, high) and then pushed
// inside [area_low, area_high). 64-bit: rectangles near INT32 limits must not
// overflow the sums.
int32_t centre_span(int64_t low, int64_t high, int64_t size, int64_t area_low, int64_t area_high)
{
    int64_t at = low + (high - low - size) / 2;
    if (at + size > area_high)
        at = area_high - size;
    if (at < area_low)
        at = area_low;
    return static_cast<int32_t>(at);
}

}  // namespace

UiRect ui_center_rect(int32_t width, int32_t height, UiRect owner, UiRect work)
{
    const int64_t work_w = static_cast<int64_t>(work.right) - work.left;
    const int64_t work_h = static_cast<int64_t>(work.bottom) - work.top;
    int64_t w = width < 0 ? 0 : width;
    int64_t h = height < 0 ? 0 : height;
    if (work_w > 0 && w > work_w)
        w = work_w;
    if (work_h > 0 && h > work_h)
        h = work_h;
    UiRect r;
    r.left = centre_span(owner.left, owner.right, w, work.left, work.right);
    r.top = centre_span(owner.top, owner.bottom, h, work.top, work.bottom);
    r.right = static_cast<int32_t>(r.left + w);
    r.bottom = static_cast<int32_t>(r.top + h);
    return r;
}
