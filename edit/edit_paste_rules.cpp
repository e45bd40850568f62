/*
 * Integer geometry for the two paste modes: fitting the pasted image into a selection, and sizing
 * the canvas for paste beside with both images' rectangles in it. Products of sides are formed in
 * 64 bits, and each function zeroes its output first, so a false return leaves an empty result.
 */
#include "edit/edit_paste_rules.h"

#include <algorithm>

#include "image/image_limits.h"

bool edit_paste_selection_target(const PixelRect& selection, uint32_t pasted_width, uint32_t pasted_height,
                                 bool keep_aspect, PixelRect* target)
{
    *target = PixelRect{};
    if (selection.width <= 0 || selection.height <= 0 || !image_size_ok(pasted_width, pasted_height))
        return false;
    PixelRect t = selection;
    if (keep_aspect) {
        const uint64_t sw = static_cast<uint64_t>(selection.width);
        const uint64_t sh = static_cast<uint64_t>(selection.height);
        const uint64_t pw = pasted_width, ph = pasted_height;
        uint64_t tw = 0, th = 0;
        // Cross-multiplying compares aspect ratios without division: when sw/sh < pw/ph the pasted
        // image is relatively wider, so it takes the selection's width and its height is scaled,
        // rounded to nearest. Example: selection 200 x 200, pasted 400 x 100 gives tw 200, th
        // (20000 + 200) / 400 = 50.
        if (sw * ph < sh * pw) {
            tw = sw;
            th = (sw * ph + pw / 2) / pw;
        } else {
            th = sh;
            tw = (sh * pw + ph / 2) / ph;
        }
        // A very thin pasted image could round to 0; the minimum of 1 keeps the target non-empty.
        tw = std::max<uint64_t>(tw, 1);
        th = std::max<uint64_t>(th, 1);
        t.width = static_cast<int32_t>(tw);
        t.height = static_cast<int32_t>(th);
        // Half the leftover space centres the target; the example above gets a y offset of (200 -
        // 50) / 2 = 75.
        t.x += (selection.width - t.width) / 2;
        t.y += (selection.height - t.height) / 2;
    }
    *target = t;
    return true;
}

bool edit_paste_beside_layout(uint32_t width, uint32_t height, uint32_t pw, uint32_t ph, int32_t side, bool fit,
                              EditBesideLayout* layout)
{
    *layout = EditBesideLayout{};
    if (side < EDIT_PASTE_RIGHT || side > EDIT_PASTE_ABOVE || !image_size_ok(width, height) ||
        !image_size_ok(pw, ph))
        return false;
    const bool horizontal = side == EDIT_PASTE_RIGHT || side == EDIT_PASTE_LEFT;
    uint64_t part_w = pw, part_h = ph;
    if (fit) {
        if (horizontal) {
            // Scales by shown height over pasted height, rounded: a 400 x 100 paste beside a
            // 300-high image becomes (120000 + 50) / 100 = 1200 x 300.
            part_w = std::max<uint64_t>((static_cast<uint64_t>(pw) * height + ph / 2) / ph, 1);
            part_h = height;
        } else {
            part_w = width;
            part_h = std::max<uint64_t>((static_cast<uint64_t>(ph) * width + pw / 2) / pw, 1);
        }
    }
    if (part_w > kImageMaxSide || part_h > kImageMaxSide)
        return false;
    // Side by side adds the widths and takes the larger height, stacked the reverse: the 1200 x
    // 300 part right of a 300 x 300 image gives 1500 x 300.
    const uint64_t rw = horizontal ? width + part_w : std::max<uint64_t>(width, part_w);
    const uint64_t rh = horizontal ? std::max<uint64_t>(height, part_h) : height + part_h;
    if (rw > kImageMaxSide || rh > kImageMaxSide || !image_size_ok(static_cast<uint32_t>(rw), static_cast<uint32_t>(rh)))
        return false;
    EditBesideLayout l;
    l.width = static_cast<uint32_t>(rw);
    l.height = static_cast<uint32_t>(rh);
    // On the left or above, the shown image moves past the pasted part; on the right or below, the
    // pasted part starts after the shown image, so the two never overlap.
    l.shown = {side == EDIT_PASTE_LEFT ? static_cast<int32_t>(part_w) : 0,
               side == EDIT_PASTE_ABOVE ? static_cast<int32_t>(part_h) : 0, static_cast<int32_t>(width),
               static_cast<int32_t>(height)};
    l.pasted = {side == EDIT_PASTE_RIGHT ? static_cast<int32_t>(width) : 0,
                side == EDIT_PASTE_BELOW ? static_cast<int32_t>(height) : 0, static_cast<int32_t>(part_w),
                static_cast<int32_t>(part_h)};
    *layout = l;
    return true;
}
