// Turning decoded pixels and encoded images held in memory into bitmaps of
// the working format (32-bit ARGB, straight alpha). GDI+ must be started.
// Every function may run on any thread and shows no message; on failure
// *out is null and nothing stays allocated.
#pragma once

#include <cstdint>

#include <windows.h>
#include <gdiplus.h>

// A new 32-bit ARGB bitmap from tightly packed 8-bit RGBA rows (width x
// height x 4 bytes). The size must pass image_size_ok. 0 success, 1 failure.
int decode_rgba_to_bitmap(const uint8_t* rgba, uint32_t width, uint32_t height, Gdiplus::GpImage** out);

// Decodes a PSD, PIC, PNM (PPM, PGM), Radiance HDR or TGA file held in
// memory with stb_image (8 bits, RGBA; 16-bit and HDR data are converted by
// stb_image). The header's size must pass image_size_ok before stb_image
// allocates anything. 0 success, 1 failure.
int decode_stb_to_bitmap(const uint8_t* bytes, uint64_t size, Gdiplus::GpImage** out);

// Decodes an encoded image held in memory (an embedded thumbnail or
// preview) through GDI+, without colour management: 1 byte to below 4 GiB,
// non-zero sides and at most 4,000,000 pixels, checked on the header (JPEG
// frame, PNG, GIF, BMP) before GDI+ sees the bytes. The result is a detached
// 32-bit ARGB copy that does not refer to the bytes. True on success.
bool decode_bitmap_from_memory(const uint8_t* bytes, uint64_t size, Gdiplus::GpImage** out);
