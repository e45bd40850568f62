// The automatic corrections (commands 1044-1046) on a GDI+ image: a clone
// whose region is corrected by the tables of edit/edit_auto_rules.h. The
// viewer installs the result with edit_replace_image_reset.
#pragma once
#include <windows.h>
#include <gdiplus.h>

#include <cstdint>

// A new full-size 32-bit ARGB copy of image (width x height) with the region
// corrected in mode 0..2 (EditAutoMode): the selection clamped to the image
// (right and bottom exclusive), or the whole image when selection is null.
// A region without usable pixels gives an unchanged copy. False, *out null,
// when the size fails image_size_ok, the clamped region is empty, the mode
// is unknown, or the clone or lock fails. image stays the caller's.
bool edit_auto_adjust(Gdiplus::GpImage* image, uint32_t width, uint32_t height, const RECT* selection, int mode,
                      Gdiplus::GpImage** out);
