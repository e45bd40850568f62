// Decoding the first frame of a file through the Windows Imaging Component
// (JPEG XR, DDS, and HEIC and camera RAW files when no codec DLL serves
// them). GDI+ must be started; COM is initialised per call, so the function
// works on the user-interface thread and on workers alike.
#pragma once

#include <windows.h>
#include <gdiplus.h>

// Frame 0 of path as a new 32-bit ARGB bitmap. Its size must pass
// image_size_ok; the resolution is the frame's when both values are finite
// and 1 to 100000 dpi, else 96 x 96. 0 success, 1 failure (*out null).
int decode_wic_load_first_frame(const wchar_t* path, Gdiplus::GpImage** out);
