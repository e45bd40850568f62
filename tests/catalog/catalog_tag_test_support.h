// Helpers of the tag writer's tests: the rewrite run on memory, XMP APP1
// segments, and the keywords of a JPEG's XMP packet.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "catalog/catalog_tag_rewrite.h"
#include "tests/metadata/meta_edit_test_support.h"

// A reader over bytes that can fail from a given offset on.
struct MemoryReader {
    const Bytes* bytes;
    uint64_t position = 0;
    uint64_t fail_at = UINT64_MAX;
    CatalogTagReader reader() { return CatalogTagReader{this, &MemoryReader::read}; }
    static int64_t read(void* context, void* buffer, size_t size);
};

struct TagRun {
    int plan = CATALOG_TAG_FAILED;  // the plan's answer
    int written = 0;                // the write's answer (READY plans only)
    CatalogTagFailure failure = CATALOG_TAG_INVALID;
    Bytes out;
};

// Plan and write on memory; sink_fail_after limits the copy's bytes.
TagRun tag_rewrite(const Bytes& jpeg, const std::string& tag, int add, uint64_t sink_fail_after = UINT64_MAX,
                   uint64_t read_fail_at = UINT64_MAX);

Bytes xmp_app1(const std::string& packet);
// A packet with one rdf:Description and, unless empty, a dc:subject Bag.
std::string xmp_packet(const std::vector<std::string>& escaped_keywords, const std::string& more = "");
// The keywords of the single XMP APP1 packet (parsed); *found false when
// there is none or it does not parse.
std::vector<std::string> xmp_keywords(const Bytes& jpeg, bool* found = nullptr);
// The packet of the first XMP APP1, or "".
std::string xmp_packet_of(const Bytes& jpeg);
// The pieces of a JPEG without its XMP APP1 segments.
std::vector<JpegPiece> pieces_without_xmp(const Bytes& jpeg);
