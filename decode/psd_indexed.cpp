#include "decode/psd_indexed.h"

#include <cstring>

#include "decode/decode_bytes.h"
#include "image/image_alloc.h"
#include "image/image_limits.h"

namespace {

constexpr uint64_t kHeaderBytes = 26;  // up to the colour-mode data length
constexpr uint32_t kPaletteBytes = 768;
constexpr uint32_t kMaxChannels = 16;
constexpr uint16_t kModeIndexed = 2;

struct PsdLayout {
    uint32_t channels = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t compression = 0;
    uint64_t palette = 0;     // offset of the 768 palette bytes
    uint64_t data = 0;        // offset of the image data (after the compression field)
};

// Skips one block behind a 32-bit length at *position; false when the length
// field or the block runs past the end.
bool skip_block(const uint8_t* bytes, uint64_t size, uint64_t* position)
{
    if (size - *position < 4)
        return false;
    uint64_t length = decode_read_be32_at(bytes, position);
    if (length > size - *position)
        return false;
    *position += length;
    return true;
}

PsdIndexedResult read_layout(const uint8_t* bytes, uint64_t size, PsdLayout* layout)
{
    if (!bytes || size <= 29 || std::memcmp(bytes, "8BPS", 4) != 0 || decode_read_be16(bytes + 4) != 1 ||
        decode_read_be16(bytes + 22) != 8 || decode_read_be16(bytes + 24) != kModeIndexed)
        return PSD_NOT_INDEXED;
    layout->channels = decode_read_be16(bytes + 12);
    layout->height = decode_read_be32(bytes + 14);
    layout->width = decode_read_be32(bytes + 18);
    if (layout->channels < 1 || layout->channels > kMaxChannels || !image_size_ok(layout->width, layout->height))
        return PSD_INDEXED_DAMAGED;
    uint64_t position = kHeaderBytes;
    uint64_t colour_data = decode_read_be32_at(bytes, &position);
    if (colour_data < kPaletteBytes || colour_data > size - position)
        return PSD_INDEXED_DAMAGED;
    layout->palette = position;
    position += colour_data;
    if (!skip_block(bytes, size, &position) || !skip_block(bytes, size, &position))  // resources, layers
        return PSD_INDEXED_DAMAGED;
    if (size - position < 2)
        return PSD_INDEXED_DAMAGED;
    layout->compression = decode_read_be16(bytes + position);
    if (layout->compression > 1)
        return PSD_INDEXED_DAMAGED;
    layout->data = position + 2;
    return PSD_INDEXED_OK;
}

bool read_raw(const uint8_t* bytes, uint64_t size, const PsdLayout& layout, uint8_t* indices)
{
    uint64_t plane = static_cast<uint64_t>(layout.width) * layout.height;
    uint64_t all_planes = plane * layout.channels;  // at most 16 x 64,000,000: no overflow
    if (all_planes > size - layout.data)
        return false;
    std::memcpy(indices, bytes + layout.data, plane);
    return true;
}

bool read_rle(const uint8_t* bytes, uint64_t size, const PsdLayout& layout, uint8_t* indices)
{
    uint64_t rows = static_cast<uint64_t>(layout.channels) * layout.height;
    uint64_t available = size - layout.data;
    if (rows * 2 > available)
        return false;
    const uint8_t* counts = bytes + layout.data;
    uint64_t position = layout.data + rows * 2;
    // Every row of every channel must lie inside the file; only channel 1's
    // rows are decoded.
    uint64_t total = 0;
    for (uint64_t row = 0; row < rows; ++row)
        total += decode_read_be16(counts + 2 * row);
    if (total > size - position)
        return false;
    for (uint32_t row = 0; row < layout.height; ++row) {
        uint32_t packed = decode_read_be16(counts + 2ull * row);
        if (!psd_unpack_row(bytes + position, packed, indices + static_cast<uint64_t>(row) * layout.width,
                            layout.width))
            return false;
        position += packed;
    }
    return true;
}

}  // namespace

bool psd_unpack_row(const uint8_t* packed, uint64_t packed_size, uint8_t* out, uint32_t width)
{
    uint64_t in = 0;
    uint64_t produced = 0;
    while (in < packed_size) {
        uint32_t n = packed[in++];
        if (n == 128)
            continue;
        if (n < 128) {
            uint64_t run = n + 1;
            if (run > packed_size - in || run > width - produced)
                return false;
            std::memcpy(out + produced, packed + in, run);
            in += run;
            produced += run;
        } else {
            uint64_t run = 257 - n;
            if (in >= packed_size || run > width - produced)
                return false;
            std::memset(out + produced, packed[in++], run);
            produced += run;
        }
    }
    return produced == width;
}

PsdIndexedResult psd_indexed_decode(const uint8_t* bytes, uint64_t size, uint8_t** rgba, uint32_t* width,
                                    uint32_t* height)
{
    *rgba = nullptr;
    PsdLayout layout;
    PsdIndexedResult result = read_layout(bytes, size, &layout);
    if (result != PSD_INDEXED_OK)
        return result;
    uint64_t pixels = static_cast<uint64_t>(layout.width) * layout.height;
    uint8_t* indices = static_cast<uint8_t*>(image_alloc_array(pixels, 1));
    uint8_t* out = static_cast<uint8_t*>(image_alloc_array(pixels, 4));
    bool read = indices && out &&
                (layout.compression == 0 ? read_raw(bytes, size, layout, indices)
                                         : read_rle(bytes, size, layout, indices));
    if (read) {
        const uint8_t* palette = bytes + layout.palette;
        for (uint64_t i = 0; i < pixels; ++i) {
            uint8_t index = indices[i];
            out[4 * i + 0] = palette[index];
            out[4 * i + 1] = palette[256 + index];
            out[4 * i + 2] = palette[512 + index];
            out[4 * i + 3] = 255;
        }
        *rgba = out;
        *width = layout.width;
        *height = layout.height;
        result = PSD_INDEXED_OK;
    } else {
        image_free(out);
        result = PSD_INDEXED_DAMAGED;
    }
    image_free(indices);
    return result;
}
