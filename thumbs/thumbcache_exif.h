// The EXIF thumbnail of a JPEG for its cell: the marker walk that finds it
// without reading the image data, and the orientation it was stored with.
// No Win32 here: the file comes in through a read callback.
//
//   ThumbCacheExifThumb thumb;
//   if (thumbcache_read_exif_thumbnail(&source, &thumb)) {
//       decode_bitmap_from_memory(thumb.segment + thumb.offset, thumb.length, &image);
//       ... turn it by thumb.orientation ...
//   }
//   thumbcache_exif_thumb_free(&thumb);
#pragma once

#include <cstdint>

#include "decode/exif_orientation.h"

enum : uint32_t {
    THUMBCACHE_JPEG_MAX_MARKERS = 4096,
};
// A file of nothing but fill bytes, or of thousands of APP1 segments, must
// not hold a thumbnail worker: the walk stops after this many bytes read.
constexpr uint64_t THUMBCACHE_EXIF_READ_LIMIT = 8ull * 1024 * 1024;

// Finds a usable JPEG thumbnail in an APP1 segment given as FF D8 FF E1, the
// two length bytes and the payload: the "Exif" APP1 (meta_find_exif_app1),
// then IFD1 of its TIFF structure with JPEG compression and offset and
// length as LONG values, each at most once, more than 3 bytes inside the
// segment, from FF D8 to FF D9. 1 found (*offset and *length locate it in
// the segment), 0 no EXIF thumbnail, -1 damaged.
int thumbcache_find_exif_thumbnail(const uint8_t* segment, uint64_t length, uint64_t* offset,
                                   uint64_t* thumb_length);

// The orientation (1..8) of the thumbnail in such a segment: IFD1's own tag
// when it has one, else IFD0's, as cameras store the thumbnail turned like
// the photo. 1 when neither gives one.
int thumbcache_exif_thumbnail_orientation(const uint8_t* segment, uint64_t length);

// What the walk found: the APP1 segment (FF D8 FF E1, length, payload) that
// holds the thumbnail, where the thumbnail lies in it, and its orientation.
struct ThumbCacheExifThumb {
    uint8_t* segment;
    uint64_t segment_length;
    uint64_t offset;
    uint64_t length;
    int orientation;
};

// Walks the markers of a JPEG (FF D8 first; at most 4096 markers; fill
// bytes skipped; stops at EOI or SOS, at a length of 1 or less, and at the
// first APP1 that holds a usable thumbnail or is damaged). The walk reads at
// most THUMBCACHE_EXIF_READ_LIMIT bytes of markers, fill and APP1 segments,
// and stops when cancelled (may be null) answers true, which it asks before
// every marker. True with *out filled (free with thumbcache_exif_thumb_free)
// when a thumbnail was found.
bool thumbcache_read_exif_thumbnail(const DecodeByteSource* source, bool (*cancelled)(), ThumbCacheExifThumb* out);
void thumbcache_exif_thumb_free(ThumbCacheExifThumb* thumb);
