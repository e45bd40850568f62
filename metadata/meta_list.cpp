/*
 * Holds the shared pieces of the metadata readers: the table of the 21 editable IPTC fields, a
 * UTF-8 validity test, conversion of raw text in several encodings to NUL-terminated UTF-8, and
 * the growing row list with its caps. meta_add_row converts raw bytes through meta_text_to_utf8
 * and hands the result to meta_list_add_row, which copies it, so the caller's temporary text is
 * freed at once. Both routes count a refusal in the list (truncated or problem_count) rather than
 * failing. Strings kept by the list, the reports and the string set are allocated with
 * malloc/realloc and released by meta_list_free, free and meta_string_set_free.
 */
#include "metadata/meta_list.h"

#include <cstdlib>
#include <cstring>

#include "core/text_utf8.h"
#include "image/image_alloc.h"

const MetaIptcField meta_iptc_fields[META_IPTC_FIELD_COUNT] = {
    {5, "Objektname / Titel", 64},
    {10, "Dringlichkeit", 1},
    {15, "Kategorie", 3},
    {20, "Zusatzkategorie", 32},
    {25, "Stichwörter (eine Zeile je Begriff)", 64},
    {40, "Anweisungen", 256},
    {55, "Erstellt am (JJJJMMTT)", 8},
    {80, "Autor / Fotograf", 32},
    {85, "Berufsbezeichnung", 32},
    {90, "Stadt", 32},
    {92, "Ort / Motiv", 32},
    {95, "Bundesland / Region", 32},
    {100, "Ländercode", 3},
    {101, "Land", 64},
    {103, "Auftragskennung", 32},
    {105, "Überschrift", 256},
    {110, "Credit", 32},
    {115, "Quelle", 32},
    {116, "Copyright", 128},
    {120, "Beschreibung", 2000},
    {122, "Verfasser der Beschreibung", 32},
};

// Linear search of the 21 entries; the table's datasets are distinct, so at most one index
// matches.
int meta_iptc_field_index(uint8_t dataset)
{
    for (int i = 0; i < META_IPTC_FIELD_COUNT; ++i)
        if (meta_iptc_fields[i].dataset == dataset)
            return i;
    return -1;
}

namespace {

void copy_field(char* field, size_t capacity, const char* text)
{
    // Cuts text to capacity - 1 bytes plus a NUL; a null text gives an empty field.
    size_t n = text ? std::strlen(text) : 0;
    if (n > capacity - 1) {
        // Cut before a character, never inside one.
        n = capacity - 1;
        // text[n] is the first byte left out; while it is a continuation byte (10xxxxxx) the
        // character straddles the cut, so n moves back to its lead byte, which is then dropped
        // with the rest of that character.
        while (n > 0 && (static_cast<uint8_t>(text[n]) & 0xC0) == 0x80)
            --n;
    }
    if (n)
        std::memcpy(field, text, n);
    field[n] = 0;
}

// Windows-1252 code points of bytes 0x80..0x9F; the five undefined
// positions keep their C1 code point.
const uint16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char* put_code_point(char* out, uint32_t cp)
{
    // Controls other than tab, LF and CR, and NUL, become a space so that the result stays a
    // single C string without embedded terminators.
    if (cp == 0 || (cp < 0x20 && cp != '\t' && cp != '\n' && cp != '\r'))
        cp = ' ';
    if (cp < 0x80) {
        *out++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
        *out++ = static_cast<char>(0xC0 | (cp >> 6));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (cp >> 12));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (cp >> 18));
        *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

bool has_prefix(const uint8_t* b, uint64_t n, const char* prefix, uint64_t k)
{
    // The length check comes first so that memcmp never reads past the n available bytes.
    return n >= k && std::memcmp(b, prefix, k) == 0;
}

}  // namespace

int meta_is_valid_utf8(const uint8_t* bytes, uint64_t length)
{
    if (!bytes)
        return length == 0;
    uint64_t i = 0;
    while (i < length) {
        size_t used = 0;
        // A result of used == 0 means the decoder could not advance; invalid input is reported as
        // U+FFFD, which is told apart from a genuine EF BF BD by the bytes themselves.
        const uint32_t cp = text_utf8_decode(bytes + i, static_cast<size_t>(length - i), &used);
        if (used == 0)
            return 0;
        if (cp == TEXT_REPLACEMENT_CHAR &&
            !(used == 3 && bytes[i] == 0xEF && bytes[i + 1] == 0xBF && bytes[i + 2] == 0xBD))
            return 0;
        i += used;
    }
    return 1;
}

