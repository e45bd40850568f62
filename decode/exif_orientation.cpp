#include "decode/exif_orientation.h"

#include <cstring>

#include "decode/decode_bytes.h"

namespace {

constexpr uint16_t kOrientationTag = 0x0112;
constexpr uint16_t kTypeShort = 3;
// A JPEG's EXIF block sits among the first segments; a file with thousands
// of tiny segments before its first scan is not worth walking further.
constexpr int kMaxJpegSegments = 1024;
// TIFF files have at most this many pages for the viewer.
constexpr uint32_t kMaxTiffPage = 100000;

bool read_at(const DecodeByteSource& s, uint64_t offset, uint8_t* dst, uint32_t n)
{
    if (offset > s.size || s.size - offset < n)
        return false;
    return s.read(s.context, offset, dst, n);
}

uint16_t get16(const uint8_t* p, bool little)
{
    return little ? decode_read_le16(p) : decode_read_be16(p);
}

uint32_t get32(const uint8_t* p, bool little)
{
    return little ? decode_read_le32(p) : decode_read_be32(p);
}

// Orientation from a TIFF structure that starts at `base` and spans `limit`
// bytes (a whole TIFF file, or the TIFF block inside a JPEG's APP1 segment).
// Offsets inside the structure are relative to base.
int tiff_orientation(const DecodeByteSource& s, uint64_t base, uint64_t limit, uint32_t ifd_index)
{
    uint8_t header[8];
    if (ifd_index > kMaxTiffPage || limit < 8 || !read_at(s, base, header, 8))
        return 0;
    bool little;
    if (header[0] == 'I' && header[1] == 'I')
        little = true;
    else if (header[0] == 'M' && header[1] == 'M')
        little = false;
    else
        return 0;
    if (get16(header + 2, little) != 42)
        return 0;
    uint64_t ifd = get32(header + 4, little);
    // Following the chain to the wanted page; a chain that loops back is cut
    // off by the step count, which never exceeds the page index.
    for (uint32_t step = 0;; ++step) {
        uint8_t count_bytes[2];
        if (ifd < 8 || ifd > limit - 2 || !read_at(s, base + ifd, count_bytes, 2))
            return 0;
        const uint32_t count = get16(count_bytes, little);
        const uint64_t entries = ifd + 2;
        if (static_cast<uint64_t>(count) * 12 + 4 > limit - entries)
            return 0;
        if (step == ifd_index) {
            for (uint32_t i = 0; i < count; ++i) {
                uint8_t entry[12];
                if (!read_at(s, base + entries + static_cast<uint64_t>(i) * 12, entry, 12))
                    return 0;
                if (get16(entry, little) != kOrientationTag)
                    continue;
                if (get16(entry + 2, little) != kTypeShort || get32(entry + 4, little) < 1)
                    return 0;
                const uint16_t value = get16(entry + 8, little);
                return value >= 1 && value <= 8 ? value : 0;
            }
            return 0;
        }
        uint8_t next[4];
        if (!read_at(s, base + entries + static_cast<uint64_t>(count) * 12, next, 4))
            return 0;
        ifd = get32(next, little);
        if (ifd == 0)
            return 0;
    }
}

// Walks the segments of a JPEG file from SOI up to the first scan and calls
// visit(code, offset of the marker, segment length) for every segment with a
// length; visit answers true to stop. False when the walk ended without a
// stop (scan or end reached, damage, too many segments).
template <typename Visit>
bool walk_jpeg_segments(const DecodeByteSource& s, Visit visit)
{
    uint8_t soi[2];
    if (!read_at(s, 0, soi, 2) || soi[0] != 0xFF || soi[1] != 0xD8)
        return false;
    uint64_t offset = 2;
    for (int segment = 0; segment < kMaxJpegSegments; ++segment) {
        uint8_t marker[2];
        if (!read_at(s, offset, marker, 2) || marker[0] != 0xFF)
            return false;
        if (marker[1] == 0xFF) {  // fill byte
            offset += 1;
            continue;
        }
        const uint8_t code = marker[1];
        if (code == 0xDA || code == 0xD9)  // start of scan, end of image
            return false;
        if (code == 0x01 || (code >= 0xD0 && code <= 0xD7)) {  // markers without a length
            offset += 2;
            continue;
        }
        uint8_t length_bytes[2];
        if (!read_at(s, offset + 2, length_bytes, 2))
            return false;
        const uint64_t length = get16(length_bytes, false);
        if (length < 2)
            return false;
        if (visit(code, offset, length))
            return true;
        offset += 2 + length;
    }
    return false;
}

int jpeg_orientation(const DecodeByteSource& s)
{
    int value = 0;
    walk_jpeg_segments(s, [&](uint8_t code, uint64_t offset, uint64_t length) {
        uint8_t id[6];
        if (code == 0xE1 && length >= 2 + 6 + 8 && read_at(s, offset + 4, id, 6) &&
            std::memcmp(id, "Exif\0\0", 6) == 0)
            value = tiff_orientation(s, offset + 10, length - 8, 0);
        return value != 0;
    });
    return value;
}

// Start-of-frame markers: C0-CF except DHT (C4), JPG (C8) and DAC (CC).
bool is_frame_marker(uint8_t code) { return code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC; }

bool source_read_memory(void* context, uint64_t offset, uint8_t* dst, uint32_t n)
{
    const auto* memory = static_cast<const DecodeMemorySource*>(context);
    if (offset > memory->size || memory->size - offset < n)
        return false;
    std::memcpy(dst, memory->bytes + offset, n);
    return true;
}

}  // namespace

