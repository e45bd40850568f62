// GIMP XCF files through the system's XCF reader.
#pragma once

#include <cstdint>

#include <windows.h>
#include <gdiplus.h>

// Composites an XCF file held in memory and makes a new 32-bit ARGB bitmap
// of it. 0 success, 1 failure.
int decode_xcf_to_bitmap(const uint8_t* bytes, uint64_t size, Gdiplus::GpImage** out);
