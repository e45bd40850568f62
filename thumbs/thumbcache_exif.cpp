/*
 * Finds the JPEG thumbnail stored in a JPEG file's EXIF APP1 segment, together with the
 * orientation that applies to it. thumbcache_read_exif_thumbnail walks the file's markers through
 * a byte-bounded reader. It copies each APP1 into a new buffer prefixed with FF D8, so the buffer
 * reads as a JPEG of one segment, and hands it to thumbcache_find_exif_thumbnail. tiff_of locates
 * the TIFF header inside such a buffer, both for the search and for the orientation query. A found
 * thumbnail comes back as offsets into the kept buffer, which thumbcache_exif_thumb_free releases.
 */
#include "thumbs/thumbcache_exif.h"

#include <cstring>

#include "image/image_alloc.h"
#include "metadata/meta_exif.h"
#include "metadata/meta_reader.h"

namespace {

// The TIFF structure after "Exif" 00 00 in the segment: false when there is
// no EXIF APP1 or too little of it.
bool tiff_of(const uint8_t* segment, uint64_t length, uint64_t* tiff, uint64_t* tiff_length)
{
    uint64_t start = 0, end = 0;
    // Only a result of exactly 1 counts as found. end is checked against length because bytes up
    // to end are indexed afterwards.
    if (!segment || meta_find_exif_app1(segment, length, &start, &end) != 1 || end > length)
        return false;
    // p skips the FF fill bytes and lands on the marker code. The TIFF data then begins after 1
    // code byte, 2 length bytes and 6 bytes of "Exif" 00 00. For FF D8 FF E1 at offsets 0..3, with
    // start 2, p = 3 and *tiff = 12.
    uint64_t p = start;
    while (p < end && segment[p] == 0xFF)
        ++p;
    // The marker, two length bytes and "Exif" 00 00, then at least a TIFF
    // header and one byte of an IFD.
    if (end - p < 9 + 8)
        return false;
    *tiff = p + 1 + 2 + 6;
    *tiff_length = end - *tiff;
    return true;
}

}  // namespace

// 0 when there is no usable APP1. Otherwise the walker's 0 or -1 passes through unchanged.
// preview_offset counts from the TIFF header, so tiff is added to make the offset relative to the
// segment.
int thumbcache_find_exif_thumbnail(const uint8_t* segment, uint64_t length, uint64_t* offset, uint64_t* thumb_length)
{
    uint64_t tiff = 0, tiff_length = 0;
    if (!tiff_of(segment, length, &tiff, &tiff_length))
        return 0;
    MetaExifThumbWalk walk;
    const int found = meta_find_exif_preview(segment + tiff, tiff_length, &walk);
    if (found != 1)
        return found;
    *offset = tiff + walk.preview_offset;
    *thumb_length = walk.preview_length;
    return 1;
}

int thumbcache_exif_thumbnail_orientation(const uint8_t* segment, uint64_t length)
{
    uint64_t tiff = 0, tiff_length = 0;
    if (!tiff_of(segment, length, &tiff, &tiff_length))
        return 1;
    int orientation = meta_exif_orientation(segment + tiff, tiff_length, 1);
    if (orientation < 1 || orientation > 8)
        orientation = meta_exif_orientation(segment + tiff, tiff_length, 0);
    return orientation >= 1 && orientation <= 8 ? orientation : 1;
}

bool thumbcache_read_exif_thumbnail(const DecodeByteSource* source, bool (*cancelled)(), ThumbCacheExifThumb* out)
{
    // out is zeroed first, so a false return leaves no segment to free.
    memset(out, 0, sizeof *out);
    if (!source || !source->read)
        return false;
    DecodeJpegReader reader;
    decode_jpeg_reader_init(&reader, source, THUMBCACHE_EXIF_READ_LIMIT);
    uint8_t b[2];
    // The file must start with FF D8 (SOI).
    if (!decode_jpeg_reader_get(&reader, 0, b, 2) || b[0] != 0xFF || b[1] != 0xD8)
        return false;
    uint64_t at = 2;
    // One pass per marker. The cancel callback is asked before each marker, and every reader read
    // counts against THUMBCACHE_EXIF_READ_LIMIT.
    for (uint32_t n = 0; n < THUMBCACHE_JPEG_MAX_MARKERS; ++n) {
        if (cancelled && cancelled())
            return false;
        if (!decode_jpeg_reader_get(&reader, at, b, 2) || b[0] != 0xFF)
            return false;
        at += 1;
        // A second FF means fill bytes: skip_fill advances at past them, and the real marker code
        // is read into b[1].
        if (b[1] == 0xFF &&
            (!decode_jpeg_reader_skip_fill(&reader, &at) || !decode_jpeg_reader_get(&reader, at, b + 1, 1)))
            return false;
        at += 1;
        const uint8_t marker = b[1];
        // EOI or SOS (start of scan data) ends the walk without a thumbnail.
        if (marker == 0xD9 || marker == 0xDA)
            return false;
        // Marker 01 carries no length field, so the walk moves straight on.
        if (marker == 0x01)
            continue;
        uint8_t lb[2];
        if (!decode_jpeg_reader_get(&reader, at, lb, 2))
            return false;
        // The big-endian length counts its own two bytes, so the payload is l - 2 bytes starting
        // at at + 2.
        const uint32_t l = static_cast<uint32_t>(lb[0]) << 8 | lb[1];
        if (l <= 1)
            return false;
        if (marker == 0xE1) {
            // The segment is read whole, outside the reader's buffer, but
            // counts against the same bound.
            if (reader.budget < l)
                return false;
            reader.budget -= l;
            // FF D8 FF E1, the length, then the payload: the form the
            // metadata reader walks as a JPEG of one segment.
            const uint64_t size = 4 + static_cast<uint64_t>(l);
            // 4 prefix bytes plus l bytes of length field and payload; l = 100 gives 104 bytes,
            // with the payload copied to offset 6.
            uint8_t* segment = static_cast<uint8_t*>(image_alloc_array(size, 1));
            if (!segment)
                return false;
            segment[0] = 0xFF;
            segment[1] = 0xD8;
            segment[2] = 0xFF;
            segment[3] = 0xE1;
            segment[4] = lb[0];
            segment[5] = lb[1];
            uint64_t offset = 0, length = 0;
            const int found = l < 2 || source->read(source->context, at + 2, segment + 6, l - 2)
                                  ? thumbcache_find_exif_thumbnail(segment, size, &offset, &length)
                                  : -1;
            if (found == 1) {
                out->segment = segment;
                out->segment_length = size;
                out->offset = offset;
                out->length = length;
                out->orientation = thumbcache_exif_thumbnail_orientation(segment, size);
                return true;
            }
            // found 0 (an APP1 without a usable thumbnail) lets the walk continue with the next
            // marker; a failed read or a damaged one (-1) ends it.
            image_free(segment);
            if (found != 0)
                return false;
        }
        // Moves past the length field and the payload to the next marker's FF.
        at += l;
    }
    // Reached after THUMBCACHE_JPEG_MAX_MARKERS markers without a result.
    return false;
}

void thumbcache_exif_thumb_free(ThumbCacheExifThumb* thumb)
{
    if (!thumb)
        return;
    image_free(thumb->segment);
    // Zeroed so the fields no longer point into the freed segment.
    memset(thumb, 0, sizeof *thumb);
}
