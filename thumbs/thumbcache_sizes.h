// Sizes of thumbnail production that need no Win32: the fit into the cell
// and the picture sizes that file headers announce, read before GDI+ is
// given a file (it allocates for whatever a header claims first; a 4 KB
// JPEG announcing 60000 x 60000 takes Wine's GDI+ down with the process).
#pragma once

#include <cstdint>

#include "decode/exif_orientation.h"

enum : uint32_t {
    THUMBCACHE_CELL = 200,     // the cell and the normal mode's bitmap
    THUMBCACHE_PICTURE = 196,  // the longer side of a fitted picture
};

// The picture's size in the cell: the longer side 196, the other side x 196
// / longer side (integer division), at least 1. Both sides must be above 0.
void thumbcache_fit(uint32_t width, uint32_t height, uint32_t* fit_width, uint32_t* fit_height);

// Width and height (tags 256 and 257, SHORT or LONG) of the first IFD of a
// TIFF file. False when the source is no TIFF or either tag is missing or
// damaged.
bool thumbcache_tiff_announced_size(const DecodeByteSource* source, uint32_t* width, uint32_t* height);
