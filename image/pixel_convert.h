// Pixel conversions into the working format (32-bit BGRA, straight alpha)
// and the checkerboard mix used to paint transparent pixels. No Win32 here;
// the GDI+ side (image/image_gdiplus.h, image/image_blit.h) locks the bitmaps
// and calls these.
#pragma once

#include <cstdint>

#include "image/pixel_view.h"

// Copies every row (4 x width bytes) of src into dst. Both views must be
// valid, of the same size and not overlap; otherwise false and nothing is
// written. Either stride may be negative.
bool image_copy_pixels(const PixelView& dst, const PixelView& src);

// Converts tightly packed RGBA rows of dst's size into dst's BGRA pixels.
// bits is 8 or 16 bits per channel; 16-bit samples are big-endian and only
// their high byte is kept. src_size is the number of readable bytes at src;
// it must hold width x height x 4 samples. False (nothing written) for an
// invalid view, a null or short source, or another depth.
bool image_rgba_to_bgra(const uint8_t* src, uint64_t src_size, uint32_t bits, const PixelView& dst);

// Grey of the transparency checkerboard (12 x 12 squares) at a column and
// row counted from the board's top-left corner: 205 where
// (row / 12 + column / 12) is odd, 238 where it is even.
uint8_t image_checker_grey(uint32_t column, uint32_t row);

// Fills one band of an opaque 32-bit BGRA image for display: rows x width
// pixels, tightly packed, at dst. Source row r starts at src + r x src_stride
// (the stride may be negative). first_row is the band's first row counted
// from the top of the painted area, so the checkerboard stays continuous
// from band to band. A pixel is copied as it is when opaque is set or its
// alpha is 255; otherwise it is mixed over the checkerboard as
// ((255 - alpha) x grey + channel x alpha + 127) / 255. Output alpha is 255.
void image_checker_band(const uint8_t* src, int64_t src_stride, uint32_t width, uint32_t rows,
                        uint32_t first_row, bool opaque, uint8_t* dst);
