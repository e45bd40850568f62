/*
 * Rewrites a JPEG's comment and its IPTC-IIM fields by streaming a copy to a sink.
 * metaedit_rewrite_jpeg checks the request first. When any IPTC field changes, it reads the file's
 * metadata, merges the kept datasets with the new values in build_iptc, and wraps them in a
 * Photoshop APP13 payload with build_app13. check_segments then walks every segment once without
 * writing, so that write_copy, the second pass, meets only structures already accepted. Index 0 of
 * the request's arrays is the comment, and index 1 + field is an IPTC field.
 */
#include "metadata/meta_jpeg_edit.h"

#include <cstdlib>
#include <cstring>

#include "core/text_utf8.h"
#include "metadata/meta_reader.h"

namespace {

constexpr uint8_t kSoi = 0xD8;
constexpr uint8_t kEoi = 0xD9;
constexpr uint8_t kSos = 0xDA;
constexpr uint8_t kApp13 = 0xED;
constexpr uint8_t kCom = 0xFE;
// The 13 characters of "Photoshop 3.0" plus their terminating NUL.
constexpr uint64_t kPhotoshopHeader = 14;
// The UTF-8 byte-order mark placed before every new comment.
constexpr uint8_t kUtf8Bom[3] = {0xEF, 0xBB, 0xBF};

// The code points of Windows-1252's bytes 0x80..0x9F; 0 where the code page
// leaves a byte undefined, so that no text is ever written into those.
constexpr uint16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

bool is_photoshop_app13(const uint8_t* payload, uint64_t length)
{
    return length >= kPhotoshopHeader && std::memcmp(payload, "Photoshop 3.0\0", kPhotoshopHeader) == 0;
}

bool sink_write(const MetaEditSink* sink, const uint8_t* bytes, uint64_t length)
{
    return length == 0 || sink->write(sink->context, bytes, length) == 1;
}

bool is_digits(const uint8_t* bytes, uint64_t length)
{
    for (uint64_t i = 0; i < length; ++i)
        if (bytes[i] < '0' || bytes[i] > '9')
            return false;
    return true;
}

unsigned two_digits(const uint8_t* bytes)
{
    return static_cast<unsigned>(bytes[0] - '0') * 10 + static_cast<unsigned>(bytes[1] - '0');
}

// Appends one value (a keyword line or a whole field) in the block's
// character set, checked against its field.
int append_value(MetaEditBuffer* iptc, int field, bool utf8, const uint8_t* text, uint64_t length, int32_t* bad_field)
{
    // converted stays empty in the UTF-8 case, so the frees below then release nothing.
    MetaEditBuffer converted = {};
    const uint8_t* bytes = text;
    uint64_t count = length;
    if (!utf8) {
        const int result = metaedit_utf8_to_cp1252(text, length, &converted);
        // 0 means a character with no Windows-1252 byte. bad_field is not set in that case.
        if (result == 0) {
            metaedit_buffer_free(&converted);
            return METAEDIT_CHAR_NOT_CP1252;
        }
        // A negative answer means the buffer could not grow, and it is reported as an invalid
        // field.
        if (result < 0) {
            metaedit_buffer_free(&converted);
            *bad_field = field;
            return METAEDIT_FIELD_INVALID;
        }
        bytes = converted.bytes;
        count = converted.length;
    }
    int answer = METAEDIT_OK;
    // Validation runs on the converted bytes, so max_bytes limits the block's encoding rather than
    // the UTF-8 input.
    if (!metaedit_validate_iptc_value(field, bytes, count) ||
        !metaedit_iptc_append(iptc, 2, meta_iptc_fields[field].dataset, bytes, count)) {
        *bad_field = field;
        answer = METAEDIT_FIELD_INVALID;
    }
    metaedit_buffer_free(&converted);
    return answer;
}

// The new IPTC-IIM data: the datasets the file has, less those of changed
// fields, then the changed fields' new values.
int build_iptc(const MetaList& list, const MetaEditRequest& request, MetaEditBuffer* iptc, int32_t* bad_field)
{
    // Refused before anything is built whenever the reader flagged the file's IPTC.
    if (list.iptc_in_exif)
        return METAEDIT_IPTC_IN_EXIF;
    if (list.iptc_damaged)
        return METAEDIT_IPTC_UNREADABLE;
    if (list.iptc_charset_problem)
        return METAEDIT_IPTC_CHARSET;

    uint64_t p = 0, at = 0, n = 0;
    uint8_t record = 0, dataset = 0;
    for (;;) {
        // start keeps the dataset's first byte, so the whole dataset, header included, is copied
        // unchanged.
        const uint64_t start = p;
        const int found = meta_next_iptc_dataset(list.iptc_raw, list.iptc_raw_length, &p, &record, &dataset, &at, &n);
        if (found == 0)
            break;
        if (found < 0)
            return METAEDIT_IPTC_DAMAGED;
        const int field = record == 2 ? meta_iptc_field_index(dataset) : -1;
        // Datasets of other records, and record-2 datasets that have no field index, are always
        // kept.
        if (field >= 0 && request.changed[1 + field])
            continue;
        if (!metaedit_buffer_append(iptc, list.iptc_raw + start, p - start))
            return METAEDIT_IPTC_TOO_LARGE;
    }

    // A file without any IPTC gets a UTF-8 block; a block that declares
    // UTF-8 stays UTF-8; every other block is read and written as
    // Windows-1252, the code page IPTC writers assume without a declaration.
    const bool fresh = list.iptc_blocks_read == 0;
    const bool utf8 = fresh || list.iptc_utf8;
    // Record 1 dataset 90 declares the UTF-8 character set, and record 2 dataset 0 gives the
    // record version.
    if (fresh) {
        static const uint8_t kUtf8Declaration[3] = {0x1B, '%', 'G'};
        static const uint8_t kVersion4[2] = {0x00, 0x04};
        if (!metaedit_iptc_append(iptc, 1, 90, kUtf8Declaration, 3) || !metaedit_iptc_append(iptc, 2, 0, kVersion4, 2))
            return METAEDIT_IPTC_TOO_LARGE;
    }

    for (int field = 0; field < META_IPTC_FIELD_COUNT; ++field) {
        // A changed field with length 0 is cleared: its old datasets were dropped above and
        // nothing is added here.
        if (!request.changed[1 + field] || request.lengths[1 + field] == 0)
            continue;
        const auto* text = reinterpret_cast<const uint8_t*>(request.texts[1 + field]);
        const uint64_t length = request.lengths[1 + field];
        // Every value must be valid UTF-8, whatever the block's character set.
        if (!text || length > METAEDIT_BUFFER_MAX || !meta_is_valid_utf8(text, length))
            return METAEDIT_FIELD_NOT_UTF8;
        if (meta_iptc_fields[field].dataset != 25) {
            const int answer = append_value(iptc, field, utf8, text, length, bad_field);
            if (answer != METAEDIT_OK)
                return answer;
            continue;
        }
        // Keywords: one dataset per non-empty line.
        uint64_t line = 0;
        // Splits on CR or LF. A CRLF yields an empty line, which is skipped, so "a\r\nb" gives two
        // keyword datasets.
        while (line < length) {
            uint64_t end = line;
            while (end < length && text[end] != '\r' && text[end] != '\n')
                ++end;
            if (end > line) {
                const int answer = append_value(iptc, field, utf8, text + line, end - line, bad_field);
                if (answer != METAEDIT_OK)
                    return answer;
            }
            line = end + 1;
        }
    }
    // The size limit is checked once, after all values are in.
    if (iptc->length > METAEDIT_IPTC_MAX)
        return METAEDIT_IPTC_NO_FIT;
    return METAEDIT_OK;
}

// The APP13 payload that carries the IPTC data (its layout: header,
// "8BIM", id 0x0404, empty name, 32-bit size, data, pad to even).
int build_app13(const MetaEditBuffer& iptc, MetaEditBuffer* app13)
{
    // The resource header: "8BIM", id 0x0404 (1028, the IPTC id), an empty name as two zero bytes,
    // then the size in big-endian order.
    const uint64_t s = iptc.length;
    const uint8_t head[12] = {'8', 'B', 'I', 'M', 0x04, 0x04, 0, 0, static_cast<uint8_t>(s >> 24),
                              static_cast<uint8_t>(s >> 16), static_cast<uint8_t>(s >> 8), static_cast<uint8_t>(s)};
    static const uint8_t kPad = 0;
    // A 5-byte IPTC block gives 14 + 12 + 5 + 1 pad = 32 bytes; the pad keeps the resource at an
    // even length.
    if (!metaedit_buffer_append(app13, "Photoshop 3.0\0", kPhotoshopHeader) || !metaedit_buffer_append(app13, head, 12) ||
        !metaedit_buffer_append(app13, iptc.bytes, s) || ((s & 1) && !metaedit_buffer_append(app13, &kPad, 1)))
        return METAEDIT_NO_MEMORY;
    return METAEDIT_OK;
}

// The first pass: the segments up to EOI are whole, there is a scan before
// EOI, no second SOI, and every Photoshop APP13 can lose its IPTC.
int check_segments(const uint8_t* source, uint64_t size, bool iptc_changed)
{
    // Position 2 is just past SOI.
    uint64_t position = 2;
    bool scan = false;
    for (;;) {
        JpegSegment s;
        if (meta_next_jpeg_segment(source, size, &position, &s) != 1)
            return METAEDIT_INCOMPLETE;
        // EOI ends the check, and a file with no scan before it counts as incomplete.
        if (s.marker == kEoi)
            return scan ? METAEDIT_OK : METAEDIT_INCOMPLETE;
        if (s.marker == kSoi)
            return METAEDIT_SECOND_SOI;
        if (s.marker == kSos)
            scan = true;
        // Only the copy's success matters here. The result is discarded and rebuilt in write_copy.
        if (iptc_changed && s.marker == kApp13 && is_photoshop_app13(source + s.payload_pos, s.payload_length)) {
            MetaEditBuffer rest = {};
            const int ok = metaedit_copy_irb_without_iptc(source + s.payload_pos, s.payload_length, &rest);
            metaedit_buffer_free(&rest);
            if (!ok)
                return METAEDIT_PHOTOSHOP_DAMAGED;
        }
    }
}

// The second pass; the first has checked every segment.
bool write_copy(const uint8_t* source, uint64_t size, const MetaEditRequest& request, const MetaEditBuffer& app13,
                bool iptc_changed, const MetaEditSink* sink)
{
    // The first pass already accepted every segment, so a failure here means the sink failed or a
    // buffer could not grow.
    const bool comment_changed = request.changed[0] != 0;
    if (!sink_write(sink, source, 2))
        return false;
    // previous marks the end of the last copied segment. The bytes between it and the next marker
    // are copied unchanged.
    uint64_t position = 2, previous = 2;
    bool before_scan = true;
    for (;;) {
        JpegSegment s;
        if (meta_next_jpeg_segment(source, size, &position, &s) != 1)
            return false;
        if (!sink_write(sink, source + previous, s.marker_pos - previous))
            return false;
        previous = s.end;
        // The new COM and APP13 segments go immediately before the first scan, after every header
        // segment the source keeps.
        if (s.marker == kSos && before_scan) {
            before_scan = false;
            // An empty new comment adds nothing, but the old COM segments are still dropped below.
            if (comment_changed && request.lengths[0] > 0) {
                MetaEditBuffer com = {};
                const bool ok = metaedit_buffer_append(&com, kUtf8Bom, 3) &&
                                metaedit_buffer_append(&com, request.texts[0], request.lengths[0]) &&
                                metaedit_write_segment(sink, kCom, com.bytes, com.length);
                metaedit_buffer_free(&com);
                if (!ok)
                    return false;
            }
            if (iptc_changed && !metaedit_write_segment(sink, kApp13, app13.bytes, app13.length))
                return false;
        }
        const uint8_t* payload = source + s.payload_pos;
        // Every old COM segment is dropped when the comment changes, whether it comes before or
        // after the scan.
        if (s.marker == kCom && comment_changed)
            continue;
        if (s.marker == kApp13 && iptc_changed && is_photoshop_app13(payload, s.payload_length)) {
            MetaEditBuffer rest = {};
            bool ok = metaedit_copy_irb_without_iptc(payload, s.payload_length, &rest) != 0;
            // An unchanged length means no blocks were removed, so the segment is copied as it
            // was. A rest holding only the header is dropped entirely.
            if (ok && rest.length == s.payload_length)
                ok = sink_write(sink, source + s.marker_pos, s.end - s.marker_pos);  // nothing to drop
            else if (ok && rest.length > kPhotoshopHeader)
                ok = metaedit_write_segment(sink, kApp13, rest.bytes, rest.length) != 0;
            metaedit_buffer_free(&rest);
            if (!ok)
                return false;
            continue;
        }
        if (!sink_write(sink, source + s.marker_pos, s.end - s.marker_pos))
            return false;
        // Bytes after EOI are copied unchanged.
        if (s.marker == kEoi)
            return sink_write(sink, source + s.end, size - s.end);
    }
}

}  // namespace

