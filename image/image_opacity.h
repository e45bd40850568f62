// Whether an image can need the checkerboard at all, decided from what GDI+
// reports about it: its pixel format word and, for an indexed format, its
// palette. No Win32 here, so the decision is tested natively with any
// combination of format and palette.
//
// An indexed format carries no alpha flag of its own: a GIF with a
// transparent colour arrives as 8-bit indexed pixels whose palette entry for
// that colour has alpha 0. Judging by the format word alone would paint the
// transparent colour itself.
#pragma once

#include <cstdint>

// The bits of the GDI+ pixel format word and palette flags this looks at.
constexpr uint32_t kImageFormatIndexed = 0x10000;
constexpr uint32_t kImageFormatAlpha = 0x40000;
constexpr uint32_t kImageFormatPremultiplied = 0x80000;
constexpr uint32_t kImagePaletteHasAlpha = 1;

// True when no pixel of an image of this pixel format can be less than fully
// opaque. Never for format 0 (unknown) or a format with an alpha channel
// (straight or premultiplied). An indexed format is opaque only when its
// palette is known (palette not null, count > 0), the palette flags do not
// say it has alpha, and every one of the count entries (0xAARRGGBB) has
// alpha 255. palette is only read for an indexed format.
bool image_format_opaque(uint32_t pixel_format, const uint32_t* palette, uint32_t count, uint32_t palette_flags);