DecodeByteSource decode_memory_byte_source(DecodeMemorySource* memory)
{
    DecodeByteSource source;
    source.context = memory;
    source.read = source_read_memory;
    source.size = memory && memory->bytes ? memory->size : 0;
    return source;
}

int decode_exif_orientation_from_file(const DecodeByteSource& source, uint32_t ifd_index)
{
    if (!source.read)
        return 0;
    uint8_t head[4];
    if (!read_at(source, 0, head, 4))
        return 0;
    if (head[0] == 0xFF && head[1] == 0xD8)
        return ifd_index == 0 ? jpeg_orientation(source) : 0;
    return tiff_orientation(source, 0, source.size, ifd_index);
}

bool decode_jpeg_frame_size(const DecodeByteSource& source, uint32_t* width, uint32_t* height)
{
    if (!source.read)
        return false;
    bool found = false;
    walk_jpeg_segments(source, [&](uint8_t code, uint64_t offset, uint64_t length) {
        if (!is_frame_marker(code))
            return false;
        // Precision, height, width: the first five bytes behind the length.
        uint8_t header[5];
        if (length >= 2 + 5 && read_at(source, offset + 4, header, 5)) {
            *height = get16(header + 1, false);
            *width = get16(header + 3, false);
            found = *height != 0 && *width != 0;
        }
        return true;
    });
    return found;
}

int decode_orientation_steps(int orientation, int steps[2])
{
    enum { kRotate90 = 1, kRotate180 = 2, kRotate270 = 3, kFlipX = 4, kFlipY = 6 };
    static const int kSteps[9][2] = {{0, 0},         {0, 0},         {kFlipX, 0},     {kRotate180, 0},
                                     {kFlipY, 0},    {kFlipY, kRotate90}, {kRotate90, 0}, {kFlipX, kRotate90},
                                     {kRotate270, 0}};
    if (orientation < 2 || orientation > 8)
        return 0;
    steps[0] = kSteps[orientation][0];
    steps[1] = kSteps[orientation][1];
    return steps[1] ? 2 : 1;
}

bool decode_orientation_swaps_axes(int orientation) { return orientation >= 5 && orientation <= 8; }
