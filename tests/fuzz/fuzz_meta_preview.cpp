// libFuzzer target of the EXIF preview locator: a found preview lies inside
// the data and is framed by SOI and EOI.
#include <cstdint>
#include <cstdlib>

#include "metadata/meta_exif.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MetaExifThumbWalk walk;
    const int found = meta_find_exif_preview(data, size, &walk);
    if (found < -1 || found > 1)
        std::abort();
    if (found == 1) {
        const uint64_t off = walk.preview_offset, len = walk.preview_length;
        if (len < 4 || off > size || len > size - off || data[off] != 0xFF || data[off + 1] != 0xD8 ||
            data[off + len - 1] != 0xD9 || walk.entry_513_pos + 12 > size || walk.entry_514_pos + 12 > size)
            std::abort();
    }
    return 0;
}
