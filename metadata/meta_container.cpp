// Container detection, the JPEG segment walk with ICC reassembly, the EXIF
// APP1 locator and the RIFF walk of WebP files.
#include <cstdlib>
#include <cstring>

#include "image/image_alloc.h"
#include "metadata/meta_reader.h"

namespace {

// Marker bytes that follow 0xFF.
constexpr uint8_t kSoi = 0xD8, kEoi = 0xD9, kSos = 0xDA, kTem = 0x01;
constexpr uint8_t kApp1 = 0xE1, kApp2 = 0xE2, kApp13 = 0xED, kCom = 0xFE;
// The standard XMP APP1 signature: the namespace URI and its NUL, 29 bytes.
constexpr char kXmpSignature[] = "http://ns.adobe.com/xap/1.0/";
constexpr uint64_t kXmpSignatureLength = 29;
constexpr char kIccSignature[] = "ICC_PROFILE";  // with its NUL: 12 bytes

uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
uint32_t le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }

// APP2 chunks of one ICC profile, kept by sequence number 1..255.
struct IccChunks {
    // Entries are indexed directly by sequence number, so entry 0 stays unused.
    uint64_t pos[256];
    uint64_t length[256];
    bool filled[256];
    // Every chunk must declare the same total count; count holds the value the kept chunks share.
    uint32_t kept;
    uint32_t count;  // the chunk count the kept chunks agree on
    bool bad;
};

// Payload bytes 12 and 13, after the 12-byte signature, are the sequence number and the chunk
// total. The profile data is recorded by its position in the file, not copied. A zero or
// out-of-range number, a repeated sequence or a mismatched total marks the set bad.
void keep_icc_chunk(IccChunks* icc, const uint8_t* payload, uint64_t payload_pos, uint64_t length)
{
    const uint8_t sequence = payload[12];
    const uint8_t count = payload[13];
    if (sequence == 0 || count == 0 || sequence > count || icc->filled[sequence] ||
        (icc->kept > 0 && icc->count != count)) {
        icc->bad = true;
        return;
    }
    icc->filled[sequence] = true;
    icc->pos[sequence] = payload_pos + 14;
    icc->length[sequence] = length - 14;
    icc->count = count;
    ++icc->kept;
}

// Joins chunks 1..count in order into one buffer and lists it as ICC. A gap, an earlier bad chunk
// or a total above META_MAX_BLOCK_BYTES counts one problem; for example, count 3 with chunks 1 and
// 3 stops at s = 2.
void finish_icc(MetaList* list, const uint8_t* data, const IccChunks& icc)
{
    if (icc.kept == 0) {
        if (icc.bad)
            ++list->problem_count;
        return;
    }
    uint64_t total = 0;
    bool complete = !icc.bad;
    for (uint32_t s = 1; complete && s <= icc.count; ++s) {
        if (!icc.filled[s]) {
            complete = false;
            break;
        }
        total += icc.length[s];
        if (total > META_MAX_BLOCK_BYTES)
            complete = false;
    }
    if (!complete) {
        ++list->problem_count;
        return;
    }
    // total can be 0 when every chunk is empty, so one byte is still allocated.
    auto* profile = static_cast<uint8_t*>(image_alloc_array(total ? total : 1, 1));
    if (!profile) {
        ++list->problem_count;
        return;
    }
    uint64_t at = 0;
    for (uint32_t s = 1; s <= icc.count; ++s) {
        if (icc.length[s])
            std::memcpy(profile + at, data + icc.pos[s], icc.length[s]);
        at += icc.length[s];
    }
    meta_describe_block(list, META_BLOCK_ICC, profile, total);
    image_free(profile);
}

void add_comment(MetaList* list, const uint8_t* payload, uint64_t length)
{
    // Once neither the rows nor the comment text can take more, converting
    // is wasted work.
    if (meta_list_full(list) && list->comment_length >= META_MAX_TEXT_BYTES) {
        list->truncated = 1;
        return;
    }
    char* text = meta_text_to_utf8(payload, length, META_TEXT_DETECT);
    if (!text) {
        ++list->problem_count;
        return;
    }
    meta_list_add_row(list, "Kommentar", "JPEG COM", "JPEG-Kommentar", text);
    meta_list_append_text(list, &list->comment_text, &list->comment_length, text);
    image_free(text);
}

}  // namespace

void meta_list_block(MetaList* list, int kind, const uint8_t* bytes, uint64_t length)
{
    meta_describe_block(list, kind, bytes, length);
}

