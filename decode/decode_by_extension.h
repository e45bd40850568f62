// The decoder that the loading chains try after PNG, AVIF and WebP: it
// chooses by the file's last extension.
//
//   - HEIC group, JPEG XR, DDS and camera RAW: the HEIC codec (HEIC and HEIF
//     only; a ready codec's answer is final, a rejected codec fails the
//     file), then the RAW codec, then the Windows Imaging Component;
//   - ".xcf": the XCF reader;  ".qoi": the QOI decoder;  ".svg": NanoSVG at
//     96 dpi;  ".psd": the indexed-PSD reader, then stb_image;
//     ".tga", ".hdr", ".pic", ".ppm", ".pgm", ".pnm": stb_image;
//   - anything else fails at once.
//
// GDI+ must be started. Runs on any thread (COM is initialised per call
// where WIC is used) and shows no message.
#pragma once

#include <windows.h>
#include <gdiplus.h>

// 0 success with *out a new bitmap (32-bit ARGB) the caller owns; non-zero
// failure with *out null.
int decode_load_by_extension(const wchar_t* path, Gdiplus::GpImage** out);
