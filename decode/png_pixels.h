// Turning decoded PNG rows into the working pixel format. LodePNG hands out
// truecolour images in the file's own layout when asked to: converting
// those rows straight into the bitmap saves LodePNG's RGBA copy of the
// whole image (a second image-sized buffer, and a pass over it). No Win32.
#pragma once

#include <cstdint>

#include "image/pixel_view.h"

// Converts tightly packed rows of dst's size with `channels` samples per
// pixel (3: RGB, 4: RGBA) of `bits` bits (8, or 16 big-endian, of which the
// high byte is kept) into dst's BGRA pixels; RGB gets alpha 255. src_size
// is the number of readable bytes at src. False, nothing written, for an
// invalid view, a short or null source, or another layout.
bool decode_png_rows_to_bgra(const uint8_t* src, uint64_t src_size, uint32_t channels, uint32_t bits,
                             const PixelView& dst);