int metaedit_buffer_append(MetaEditBuffer* buffer, const void* bytes, uint64_t length)
{
    if (length == 0)
        return 1;
    // Keeps buffer->length + length within the cap, which also stops the sum from overflowing.
    if (!bytes || length > METAEDIT_BUFFER_MAX || buffer->length > METAEDIT_BUFFER_MAX - length)
        return 0;
    const uint64_t needed = buffer->length + length;
    if (needed > buffer->capacity) {
        // Starts at 256 and doubles; growing from empty to 300 bytes goes 256, then 512. Since
        // needed cannot exceed METAEDIT_BUFFER_MAX, the cap still covers it.
        uint64_t capacity = buffer->capacity ? buffer->capacity : 256;
        while (capacity < needed)
            capacity *= 2;
        if (capacity > METAEDIT_BUFFER_MAX)
            capacity = METAEDIT_BUFFER_MAX;
        auto* grown = static_cast<uint8_t*>(std::realloc(buffer->bytes, capacity));
        // On failure realloc leaves the old block in place, so the buffer is unchanged.
        if (!grown)
            return 0;
        buffer->bytes = grown;
        buffer->capacity = capacity;
    }
    std::memcpy(buffer->bytes + buffer->length, bytes, length);
    buffer->length = needed;
    return 1;
}

