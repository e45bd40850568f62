// Drawing a bitmap 1:1 into a device context, transparent pixels over the
// 12-pixel grey checkerboard. Paint code hands in the DC and rectangles; the
// function never begins or ends painting itself, so it serves WM_PAINT, back
// buffers and tests that draw into a memory DIB alike.
#pragma once

#include <cstdint>

#include <windows.h>
#include <gdiplus.h>

// The header of a top-down 32-bit DIB (BGRA words, no palette) of
// width x height pixels.
BITMAPINFO image_dib32_info(int32_t width, int32_t height);

// A top-down 32-bit DIB section of width x height and its pixels in *bits;
// null (and *bits null) when it cannot be made. The caller deletes it.
HBITMAP image_create_dib32(int32_t width, int32_t height, void** bits);

// Draws the part of bitmap (width x height pixels) that lies inside update.
// dest is where the whole bitmap lies in device coordinates and must have
// exactly the bitmap's size: the blit never scales. Pixels with alpha 255,
// or all pixels when opaque is set, are copied; others are mixed over a
// checkerboard counted from the top-left corner of the drawn part. A null
// update means the whole of dest.
//
// True when everything was drawn, or when update and dest do not meet.
// False when a side exceeds 65535, bitmap or dest is missing, dest has
// another size, or locking or drawing fails.
//
// User-interface thread only: the conversion runs through one process-wide
// band buffer (at most 4 MiB of pixels at a time) that grows as needed and
// is kept for later paints.
bool image_blit_to_dc(HDC dc, Gdiplus::GpImage* bitmap, uint32_t width, uint32_t height, const RECT* dest,
                      const RECT* update, bool opaque);
