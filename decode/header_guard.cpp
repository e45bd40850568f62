#include "decode/header_guard.h"

#include <cstring>

#include "decode/decode_bytes.h"

namespace {

// GIF blocks between the header and the trailer.
enum : uint8_t { kGifExtension = 0x21, kGifImage = 0x2C, kGifTrailer = 0x3B };

// Bytes of a colour table whose flag is set in a packed field.
uint64_t gif_table_bytes(uint8_t packed) { return packed & 0x80 ? 3ull << ((packed & 7) + 1) : 0; }

// Moves *at past a chain of data sub-blocks (length byte, bytes, ...,
// an empty block ends it); false when the data ends first.
bool gif_skip_sub_blocks(DecodeJpegReader* r, uint64_t* at)
{
    for (;;) {
        uint8_t length = 0;
        if (!decode_jpeg_reader_get(r, *at, &length, 1))
            return false;
        *at += 1 + length;
        if (length == 0)
            return true;
    }
}

// Whether a system decoder may see this GIF. Every image descriptor's size
// counts besides the logical screen's: Wine's GDI+ sizes the picture by
// its first frame, not by the screen. A frame without a colour table of
// its own in a file without a global one makes the system's GIF decoder
// read a null palette and take the process down, so such a file is
// refused. The walk reads the whole file when needed, as the decoder does;
// it ends at the trailer or at damage, after which no decoder reads
// further frames either.
bool gif_allows(const DecodeByteSource& source, const uint8_t* head, uint32_t n, DecodeSizeCheck size_ok)
{
    if (!size_ok(decode_read_le16(head + 6), decode_read_le16(head + 8)))
        return false;
    if (n < 13)
        return true;  // no decoder gets past a cut screen descriptor
    const bool global_table = (head[10] & 0x80) != 0;
    // Offsets only grow, so the walk ends with the file; no budget beyond it.
    DecodeJpegReader reader;
    decode_jpeg_reader_init(&reader, &source, UINT64_MAX);
    uint64_t at = 13 + gif_table_bytes(head[10]);
    for (;;) {
        uint8_t block[10];
        if (!decode_jpeg_reader_get(&reader, at, block, 1) || block[0] == kGifTrailer)
            return true;
        if (block[0] == kGifExtension) {
            at += 2;  // introducer and label
            if (!gif_skip_sub_blocks(&reader, &at))
                return true;
        } else if (block[0] == kGifImage) {
            // Separator, left, top, width, height, packed fields.
            if (!decode_jpeg_reader_get(&reader, at, block, 10))
                return true;
            // An empty frame allocates nothing, whatever its other side says.
            const uint32_t w = decode_read_le16(block + 5), h = decode_read_le16(block + 7);
            if ((w != 0 && h != 0 && !size_ok(w, h)) || (!global_table && !(block[9] & 0x80)))
                return false;
            at += 10 + gif_table_bytes(block[9]) + 1;  // and the LZW code size
            if (!gif_skip_sub_blocks(&reader, &at))
                return true;
        } else {
            return true;
        }
    }
}

// The picture size of a BMP file's info header, as the system's BMP reader
// takes it whatever the file header's reserved fields hold: the 12-byte
// core header has 16-bit sides, every longer header (info, V4, V5, OS/2 2.x)
// 32-bit signed ones, a negative height meaning top-down rows. False when
// the bytes hold no header of a size a decoder reads.
bool bmp_announced_size(const uint8_t* head, uint32_t n, uint32_t* width, uint32_t* height)
{
    if (n < 18)
        return false;
    const uint32_t header = decode_read_le32(head + 14);
    if (header == 12 && n >= 22) {
        *width = decode_read_le16(head + 18);
        *height = decode_read_le16(head + 20);
        return true;
    }
    if (header < 16 || n < 26)
        return false;
    // INT32_MIN has no magnitude in 32 bits; it announces an impossible size.
    const auto magnitude = [](int32_t v) {
        return v < 0 ? (v == INT32_MIN ? UINT32_MAX : static_cast<uint32_t>(-v)) : static_cast<uint32_t>(v);
    };
    *width = magnitude(static_cast<int32_t>(decode_read_le32(head + 18)));
    *height = magnitude(static_cast<int32_t>(decode_read_le32(head + 22)));
    return true;
}

}  // namespace

bool decode_header_allows(const DecodeByteSource& source, DecodeSizeCheck size_ok)
{
    if (!source.read || !size_ok)
        return false;
    switch (decode_jpeg_check_frames(source, size_ok)) {
    case DECODE_JPEG_CHECK_ALLOWED:
        return true;
    case DECODE_JPEG_CHECK_REFUSED:
        return false;
    case DECODE_JPEG_CHECK_NOT_JPEG:
        break;
    }
    uint8_t head[32];
    const uint32_t n = source.size < sizeof head ? static_cast<uint32_t>(source.size) : uint32_t{sizeof head};
    if (n > 0 && !source.read(source.context, 0, head, n))
        return false;
    if (n >= 24 && std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) == 0 && std::memcmp(head + 12, "IHDR", 4) == 0)
        return size_ok(decode_read_be32(head + 16), decode_read_be32(head + 20));
    // The system's GIF reader takes GIF87a and GIF89a; any version is read
    // here, which costs only files no decoder reads.
    if (n >= 10 && std::memcmp(head, "GIF", 3) == 0)
        return gif_allows(source, head, n, size_ok);
    uint32_t width = 0, height = 0;
    if (n >= 2 && head[0] == 'B' && head[1] == 'M' && bmp_announced_size(head, n, &width, &height))
        return size_ok(width, height);
    return true;
}