void metaedit_buffer_free(MetaEditBuffer* buffer)
{
    // Resets the buffer to empty so it can be reused or freed again.
    std::free(buffer->bytes);
    *buffer = {};
}

int metaedit_write_segment(const MetaEditSink* sink, uint8_t marker, const uint8_t* payload, uint64_t length)
{
    // A larger payload would overflow the 16-bit length field.
    if (length > METAEDIT_SEGMENT_PAYLOAD_MAX || (length && !payload))
        return 0;
    // The JPEG length counts its own 2 bytes but not the marker, so a 100-byte payload is written
    // with length 00 66.
    const uint64_t total = length + 2;
    const uint8_t head[4] = {0xFF, marker, static_cast<uint8_t>(total >> 8), static_cast<uint8_t>(total)};
    return sink_write(sink, head, 4) && sink_write(sink, payload, length);
}

int metaedit_iptc_append(MetaEditBuffer* buffer, uint8_t record, uint8_t dataset, const uint8_t* bytes,
                         uint64_t length)
{
    // A length of 0x8000 or more would set the top bit of the length bytes, which IPTC uses to
    // flag the extended-length form.
    if (length >= 0x8000 || buffer->length > METAEDIT_BUFFER_MAX - 5 - length)
        return 0;
    // 0x1C opens every IPTC dataset, followed by the record, the dataset and a big-endian 16-bit
    // length.
    const uint8_t head[5] = {0x1C, record, dataset, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
    return metaedit_buffer_append(buffer, head, 5) && metaedit_buffer_append(buffer, bytes, length);
}

int metaedit_copy_irb_without_iptc(const uint8_t* payload, uint64_t length, MetaEditBuffer* buffer)
{
    // The header is copied first, so a buffer holding only the header means the payload had no
    // other blocks.
    if (!payload || !is_photoshop_app13(payload, length) || !metaedit_buffer_append(buffer, payload, kPhotoshopHeader))
        return 0;
    uint64_t p = kPhotoshopHeader, start = 0, at = 0, n = 0;
    uint16_t id = 0;
    for (;;) {
        const int found = meta_next_8bim_block(payload, length, &p, &id, &start, &at, &n);
        if (found == 0)
            return 1;
        if (found < 0)
            return 0;
        // Drops 1028 (the IPTC data) and 1061 (its digest) and copies every other block whole,
        // from its start up to the next block.
        if (id != 1028 && id != 1061 && !metaedit_buffer_append(buffer, payload + start, p - start))
            return 0;
    }
}

int metaedit_validate_iptc_value(int field, const uint8_t* bytes, uint64_t length)
{
    // The length is checked against the field's byte limit before the per-dataset format checks
    // run.
    if (field < 0 || field >= META_IPTC_FIELD_COUNT || (length && !bytes) || length > meta_iptc_fields[field].max_bytes)
        return 0;
    switch (meta_iptc_fields[field].dataset) {
    case 10:  // urgency
        return length == 1 && is_digits(bytes, 1);
    case 55: {  // date created, YYYYMMDD
        if (length != 8 || !is_digits(bytes, 8))
            return 0;
        // The month must be 1 to 12 and the day 1 to 31 in any month, so 13 fails as a month while
        // 31 always passes as a day.
        const unsigned month = two_digits(bytes + 4), day = two_digits(bytes + 6);
        return month >= 1 && month <= 12 && day >= 1 && day <= 31;
    }
    case 100:  // country code
        // Three letters in either case. Any non-letter fails before the length is looked at.
        for (uint64_t i = 0; i < length; ++i) {
            const uint8_t c = bytes[i];
            if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
                return 0;
        }
        return length == 3;
    default:
        // Other datasets accept any bytes within their length limit.
        return 1;
    }
}

int metaedit_utf8_to_cp1252(const uint8_t* text, uint64_t length, MetaEditBuffer* buffer)
{
    // Returns 0 for invalid UTF-8 or for a character with no Windows-1252 byte, and -1 when the
    // buffer cannot grow.
    if (length && !text)
        return 0;
    const uint8_t* cursor = text;
    const uint8_t* end = text + length;
    uint32_t cp = 0;
    while (cursor != end) {
        if (!text_utf8_next(&cursor, end, &cp))
            return 0;
        int byte = -1;
        // Code points below 0x80 and from 0xA0 to 0xFF are the same byte in Windows-1252. Code
        // points 0x80 to 0x9F match no table entry and are refused, while U+20AC maps to 0x80
        // through the table.
        if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
            byte = static_cast<int>(cp);
        } else {
            for (int i = 0; i < 32; ++i)
                if (kCp1252High[i] != 0 && kCp1252High[i] == cp)
                    byte = 0x80 + i;
        }
        if (byte < 0)
            return 0;
        const uint8_t b = static_cast<uint8_t>(byte);
        if (!metaedit_buffer_append(buffer, &b, 1))
            return -1;
    }
    return 1;
}

