// Packed device-independent bitmaps as the clipboard carries them (CF_DIB,
// CF_DIBV5): building the two blocks that copy puts there, and the strict
// reader for blocks that any other program may have put there. No Win32
// here: every field is read and written byte by byte in little-endian order,
// so the reader also runs natively under the sanitizers and the fuzzer.
//
//   ClipDibImage dib;
//   if (clip_dib_read(bytes, size, &dib)) {
//       image_from_pixels(dib.pixels, dib.width, dib.height, dib.dpi_x, dib.dpi_y, &image);
//       image_free(dib.pixels);
//   }
#pragma once

#include <cstdint>

#include "image/pixel_view.h"

constexpr uint32_t kClipDibV5HeaderSize = 124;
constexpr uint32_t kClipDibHeaderSize = 40;
constexpr uint32_t kClipFormatBitmap = 2;   // CF_BITMAP
constexpr uint32_t kClipFormatDib = 8;      // CF_DIB
constexpr uint32_t kClipFormatDibV5 = 17;   // CF_DIBV5

// True when mask is not 0, fits in 16 bits unless bits is 32, and its set
// bits form one contiguous run.
bool clip_bitfield_mask_valid(uint32_t mask, uint32_t bits);

// The channel of value selected by mask, scaled to 0..255 with rounding;
// 255 for a zero mask (a missing alpha channel means opaque).
uint8_t clip_scale_bitfield(uint32_t value, uint32_t mask);

// Builds one packed top-down 32-bit DIB of the whole view: with_alpha gives
// the 124-byte CF_DIBV5 form (BI_BITFIELDS, sRGB, pixels unchanged), else
// the 40-byte CF_DIB form (BI_RGB, each pixel composited over white, fourth
// byte 0). dpi values outside (0, 100000] are written as 0 pixels per metre.
// On success *block (free with image_free) holds *size bytes; on failure
// (invalid view, no memory) both are cleared.
bool clip_build_dib(const PixelView& view, bool with_alpha, float dpi_x, float dpi_y, uint8_t** block,
                    uint64_t* size);

// A DIB read into top-down, tightly packed 32-bit BGRA rows.
struct ClipDibImage {
    uint8_t* pixels = nullptr;  // width x height x 4 bytes; free with image_free
    uint32_t width = 0;
    uint32_t height = 0;
    float dpi_x = 96.0f;
    float dpi_y = 96.0f;
};

// Reads a packed DIB (header, optional masks, colour table, pixels) of size
// bytes. Accepts the core header (12 bytes) and the 40, 52, 56, 108 and
// 124-byte headers; 1, 4, 8, 16, 24 and 32 bits per pixel; BI_RGB,
// BI_BITFIELDS and BI_ALPHABITFIELDS. Every size and offset is checked in 64
// bits and the image size against image_size_ok before the pixel buffer is
// allocated. False, *out cleared, for anything malformed: a short or unknown
// header, bad sizes, masks that are invalid or overlap, a colour table that
// does not fit or is larger than the depth allows, too few rows, a palette
// index beyond the table, or an embedded or linked profile that is not
// placed after the pixels inside the block.
bool clip_dib_read(const uint8_t* bytes, uint64_t size, ClipDibImage* out);

// Releases the pixels of a read DIB and clears the record. Null is allowed.
void clip_dib_free(ClipDibImage* image);

// Fills order[0..3] with the formats paste tries before CF_BITMAP: "PNG"
// (png_format), "image/png" (image_png_format), then CF_DIBV5 and CF_DIB -
// those two swapped when, in the clipboard's own order (listed, count
// entries), CF_DIB or CF_BITMAP comes before CF_DIBV5.
void clip_paste_format_order(const uint32_t* listed, uint32_t count, uint32_t png_format,
                             uint32_t image_png_format, uint32_t order[4]);

// Checks the start of PNG data before it is handed to a decoder: the
// signature, an IHDR chunk first, its size within image_size_ok. The
// resolution comes from a pHYs chunk in pixels per metre (unit 1), else 96
// dpi. False for anything else.
bool clip_png_header(const uint8_t* bytes, uint64_t size, uint32_t* width, uint32_t* height, float* dpi_x,
                     float* dpi_y);
