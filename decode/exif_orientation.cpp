#include "decode/exif_orientation.h"

#include <cstring>

#include "decode/decode_bytes.h"

namespace {

uint16_t get16(const uint8_t* p, bool little)
{
    return little ? decode_read_le16(p) : decode_read_be16(p);
}

// Walks the segments of a JPEG file from SOI up to the first scan and calls
// visit(code, offset of the marker, segment length) for every segment with a
// length; visit answers true to stop. False when the walk ended without a
// stop (scan or end reached, damage, the read budget spent). Fill bytes and
// segments cost only the bytes read, not a step each: a frame behind a
// thousand fill bytes is still found.
template <typename Visit>
bool walk_jpeg_segments(DecodeJpegReader* r, Visit visit)
{
    uint8_t soi[2];
    if (!decode_jpeg_reader_get(r, 0, soi, 2) || soi[0] != 0xFF || soi[1] != 0xD8)
        return false;
    uint64_t offset = 2;
    for (;;) {
        uint8_t marker[2];
        if (!decode_jpeg_reader_get(r, offset, marker, 2) || marker[0] != 0xFF)
            return false;
        if (marker[1] == 0xFF) {  // fill bytes before the marker code
            uint64_t code_at = offset + 1;
            if (!decode_jpeg_reader_skip_fill(r, &code_at))
                return false;
            offset = code_at - 1;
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
        if (!decode_jpeg_reader_get(r, offset + 2, length_bytes, 2))
            return false;
        const uint64_t length = get16(length_bytes, false);
        if (length < 2)
            return false;
        if (visit(code, offset, length))
            return true;
        offset += 2 + length;
    }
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
    uint8_t head[3];
    if (!decode_jpeg_reader_get(&reader, 0, head, 3) || head[0] != 0xFF || head[1] != 0xD8 || head[2] != 0xFF)
        return DECODE_JPEG_NOT_JPEG;
    DecodeJpegFrame result = DECODE_JPEG_NO_FRAME;
    walk_jpeg_segments(&reader, [&](uint8_t code, uint64_t offset, uint64_t length) {
        if (!is_frame_marker(code))
            return false;
        // Precision, height, width: the first five bytes behind the length.
        uint8_t header[5];
        if (length >= 2 + 5 && decode_jpeg_reader_get(&reader, offset + 4, header, 5)) {
            const uint32_t h = get16(header + 1, false), w = get16(header + 3, false);
            if (h != 0 && w != 0) {
                *height = h;
                *width = w;
                result = DECODE_JPEG_FRAME;
            }
        }
        return true;
    });
    return result;
}

bool decode_jpeg_frame_size(const DecodeByteSource& source, uint32_t* width, uint32_t* height)
{
    return decode_jpeg_frame(source, width, height) == DECODE_JPEG_FRAME;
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