int metaedit_rewrite_jpeg(const uint8_t* source, uint64_t size, const MetaEditRequest* request,
                          const MetaEditSink* sink, int32_t* bad_field)
{
    // bad_field is optional: a null pointer is replaced by a local so the code below can always
    // write it.
    int32_t bad_scratch = -1;
    if (!bad_field)
        bad_field = &bad_scratch;
    *bad_field = -1;
    bool iptc_changed = false;
    // Any changed IPTC field, at index 1 onward, means the APP13 must be rebuilt.
    for (int i = 1; i < METAEDIT_FIELD_COUNT; ++i)
        iptc_changed = iptc_changed || request->changed[i];
    if (!request->changed[0] && !iptc_changed)
        return METAEDIT_NO_CHANGE;
    // A size of 3 or less leaves no room for any segment after SOI.
    if (!source || size <= 3 || source[0] != 0xFF || source[1] != kSoi)
        return METAEDIT_NOT_JPEG;
    if (request->changed[0]) {
        const auto* comment = reinterpret_cast<const uint8_t*>(request->texts[0]);
        const uint64_t length = request->lengths[0];
        // The comment is checked before any parsing, so an invalid comment is refused without
        // reading the file.
        if (length > METAEDIT_COMMENT_MAX || (length && (!comment || !meta_is_valid_utf8(comment, length))))
            return METAEDIT_COMMENT_INVALID;
    }

    int answer = METAEDIT_OK;
    MetaEditBuffer app13 = {};
    if (iptc_changed) {
        MetaList list = {};
        // The reader's flags and raw IPTC data feed build_iptc, and the list is freed before the
        // segment check.
        meta_read_container(&list, source, size);
        MetaEditBuffer iptc = {};
        answer = build_iptc(list, *request, &iptc, bad_field);
        if (answer == METAEDIT_OK)
            answer = build_app13(iptc, &app13);
        metaedit_buffer_free(&iptc);
        meta_list_free(&list);
    }
    if (answer == METAEDIT_OK)
        answer = check_segments(source, size, iptc_changed);
    if (answer == METAEDIT_OK && !write_copy(source, size, *request, app13, iptc_changed, sink))
        answer = METAEDIT_WRITE_FAILED;
    metaedit_buffer_free(&app13);
    return answer;
}
