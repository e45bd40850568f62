/*
 * Runs the catalog tag rewrite on in-memory JPEGs and inspects the result. MemoryReader serves the
 * plan and the write from a byte vector and can fail from a chosen offset. tag_rewrite plans,
 * writes only a READY plan into a VectorSink, and always frees the plan. The XMP helpers build an
 * APP1 segment from a packet, or find one by its signature, which includes its NUL.
 */
#include "tests/catalog/catalog_tag_test_support.h"

#include <cstring>

#include "metadata/meta_xmp.h"

namespace {

const char kSignature[] = "http://ns.adobe.com/xap/1.0/";

}  // namespace

int64_t MemoryReader::read(void* context, void* buffer, size_t size)
{
    auto* self = static_cast<MemoryReader*>(context);
    // Once the position reaches fail_at, every later call fails.
    if (self->position >= self->fail_at)
        return -1;
    uint64_t n = self->bytes->size() - self->position;
    if (n > size)
        n = size;
    // A read that straddles fail_at is cut short. With position 10, fail_at 12 and size 8, it
    // returns 2 bytes, and the next call returns -1.
    if (self->position + n > self->fail_at)
        n = self->fail_at - self->position;
    if (n)
        std::memcpy(buffer, self->bytes->data() + self->position, static_cast<size_t>(n));
    self->position += n;
    return static_cast<int64_t>(n);
}

TagRun tag_rewrite(const Bytes& jpeg, const std::string& tag, int add, uint64_t sink_fail_after, uint64_t read_fail_at)
{
    TagRun run;
    MemoryReader memory{&jpeg};
    memory.fail_at = read_fail_at;
    const CatalogTagReader reader = memory.reader();
    CatalogTagPlan plan = {};
    // The tag goes in as its bytes without a terminating NUL.
    run.plan = catalog_tag_rewrite_plan(&reader, reinterpret_cast<const uint8_t*>(tag.data()), tag.size(), add, &plan);
    run.failure = plan.failure;
    if (run.plan == CATALOG_TAG_READY) {
        VectorSink sink;
        sink.fail_after = sink_fail_after;
        const MetaEditSink s = sink.sink();
        run.written = catalog_tag_rewrite_write(&plan, &reader, &s);
        // Read again so that a failure during the write replaces the plan's failure.
        run.failure = plan.failure;
        run.out = sink.out;
    }
    // Freed on every path, including plans that were not READY.
    catalog_tag_plan_free(&plan);
    return run;
}

Bytes xmp_app1(const std::string& packet)
{
    // Payload is the signature, its NUL byte, and then the packet.
    Bytes payload(kSignature, kSignature + sizeof kSignature);  // with the NUL
    payload.insert(payload.end(), packet.begin(), packet.end());
    return jpeg_segment(0xE1, payload);
}

std::string xmp_packet(const std::vector<std::string>& escaped_keywords, const std::string& more)
{
    std::string p =
        "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>\n<x:xmpmeta xmlns:x='adobe:ns:meta/'>\n"
        "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>\n"
        "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'>\n" + more;
    if (!escaped_keywords.empty()) {
        p += "<dc:subject>\n<rdf:Bag>\n";
        for (const std::string& k : escaped_keywords)
            p += "<rdf:li>" + k + "</rdf:li>\n";
        p += "</rdf:Bag>\n</dc:subject>\n";
    }
    p += "</rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end='w'?>";
    return p;
}

std::string xmp_packet_of(const Bytes& jpeg)
{
    for (const JpegPiece& piece : jpeg_pieces(jpeg)) {
        const size_t n = sizeof kSignature;  // with the NUL
        // The signature is compared from the fourth byte of the piece, and the first match wins.
        if (piece.marker == 0xE1 && piece.bytes.size() >= 4 + n && std::memcmp(piece.bytes.data() + 4, kSignature, n) == 0)
            return std::string(piece.bytes.begin() + 4 + static_cast<long>(n), piece.bytes.end());
    }
    return "";
}

std::vector<std::string> xmp_keywords(const Bytes& jpeg, bool* found)
{
    const std::string packet = xmp_packet_of(jpeg);
    MetaStringSet set = {};
    XmpKeywordInfo info;
    // found is true only for a non-empty packet whose parse returns 1. Otherwise no words are
    // returned.
    const bool ok = !packet.empty() &&
                    meta_parse_xmp(reinterpret_cast<const uint8_t*>(packet.data()), packet.size(), &set, &info) == 1;
    std::vector<std::string> words;
    for (uint32_t i = 0; ok && i < set.count; ++i)
        words.emplace_back(set.items[i]);
    meta_string_set_free(&set);
    if (found)
        *found = ok;
    return words;
}

std::vector<JpegPiece> pieces_without_xmp(const Bytes& jpeg)
{
    std::vector<JpegPiece> kept;
    for (const JpegPiece& piece : jpeg_pieces(jpeg)) {
        const size_t n = sizeof kSignature;
        // Same test as xmp_packet_of, but every matching segment is dropped, not just the first.
        if (piece.marker == 0xE1 && piece.bytes.size() >= 4 + n && std::memcmp(piece.bytes.data() + 4, kSignature, n) == 0)
            continue;
        kept.push_back(piece);
    }
    return kept;
}
