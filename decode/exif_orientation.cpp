#include "decode/exif_orientation.h"

#include <cstring>

#include "decode/decode_bytes.h"

namespace {

// A JPEG's EXIF block sits among the first segments; a file with thousands
// of tiny segments before its first scan is not worth walking further.
constexpr int kMaxJpegSegments = 1024;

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
