#include "decode/exif_orientation.h"

#include <cstring>

#include "decode/decode_bytes.h"

namespace {

uint16_t get16(const uint8_t* p, bool little)
{
    return little ? decode_read_le16(p) : decode_read_be16(p);
}

// Finds the next marker at or after *offset as a decoder's marker scan
// does: stray bytes before an 0xFF are skipped, then the 0xFF fill bytes,
// and an FF 00 pair begins no marker. On true, *offset is the offset of the
// marker's last 0xFF and *code its code byte.
bool next_marker(DecodeJpegReader* r, uint64_t* offset, uint8_t* code)
{
    uint64_t at = *offset;
    uint8_t byte = 0;
    for (;;) {
        do {
            if (!decode_jpeg_reader_get(r, at++, &byte, 1))
                return false;
        } while (byte != 0xFF);
        if (!decode_jpeg_reader_skip_fill(r, &at) || !decode_jpeg_reader_get(r, at, &byte, 1))
            return false;
        if (byte != 0) {
            *offset = at - 1;
            *code = byte;
            return true;
        }
        ++at;
    }
}

bool starts_jpeg(DecodeJpegReader* r)
{
    uint8_t soi[2];
    return decode_jpeg_reader_get(r, 0, soi, 2) && soi[0] == 0xFF && soi[1] == 0xD8;
}

enum JpegWalkEnd { JPEG_WALK_SCAN, JPEG_WALK_STOPPED, JPEG_WALK_BROKEN };

// Walks the segments of a JPEG file from SOI up to the first scan and calls
// visit(code, offset of the marker, segment length) for every segment with a
// length; visit answers true to stop. BROKEN when the walk ended before a
// scan (not FF D8, end of image, the data or the read budget ran out).
// Fill and stray bytes cost only the bytes read, not a step each.
template <typename Visit>
JpegWalkEnd walk_jpeg_segments(DecodeJpegReader* r, Visit visit)
{
    if (!starts_jpeg(r))
        return JPEG_WALK_BROKEN;
    uint64_t offset = 2;
    for (;;) {
        uint8_t code = 0;
        if (!next_marker(r, &offset, &code))
            return JPEG_WALK_BROKEN;
        if (code == 0xDA)  // start of scan
            return JPEG_WALK_SCAN;
        if (code == 0xD9)  // end of image before any scan
            return JPEG_WALK_BROKEN;
        if (code == 0x01 || (code >= 0xD0 && code <= 0xD8)) {  // markers without a length
            offset += 2;
            continue;
        }
        uint8_t length_bytes[2];
        if (!decode_jpeg_reader_get(r, offset + 2, length_bytes, 2))
            return JPEG_WALK_BROKEN;
        const uint64_t length = get16(length_bytes, false);
        if (visit(code, offset, length))
            return JPEG_WALK_STOPPED;
        // A length under 2 does not even cover itself: decoders skip only
        // the length bytes and scan on for the next marker.
        offset += 2 + (length < 2 ? 2 : length);
    }
}

// Start-of-frame markers: C0-CF except DHT (C4), JPG (C8) and DAC (CC).
bool is_frame_marker(uint8_t code) { return code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC; }

// Height and width of the frame header at offset (a SOF segment of this
// length): false when the segment is too short to hold precision, sides
// and component count, or the bytes are not there.
bool read_frame_size(DecodeJpegReader* r, uint64_t offset, uint64_t length, uint32_t* width, uint32_t* height)
{
    uint8_t header[5];  // precision, height, width
    if (length < 2 + 6 || !decode_jpeg_reader_get(r, offset + 4, header, 5))
        return false;
    *height = get16(header + 1, false);
    *width = get16(header + 3, false);
    return true;
}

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

void decode_jpeg_reader_init(DecodeJpegReader* reader, const DecodeByteSource* source, uint64_t budget)
{
    reader->source = source;
    reader->budget = budget;
    reader->start = 0;
    reader->filled = 0;
}

bool decode_jpeg_reader_get(DecodeJpegReader* reader, uint64_t offset, uint8_t* dst, uint32_t n)
{
    const DecodeByteSource* s = reader->source;
    if (!s || !s->read || n > sizeof reader->buffer || offset > s->size || s->size - offset < n)
        return false;
    if (offset < reader->start || offset - reader->start > reader->filled ||
        reader->filled - (offset - reader->start) < n) {
        // Refill from offset: a whole buffer when the file and the budget
        // allow, so the next markers and fill bytes come from memory.
        uint64_t piece = s->size - offset;
        if (piece > sizeof reader->buffer)
            piece = sizeof reader->buffer;
        if (piece > reader->budget)
            piece = reader->budget;
        reader->filled = 0;
        if (piece < n || !s->read(s->context, offset, reader->buffer, static_cast<uint32_t>(piece)))
            return false;
        reader->budget -= piece;
        reader->start = offset;
        reader->filled = static_cast<uint32_t>(piece);
    }
    std::memcpy(dst, reader->buffer + (offset - reader->start), n);
    return true;
}

bool decode_jpeg_reader_skip_fill(DecodeJpegReader* reader, uint64_t* offset)
{
    uint8_t byte = 0;
    for (;;) {
        if (!decode_jpeg_reader_get(reader, *offset, &byte, 1))
            return false;
        if (byte != 0xFF)
            return true;
        ++*offset;
    }
}

DecodeJpegFrame decode_jpeg_frame(const DecodeByteSource& source, uint32_t* width, uint32_t* height)
{
    DecodeJpegReader reader;
    decode_jpeg_reader_init(&reader, &source, kDecodeJpegHeaderReadLimit);
    if (!starts_jpeg(&reader))
        return DECODE_JPEG_NOT_JPEG;
    DecodeJpegFrame result = DECODE_JPEG_NO_FRAME;
    walk_jpeg_segments(&reader, [&](uint8_t code, uint64_t offset, uint64_t length) {
        if (!is_frame_marker(code))
            return false;
        uint32_t w = 0, h = 0;
        if (read_frame_size(&reader, offset, length, &w, &h) && w != 0 && h != 0) {
            *width = w;
            *height = h;
            result = DECODE_JPEG_FRAME;
        }
        return true;
    });
    return result;
}

DecodeJpegCheck decode_jpeg_check_frames(const DecodeByteSource& source, DecodeSizeCheck size_ok)
{
    DecodeJpegReader reader;
    decode_jpeg_reader_init(&reader, &source, kDecodeJpegHeaderReadLimit);
    if (!starts_jpeg(&reader))
        return DECODE_JPEG_CHECK_NOT_JPEG;
    if (!size_ok)
        return DECODE_JPEG_CHECK_REFUSED;
    uint32_t frames = 0;
    bool refused = false;
    const JpegWalkEnd end = walk_jpeg_segments(&reader, [&](uint8_t code, uint64_t offset, uint64_t length) {
        if (!is_frame_marker(code))
            return false;
        uint32_t w = 0, h = 0;
        refused = !read_frame_size(&reader, offset, length, &w, &h) || !size_ok(w, h);
        ++frames;
        return refused;
    });
    return end == JPEG_WALK_SCAN && frames > 0 && !refused ? DECODE_JPEG_CHECK_ALLOWED : DECODE_JPEG_CHECK_REFUSED;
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
