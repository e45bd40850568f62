// QOI files are outside input, and their header alone sizes the decoder's
// buffer. Feeds arbitrary bytes to the header gate and checks that nothing
// it passes can make the decoder allocate beyond the common limit.
#include <cstdlib>

#include "decode/qoi_header.h"
#include "image/image_limits.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    QoiHeader header;
    if (qoi_header_check(bytes, size, &header)) {
        if (size < kQoiMinFileBytes || !image_size_ok(header.width, header.height) ||
            (header.channels != 3 && header.channels != 4) || header.colour_space > 1)
            abort();
    }
    return 0;
}
