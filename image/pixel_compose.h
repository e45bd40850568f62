// The two pixel routines that composing and the editing commands share:
// filling a rectangle and drawing one image, scaled, into a rectangle of
// another. Pixels are BGRA with straight alpha (see image/pixel_view.h).
// No Win32 here.
#pragma once

#include <cstdint>

#include "image/pixel_view.h"

// Sets every pixel of rect to value (0xAARRGGBB). False, nothing written,
// when the view is invalid or rect does not lie entirely inside it.
bool image_fill_rect(const PixelView& view, const PixelRect& rect, uint32_t value);

// Draws the whole source into rect of the target. copy replaces the target
// pixels (rows are copied as they are when the source has exactly the
// rectangle's size, else bilinear sampling); without copy the source is
// blended "over" the target. Sampling weights each neighbour by its alpha,
// so colours of transparent pixels do not bleed into the result. False,
// nothing written, when either view is invalid, rect is not inside the
// target, or the two views share pixel memory.
bool image_draw_composite(const PixelView& target, const PixelRect& rect, const PixelView& source, bool copy);
