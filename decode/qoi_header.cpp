/*
 * Checks a QOI header before the decoder runs. It tests the magic, the sides, the channel count
 * and the colour space, then the common image limit, and copies the header out only when every
 * test passes.
 */
#include "decode/qoi_header.h"

#include <cstring>

#include "decode/decode_bytes.h"
#include "image/image_limits.h"

namespace {

// The decoder's own bound on width x height.
constexpr uint32_t kQoiPixelsMax = 400000000;

}  // namespace

bool qoi_header_check(const uint8_t* bytes, uint64_t size, QoiHeader* header)
{
    if (!bytes || size < kQoiMinFileBytes || std::memcmp(bytes, "qoif", 4) != 0)
        return false;
    // Filled in as a local so that *header is left untouched when any test fails.
    QoiHeader read;
    read.width = decode_read_be32(bytes + 4);
    read.height = decode_read_be32(bytes + 8);
    read.channels = bytes[12];
    read.colour_space = bytes[13];
    // Dividing instead of multiplying keeps the test free of 32-bit overflow. For example, width
    // 20000 gives a bound of 20000, so height 20000 (400,000,000 pixels) is refused.
    if (read.width == 0 || read.height == 0 || read.height >= kQoiPixelsMax / read.width)
        return false;
    if ((read.channels != 3 && read.channels != 4) || read.colour_space > 1)
        return false;
    if (!image_size_ok(read.width, read.height))
        return false;
    *header = read;
    return true;
}
