// The bitmaps of thumbnail production: the cell drawn with GDI+, the
// 256-colour form, and the way into and out of a cache entry. Any thread;
// GDI+ must be started. Every bitmap returned belongs to the caller.
#pragma once
#include <windows.h>
#include <gdiplus.h>

#include <cstdint>

#include "thumbs/thumbcache_rules.h"

// A top-down DIB section of width x height at 8 or 32 bits (8 bits: with
// the 256 palette entries of blue, green, red, 0). *bits points at its rows.
HBITMAP thumbcache_create_dib(uint32_t width, uint32_t height, uint32_t bits, const uint8_t* palette, void** rows);

// The bitmap of colour mode `mode` (0 normal, 1 compact, 2 256 colours
// before its reduction): filled with the background, the picture (may be
// null) drawn high-quality bicubic into a fit_width x fit_height rectangle
// at its centre. Mode 0 is a screen-compatible 200 x 200 bitmap, the others
// 32-bit DIBs of the fitted size (200 x 200 without a picture). Null on
// failure.
HBITMAP thumbcache_draw_cell(Gdiplus::GpImage* picture, uint32_t fit_width, uint32_t fit_height, int mode);

// Replaces a 32-bit DIB section by its 8-bit median-cut form. False, the
// bitmap unchanged, when memory or GDI cannot be had.
bool thumbcache_reduce_bitmap(HBITMAP* bitmap);

// A top-down DIB section holding a checked entry's rows (and palette).
HBITMAP thumbcache_dib_from_entry(const ThumbCacheEntryView* view);

// The cache entry of a bitmap of 1..200 per side: 8 bits when the bitmap
// has 8 bits per pixel (with its colour table), else 32; compressed at
// zlib level 1 when `compress` and that is smaller. Free with
// thumbcache_entry_free. Null on failure.
uint8_t* thumbcache_entry_from_bitmap(HBITMAP bitmap, int compress, uint32_t* length);
