// The PNG optimiser on arbitrary bytes: whatever it returns must be strictly
// smaller than the input, decode to exactly the input's pixels and keep its
// ancillary chunks and interlace method; anything else is a crash here.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <vector>

#include <lodepng.h>

#include "save/png_optimize.h"
#include "tests/save/png_test_support.h"

namespace {

// Mutations almost never keep a chunk's CRC right, so half of the inputs
// (last byte odd) get every CRC mended first: that half reaches the
// decoding, the colour reductions and the rebuild; the other half keeps
// testing the CRC checks themselves.
void mend_crcs(std::vector<uint8_t>* png)
{
    size_t pos = 8;
    while (pos + 12 <= png->size()) {
        uint8_t* p = png->data() + pos;
        const uint64_t length = (uint64_t(p[0]) << 24) | (uint64_t(p[1]) << 16) | (uint64_t(p[2]) << 8) | p[3];
        if (length > png->size() - pos - 12)
            return;
        const unsigned crc = lodepng_crc32(p + 4, size_t(length) + 4);
        for (int i = 0; i < 4; ++i)
            p[8 + length + i] = uint8_t(crc >> (24 - 8 * i));
        pos += 12 + size_t(length);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* fuzz_data, size_t fuzz_size)
{
    std::vector<uint8_t> bytes(fuzz_data, fuzz_data + fuzz_size);
    if (fuzz_size > 0 && (fuzz_data[fuzz_size - 1] & 1))
        mend_crcs(&bytes);
    const uint8_t* data = bytes.data();
    const size_t size = bytes.size();
    // Keep each run small: large canvases only cost time here.
    if (size >= 24) {
        const uint64_t w = (uint64_t(data[16]) << 24) | (uint64_t(data[17]) << 16) | (uint64_t(data[18]) << 8) | data[19];
        const uint64_t h = (uint64_t(data[20]) << 24) | (uint64_t(data[21]) << 16) | (uint64_t(data[22]) << 8) | data[23];
        if (w * h > 512 * 512)
            return 0;
    }
    uint8_t* out = nullptr;
    size_t out_size = 0;
    const int32_t level = size > 0 ? (data[size - 1] >> 1) % 3 : 0;
    if (tamsel_png_optimize(data, size, level, &out, &out_size) != 0) {
        if (out || out_size)
            std::abort();
        return 0;
    }
    if (!out || out_size == 0 || out_size >= size)
        std::abort();
    const unsigned depth = png_test_file_depth(data, size);
    const PngTestPixels a = png_test_decode(data, size, depth);
    const PngTestPixels b = png_test_decode(out, out_size, depth);
    if (!a.ok || !b.ok || a.width != b.width || a.height != b.height || a.rgba != b.rgba)
        std::abort();
    if (png_test_ancillary(data, size) != png_test_ancillary(out, out_size) ||
        png_test_interlace(data, size) != png_test_interlace(out, out_size))
        std::abort();
    tamsel_png_optimize_free(out, out_size);
    return 0;
}
