// The JPEG marker walk to an EXIF thumbnail and the TIFF header size read,
// over any bytes: a found thumbnail lies inside the segment read, starts
// FF D8 and ends FF D9, and its orientation is 1..8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "thumbs/thumbcache_exif.h"
#include "thumbs/thumbcache_sizes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    DecodeMemorySource memory = {bytes, size};
    const DecodeByteSource source = decode_memory_byte_source(&memory);
    ThumbCacheExifThumb thumb;
    if (thumbcache_read_exif_thumbnail(&source, nullptr, &thumb)) {
        if (thumb.length < 4 || thumb.offset > thumb.segment_length ||
            thumb.length > thumb.segment_length - thumb.offset || thumb.orientation < 1 || thumb.orientation > 8)
            std::abort();
        const uint8_t* t = thumb.segment + thumb.offset;
        if (t[0] != 0xFF || t[1] != 0xD8 || t[thumb.length - 2] != 0xFF || t[thumb.length - 1] != 0xD9)
            std::abort();
    }
    thumbcache_exif_thumb_free(&thumb);
    uint32_t width = 0, height = 0;
    thumbcache_tiff_announced_size(&source, &width, &height);
    return 0;
}
