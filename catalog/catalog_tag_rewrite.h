// A tag added to or removed from the XMP keyword list (dc:subject) of a
// JPEG, without touching anything else of the file: every segment but the
// XMP APP1 is copied byte for byte and in order, and the image data are
// streamed. No Win32: the file comes through a reader and the copy goes to
// a sink, so the native tests and the fuzz target run it on memory.
//
//   CatalogTagPlan plan = {};
//   int result = catalog_tag_rewrite_plan(&reader, tag_utf8, tag_length, add, &plan);
//   if (result == CATALOG_TAG_READY) result = catalog_tag_rewrite_write(&plan, &reader, &sink);
//   catalog_tag_plan_free(&plan);
//
// Refused rather than guessed at: extended XMP, a multi-picture file (MPF),
// JUMBF boxes (APP11 "JP", as signed files carry), two XMP packets, a packet
// whose structure the keyword parser does not edit, a damaged segment walk.
#pragma once
#include <cstddef>
#include <cstdint>

#include "metadata/meta_jpeg_edit.h"

enum : int {
    CATALOG_TAG_FAILED = 0,   // refused or failed; the sink got nothing (plan) or must be discarded (write)
    CATALOG_TAG_READY = 1,    // plan: the new file can be written
    CATALOG_TAG_ALREADY = 2,  // plan: the keywords already say so; nothing to write
};

enum : uint32_t {
    CATALOG_TAG_MAX_SEGMENTS = 4096,
    CATALOG_TAG_MAX_KEYWORDS = 4096,
    CATALOG_TAG_NAME_BYTES = 2048,      // UTF-8 bytes of a tag name
    CATALOG_TAG_PACKET_BUILD_MAX = 65533,
    CATALOG_TAG_PACKET_MAX = 65504,     // 0xFFE0: with signature and length one APP1
    CATALOG_TAG_COPY_BLOCK = 32768,
};

// Why a rewrite failed, for the error the editor shows.
enum CatalogTagFailure : int {
    CATALOG_TAG_INVALID = 0,  // the file or its XMP is refused (ERROR_INVALID_DATA)
    CATALOG_TAG_READ_ERROR,   // the reader failed
    CATALOG_TAG_WRITE_ERROR,  // the sink failed
    CATALOG_TAG_NO_MEMORY,
};

// Sequential reads of the original from its first byte: bytes read into
// buffer (fewer than size only at the end), or -1 on a failure.
struct CatalogTagReader {
    void* context;
    int64_t (*read)(void* context, void* buffer, size_t size);
};

// What the plan read and decided. Zero-initialise; free with
// catalog_tag_plan_free.
struct CatalogTagPlan {
    uint8_t* head;         // the file from its first byte through the SOS segment
    uint64_t head_length;
    uint64_t cut_start;    // head bytes [cut_start, cut_end) give way to the new APP1
    uint64_t cut_end;
    uint64_t sos_start;    // the 0xFF of the SOS marker in head
    MetaEditBuffer packet; // the new XMP packet (without the signature)
    CatalogTagFailure failure;
};

// The 117-byte packet given to a JPEG without XMP: x:xmpmeta holding an
// empty r:RDF (opened and closed: a self-closing one is not edited).
extern const char kCatalogXmpTemplate[];

// Reads the original up to and including its SOS segment and builds the
// new packet. tag is the tag name in UTF-8 (1..CATALOG_TAG_NAME_BYTES
// bytes, XML text); add 1 adds it, 0 removes every keyword equal to it
// without regard to letter case. CATALOG_TAG_READY, CATALOG_TAG_ALREADY or
// CATALOG_TAG_FAILED (plan->failure says why).
int catalog_tag_rewrite_plan(const CatalogTagReader* reader, const uint8_t* tag, size_t tag_length, int add,
                             CatalogTagPlan* plan);

// Writes the new file to sink: the head with the new XMP APP1 in place of
// the old one (or before SOS), then the rest of the reader in blocks of
// CATALOG_TAG_COPY_BLOCK. 1 when all was written and the data from SOS on
// held an FF D9 pair; 0 otherwise (plan->failure says why).
int catalog_tag_rewrite_write(CatalogTagPlan* plan, const CatalogTagReader* reader, const MetaEditSink* sink);

void catalog_tag_plan_free(CatalogTagPlan* plan);

// The keyword comparison: code points lowered (A-Z, U+00C0-U+00D6,
// U+00D8-U+00DE by +32, above U+FFFF unchanged, the rest through
// text_towlower) and compared one by one. Both texts UTF-8; invalid UTF-8
// is never equal.
bool catalog_tag_keyword_equal(const char* a, size_t a_length, const char* b, size_t b_length);

// Append to the growing new packet, kept NUL-terminated (the NUL is not
// counted in length); 0 (unchanged) when it would pass
// CATALOG_TAG_PACKET_BUILD_MAX bytes or memory runs out.
int catalog_xmp_append(MetaEditBuffer* buffer, const void* bytes, uint64_t length);
int catalog_xmp_append_str(MetaEditBuffer* buffer, const char* text);
