// Photoshop files are outside input. Feeds arbitrary bytes to the
// indexed-PSD reader and checks that an accepted picture has a size within
// the common limit (the buffer itself is checked by AddressSanitizer).
#include <cstdlib>
#include <cstring>

#include "decode/psd_indexed.h"
#include "image/image_alloc.h"
#include "image/image_limits.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    uint8_t* rgba = nullptr;
    uint32_t width = 0, height = 0;
    PsdIndexedResult result = psd_indexed_decode(bytes, size, &rgba, &width, &height);
    if ((result == PSD_INDEXED_OK) != (rgba != nullptr))
        abort();
    if (rgba) {
        if (!image_size_ok(width, height))
            abort();
        // Touch the last pixel: the whole block must be there.
        uint8_t last[4];
        std::memcpy(last, rgba + 4ull * width * height - 4, 4);
        if (last[3] != 255)
            abort();
        image_free(rgba);
    }
    return 0;
}
