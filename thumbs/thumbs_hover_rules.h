// The decisions of the thumbnail hover preview as plain numbers: the
// preview's size, where its popup goes beside the cursor, and when the
// resting pointer has waited long enough. No Win32 here.
#pragma once

#include <cstdint>

// The longest side of a preview.
constexpr uint32_t kThumbHoverMaxSide = 500;

// A rectangle in screen pixels: left and top inside, right and bottom
// outside (as Win32's RECT).
struct ThumbHoverRect {
    int32_t left, top, right, bottom;
};

// Fits width x height into 500 x 500: when a side exceeds 500 both sides are
// multiplied by 500 / longer side (double) and truncated, each at least 1;
// otherwise they stay. Zero sides give 0 x 0.
void thumbs_hover_fit(uint32_t width, uint32_t height, uint32_t* out_width, uint32_t* out_height);

// The popup for a picture of width x height with the cursor at (x, y) on a
// monitor whose work area is `work`: one pixel of border on every side, so
// it is (width + 2) x (height + 2). It opens right of and below the cursor
// (x + 18, y + 20) when it ends left of the work area's right edge and above
// its bottom edge (x + width + 19 < right, y + height + 21 < bottom); else it
// is pushed against that edge (right - width - 2, bottom - height - 2); it
// never starts left of or above the work area.
ThumbHoverRect thumbs_hover_place(int32_t x, int32_t y, int32_t width, int32_t height, const ThumbHoverRect& work);

// ThumbnailHoverSeconds as counted: 0 reads as 1, above 30 as 30.
uint32_t thumbs_hover_delay_seconds(uint32_t setting);

// True once the pointer, resting since tick `since`, has waited the delay of
// ThumbnailHoverSeconds = `setting` by tick `now` (32-bit ticks of
// milliseconds; the wrap after 49.7 days is taken into account).
bool thumbs_hover_delay_passed(uint32_t since, uint32_t now, uint32_t setting);
