// Reading keywords out of JPEG files for the keyword scan: the marker walk
// stops at SOS, so image data are never read, and skips everything but APP1
// without reading it.
#include "catalog/catalog_keywords.h"

#include <cstdlib>
#include <cstring>

#include "catalog/catalog_store.h"
#include "core/text_utf8.h"
#include "metadata/meta_xmp.h"

namespace {

// Caps the walk, so a file of endless short segments still ends; passing the cap counts as damage.
constexpr int kMaxSegments = 4096;
// Compared with its NUL included, so a packet must carry the zero byte after the namespace text.
const char kXmpSignature[] = "http://ns.adobe.com/xap/1.0/";  // 28 letters and its NUL: 29 bytes
constexpr size_t kXmpSignatureBytes = 29;

// A short read, at the end of the file or on error, counts as failure.
bool read_exact(const CatalogByteSource* source, void* buffer, size_t size)
{
    return source->read(source->context, buffer, size) == size;
}

// One marker byte after any fill bytes; false at the end or where no FF starts a marker.
bool next_marker(const CatalogByteSource* source, uint8_t* marker)
{
    uint8_t byte = 0;
    if (!read_exact(source, &byte, 1) || byte != 0xFF)
        return false;
    // Fill bytes: after the first FF, any further FF bytes are skipped and the first other byte is
    // the marker. Example: FF FF FF E1 gives E1.
    do {
        if (!read_exact(source, &byte, 1))
            return false;
    } while (byte == 0xFF);
    *marker = byte;
    return true;
}

// Reads every APP1 segment into memory, including non-XMP ones, which are then discarded.
bool parse_app1(const CatalogByteSource* source, uint32_t payload_length, MetaStringSet* keywords,
                CatalogXmpOutcome* outcome)
{
    // An empty payload still gets one byte, so malloc(0) returning null is not mistaken for a
    // failed allocation.
    uint8_t* payload = static_cast<uint8_t*>(std::malloc(payload_length ? payload_length : 1));
    if (!payload)
        return false;
    bool ok = read_exact(source, payload, payload_length);
    // payload_length above 28 means at least the 29 signature bytes are present; the packet starts
    // right after them.
    if (ok && payload_length > kXmpSignatureBytes - 1 &&
        std::memcmp(payload, kXmpSignature, kXmpSignatureBytes) == 0) {
        XmpKeywordInfo info = {};
        ok = meta_parse_xmp(payload + kXmpSignatureBytes, payload_length - kXmpSignatureBytes, keywords, &info) != 0;
        // SUBJECT overrides everything. NO_SUBJECT is set only while nothing else was found, so a
        // later packet without dc:subject never downgrades an earlier SUBJECT.
        if (ok && info.subject_count > 0)
            *outcome = CATALOG_XMP_SUBJECT;
        else if (ok && *outcome == CATALOG_XMP_NONE)
            *outcome = CATALOG_XMP_NO_SUBJECT;
    }
    std::free(payload);
    return ok;
}

}  // namespace

bool catalog_jpeg_read_keywords(const CatalogByteSource* source, MetaStringSet* keywords,
                                CatalogXmpOutcome* outcome)
{
    *outcome = CATALOG_XMP_NONE;
    for (int segment = 0; segment < kMaxSegments; ++segment) {
        uint8_t marker = 0;
        if (!next_marker(source, &marker))
            return false;
        if (marker == 0xD9 || marker == 0xDA)  // EOI, SOS: no keywords follow
            return true;
        // These markers have no length field, so the walk goes straight to the next marker.
        if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01)  // RSTn, TEM: no length
            continue;
        uint8_t length_bytes[2];
        if (!read_exact(source, length_bytes, 2))
            return false;
        // A big-endian length that counts its own two bytes: bytes 00 10 give 16, leaving 14 bytes
        // of payload.
        const uint32_t length = (static_cast<uint32_t>(length_bytes[0]) << 8) | length_bytes[1];
        if (length < 2)
            return false;
        if (marker == 0xE1) {
            if (!parse_app1(source, length - 2, keywords, outcome))
                return false;
        } else if (!source->skip(source->context, length - 2)) {
            return false;
        }
    }
    // Reaching the segment cap without SOS or EOI is treated as damage.
    return false;
}

bool catalog_wide_list_add(CatalogWideList* list, const char* keyword)
{
    const size_t bytes = std::strlen(keyword);
    // Each byte makes at most one UTF-16 unit; four-byte letters make two.
    wchar_t* wide = static_cast<wchar_t*>(std::malloc((bytes + 1) * sizeof(wchar_t)));
    if (!wide)
        return false;
    const uint8_t* cursor = reinterpret_cast<const uint8_t*>(keyword);
    const uint8_t* end = cursor + bytes;
    size_t units = 0;
    uint32_t code_point = 0;
    while (cursor < end) {
        if (!text_utf8_next(&cursor, end, &code_point)) {
            std::free(wide);
            return false;
        }
        // Surrogate pair example: U+1F600 minus 0x10000 is 0xF600. 0xF600 >> 10 is 0x3D, giving
        // D83D, and 0xF600 & 0x3FF is 0x200, giving DE00.
        if (code_point >= 0x10000) {
            code_point -= 0x10000;
            wide[units++] = static_cast<wchar_t>(0xD800 + (code_point >> 10));
            wide[units++] = static_cast<wchar_t>(0xDC00 + (code_point & 0x3FF));
        } else {
            wide[units++] = static_cast<wchar_t>(code_point);
        }
    }
    wide[units] = 0;
    // The limit is checked after conversion, so it counts UTF-16 units; a keyword over it is
    // dropped and the call still succeeds.
    if (units > CATALOG_NAME_MAX) {
        std::free(wide);
        return true;
    }
    if (list->count == list->capacity) {
        // Capacity doubles from 16 (16, 32, 64…). If growth fails, the list keeps its old array
        // and items.
        const uint32_t capacity = list->capacity ? list->capacity * 2 : 16;
        wchar_t** grown = static_cast<wchar_t**>(std::realloc(list->items, capacity * sizeof(wchar_t*)));
        if (!grown) {
            std::free(wide);
            return false;
        }
        list->items = grown;
        list->capacity = capacity;
    }
    list->items[list->count++] = wide;
    return true;
}

// Frees every string and the array, then resets the list to empty so it can be filled again.
void catalog_free_wide_list(CatalogWideList* list)
{
    for (uint32_t i = 0; i < list->count; ++i)
        std::free(list->items[i]);
    std::free(list->items);
    *list = CatalogWideList{};
}
