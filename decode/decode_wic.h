// Decoding through the Windows Imaging Component on the calling thread: TIFF
// pages, and JPEG files too large for GDI+. Both build GDI+ bitmaps and
// report the EXIF orientation of what they decoded, which such bitmaps do not
// carry as a property; it is read from the file's own EXIF/TIFF structure
// (decode/exif_orientation.h).
#pragma once

#include <cstdint>

#include <windows.h>
#include <gdiplus.h>

// COM for the Windows Imaging Component: a multithreaded apartment, or the
// apartment the thread already has (then COM is not uninitialised).
struct DecodeComScope {
    bool initialized = false;
};
bool decode_com_enter(DecodeComScope* scope);
void decode_com_leave(DecodeComScope* scope);

// Frame `index` of a TIFF file as a new 32-bit ARGB bitmap (common size
// limit), with the frame's resolution (96 dpi where it is not finite or not
// 1..100000). *page_count receives the number of frames (1..100,000),
// *orientation the frame's EXIF orientation (1..8, 1 when none). False,
// *out null, on any failure.
bool decode_wic_load_tiff_page(const wchar_t* path, uint32_t index, Gdiplus::GpImage** out, uint32_t* page_count,
                               int* orientation);

// The large-JPEG path for a file named .jpg/.jpeg/.jpe, decided by the size
// in the file's frame header:
//  2: not for this path (not a JPEG, or within the common limit): try the
//     other decoders;
//  0: decoded: *out is a new 24-bit RGB bitmap, *orientation its EXIF
//     orientation (1..8);
//  1: a large JPEG that could not be decoded (over 65535 per side or
//     512,000,000 pixels, not enough memory, or a WIC or GDI+ failure), or a
//     JPEG whose frame size cannot be read: the load fails with no other
//     decoder.
int decode_wic_load_large_jpeg(const wchar_t* path, Gdiplus::GpImage** out, int* orientation);

// Test seam: the size above which a JPEG takes the large path (default the
// common limit: a side above 32768 or more than 64,000,000 pixels). Tests
// lower it to send small files down that path.
void decode_wic_set_large_jpeg_threshold(uint32_t max_side, uint64_t max_pixels);
