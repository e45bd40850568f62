/*
 * Validates ICO directories and the images they point at, and writes the header that wraps one
 * chosen image as a single-entry file. ico_read_directory checks the header and every directory
 * entry before returning the requested one, so a damaged entry anywhere fails the whole read.
 * ico_check_image then confirms that an entry's bytes are a PNG or a DIB whose stated sides match
 * the entry. Group headers pass the same header check with a shorter entry stride, and their
 * entries carry a 16-bit id at byte 12 instead of a file offset.
 */
#include "decode/ico_format.h"

#include <cstring>

#include "decode/decode_bytes.h"
#include "decode/png_chunks.h"

namespace {

constexpr uint64_t kPngMinBytes = 33;  // signature, IHDR length, type, 13 bytes of data, CRC
constexpr uint32_t kDibCoreHeaderBytes = 12;
constexpr uint32_t kDibInfoHeaderBytes = 40;

bool header_ok(const uint8_t* bytes, uint64_t size, uint32_t entry_bytes, uint32_t* count)
{
    if (!bytes || size < kIcoHeaderBytes)
        return false;
    if (decode_read_le16(bytes) != 0 || decode_read_le16(bytes + 2) != 1)
        return false;
    uint32_t n = decode_read_le16(bytes + 4);
    // A count of 0 or above kIcoMaxEntries fails before the directory length is checked.
    if (n < 1 || n > kIcoMaxEntries)
        return false;
    *count = n;
    // size is at least kIcoHeaderBytes here, so the subtraction cannot wrap, and the product is
    // taken in 64 bits.
    return size - kIcoHeaderBytes >= static_cast<uint64_t>(n) * entry_bytes;
}

IcoEntry read_entry_head(const uint8_t* at)
{
    IcoEntry entry;
    // Both entry kinds keep the byte count at +8, so one reader serves both; callers fill the
    // offset or id from +12.
    std::memcpy(entry.head, at, sizeof entry.head);
    entry.bytes = decode_read_le32(at + 8);
    return entry;
}

bool bit_count_ok(uint32_t bits)
{
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

bool png_ok(const IcoEntry& entry, const uint8_t* data, uint64_t size)
{
    // 33 bytes reach past IHDR's sides, so the reads up to byte 24 below stay in bounds.
    if (size < kPngMinBytes)
        return false;
    if (decode_read_be32(data + 8) != 13 || std::memcmp(data + 12, "IHDR", 4) != 0)
        return false;
    // 0 in the entry means 256, so a 256 x 256 PNG matches an entry whose width and height bytes
    // are 0.
    return decode_read_be32(data + 16) == ico_entry_width(entry) &&
           decode_read_be32(data + 20) == ico_entry_height(entry);
}

bool dib_ok(const IcoEntry& entry, const uint8_t* data, uint64_t size)
{
    if (size < kDibCoreHeaderBytes)
        return false;
    // The DIB's height covers the colour image and the AND mask below it.
    uint64_t width = ico_entry_width(entry);
    // A 32 x 32 entry needs a DIB height of 64.
    uint64_t height = 2ull * ico_entry_height(entry);
    uint32_t header = decode_read_le32(data);
    if (header == kDibCoreHeaderBytes) {
        // Core headers hold 16-bit sides; the planes field at +8 must be 1.
        return decode_read_le16(data + 4) == width && decode_read_le16(data + 6) == height &&
               decode_read_le16(data + 8) == 1 && bit_count_ok(decode_read_le16(data + 10));
    }
    // Sizes between 12 and 40 are refused. Because 40 <= header <= size, the reads up to byte 16
    // below stay inside the data.
    if (header < kDibInfoHeaderBytes || header > size)
        return false;
    return decode_read_le32(data + 4) == width && decode_read_le32(data + 8) == height &&
           decode_read_le16(data + 12) == 1 && bit_count_ok(decode_read_le16(data + 14));
}

}  // namespace

uint32_t ico_entry_width(const IcoEntry& entry)
{
    // The width byte stores 256 as 0.
    return entry.head[0] ? entry.head[0] : 256;
}

uint32_t ico_entry_height(const IcoEntry& entry)
{
    return entry.head[1] ? entry.head[1] : 256;
}

uint8_t ico_entry_reserved(const IcoEntry& entry)
{
    return entry.head[3];
}

bool ico_read_directory(const uint8_t* bytes, uint64_t size, uint32_t index, IcoEntry* entry,
                        uint32_t* count)
{
    uint32_t n = 0;
    if (!header_ok(bytes, size, kIcoEntryBytes, &n))
        return false;
    *count = n;
    if (index >= n)
        return false;
    // Image data may not begin inside the header or the directory.
    const uint64_t directory_end = kIcoHeaderBytes + static_cast<uint64_t>(n) * kIcoEntryBytes;
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* at = bytes + kIcoHeaderBytes + static_cast<uint64_t>(i) * kIcoEntryBytes;
        IcoEntry current = read_entry_head(at);
        current.offset = decode_read_le32(at + 12);
        // Offset and size are file values: compare against what is left
        // after the offset instead of adding them, which could wrap.
        if (ico_entry_reserved(current) != 0 || current.bytes == 0 || current.offset < directory_end ||
            current.offset > size || current.bytes > size - current.offset)
            return false;
        // Later entries are still checked after index is found.
        if (i == index)
            *entry = current;
    }
    return true;
}

IcoImageKind ico_check_image(const IcoEntry& entry, const uint8_t* data, uint64_t size)
{
    // Eight bytes cover the PNG signature test; each format check then applies its own minimum
    // length.
    if (!data || size < 8)
        return ICO_IMAGE_INVALID;
    if (decode_png_has_signature(data, size))
        return png_ok(entry, data, size) ? ICO_IMAGE_PNG : ICO_IMAGE_INVALID;
    return dib_ok(entry, data, size) ? ICO_IMAGE_DIB : ICO_IMAGE_INVALID;
}

void ico_write_single_header(const IcoEntry& entry, uint8_t out[kIcoSingleHeaderBytes])
{
    decode_write_le16(out, 0);
    decode_write_le16(out + 2, 1);
    decode_write_le16(out + 4, 1);
    std::memcpy(out + kIcoHeaderBytes, entry.head, sizeof entry.head);
    decode_write_le32(out + kIcoHeaderBytes + 8, entry.bytes);
    // The image offset equals the header's own length, because the single image follows it
    // directly.
    decode_write_le32(out + kIcoHeaderBytes + 12, kIcoSingleHeaderBytes);
}

bool ico_read_group_header(const uint8_t* bytes, uint64_t size, uint32_t* count)
{
    return header_ok(bytes, size, kIcoGroupEntryBytes, count);
}

IcoEntry ico_group_entry(const uint8_t* bytes, uint32_t index)
{
    // No bounds check here: bytes must have passed ico_read_group_header, and index must be below
    // the count it returned.
    const uint8_t* at = bytes + kIcoHeaderBytes + static_cast<uint64_t>(index) * kIcoGroupEntryBytes;
    IcoEntry entry = read_entry_head(at);
    entry.id = decode_read_le16(at + 12);
    return entry;
}
