/*
 * Adds a tag to, or removes it from, the XMP keywords of a JPEG in two steps that share one
 * reader. catalog_tag_rewrite_plan copies every byte it reads, from SOI through the SOS header
 * plus the rest of the last block, into a head buffer, finds at most one standard XMP APP1 segment
 * and builds the new packet from it or from kCatalogXmpTemplate. The plan names the head range
 * that the new APP1 replaces. catalog_tag_rewrite_write emits the head with that range replaced,
 * then streams the remaining bytes, requiring an FF D9 pair after SOS.
 */
#include "catalog/catalog_tag_rewrite.h"

#include <cstdlib>
#include <cstring>

#include "core/text_chars.h"
#include "core/text_utf8.h"
#include "metadata/meta_xml_text.h"
#include "metadata/meta_xmp.h"

// The packet used when the file has no XMP: a single empty RDF element, so the edit inserts a new
// Description before its end; the static_assert pins its length without the NUL.
const char kCatalogXmpTemplate[] =
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><r:RDF xmlns:r=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
    "</r:RDF></x:xmpmeta>";

namespace {

// Both lengths include the terminating NUL, which belongs to the APP1 identifier, so a packet
// starts right after it.
constexpr char kXmpSignature[] = "http://ns.adobe.com/xap/1.0/";  // with its NUL: 29 bytes
constexpr size_t kXmpSignatureLength = 29;
constexpr char kExtendedSignature[] = "http://ns.adobe.com/xmp/extension/";  // with its NUL: 35 bytes
constexpr size_t kExtendedSignatureLength = 35;
// Every segment up to SOS at its largest, with room for fill bytes; a head
// beyond it is no JPEG this writer edits.
constexpr uint64_t kHeadMax = static_cast<uint64_t>(CATALOG_TAG_MAX_SEGMENTS) * 65540u + 65536u;

static_assert(sizeof kCatalogXmpTemplate - 1 == 117, "the template packet");

// The original read in blocks; bytes taken go to the head.
struct Input {
    const CatalogTagReader* reader;
    uint8_t block[CATALOG_TAG_COPY_BLOCK];
    size_t position;
    size_t length;
    bool failed;
};

// Every byte taken from the reader, in order; length never exceeds capacity, and capacity never
// exceeds kHeadMax.
struct Head {
    uint8_t* bytes;
    uint64_t length;
    uint64_t capacity;
};

bool refill(Input* in)
{
    if (in->position < in->length)
        return true;
    // A result above the block size counts as a failure; 0 is end of file and returns false with
    // failed left clear.
    const int64_t got = in->reader->read(in->reader->context, in->block, sizeof in->block);
    if (got < 0 || got > static_cast<int64_t>(sizeof in->block)) {
        in->failed = true;
        return false;
    }
    in->position = 0;
    in->length = static_cast<size_t>(got);
    return got > 0;
}

// Capacity starts at 64 KiB and doubles up to kHeadMax. Example: capacity 65536, length 65000,
// more 1000: need 66000, new capacity 131072.
bool head_reserve(Head* head, uint64_t more)
{
    const uint64_t need = head->length + more;
    if (need > kHeadMax)
        return false;
    if (need <= head->capacity)
        return true;
    uint64_t capacity = head->capacity ? head->capacity : 65536;
    while (capacity < need)
        capacity *= 2;
    if (capacity > kHeadMax)
        capacity = kHeadMax;
    auto* grown = static_cast<uint8_t*>(std::realloc(head->bytes, static_cast<size_t>(capacity)));
    if (!grown)
        return false;
    head->bytes = grown;
    head->capacity = capacity;
    return true;
}

// Moves n bytes of the original into the head; false at the end of the
// file, on a read failure or past the head's limit.
bool take(Input* in, Head* head, uint64_t n)
{
    // Reserving all n first keeps the copies below within capacity; after a later failure, some
    // bytes may already be in the head.
    if (!head_reserve(head, n))
        return false;
    while (n > 0) {
        if (!refill(in))
            return false;
        size_t part = in->length - in->position;
        if (part > n)
            part = static_cast<size_t>(n);
        std::memcpy(head->bytes + head->length, in->block + in->position, part);
        head->length += part;
        in->position += part;
        n -= part;
    }
    return true;
}

bool payload_starts(const Head& head, uint64_t payload, uint64_t payload_length, const void* prefix, size_t n)
{
    return payload_length >= n && std::memcmp(head.bytes + payload, prefix, n) == 0;
}

// Where the segment walk found what the edit needs.
struct Walk {
    int64_t xmp_start;  // the marker's 0xFF
    // One past the XMP payload; together with xmp_start it bounds the bytes the new segment
    // replaces.
    uint64_t xmp_end;
    uint64_t packet;    // the packet after the signature
    uint64_t packet_length;
    uint64_t sos_start;
};

// Refuses any file it cannot rewrite with certainty: too many segments, a segment not opening with
// 0xFF, standalone markers other than TEM before SOS, lengths below 2, a second XMP packet,
// extended XMP, MPF or JUMBF. Returns true at SOS, with that segment's header in the head.
bool walk_segments(Input* in, Head* head, Walk* walk)
{
    walk->xmp_start = -1;
    if (!take(in, head, 2) || head->bytes[0] != 0xFF || head->bytes[1] != 0xD8)
        return false;
    for (uint32_t segment = 0;; ++segment) {
        if (segment >= CATALOG_TAG_MAX_SEGMENTS)
            return false;
        if (!take(in, head, 1) || head->bytes[head->length - 1] != 0xFF)
            return false;
        uint8_t marker = 0xFF;
        while (marker == 0xFF) {
            if (!take(in, head, 1))
                return false;
            marker = head->bytes[head->length - 1];
        }
        // Example: a head ending FF FF E1 at offsets 10 to 12 has length 13, so marker_start is
        // 11, and the fill byte at 10 stays in front of the cut.
        const uint64_t marker_start = head->length - 2;  // the last 0xFF before the marker
        if ((marker >= 0xD0 && marker <= 0xD9) || marker == 0x00)
            return false;
        if (marker == 0x01)
            continue;  // TEM has no length
        if (!take(in, head, 2))
            return false;
        // The big-endian length counts its own two bytes, hence a payload of length - 2.
        const uint32_t length = (static_cast<uint32_t>(head->bytes[head->length - 2]) << 8) | head->bytes[head->length - 1];
        if (length < 2)
            return false;
        const uint64_t payload = head->length;
        const uint64_t payload_length = length - 2;
        if (!take(in, head, payload_length))
            return false;
        // payload_starts guarantees at least 29 payload bytes, so packet_length cannot underflow.
        if (marker == 0xE1 && payload_starts(*head, payload, payload_length, kXmpSignature, kXmpSignatureLength)) {
            if (walk->xmp_start >= 0)
                return false;  // two packets: which one do other programs read?
            walk->xmp_start = static_cast<int64_t>(marker_start);
            walk->xmp_end = head->length;
            walk->packet = payload + kXmpSignatureLength;
            walk->packet_length = payload_length - kXmpSignatureLength;
        } else if (marker == 0xE1 &&
                   payload_starts(*head, payload, payload_length, kExtendedSignature, kExtendedSignatureLength)) {
            return false;
        } else if (marker == 0xE2 && payload_starts(*head, payload, payload_length, "MPF\0", 4)) {
            return false;  // the offsets of the further pictures would move
        } else if (marker == 0xEB && payload_starts(*head, payload, payload_length, "JP", 2)) {
            return false;  // JUMBF: a signature over the file would break
        } else if (marker == 0xDA) {
            // The smallest SOS payload, for one component, is 6 bytes.
            if (payload_length < 6)
                return false;
            walk->sos_start = marker_start;
            return true;
        }
    }
}

// Next code point lowered for comparison; false at the end or on invalid UTF-8.
bool next_lowered(const uint8_t** p, const uint8_t* end, uint32_t* cp)
{
    if (!text_utf8_next(p, end, cp))
        return false;
    if (*cp <= 0xFFFF)
        *cp = static_cast<uint16_t>(text_towlower(static_cast<wchar_t>(*cp)));
    return true;
}

// Escapes only what element text needs. CR becomes a reference because XML line-end handling would
// turn a raw CR into LF. Other bytes, UTF-8 sequences included, are copied one by one.
bool append_escaped(MetaEditBuffer* packet, const char* text)
{
    for (const char* p = text; *p; ++p) {
        const char* replacement = nullptr;
        switch (*p) {
        case '<': replacement = "&lt;"; break;
        case '>': replacement = "&gt;"; break;
        case '&': replacement = "&amp;"; break;
        case '\r': replacement = "&#13;"; break;
        default: break;
        }
        if (!(replacement ? catalog_xmp_append_str(packet, replacement) : catalog_xmp_append(packet, p, 1)))
            return false;
    }
    return true;
}

// The namespaces are declared on the elements themselves, so the list needs no declarations
// elsewhere in the packet; a count of 0 writes an empty Bag.
bool append_keyword_list(MetaEditBuffer* packet, const char* const* keywords, uint32_t count)
{
    if (!catalog_xmp_append_str(packet, "<vl:subject xmlns:vl=\"http://purl.org/dc/elements/1.1/\">"
                                        "<r:Bag xmlns:r=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        if (!catalog_xmp_append_str(packet, "<r:li>") || !append_escaped(packet, keywords[i]) ||
            !catalog_xmp_append_str(packet, "</r:li>"))
            return false;
    }
    return catalog_xmp_append_str(packet, "</r:Bag></vl:subject>");
}

// The new packet has the expected shape and lists exactly `keywords`.
bool reads_back(const MetaEditBuffer& packet, const char* const* keywords, uint32_t count)
{
    MetaStringSet found = {};
    XmpKeywordInfo info;
    bool ok = meta_parse_xmp(packet.bytes, packet.length, &found, &info) == 1 && !info.unsupported &&
              info.rdf_count == 1 && info.subject_count == 1 && found.count == count;
    for (uint32_t i = 0; ok && i < count; ++i)
        ok = std::strcmp(found.items[i], keywords[i]) == 0;
    meta_string_set_free(&found);
    return ok;
}

// Builds plan->packet from the old packet; READY, ALREADY or FAILED.
int edit_packet(const uint8_t* old, uint64_t old_length, const uint8_t* tag, size_t tag_length, int add,
                CatalogTagPlan* plan)
{
    if (!metaedit_is_xml_text(old, static_cast<size_t>(old_length)))
        return CATALOG_TAG_FAILED;
    MetaStringSet keywords = {};
    XmpKeywordInfo info;
    int result = CATALOG_TAG_FAILED;
    const char** list = nullptr;
    uint32_t count = 0;
    bool matched = false;
    if (meta_parse_xmp(old, old_length, &keywords, &info) != 1 || info.unsupported || info.rdf_count != 1 ||
        info.subject_count > 1 || info.rdf_end < 0 ||
        (info.subject_count == 1 && (info.subject_start < 0 || info.subject_end < info.subject_start)))
        goto done;
    list = static_cast<const char**>(std::calloc(keywords.count + 1u, sizeof(char*)));
    if (!list) {
        plan->failure = CATALOG_TAG_NO_MEMORY;
        goto done;
    }
    for (uint32_t i = 0; i < keywords.count; ++i) {
        const bool equal = catalog_tag_keyword_equal(keywords.items[i], std::strlen(keywords.items[i]),
                                                     reinterpret_cast<const char*>(tag), tag_length);
        matched = matched || equal;
        if (add || !equal)
            list[count++] = keywords.items[i];
    }
    // Adding a tag already present, or removing an absent one, changes nothing and reports
    // CATALOG_TAG_ALREADY.
    if (add == (matched ? 1 : 0)) {
        result = CATALOG_TAG_ALREADY;
        goto done;
    }
    {
        // The tag as a terminated string for the list.
        char* name = static_cast<char*>(std::malloc(tag_length + 1));
        if (!name) {
            plan->failure = CATALOG_TAG_NO_MEMORY;
            goto done;
        }
        std::memcpy(name, tag, tag_length);
        name[tag_length] = 0;
        // list points into keywords.items and name, so both are freed only after reads_back.
        if (add)
            list[count++] = name;
        bool ok = count <= CATALOG_TAG_MAX_KEYWORDS;
        if (ok && info.subject_count == 1) {
            ok = catalog_xmp_append(&plan->packet, old, static_cast<uint64_t>(info.subject_start)) &&
                 append_keyword_list(&plan->packet, list, count) &&
                 catalog_xmp_append(&plan->packet, old + info.subject_end,
                                    old_length - static_cast<uint64_t>(info.subject_end));
        } else if (ok) {
            ok = catalog_xmp_append(&plan->packet, old, static_cast<uint64_t>(info.rdf_end)) &&
                 catalog_xmp_append_str(&plan->packet,
                                        "<r:Description xmlns:r=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
                                        "r:about=\"\">") &&
                 append_keyword_list(&plan->packet, list, count) &&
                 catalog_xmp_append_str(&plan->packet, "</r:Description>") &&
                 catalog_xmp_append(&plan->packet, old + info.rdf_end, old_length - static_cast<uint64_t>(info.rdf_end));
        }
        // Old keywords go back as their decoded text: a character reference
        // to a code point XML forbids would now stand raw, so the packet is
        // checked as a whole, and read back.
        ok = ok && plan->packet.length <= CATALOG_TAG_PACKET_MAX &&
             metaedit_is_xml_text(plan->packet.bytes, static_cast<size_t>(plan->packet.length)) &&
             reads_back(plan->packet, list, count);
        std::free(name);
        if (ok)
            result = CATALOG_TAG_READY;
    }
done:
    std::free(list);
    meta_string_set_free(&keywords);
    return result;
}

// Feeds the FF D9 search: true once the pair has been seen.
struct EndSearch {
    bool previous_ff;
    bool found;
};

void search_end(EndSearch* search, const uint8_t* bytes, size_t length)
{
    for (size_t i = 0; i < length && !search->found; ++i) {
        if (search->previous_ff && bytes[i] == 0xD9)
            search->found = true;
        search->previous_ff = bytes[i] == 0xFF;
    }
}

bool put(const MetaEditSink* sink, const void* bytes, uint64_t length)
{
    // Zero-length writes are skipped; otherwise the sink must return 1.
    return length == 0 || sink->write(sink->context, static_cast<const uint8_t*>(bytes), length) == 1;
}

}  // namespace