char* meta_text_to_utf8(const uint8_t* bytes, uint64_t length, MetaTextEncoding encoding)
{
    if ((!bytes && length) || length > META_MAX_TEXT_BYTES)
        return nullptr;
    const uint8_t* b = bytes;
    uint64_t n = length;
    bool bom_handled = false;
    if (encoding == META_TEXT_DETECT) {
        bom_handled = true;
        // With 0 or 1 byte there is no room for any byte-order mark, and the checks below read
        // b[1].
        if (n <= 1) {
            encoding = meta_is_valid_utf8(b, n) ? META_TEXT_UTF8 : META_TEXT_WINDOWS1252;
        } else if (has_prefix(b, n, "\xEF\xBB\xBF", 3)) {
            b += 3, n -= 3;
            encoding = META_TEXT_UTF8;
        } else if (b[0] == 0xFF && b[1] == 0xFE) {
            b += 2, n -= 2;
            encoding = META_TEXT_UTF16LE;
        } else if (b[0] == 0xFE && b[1] == 0xFF) {
            b += 2, n -= 2;
            encoding = META_TEXT_UTF16BE;
        } else {
            encoding = meta_is_valid_utf8(b, n) ? META_TEXT_UTF8 : META_TEXT_WINDOWS1252;
        }
    }
    const bool utf16 = encoding == META_TEXT_UTF16LE || encoding == META_TEXT_UTF16BE;
    if (!bom_handled) {
        if (encoding == META_TEXT_UTF8 && n > 2 && has_prefix(b, n, "\xEF\xBB\xBF", 3)) {
            b += 3, n -= 3;
        } else if (utf16 && n >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF))) {
            // An explicit UTF-16 encoding still follows a BOM found in the data, so FE FF under
            // META_TEXT_UTF16LE is decoded big-endian.
            encoding = b[0] == 0xFF ? META_TEXT_UTF16LE : META_TEXT_UTF16BE;
            b += 2, n -= 2;
        }
    }
    if (utf16) {
        // Trailing NUL padding is stripped in whole code units for UTF-16 and byte by byte
        // otherwise.
        while (n >= 2 && b[n - 1] == 0 && b[n - 2] == 0)
            n -= 2;
    } else {
        while (n > 0 && b[n - 1] == 0)
            --n;
    }
    // Three output bytes per input byte cover the widest case of the one-byte encodings (0x80
    // gives U+20AC, three UTF-8 bytes); the extra bytes leave room for the NUL.
    char* out = static_cast<char*>(image_alloc_array(n * 3 + 5, 1));
    if (!out)
        return nullptr;
    char* w = out;
    if (encoding == META_TEXT_UTF8) {
        uint64_t i = 0;
        while (i < n) {
            size_t used = 0;
            const uint32_t cp = text_utf8_decode(b + i, static_cast<size_t>(n - i), &used);
            if (used == 0)
                break;
            w = put_code_point(w, cp);
            i += used;
        }
    } else if (encoding == META_TEXT_UTF16LE || encoding == META_TEXT_UTF16BE) {
        const bool le = encoding == META_TEXT_UTF16LE;
        uint64_t i = 0;
        while (i + 1 < n) {
            const uint32_t u = le ? (b[i] | (b[i + 1] << 8)) : ((b[i] << 8) | b[i + 1]);
            i += 2;
            uint32_t cp = u;
            // A high surrogate combines with a following low surrogate: D83D DE00 gives 0x10000 +
            // (0x3D << 10) + 0x200 = U+1F600. When the next unit is not a low surrogate it is not
            // consumed and is decoded on its own in the next round.
            if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n) {
                const uint32_t v = le ? (b[i] | (b[i + 1] << 8)) : ((b[i] << 8) | b[i + 1]);
                if (v >= 0xDC00 && v <= 0xDFFF) {
                    cp = 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00);
                    i += 2;
                } else {
                    cp = TEXT_REPLACEMENT_CHAR;
                }
            } else if (u >= 0xD800 && u <= 0xDFFF) {
                cp = TEXT_REPLACEMENT_CHAR;
            }
            w = put_code_point(w, cp);
        }
        // An odd byte left at the end of UTF-16 data becomes one U+FFFD.
        if (i < n)
            w = put_code_point(w, TEXT_REPLACEMENT_CHAR);
    } else {
        const bool cp1252 = encoding == META_TEXT_WINDOWS1252;
        for (uint64_t i = 0; i < n; ++i) {
            const uint8_t c = b[i];
            // Latin-1 bytes are their own code points; for Windows-1252 only 0x80..0x9F go through
            // the table.
            w = put_code_point(w, cp1252 && c >= 0x80 && c <= 0x9F ? kCp1252High[c - 0x80] : c);
        }
    }
    *w = 0;
    return out;
}

bool meta_list_full(const MetaList* list)
{
    // Reserves room for a value of the maximum size, so it can report full while a shorter value
    // would still fit.
    return list->row_count >= META_MAX_ROWS || list->text_bytes + META_MAX_VALUE_BYTES + 1 > META_MAX_TEXT_BYTES;
}