// The size check here covers every caller, and null bytes pass only with length 0.
void meta_describe_block(MetaList* list, int kind, const uint8_t* bytes, uint64_t length)
{
    if (length > META_MAX_BLOCK_BYTES || (!bytes && length)) {
        ++list->problem_count;
        return;
    }
    switch (kind) {
    case META_BLOCK_EXIF:
        meta_read_exif_tiff(list, bytes, length);
        break;
    case META_BLOCK_XMP:
        meta_list_xmp_row(list, bytes, length);
        break;
    case META_BLOCK_ICC:
        meta_list_icc(list, bytes, length);
        break;
    default:
        ++list->problem_count;
        break;
    }
}

// Finds the next marker from *position, skipping non-0xFF bytes, fill bytes, stuffed 0xFF00 and
// the restart markers D0-D7, so the search also crosses scan data. SOI, EOI and TEM have no
// length. Other markers carry a big-endian length that includes its own two bytes; for example, FF
// E1 00 10 has 14 payload bytes.
int meta_next_jpeg_segment(const uint8_t* data, uint64_t end, uint64_t* position, JpegSegment* segment)
{
    uint64_t p = *position;
    for (;;) {
        while (p < end && data[p] != 0xFF)
            ++p;
        if (p >= end)
            return 0;
        const uint64_t first = p;
        while (p < end && data[p] == 0xFF)
            ++p;
        if (p >= end)
            return -1;  // fill up to the last byte: no marker follows
        const uint8_t marker = data[p];
        const uint64_t after = p + 1;
        if (marker == 0x00 || (marker >= 0xD0 && marker <= 0xD7)) {
            p = after;
            continue;
        }
        segment->marker_pos = first;
        segment->marker = marker;
        if (marker == kSoi || marker == kEoi || marker == kTem) {
            segment->payload_pos = after;
            segment->payload_length = 0;
            segment->end = after;
            *position = after;
            return 1;
        }
        const uint64_t left = end - after;
        if (left < 2)
            return -1;
        const uint64_t length = be16(data + after);
        if (length < 2 || length > left)
            return -1;
        segment->payload_pos = after + 2;
        segment->payload_length = length - 2;
        segment->end = after + length;
        *position = segment->end;
        return 1;
    }
}

// Walks from after SOI to EOI, listing EXIF and XMP from APP1, Photoshop resources from APP13 and
// comments. APP2 ICC chunks are collected and joined after the walk, even when the walk ended with
// a problem, including running out before EOI.
void meta_list_jpeg_segments(MetaList* list, const uint8_t* data, uint64_t size)
{
    // calloc zeroes filled and kept, which keep_icc_chunk and finish_icc rely on.
    auto* icc = static_cast<IccChunks*>(std::calloc(1, sizeof(IccChunks)));
    if (!icc) {
        ++list->problem_count;
        return;
    }
    uint64_t position = 2;
    for (;;) {
        JpegSegment s;
        const int found = meta_next_jpeg_segment(data, size, &position, &s);
        if (found != 1) {
            ++list->problem_count;
            break;
        }
        if (s.marker == kEoi)
            break;
        const uint8_t* payload = data + s.payload_pos;
        const uint64_t n = s.payload_length;
        if (s.marker == kApp1) {
            if (n >= 6 && std::memcmp(payload, "Exif\0\0", 6) == 0)
                meta_describe_block(list, META_BLOCK_EXIF, payload, n);
            else if (n >= kXmpSignatureLength && std::memcmp(payload, kXmpSignature, kXmpSignatureLength) == 0)
                meta_describe_block(list, META_BLOCK_XMP, payload + kXmpSignatureLength, n - kXmpSignatureLength);
        } else if (s.marker == kApp13) {
            meta_read_photoshop_irb(list, payload, n);
        } else if (s.marker == kCom) {
            add_comment(list, payload, n);
        } else if (s.marker == kApp2 && n > 13 && std::memcmp(payload, kIccSignature, 12) == 0) {
            keep_icc_chunk(icc, payload, s.payload_pos, n);
        }
    }
    finish_icc(list, data, *icc);
    std::free(icc);
}

// Finds the single APP1 EXIF segment among the header segments, stopping at SOS or EOI. Returns 1
// with *start at its last 0xFF and *end past its data, 0 when there is none, and -1 for a
// malformed header or a second EXIF segment. Each marker must begin exactly where the previous
// segment ended.
int meta_find_exif_app1(const uint8_t* data, uint64_t size, uint64_t* start, uint64_t* end)
{
    if (!data || size < 2 || data[0] != 0xFF || data[1] != kSoi)
        return -1;
    int result = 0;
    uint64_t p = 2;
    while (p < size) {
        if (data[p] != 0xFF)
            return -1;
        while (p < size && data[p] == 0xFF)
            ++p;
        if (p >= size)
            return -1;
        const uint8_t marker = data[p];
        const uint64_t after = p + 1;
        // Stuffed zeros, restart markers and a second SOI are rejected.
        if (marker == 0x00 || (marker >= 0xD0 && marker <= kSoi))
            return -1;
        if (marker == kTem) {
            p = after;
            continue;
        }
        if (marker == kEoi || marker == kSos)
            return result;
        if (size - after < 2)
            return -1;
        const uint64_t length = be16(data + after);
        if (length < 2 || length > size - after)
            return -1;
        // A length of at least 8 covers the two length bytes and the six-byte signature.
        if (marker == kApp1 && length >= 8 && std::memcmp(data + after + 2, "Exif\0\0", 6) == 0) {
            if (result == 1)
                return -1;
            result = 1;
            *start = p - 1;
            *end = after + length;
        }
        p = after + length;
    }
    return result;
}

