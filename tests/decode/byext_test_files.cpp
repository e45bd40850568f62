/*
 * Builds test inputs byte by byte. The put_ helpers write little- or big-endian integers into a
 * buffer that is already sized, and the format builders use them to lay out ICO, icon DIB, PNG,
 * PSD and QOI headers. Each builder sizes its vector first and then writes at fixed offsets, so
 * the helpers never grow a buffer.
 */
#include "tests/decode/byext_test_files.h"

#include <algorithm>

#include "tests/support/test_paths.h"

Bytes byext_read(const char* name) { return test_data_read(std::string("byext/") + name); }

// Writes the low byte first; at + 1 must lie inside bytes, because no bound is checked.
void put_le16(Bytes& bytes, size_t at, uint16_t value)
{
    bytes[at] = static_cast<uint8_t>(value);
    bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

void put_le32(Bytes& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

void put_be16(Bytes& bytes, size_t at, uint16_t value)
{
    bytes[at] = static_cast<uint8_t>(value >> 8);
    bytes[at + 1] = static_cast<uint8_t>(value);
}

// Writes the high byte first: 0x12345678 becomes 12 34 56 78.
void put_be32(Bytes& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

Bytes ico_build(const std::vector<IcoImageSpec>& images)
{
    // A 6-byte header plus one 16-byte entry per image, so with one image the data starts at
    // offset 22.
    const size_t directory_end = 6 + 16 * images.size();
    Bytes file(directory_end, 0);
    put_le16(file, 2, 1);
    put_le16(file, 4, static_cast<uint16_t>(images.size()));
    for (size_t i = 0; i < images.size(); ++i) {
        const size_t at = 6 + 16 * i;
        file[at] = images[i].width;
        file[at + 1] = images[i].height;
        file[at + 3] = images[i].reserved;
        put_le16(file, at + 4, 1);
        put_le16(file, at + 6, images[i].bit_count);
        put_le32(file, at + 8, static_cast<uint32_t>(images[i].data.size()));
        // The offset is the file size before this image's data is appended, so the images follow
        // one another in the given order.
        put_le32(file, at + 12, static_cast<uint32_t>(file.size()));
        file.insert(file.end(), images[i].data.begin(), images[i].data.end());
    }
    return file;
}

Bytes ico_dib32(uint32_t width, uint32_t height, const std::vector<uint32_t>& pixels)
{
    // Each AND-mask row is padded to whole 32-bit words: width 16 gives 4 bytes per row, and width
    // 33 gives 8.
    const uint32_t mask_row = ((width + 31) / 32) * 4;
    Bytes dib(40 + 4 * width * height + mask_row * height, 0);
    put_le32(dib, 0, 40);
    put_le32(dib, 4, width);
    put_le32(dib, 8, 2 * height);
    put_le16(dib, 12, 1);
    put_le16(dib, 14, 32);
    // DIB rows are stored bottom-up.
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            put_le32(dib, 40 + 4 * ((height - 1 - y) * width + x), pixels[y * width + x]);
    return dib;
}

Bytes png_head(uint32_t width, uint32_t height)
{
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    Bytes png(33, 0);
    std::copy(kSignature, kSignature + 8, png.begin());
    put_be32(png, 8, 13);
    png[12] = 'I', png[13] = 'H', png[14] = 'D', png[15] = 'R';
    put_be32(png, 16, width);
    put_be32(png, 20, height);
    png[24] = 8;
    // Bit depth 8 and colour type 6 (RGBA) in the IHDR layout. The CRC at bytes 29 to 32 stays
    // zero.
    png[25] = 6;
    return png;
}

Bytes psd_indexed_build(uint16_t channels, uint32_t width, uint32_t height, uint16_t compression,
                        const Bytes& data, const Bytes& palette)
{
    Bytes file(26, 0);
    file[0] = '8', file[1] = 'B', file[2] = 'P', file[3] = 'S';
    put_be16(file, 4, 1);
    put_be16(file, 12, channels);
    put_be32(file, 14, height);
    put_be32(file, 18, width);
    put_be16(file, 22, 8);
    put_be16(file, 24, 2);
    Bytes colours = palette;
    if (colours.empty()) {
        colours.resize(768);
        for (int i = 0; i < 256; ++i) {
            colours[i] = static_cast<uint8_t>(i);
            colours[256 + i] = static_cast<uint8_t>(255 - i);
            colours[512 + i] = static_cast<uint8_t>(i / 2);
        }
    }
    // The colour data length and the colours, then zero lengths for the resource block and the
    // layer block, then the two-byte compression field at the very end.
    Bytes tail(4 + colours.size() + 4 + 4 + 2, 0);
    put_be32(tail, 0, static_cast<uint32_t>(colours.size()));
    std::copy(colours.begin(), colours.end(), tail.begin() + 4);
    put_be16(tail, tail.size() - 2, compression);
    file.insert(file.end(), tail.begin(), tail.end());
    file.insert(file.end(), data.begin(), data.end());
    return file;
}

Bytes qoi_build(uint32_t width, uint32_t height, uint8_t channels, uint8_t colour_space, size_t total_size)
{
    // At least 14 bytes, so the header writes always fit. The resize below then cuts any
    // total_size under 14 down to a truncated header: 10 keeps the magic, the width and half the
    // height.
    Bytes file(total_size < 14 ? 14 : total_size, 0);
    file[0] = 'q', file[1] = 'o', file[2] = 'i', file[3] = 'f';
    put_be32(file, 4, width);
    put_be32(file, 8, height);
    file[12] = channels;
    file[13] = colour_space;
    file.resize(total_size);
    return file;
}
