#include "decode/header_guard.h"

#include <cstring>

#include "decode/decode_bytes.h"
#include "decode/sniff.h"

bool decode_header_allows(const DecodeByteSource& source, DecodeSizeCheck size_ok)
{
    if (!source.read || !size_ok)
        return false;
    uint32_t width = 0, height = 0;
    switch (decode_jpeg_frame(source, &width, &height)) {
    case DECODE_JPEG_FRAME:
        return size_ok(width, height);
    case DECODE_JPEG_NO_FRAME:
        return false;
    case DECODE_JPEG_NOT_JPEG:
        break;
    }
    uint8_t head[DECODE_SNIFF_BYTES];
    const uint32_t n = source.size < sizeof head ? static_cast<uint32_t>(source.size) : uint32_t{sizeof head};
    if (n > 0 && !source.read(source.context, 0, head, n))
        return false;
    if (n >= 24 && std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) == 0 && std::memcmp(head + 12, "IHDR", 4) == 0)
        return size_ok(decode_read_be32(head + 16), decode_read_be32(head + 20));
    if (decode_sniff_announced_size(head, n, &width, &height))
        return size_ok(width, height);
    return true;
}
