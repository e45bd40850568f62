// The editing commands' names for the shared pixel routines of
// image/pixel_compose.h: filling a rectangle (cut) and drawing one image,
// scaled, into a rectangle of another (paste). No Win32 here.
#pragma once

#include <cstdint>

#include "image/pixel_compose.h"

// Sets every pixel of rect to value (0xAARRGGBB); see image_fill_rect.
inline bool edit_fill_rect(const PixelView& view, const PixelRect& rect, uint32_t value)
{
    return image_fill_rect(view, rect, value);
}

// Draws the whole source into rect of the target, replacing (copy) or
// blending over the target pixels; see image_draw_composite.
inline bool edit_paste_composite(const PixelView& target, const PixelRect& rect, const PixelView& source, bool copy)
{
    return image_draw_composite(target, rect, source, copy);
}
