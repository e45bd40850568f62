// EXIF/TIFF primitives: the IFD walk that lists rows (meta_read_exif_tiff in
// metadata/meta_reader.h is its entry), the byte-order readers, the EXIF
// preview locator, and the orientation query that image loading uses. No
// Win32; all offsets are checked against the data before they are read.
#pragma once

#include <cstdint>

#include "metadata/meta_list.h"

// State of one IFD walk over one EXIF block or TIFF stream.
struct MetaExifWalk {
    MetaList* list;
    const uint8_t* data;  // starts at the byte-order mark
    uint64_t length;
    int big_endian;  // "MM"
    uint32_t visited[32];
    uint32_t visited_count;
    double latitude, longitude;  // unsigned degrees
    int latitude_found, longitude_found;
    uint8_t latitude_ref, longitude_ref;
};

enum MetaIfdKind : int {
    META_IFD_MAIN = 0,
    META_IFD_GPS = 1,
    META_IFD_NEXT = 2,  // reached through a next-IFD link (IFD1, the thumbnail)
    META_IFD_INTEROP = 3,
};

// Walks the IFD at ifd_offset and the IFDs chained after it; the entry call
// passes depth 0. Nesting plus chaining stops at 9 levels, 32 IFDs per walk.
void meta_dump_exif(MetaExifWalk* walk, uint32_t ifd_offset, int kind, int depth);

// numerator / denominator of the 8 bytes; NaN for a zero denominator.
double meta_tiff_rational(int big_endian, const uint8_t* bytes, int is_signed);

// Values of the stream, swapped when it is big-endian.
uint16_t meta_u16_swapped(const uint8_t* p, int big_endian);
uint32_t meta_u32_swapped(const uint8_t* p, int big_endian);
// The same for walks that hold a little-endian flag.
uint16_t meta_tiff_u16(const uint8_t* p, int little_endian);
uint32_t meta_tiff_u32(const uint8_t* p, int little_endian);

// True when the IFD at ifd_offset has its entry count, its 12-byte entries
// and its 4-byte next link inside the data; *count and *next_link_pos
// (position of the link) are then set.
bool meta_ifd_count_fits(const uint8_t* data, uint64_t length, uint64_t ifd_offset, int little_endian,
                         uint32_t* count, uint64_t* next_link_pos);

// What the preview locator found in a TIFF stream (positions are offsets
// into it).
struct MetaExifThumbWalk {
    const uint8_t* data;
    uint64_t length;
    int little_endian;
    uint32_t ifd0_offset;
    uint64_t ifd0_next_pos;
    uint32_t ifd1_offset;
    uint32_t preview_offset;  // tag 513
    uint32_t preview_length;  // tag 514
    uint64_t entry_513_pos;   // 0 when absent
    uint64_t entry_514_pos;
};

// The JPEG preview of IFD1: 1 found (walk filled), 0 no preview, -1 damaged
// or not a JPEG preview.
int meta_find_exif_preview(const uint8_t* tiff, uint64_t length, MetaExifThumbWalk* walk);

// The orientation 1..8 of a JPEG (IFD0 of its first EXIF APP1 before the
// scan) or of IFD number ifd_index of a TIFF stream (0 = first page; pages
// beyond 100,000 are not looked for, so a looping chain costs at most that
// many steps). 0 when absent, outside 1..8, or damaged.
int meta_exif_orientation(const uint8_t* data, uint64_t size, uint32_t ifd_index);
