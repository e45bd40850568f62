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

// Raw data: every plane must be in the file; channel 1's plane is the indices.
bool check_raw(uint64_t size, const PsdLayout& layout)
{
    uint64_t plane = static_cast<uint64_t>(layout.width) * layout.height;
    uint64_t all_planes = plane * layout.channels;  // at most 16 x 64,000,000: no overflow
    return all_planes <= size - layout.data;
}

// The fewest packed bytes that can give one row of `width` bytes: a repeat
// (two bytes) gives at most 128, and nothing gives more per byte.
uint64_t least_packed_row(uint32_t width)
{
    return 2 * ((static_cast<uint64_t>(width) + 127) / 128);
}

// PackBits data: the row-count table and every row of every channel must be
// in the file, and each of channel 1's rows must have at least the bytes
// that its width needs, all before anything is allocated.
bool check_rle(const uint8_t* bytes, uint64_t size, const PsdLayout& layout)
{
    uint64_t rows = static_cast<uint64_t>(layout.channels) * layout.height;
    if (rows * 2 > size - layout.data)
        return false;
    const uint8_t* counts = bytes + layout.data;
    const uint64_t least = least_packed_row(layout.width);
    uint64_t total = 0;
    for (uint64_t row = 0; row < rows; ++row) {
        uint32_t packed = decode_read_be16(counts + 2 * row);
        if (row < layout.height && packed < least)
            return false;
        total += packed;
    }
    return total <= size - layout.data - rows * 2;
}

void put_colours(const uint8_t* palette, const uint8_t* indices, uint64_t count, uint8_t* out)
{
    for (uint64_t i = 0; i < count; ++i) {
        uint8_t index = indices[i];
        out[4 * i + 0] = palette[index];
        out[4 * i + 1] = palette[256 + index];
        out[4 * i + 2] = palette[512 + index];
        out[4 * i + 3] = 255;
    }
}

// Decodes channel 1 of checked PackBits data one row at a time into RGBA.
bool read_rle(const uint8_t* bytes, const PsdLayout& layout, uint8_t* out)
{
    uint8_t* row_indices = static_cast<uint8_t*>(image_alloc_array(layout.width, 1));
    if (!row_indices)
        return false;
    const uint8_t* counts = bytes + layout.data;
    uint64_t position = layout.data + static_cast<uint64_t>(layout.channels) * layout.height * 2;
    bool ok = true;
    for (uint32_t row = 0; ok && row < layout.height; ++row) {
        uint32_t packed = decode_read_be16(counts + 2ull * row);
        ok = psd_unpack_row(bytes + position, packed, row_indices, layout.width);
        if (ok)
            put_colours(bytes + layout.palette, row_indices, layout.width,
                        out + static_cast<uint64_t>(row) * layout.width * 4);
        position += packed;
    }
    image_free(row_indices);
    return ok;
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
    // The file must hold the data the header promises before the picture
    // is allocated: a small file must not cost a large block.
    if (layout.compression == 0 ? !check_raw(size, layout) : !check_rle(bytes, size, layout))
        return PSD_INDEXED_DAMAGED;
    uint64_t pixels = static_cast<uint64_t>(layout.width) * layout.height;
    uint8_t* out = static_cast<uint8_t*>(image_alloc_array(pixels, 4));
    bool read = out != nullptr;
    if (read && layout.compression == 0)
        put_colours(bytes + layout.palette, bytes + layout.data, pixels, out);
    else if (read)
        read = read_rle(bytes, layout, out);
    if (read) {
        *rgba = out;
        *width = layout.width;
        *height = layout.height;
        result = PSD_INDEXED_OK;
    } else {
        image_free(out);
        result = PSD_INDEXED_DAMAGED;
    }
    return result;
}
