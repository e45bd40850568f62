// libFuzzer target of the PNG chunk walk: any bytes, checked against a
// slow walk that tracks the same rule with a separate cursor.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "decode/png_chunks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int fast = decode_png_walk_chunks(data, size);
    int slow = size < 8 ? 1 : 0;
    for (size_t at = 8; slow == 0 && size >= at + 12;) {
        const uint64_t length = (uint64_t(data[at]) << 24) | (data[at + 1] << 16) | (data[at + 2] << 8) | data[at + 3];
        if (at + 12 + length > size || std::memcmp(data + at + 4, "acTL", 4) == 0)
            slow = 1;
        else
            at += 12 + length;
    }
    if (fast != slow)
        std::abort();
    decode_png_has_signature(data, size);
    return 0;
}