int catalog_xmp_append(MetaEditBuffer* buffer, const void* bytes, uint64_t length)
{
    // Each append keeps an uncounted NUL after the data. Example: length 10 plus 5 bytes stores 16
    // bytes and leaves length 15; the cap is checked on the counted length.
    if (buffer->length + length > CATALOG_TAG_PACKET_BUILD_MAX)
        return 0;
    // One byte more for the terminating NUL, which is not counted.
    if (!metaedit_buffer_append(buffer, bytes, length) || !metaedit_buffer_append(buffer, "", 1))
        return 0;
    --buffer->length;
    return 1;
}

int catalog_xmp_append_str(MetaEditBuffer* buffer, const char* text)
{
    return catalog_xmp_append(buffer, text, std::strlen(text));
}

// Decodes both strings as UTF-8 and compares lowered code points; invalid UTF-8 on either side
// makes them unequal, and both must end together. Example: Ab equals ab, but ab against abc leaves
// pb short of eb.
bool catalog_tag_keyword_equal(const char* a, size_t a_length, const char* b, size_t b_length)
{
    const auto* pa = reinterpret_cast<const uint8_t*>(a);
    const auto* pb = reinterpret_cast<const uint8_t*>(b);
    const uint8_t* ea = pa + a_length;
    const uint8_t* eb = pb + b_length;
    while (pa < ea && pb < eb) {
        uint32_t ca = 0, cb = 0;
        if (!next_lowered(&pa, ea, &ca) || !next_lowered(&pb, eb, &cb) || ca != cb)
            return false;
    }
    return pa == ea && pb == eb;
}

