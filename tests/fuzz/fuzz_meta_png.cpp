// libFuzzer target of the metadata reader: the PNG chunk lister (text chunks
// inflated, iCCP, eXIf). An input of even size has its chunk CRCs made right
// first, so mutations reach the chunk contents instead of stopping at the
// CRC check; odd sizes keep the CRCs as they are. The list's invariants are
// checked after every input (meta_fuzz_check.h).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <zlib.h>

#include "metadata/meta_reader.h"
#include "tests/fuzz/meta_fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> file(data, data + size);
    if (size % 2 == 0) {
        for (uint64_t at = 8; at <= size && size - at >= 12;) {
            uint8_t* p = file.data() + at;
            const uint64_t n = (uint64_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
            if (n > size - at - 12)
                break;
            const uLong crc = crc32(0, p + 4, static_cast<uInt>(n + 4));
            for (int s = 0; s < 4; ++s)
                p[8 + n + s] = static_cast<uint8_t>(crc >> (24 - 8 * s));
            at += 12 + n;
        }
    }
    MetaList list = {};
    list.container_kind = META_CONTAINER_PNG;
    meta_list_png_chunks(&list, file.data(), file.size());
    meta_fuzz_check_list(&list);
    return 0;
}
