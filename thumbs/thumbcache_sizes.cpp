/*
 * Works out the size a picture gets inside a thumbnail cell, and reads the width and height that a
 * TIFF header announces, with no Win32 calls. thumbcache_fit scales both sides by one ratio so
 * that the longer side becomes THUMBCACHE_PICTURE. thumbcache_tiff_announced_size reads only
 * through the source's read callback. It reads the 8-byte header, then the first IFD's entry
 * count, then 12-byte entries one at a time, and stops as soon as both size tags are found.
 */
#include "thumbs/thumbcache_sizes.h"

#include "metadata/meta_exif.h"

void thumbcache_fit(uint32_t width, uint32_t height, uint32_t* fit_width, uint32_t* fit_height)
{
    const uint32_t longer = width > height ? width : height;
    // A longer side of 0 means both sides are 0, so the result is 1 x 1 and there is no division
    // by zero.
    if (longer == 0) {
        *fit_width = *fit_height = 1;
        return;
    }
    // The product is taken in 64 bits, so a side near 4,000,000,000 times 196 cannot wrap. A 4000
    // x 3000 picture gives w = 4000 * 196 / 4000 = 196 and h = 3000 * 196 / 4000 = 147.
    uint32_t w = static_cast<uint32_t>(static_cast<uint64_t>(width) * THUMBCACHE_PICTURE / longer);
    uint32_t h = static_cast<uint32_t>(static_cast<uint64_t>(height) * THUMBCACHE_PICTURE / longer);
    *fit_width = w < 1 ? 1 : w;
    *fit_height = h < 1 ? 1 : h;
}

bool thumbcache_tiff_announced_size(const DecodeByteSource* source, uint32_t* width, uint32_t* height)
{
    uint8_t head[8];
    // A null source, a null callback or a source shorter than 8 bytes all give false before any
    // field is read.
    if (!source || !source->read || !source->read(source->context, 0, head, 8))
        return false;
    // The byte order mark decides how every later 16- and 32-bit field is read: "II" is
    // little-endian, "MM" is big-endian.
    const bool little = head[0] == 'I' && head[1] == 'I';
    if (!little && !(head[0] == 'M' && head[1] == 'M'))
        return false;
    if (meta_tiff_u16(head + 2, little) != 42)
        return false;
    // An IFD offset below 8 would point into the header itself, so it is refused.
    const uint64_t ifd = meta_tiff_u32(head + 4, little);
    uint8_t count_bytes[2];
    if (ifd < 8 || !source->read(source->context, ifd, count_bytes, 2))
        return false;
    const uint32_t count = meta_tiff_u16(count_bytes, little);
    bool have_width = false, have_height = false;
    // The loop ends as soon as both tags are seen or the entries run out. If a size tag repeats
    // before the other one appears, the later value overwrites the earlier one.
    for (uint32_t i = 0; i < count && !(have_width && have_height); ++i) {
        uint8_t e[12];
        // Entry i starts 2 bytes past the IFD offset (the count) plus 12 bytes per entry. For
        // example, entry 3 of an IFD at 8 is read from 8 + 2 + 36 = 46.
        if (!source->read(source->context, ifd + 2 + static_cast<uint64_t>(i) * 12, e, 12))
            return false;
        const uint16_t tag = meta_tiff_u16(e, little);
        if (tag != 256 && tag != 257)
            continue;
        const uint16_t type = meta_tiff_u16(e + 2, little);
        // A size tag with a count other than 1, or a type other than SHORT (3) or LONG (4), makes
        // the whole call fail instead of being skipped.
        if (meta_tiff_u32(e + 4, little) != 1 || (type != 3 && type != 4))
            return false;
        // A single SHORT or LONG value is held inline in the entry's last 4 bytes.
        const uint32_t value = type == 3 ? meta_tiff_u16(e + 8, little) : meta_tiff_u32(e + 8, little);
        if (tag == 256) {
            *width = value;
            have_width = true;
        } else {
            *height = value;
            have_height = true;
        }
    }
    return have_width && have_height;
}
