// The metadata of one file as a flat list of UTF-8 text rows, the limits on
// that list, and the conversion of raw metadata text to UTF-8. No Win32: the
// readers work on bytes in memory (a mapped view or a test buffer).
//
//   MetaList list = {};
//   meta_read_container(&list, bytes, size);        // metadata/meta_container.h
//   for (uint64_t i = 0; i < list.row_count; ++i) show(list.rows[i]);
//   meta_list_free(&list);                          // always, also after failures
//
// A reader never fails as a whole: a damaged structure adds one to
// problem_count and the rows read before it stay.
#pragma once

#include <cstddef>
#include <cstdint>

// Hard caps of one list.
enum : uint64_t {
    META_MAX_ROWS = 2048,
    META_MAX_VALUE_BYTES = 32768,           // per value, before its NUL
    META_MAX_TEXT_BYTES = 4194304,          // all values with their NULs; also per block and per text
    META_MAX_BLOCK_BYTES = 4194304,
    META_MAX_STRING_SET = 4096,
};

// Enough work for any real file: IFD entries examined over all EXIF blocks
// of one list, and bytes inflated from compressed PNG chunks. A crafted file
// with thousands of EXIF segments or zTXt chunks stops here with a problem
// counted, instead of keeping the reader busy for a minute.
enum : uint64_t {
    META_WORK_IFD_ENTRIES = 1u << 20,
    META_WORK_INFLATE_BYTES = 64u << 20,
};

enum MetaContainerKind : int32_t {
    META_CONTAINER_NONE = 0,
    META_CONTAINER_JPEG = 1,
    META_CONTAINER_PNG = 2,
    META_CONTAINER_TIFF = 3,
    META_CONTAINER_WEBP = 4,
    META_CONTAINER_ISOBMFF = 5,
};

enum MetaTextEncoding : int32_t {
    META_TEXT_DETECT = 0,
    META_TEXT_UTF8 = 1,
    META_TEXT_LATIN1 = 2,
    META_TEXT_UTF16LE = 3,
    META_TEXT_UTF16BE = 4,
    META_TEXT_WINDOWS1252 = 5,
};

enum : int { META_IPTC_FIELD_COUNT = 21 };

struct MetaRow {
    char area[20];
    char tag[32];
    char label[96];
    char* value;  // NUL-terminated UTF-8, owned by the list
};

struct MetaList {
    MetaRow* rows;
    uint64_t row_count;
    uint64_t row_capacity;
    uint64_t text_bytes;  // sum over rows of strlen(value) + 1
    int32_t problem_count;
    int32_t truncated;
    int32_t container_kind;  // MetaContainerKind
    int32_t jpeg_editable;
    int32_t iptc_utf8;
    int32_t iptc_charset_problem;
    int32_t iptc_damaged;
    int32_t iptc_in_exif;
    int32_t iptc_blocks_read;  // IPTC blocks parsed so far (for the UTF-8 agreement check)
    char* comment_text;        // JPEG COM texts joined by CR LF; null when none
    uint64_t comment_length;
    char* iptc_texts[META_IPTC_FIELD_COUNT];  // per field of meta_iptc_fields, repeats joined by CR LF
    uint64_t iptc_lengths[META_IPTC_FIELD_COUNT];
    uint8_t* iptc_raw;  // the IPTC-IIM data of every block, in reading order
    uint64_t iptc_raw_length;
    double gps_latitude;  // signed decimal degrees (south negative)
    double gps_longitude; // (west negative)
    int32_t gps_valid;
    uint64_t work_ifd_entries;  // against META_WORK_IFD_ENTRIES
    uint64_t work_inflated;     // against META_WORK_INFLATE_BYTES
};

// Appends a row whose value is UTF-8 already (null counts as ""). Values
// above 32768 bytes are cut (truncated set; a cut multi-byte character is
// dropped whole). Refused, with truncated set, at 2048 rows or when the
// text bytes would pass 4 MiB. area, tag and label are cut to their fields.
void meta_list_add_row(MetaList* list, const char* area, const char* tag, const char* label, const char* value);

// Converts length raw bytes with meta_text_to_utf8 and appends them as a
// row. Above 4 MiB of raw bytes: one problem. A full list: truncated, and
// nothing is converted. A failed conversion: one problem.
void meta_add_row(MetaList* list, const char* area, const char* tag, const char* label, const uint8_t* raw,
                  uint64_t length, MetaTextEncoding encoding);

// True when meta_add_row would refuse any further value: callers skip work
// (inflating, formatting) whose only use is a row.
bool meta_list_full(const MetaList* list);

// Appends a line to a growing UTF-8 text (*text null while empty; free with
// free): joined by CR LF to what is there, the whole kept within
// META_MAX_TEXT_BYTES. 0 (text unchanged) when it would pass that or memory
// ran out.
int meta_report_append(char** text, uint64_t* length, const char* line);

// Appends text to *target with meta_report_append (joined by CR LF to what is there), keeping the
// whole at most META_MAX_TEXT_BYTES; a text that does not fit is left out
// (truncated set). Used for the comment and the IPTC field texts.
void meta_list_append_text(MetaList* list, char** target, uint64_t* target_length, const char* text);

// Frees rows, values, the comment, the IPTC texts and the raw IPTC bytes,
// then zeroes the list. Accepts a zeroed or half-filled list.
void meta_list_free(MetaList* list);

// A new NUL-terminated UTF-8 text from raw bytes (free with image_free); null
// for null bytes with a non-zero length, a length above 4 MiB, or no memory.
// Detection (META_TEXT_DETECT): a UTF-8 BOM, then a UTF-16 BOM (FF FE / FE
// FF), then valid UTF-8, else Windows-1252. NUL and control characters other
// than tab, LF and CR become spaces; invalid sequences become U+FFFD.
char* meta_text_to_utf8(const uint8_t* bytes, uint64_t length, MetaTextEncoding encoding);

// 1 when the bytes are valid UTF-8 (a literal EF BF BD is valid).
int meta_is_valid_utf8(const uint8_t* bytes, uint64_t length);

// Distinct UTF-8 strings, at most 4096 (XMP keywords).
struct MetaStringSet {
    char** items;
    uint32_t count;
    uint32_t capacity;
};
// 1 when text is empty, already present or added; 0 when the set is full or
// memory ran out.
int meta_string_set_add(MetaStringSet* set, const char* text);
int meta_string_set_push(MetaStringSet* set, const char* text);
void meta_string_set_free(MetaStringSet* set);

// The 21 editable IPTC record-2 datasets, in the editor's order; the names
// are also the labels of their rows.
struct MetaIptcField {
    uint8_t dataset;
    const char* name;
    uint32_t max_bytes;  // per value; for keywords per keyword
};
extern const MetaIptcField meta_iptc_fields[META_IPTC_FIELD_COUNT];
// Index into meta_iptc_fields of record 2's dataset, or -1.
int meta_iptc_field_index(uint8_t dataset);