// Returns the first offset at or after from where needle occurs, or size when it is absent or out
// of range. memchr jumps to each candidate first byte, and the search stops at size - n, so a
// match never runs past the end.
uint64_t meta_find_bytes(const uint8_t* data, uint64_t size, uint64_t from, const char* needle)
{
    const uint64_t n = std::strlen(needle);
    if (!data || from > size || n > size - from)
        return size;
    if (n == 0)
        return from;
    for (uint64_t p = from; p <= size - n;) {
        const void* hit = std::memchr(data + p, static_cast<unsigned char>(needle[0]), static_cast<size_t>(size - n + 1 - p));
        if (!hit)
            break;
        p = static_cast<uint64_t>(static_cast<const uint8_t*>(hit) - data);
        if (std::memcmp(data + p, needle, n) == 0)
            return p;
        ++p;
    }
    return size;
}

// The little-endian size at offset 4 counts from offset 8, so the data ends at riff_size + 8, and
// chunks start at 12. Each chunk has an id, a little-endian length and data padded to even; only
// EXIF, XMP and ICCP are read.
void meta_read_riff(MetaList* list, const uint8_t* data, uint64_t size)
{
    const uint64_t riff_size = le32(data + 4);
    const uint64_t riff_end = riff_size + 8;
    if (riff_end > size || riff_size < 4) {
        list->problem_count = 1;
        return;
    }
    uint64_t p = 12;
    // The walk must land exactly on riff_end. A short remainder or an overlong chunk stops it with
    // a problem.
    while (p != riff_end) {
        if (riff_end - p < 8) {
            ++list->problem_count;  // a remainder too short for a chunk header
            return;
        }
        const uint8_t* header = data + p;
        const uint64_t length = le32(header + 4);
        const uint64_t padded = length + (length & 1);
        if (padded > riff_end - p - 8) {
            ++list->problem_count;
            return;
        }
        const uint8_t* payload = header + 8;
        if (std::memcmp(header, "EXIF", 4) == 0)
            meta_describe_block(list, META_BLOCK_EXIF, payload, length);
        else if (std::memcmp(header, "XMP ", 4) == 0)
            meta_describe_block(list, META_BLOCK_XMP, payload, length);
        else if (std::memcmp(header, "ICCP", 4) == 0)
            meta_describe_block(list, META_BLOCK_ICC, payload, length);
        p += 8 + padded;
    }
}

// Clears the list, then picks the container from the leading bytes: JPEG SOI, the PNG signature, a
// TIFF byte-order header, RIFF with WEBP, or 'ftyp' at offset 4, which is only recorded. Unknown
// or too-short data leaves the list empty.
void meta_read_container(MetaList* list, const uint8_t* data, uint64_t size)
{
    // Every count and pointer starts at zero, which the readers rely on; iptc_raw, for example, is
    // first grown by realloc from null.
    std::memset(list, 0, sizeof *list);
    if (!data || size < 2)
        return;
    if (data[0] == 0xFF && data[1] == kSoi) {
        list->container_kind = META_CONTAINER_JPEG;
        list->jpeg_editable = 1;
        meta_list_jpeg_segments(list, data, size);
        return;
    }
    if (size < 8)
        return;
    if (std::memcmp(data, "\x89PNG\r\n\x1A\n", 8) == 0) {
        list->container_kind = META_CONTAINER_PNG;
        meta_list_png_chunks(list, data, size);
        return;
    }
    if (std::memcmp(data, "II\x2A\0", 4) == 0 || std::memcmp(data, "MM\0\x2A", 4) == 0) {
        list->container_kind = META_CONTAINER_TIFF;
        meta_read_exif_tiff(list, data, size);
        return;
    }
    if (size <= 11)
        return;
    if (std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WEBP", 4) == 0) {
        list->container_kind = META_CONTAINER_WEBP;
        meta_read_riff(list, data, size);
    } else if (std::memcmp(data + 4, "ftyp", 4) == 0) {
        list->container_kind = META_CONTAINER_ISOBMFF;
    }
}
