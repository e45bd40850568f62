/*
 * Checks a PNG file's 8-byte signature, then walks every chunk frame to the end of the data,
 * refusing an overrunning length or an acTL chunk.
 */
#include "decode/png_chunks.h"

#include <cstring>

#include "decode/decode_bytes.h"

namespace {

const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

}  // namespace

bool decode_png_has_signature(const uint8_t* bytes, uint64_t n)
{
    return bytes && n >= 8 && std::memcmp(bytes, kSignature, 8) == 0;
}

int decode_png_walk_chunks(const uint8_t* bytes, uint64_t size)
{
    if (!bytes || size < 8)
        return 1;
    uint64_t offset = 8;
    while (size - offset >= 12) {
        const uint64_t length = decode_read_be32(bytes + offset);
        // Keeps offset at most size, so size - offset never wraps; e.g. size 33: length 13 moves
        // offset from 8 to 33.
        if (length > size - offset - 12)
            return 1;
        if (std::memcmp(bytes + offset + 4, "acTL", 4) == 0)
            return 1;
        offset += 12 + length;
    }
    return 0;
}
