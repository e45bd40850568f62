// PNG through LodePNG: the viewer's PNG front end and the decode step that
// the thumbnail, batch and clipboard code share.
//
//   GpImage* image; SourceBytes* bytes;
//   switch (decode_load_png(path, &image, &bytes)) {
//   case 0: ... keep image and bytes (count 1) ...
//   case 1: ... a damaged or animated PNG: stop, try nothing else ...
//   case 2: ... not a PNG: try the next decoder ...
//   }
#pragma once

#include <cstddef>
#include <cstdint>

#include <windows.h>
#include <gdiplus.h>

#include "image/source_bytes.h"

enum { DECODE_PNG_OK = 0, DECODE_PNG_FAILED = 1, DECODE_PNG_NOT_PNG = 2 };

// Loads a PNG file: 0 with a new 32-bit ARGB bitmap in *out and the file's
// bytes in *out_bytes (reference count 1; the caller releases it);
// 1 for a PNG that fails (file of 33 bytes to 1 GiB read whole, every chunk
// frame inside the file, no "acTL" animation chunk, decoded by LodePNG
// within the common size limit); 2 when the file cannot be opened or does
// not start with the PNG signature in its first 33 bytes. On 1 and 2 the
// out-values are null.
int decode_load_png(const wchar_t* path, Gdiplus::GpImage** out, SourceBytes** out_bytes);

// Decodes PNG bytes with LodePNG (CRCs checked) into tightly packed RGBA:
// 16 bits per channel (big-endian) when the file has 16-bit samples, else
// 8. The size must pass the common limit before anything is decoded.
// *dpi_x/*dpi_y (either may be null) receive the pHYs resolution when the
// unit is the metre and both values lie in 1..100000 dpi, else 0.
// Answers like the decoders: DECODE_PNG_OK (0) on success (free *rgba with
// decode_png_free_pixels), DECODE_PNG_FAILED on failure (*rgba null).
int decode_png_lodepng(const uint8_t* bytes, size_t size, uint8_t** rgba, uint32_t* width, uint32_t* height,
                       uint32_t* bits, double* dpi_x, double* dpi_y);

// Frees pixels of decode_png_lodepng. Null is allowed.
void decode_png_free_pixels(uint8_t* rgba);