// Frees whatever the plan held, then defaults failure to CATALOG_TAG_INVALID, which only a read
// error or lack of memory replaces. With XMP, the cut covers the old segment from its marker;
// without it, the cut is empty at SOS, so the new segment lands just before SOS. On READY the head
// moves into the plan; on any other result the packet is freed.
int catalog_tag_rewrite_plan(const CatalogTagReader* reader, const uint8_t* tag, size_t tag_length, int add,
                             CatalogTagPlan* plan)
{
    catalog_tag_plan_free(plan);
    plan->failure = CATALOG_TAG_INVALID;
    if (!reader || !tag || tag_length == 0 || tag_length > CATALOG_TAG_NAME_BYTES ||
        !metaedit_is_xml_text(tag, tag_length))
        return CATALOG_TAG_FAILED;
    auto* in = static_cast<Input*>(std::calloc(1, sizeof(Input)));
    if (!in) {
        plan->failure = CATALOG_TAG_NO_MEMORY;
        return CATALOG_TAG_FAILED;
    }
    in->reader = reader;
    Head head = {};
    Walk walk = {};
    int result = CATALOG_TAG_FAILED;
    if (!walk_segments(in, &head, &walk)) {
        if (in->failed)
            plan->failure = CATALOG_TAG_READ_ERROR;
    } else {
        const bool has_xmp = walk.xmp_start >= 0;
        const uint8_t* old = has_xmp ? head.bytes + walk.packet : reinterpret_cast<const uint8_t*>(kCatalogXmpTemplate);
        const uint64_t old_length = has_xmp ? walk.packet_length : sizeof kCatalogXmpTemplate - 1;
        result = edit_packet(old, old_length, tag, tag_length, add, plan);
        plan->cut_start = has_xmp ? static_cast<uint64_t>(walk.xmp_start) : walk.sos_start;
        plan->cut_end = has_xmp ? walk.xmp_end : walk.sos_start;
        plan->sos_start = walk.sos_start;
    }
    if (result == CATALOG_TAG_READY) {
        // The bytes already read past the SOS segment travel with the head.
        const size_t rest = in->length - in->position;
        if (head_reserve(&head, rest)) {
            std::memcpy(head.bytes + head.length, in->block + in->position, rest);
            head.length += rest;
            plan->head = head.bytes;
            plan->head_length = head.length;
            head.bytes = nullptr;
        } else {
            plan->failure = CATALOG_TAG_NO_MEMORY;
            result = CATALOG_TAG_FAILED;
        }
    }
    if (result != CATALOG_TAG_READY)
        metaedit_buffer_free(&plan->packet);
    std::free(head.bytes);
    std::free(in);
    return result;
}

