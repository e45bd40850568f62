// The keywords stored inside a file, as the keyword scan reads them: the
// XMP dc:subject lists of a JPEG (every XMP APP1 before the image data) and
// UTF-16 keyword lists. No Win32: the file goes through a source of two
// calls, so that tests and the fuzz target can feed memory.
#pragma once
#include <cstddef>
#include <cstdint>

#include "metadata/meta_list.h"

// What a JPEG's XMP said about keywords.
enum CatalogXmpOutcome : int {
    CATALOG_XMP_NONE = 0,         // no XMP packet
    CATALOG_XMP_NO_SUBJECT = 1,   // XMP parsed, none with a dc:subject element
    CATALOG_XMP_SUBJECT = 2,      // at least one packet had dc:subject (its list may be empty)
};

struct CatalogByteSource {
    void* context;
    // Bytes read into buffer; fewer than size only at the end or on failure.
    size_t (*read)(void* context, void* buffer, size_t size);
    // Moves forward by count bytes without reading them; false on failure.
    bool (*skip)(void* context, uint64_t count);
};

// Walks the markers of a JPEG whose first two bytes (FF D8) were already
// read, up to SOS or EOI and at most 4096 segments, and parses every XMP
// APP1, adding its dc:subject keywords to *keywords. False on a damaged
// structure (a byte other than FF where a marker starts, the end of the
// file, a length below 2, too many segments) or an XMP packet that does not
// parse; *keywords may then hold some keywords, which the caller discards.
bool catalog_jpeg_read_keywords(const CatalogByteSource* source, MetaStringSet* keywords,
                                CatalogXmpOutcome* outcome);

// UTF-16 keywords (each terminated, owned).
struct CatalogWideList {
    wchar_t** items;
    uint32_t count;
    uint32_t capacity;
};

// Converts a UTF-8 keyword to UTF-16 (strict: malformed UTF-8 fails) and
// appends it. A keyword of more than CATALOG_NAME_MAX UTF-16 units (a
// letter outside the Basic Multilingual Plane counts two) is skipped and
// the call succeeds. False on malformed UTF-8 or no memory (list unchanged).
bool catalog_wide_list_add(CatalogWideList* list, const char* keyword);
void catalog_free_wide_list(CatalogWideList* list);