void meta_list_add_row(MetaList* list, const char* area, const char* tag, const char* label, const char* value)
{
    if (!value)
        value = "";
    uint64_t n = std::strlen(value);
    if (n > META_MAX_VALUE_BYTES) {
        list->truncated = 1;
        n = META_MAX_VALUE_BYTES;
    }
    // The test uses the already-cut length, so a long value is refused only when even its
    // 32768-byte prefix does not fit.
    if (list->row_count >= META_MAX_ROWS || list->text_bytes + n + 1 > META_MAX_TEXT_BYTES) {
        list->truncated = 1;
        return;
    }
    if (list->row_count == list->row_capacity) {
        const uint64_t capacity = list->row_capacity ? list->row_capacity * 2 : 64;
        auto* grown = static_cast<MetaRow*>(std::realloc(list->rows, capacity * sizeof(MetaRow)));
        if (!grown) {
            list->truncated = 1;
            return;
        }
        list->rows = grown;
        list->row_capacity = capacity;
    }
    char* copy = static_cast<char*>(std::malloc(n + 1));
    if (!copy) {
        list->truncated = 1;
        return;
    }
    std::memcpy(copy, value, n);
    copy[n] = 0;
    // Example: a value cut after the lead byte C3 of "é" ends in C3; no continuation bytes precede
    // the end, lead stays n, C3 is at least 0xC0, so n drops by one.
    if (n > 0 && !meta_is_valid_utf8(reinterpret_cast<const uint8_t*>(copy), n)) {
        // A cut inside a multi-byte character: drop that character whole.
        uint64_t lead = n;
        while (lead > 0 && (static_cast<uint8_t>(copy[lead - 1]) & 0xC0) == 0x80)
            --lead;
        if (lead > 0 && static_cast<uint8_t>(copy[lead - 1]) >= 0xC0) {
            n = lead - 1;
            copy[n] = 0;
        }
    }
    MetaRow* row = &list->rows[list->row_count++];
    copy_field(row->area, sizeof row->area, area);
    copy_field(row->tag, sizeof row->tag, tag);
    copy_field(row->label, sizeof row->label, label);
    row->value = copy;
    // Counts the bytes kept after any trimming, matching the documented sum of strlen(value) + 1.
    list->text_bytes += n + 1;
}

void meta_add_row(MetaList* list, const char* area, const char* tag, const char* label, const uint8_t* raw,
                  uint64_t length, MetaTextEncoding encoding)
{
    if (length > META_MAX_BLOCK_BYTES) {
        ++list->problem_count;
        return;
    }
    if (meta_list_full(list)) {
        list->truncated = 1;
        return;
    }
    if (length > META_MAX_VALUE_BYTES) {
        length = META_MAX_VALUE_BYTES;
        list->truncated = 1;
    }
    char* text = meta_text_to_utf8(raw, length, encoding);
    if (!text) {
        ++list->problem_count;
        return;
    }
    meta_list_add_row(list, area, tag, label, text);
    image_free(text);
}

int meta_report_append(char** text, uint64_t* length, const char* line)
{
    const uint64_t n = std::strlen(line);
    // A null *text means empty, so the first line gets no CR LF in front of it.
    const uint64_t separator = *text ? 2 : 0;
    if (*length + separator + n > META_MAX_TEXT_BYTES)
        return 0;
    // One byte more than the stored length for the NUL; line is copied with its terminator.
    auto* grown = static_cast<char*>(std::realloc(*text, *length + separator + n + 1));
    if (!grown)
        return 0;
    if (separator)
        std::memcpy(grown + *length, "\r\n", 2);
    std::memcpy(grown + *length + separator, line, n + 1);
    *text = grown;
    *length += separator + n;
    return 1;
}

void meta_list_append_text(MetaList* list, char** target, uint64_t* target_length, const char* text)
{
    if (!meta_report_append(target, target_length, text))
        list->truncated = 1;
}

void meta_list_free(MetaList* list)
{
    for (uint64_t i = 0; i < list->row_count; ++i)
        std::free(list->rows[i].value);
    std::free(list->rows);
    std::free(list->comment_text);
    for (char*& text : list->iptc_texts)
        std::free(text);
    std::free(list->iptc_raw);
    // Zeroing leaves the list ready for reuse and makes a second free harmless.
    std::memset(list, 0, sizeof *list);
}

int meta_string_set_add(MetaStringSet* set, const char* text)
{
    if (!text || !*text)
        return 1;
    // Duplicates are found by a linear strcmp scan and count as success without storing a second
    // copy.
    for (uint32_t i = 0; i < set->count; ++i)
        if (std::strcmp(set->items[i], text) == 0)
            return 1;
    if (set->count >= META_MAX_STRING_SET)
        return 0;
    if (set->count == set->capacity) {
        const uint32_t capacity = set->capacity ? set->capacity * 2 : 16;
        auto* grown = static_cast<char**>(std::realloc(set->items, capacity * sizeof(char*)));
        if (!grown)
            return 0;
        set->items = grown;
        set->capacity = capacity;
    }
    const size_t n = std::strlen(text);
    char* copy = static_cast<char*>(std::malloc(n + 1));
    if (!copy)
        return 0;
    std::memcpy(copy, text, n + 1);
    set->items[set->count++] = copy;
    return 1;
}

int meta_string_set_push(MetaStringSet* set, const char* text) { return meta_string_set_add(set, text); }

void meta_string_set_free(MetaStringSet* set)
{
    for (uint32_t i = 0; i < set->count; ++i)
        std::free(set->items[i]);
    std::free(set->items);
    set->items = nullptr;
    set->count = set->capacity = 0;
}