int catalog_tag_rewrite_write(CatalogTagPlan* plan, const CatalogTagReader* reader, const MetaEditSink* sink)
{
    if (!plan || !plan->head || !reader || !sink || plan->packet.length > CATALOG_TAG_PACKET_MAX) {
        if (plan)
            plan->failure = CATALOG_TAG_INVALID;
        return 0;
    }
    // The length field covers itself, the 29-byte identifier and the packet. Example: a 1000-byte
    // packet gives 1031, written as 0x04 0x07.
    const uint64_t segment_length = plan->packet.length + kXmpSignatureLength + 2;
    const uint8_t app1[4] = {0xFF, 0xE1, static_cast<uint8_t>(segment_length >> 8),
                             static_cast<uint8_t>(segment_length & 0xFF)};
    plan->failure = CATALOG_TAG_WRITE_ERROR;
    // Output order: the head up to the cut, the new APP1 marker and length, the identifier, the
    // packet, then the head from the cut's end, which includes the SOS header and the bytes read
    // past it.
    if (!put(sink, plan->head, plan->cut_start) || !put(sink, app1, sizeof app1) ||
        !put(sink, kXmpSignature, kXmpSignatureLength) || !put(sink, plan->packet.bytes, plan->packet.length) ||
        !put(sink, plan->head + plan->cut_end, plan->head_length - plan->cut_end))
        return 0;
    EndSearch search = {};
    // The search starts at SOS, so an FF D9 inside an earlier segment, such as an embedded
    // thumbnail, does not count.
    search_end(&search, plan->head + plan->sos_start, static_cast<size_t>(plan->head_length - plan->sos_start));
    auto* block = static_cast<uint8_t*>(std::malloc(CATALOG_TAG_COPY_BLOCK));
    if (!block) {
        plan->failure = CATALOG_TAG_NO_MEMORY;
        return 0;
    }
    int ok = 0;
    for (;;) {
        const int64_t got = reader->read(reader->context, block, CATALOG_TAG_COPY_BLOCK);
        if (got < 0 || got > CATALOG_TAG_COPY_BLOCK) {
            plan->failure = CATALOG_TAG_READ_ERROR;
            break;
        }
        if (got == 0) {
            // Data that end without an FF D9 pair are an incomplete file:
            // replacing the original with its copy would seal the damage.
            ok = search.found ? 1 : 0;
            if (!ok)
                plan->failure = CATALOG_TAG_INVALID;
            break;
        }
        search_end(&search, block, static_cast<size_t>(got));
        if (!put(sink, block, static_cast<uint64_t>(got)))
            break;
    }
    std::free(block);
    return ok;
}

void catalog_tag_plan_free(CatalogTagPlan* plan)
{
    if (!plan)
        return;
    std::free(plan->head);
    metaedit_buffer_free(&plan->packet);
    *plan = CatalogTagPlan{};
}
