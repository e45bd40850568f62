// libFuzzer target of the JPEG/TIFF header readers: the EXIF orientation
// (the metadata reader's walk) and the JPEG frame size. Whether the check in
// front of the system decoders agrees with real decoders is the differential
// target fuzz_header_guard's work. First byte: page index (0..7); the rest:
// the file.
#include <cstdint>
#include <cstdlib>

#include "decode/exif_orientation.h"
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
    if ((frame == DECODE_JPEG_NOT_JPEG) != (size < 3 || data[1] != 0xFF || data[2] != 0xD8))
        std::abort();
    int steps[2];
    if (decode_orientation_steps(orientation, steps) > 2)
        std::abort();
    return 0;
}
