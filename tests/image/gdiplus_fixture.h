// GDI+ for the image tests: the process entry normally starts it, so the
// test program starts it once for all tests (gdiplus_fixture.cpp), plus a few
// helpers to build bitmaps and read pixels back.
#pragma once

#include <cstdint>
#include <vector>

#include <windows.h>
#include <gdiplus.h>

// A 32-bit ARGB bitmap whose pixels are the given 0xAARRGGBB values, row by
// row; null on failure.
Gdiplus::GpImage* test_bitmap_argb(uint32_t width, uint32_t height, const std::vector<uint32_t>& pixels);

// The pixel at (x, y) as 0xAARRGGBB, read through GDI+; 0xDEADBEEF on failure.
uint32_t test_pixel(Gdiplus::GpImage* image, uint32_t x, uint32_t y);

// The image's GDI+ pixel format; 0 on failure.
Gdiplus::PixelFormat test_pixel_format(Gdiplus::GpImage* image);
