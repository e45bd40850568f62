// A JPEG copy with a new comment and new IPTC fields, made from the bytes
// of the source without recompressing anything: the image data and every
// other segment are copied byte for byte, old COM segments give way to one
// COM (UTF-8 with its byte-order mark) and the IPTC resources of Photoshop
// APP13 segments to one new APP13, both placed directly before the first
// SOS. No Win32: the caller hands in the source bytes and a sink that takes
// the copy (a temporary file in the product, a buffer in the tests).
//
//   MetaEditRequest request = {};
//   request.texts[0] = "Neuer Kommentar"; request.lengths[0] = 15; request.changed[0] = 1;
//   int32_t bad_field = -1;
//   const int result = metaedit_rewrite_jpeg(view, size, &request, &sink, &bad_field);
//   if (result != METAEDIT_OK) ...the caller words the refusal; the sink got no byte
//       unless the result is METAEDIT_WRITE_FAILED...
#pragma once

#include <cstdint>

#include "metadata/meta_list.h"

// The editor's fields: 0 the JPEG comment, 1 to 21 meta_iptc_fields[0..20].
enum : int { METAEDIT_FIELD_COUNT = 1 + META_IPTC_FIELD_COUNT };

enum : uint64_t {
    METAEDIT_BUFFER_MAX = 4194304,     // a growing buffer's limit
    METAEDIT_COMMENT_MAX = 65530,      // comment bytes; with the BOM the COM payload stays within 65533
    METAEDIT_IPTC_MAX = 65506,         // IPTC bytes; the APP13 payload stays within 65533
    METAEDIT_SEGMENT_PAYLOAD_MAX = 65533,
};

// A growing byte buffer: capacity 256 at the first byte, doubled as needed,
// at most METAEDIT_BUFFER_MAX bytes in all. Zero-initialise; free with
// metaedit_buffer_free.
struct MetaEditBuffer {
    uint8_t* bytes;
    uint64_t length;
    uint64_t capacity;
};

// 1 when the bytes were appended; 0 (buffer unchanged) when the total would
// pass the limit or memory ran out.
int metaedit_buffer_append(MetaEditBuffer* buffer, const void* bytes, uint64_t length);
void metaedit_buffer_free(MetaEditBuffer* buffer);

// Where the copy goes: write returns 1 when all length bytes were taken.
struct MetaEditSink {
    void* context;
    int (*write)(void* context, const uint8_t* bytes, uint64_t length);
};

// One segment: marker, big-endian length (payload + 2), payload. 0 for a
// payload of 65534 bytes or more or a failed write.
int metaedit_write_segment(const MetaEditSink* sink, uint8_t marker, const uint8_t* payload, uint64_t length);

// One IPTC-IIM dataset (0x1C, record, dataset, 16-bit length, data); 0 for
// data of 0x8000 bytes or more (extended lengths are never written) or a
// full buffer.
int metaedit_iptc_append(MetaEditBuffer* buffer, uint8_t record, uint8_t dataset, const uint8_t* bytes,
                         uint64_t length);

// The Photoshop resources of one APP13 payload without the IPTC data (1028)
// and its digest (1061): the 14-byte "Photoshop 3.0" header, then every
// other 8BIM block whole with its padding. 1 only when the walk ends exactly
// at the payload's end.
int metaedit_copy_irb_without_iptc(const uint8_t* payload, uint64_t length, MetaEditBuffer* buffer);

// 1 when the value (in the bytes that will be written) fits field
// (0..20, an index into meta_iptc_fields): at most its max bytes, and for
// the urgency one digit, for the date eight digits with month 01..12 and
// day 01..31, for the country code three letters A..Z in either case.
int metaedit_validate_iptc_value(int field, const uint8_t* bytes, uint64_t length);

// The UTF-8 text as Windows-1252 bytes appended to buffer: 1 done, 0 a
// character without a Windows-1252 byte or invalid UTF-8, -1 a full buffer.
int metaedit_utf8_to_cp1252(const uint8_t* text, uint64_t length, MetaEditBuffer* buffer);

struct MetaEditRequest {
    const char* texts[METAEDIT_FIELD_COUNT];  // UTF-8; null with length 0 is the empty text
    uint64_t lengths[METAEDIT_FIELD_COUNT];
    int32_t changed[METAEDIT_FIELD_COUNT];
};

// metaedit_rewrite_jpeg's answers, one per message the editor shows, in the
// order in which they are checked.
enum MetaEditResult : int {
    METAEDIT_OK = 0,
    METAEDIT_NO_CHANGE,
    METAEDIT_NOT_JPEG,
    METAEDIT_COMMENT_INVALID,
    METAEDIT_IPTC_IN_EXIF,
    METAEDIT_IPTC_UNREADABLE,
    METAEDIT_IPTC_CHARSET,
    METAEDIT_IPTC_DAMAGED,
    METAEDIT_IPTC_TOO_LARGE,
    METAEDIT_CHAR_NOT_CP1252,
    METAEDIT_FIELD_NOT_UTF8,
    METAEDIT_FIELD_INVALID,  // *bad_field names the IPTC field (0..20)
    METAEDIT_IPTC_NO_FIT,
    METAEDIT_INCOMPLETE,
    METAEDIT_SECOND_SOI,
    METAEDIT_PHOTOSHOP_DAMAGED,
    METAEDIT_WRITE_FAILED,
    METAEDIT_NO_MEMORY,
};

// Checks everything first (the source starts FF D8 and is longer than 3
// bytes, the comment, the IPTC carried over and the new values, a first pass
// over the segments up to EOI), then writes the copy to sink in one second
// pass. Every answer other than METAEDIT_OK and METAEDIT_WRITE_FAILED comes
// before the sink's first byte. bad_field may be null.
int metaedit_rewrite_jpeg(const uint8_t* source, uint64_t size, const MetaEditRequest* request,
                          const MetaEditSink* sink, int32_t* bad_field);
