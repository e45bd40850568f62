// libFuzzer target of the JPEG/TIFF header readers: the EXIF orientation
// (the metadata reader's walk), the JPEG frame size and the header check in
// front of the system decoders, which never lets through a JPEG whose frame
// was not read or is over the limit. First byte: page index (0..7); the
// rest: the file.
#include <cstdint>
#include <cstdlib>

#include "decode/exif_orientation.h"
#include "decode/header_guard.h"
#include "image/image_limits.h"
#include "metadata/meta_exif.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    DecodeMemorySource memory{data + 1, size - 1};
    const int orientation = meta_exif_orientation(data + 1, size - 1, data[0] % 8);
    if (orientation < 0 || orientation > 8)
        std::abort();
    uint32_t width = 0, height = 0;
    const DecodeJpegFrame frame = decode_jpeg_frame(decode_memory_byte_source(&memory), &width, &height);
    if (frame == DECODE_JPEG_FRAME && (width == 0 || height == 0 || width > 65535 || height > 65535))
        std::abort();
    const bool allowed = decode_header_allows(decode_memory_byte_source(&memory), image_size_ok);
    if (allowed && (frame == DECODE_JPEG_NO_FRAME || (frame == DECODE_JPEG_FRAME && !image_size_ok(width, height))))
        std::abort();
    int steps[2];
    if (decode_orientation_steps(orientation, steps) > 2)
        std::abort();
    return 0;
}
