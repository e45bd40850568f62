/*
 * Reads an XMP packet in one pass with a small XML reader that keeps a stack of open elements and
 * a table of the namespace declarations in scope. Each element drops the declarations its start
 * tag added. Start tags are classified by namespace URI and by their parent's kind, so only an
 * rdf:li inside a Bag, Seq or Alt inside dc:subject counts as a keyword item. Item text gathers in
 * its frame and goes into a private set at the end tag. The caller's set receives the keywords
 * only after the whole packet has parsed. Shapes the editor cannot splice set info->unsupported
 * without stopping the parse, while syntax errors and exhausted limits fail it.
 */
#include "metadata/meta_xmp.h"

#include <cstdlib>
#include <cstring>

namespace {

// Only these exact URI strings select the RDF and Dublin Core kinds; the prefixes bound to them do
// not matter.
constexpr char kRdfNs[] = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
constexpr char kDcNs[] = "http://purl.org/dc/elements/1.1/";
// More than 32 open elements, or more than 128 declarations in scope, fail the parse instead of
// being cut off.
constexpr int kMaxDepth = 32;
constexpr int kMaxNamespaces = 128;
// An item's text, NUL included, must fit 2048 bytes. An attribute value must fit 512, the size of
// MetaXmlNamespace's uri, so a declaration's value always fits there.
constexpr size_t kTextCapacity = 2048;
constexpr size_t kValueCapacity = 512;

// The elements on the keyword path; everything else is kOther.
enum Kind { kOther = 0, kSubject = 1, kContainer = 2, kItem = 3, kRdf = 4, kDescription = 5 };

// One open element: its qualified name as written, the byte offset of its "<", the declaration
// count to restore at its end tag, and, for items, the decoded text.
struct Element {
    char name[128];
    int kind;
    int64_t start;
    int namespaces_before;
    char text[kTextCapacity];
    size_t text_length;
};

// Each stack frame holds 2 KiB of text, which makes the record large, so meta_parse_xmp allocates
// it zeroed on the heap. root_seen allows only one top-level element.
struct Parser {
    const uint8_t* begin;
    const uint8_t* end;
    Element stack[kMaxDepth];
    int depth;
    MetaXmlNamespace namespaces[kMaxNamespaces];
    int namespace_count;
    MetaStringSet found;
    bool root_seen;
    XmpKeywordInfo* info;
};

bool starts(const uint8_t* p, const uint8_t* end, const char* s)
{
    const size_t n = std::strlen(s);
    return static_cast<size_t>(end - p) >= n && std::memcmp(p, s, n) == 0;
}

// Position after the first occurrence of s at or after p, or null.
const uint8_t* after(const uint8_t* p, const uint8_t* end, const char* s)
{
    const size_t n = std::strlen(s);
    for (; static_cast<size_t>(end - p) >= n; ++p)
        if (std::memcmp(p, s, n) == 0)
            return p + n;
    return nullptr;
}

const uint8_t* skip_space(const uint8_t* p, const uint8_t* end)
{
    while (p < end && meta_xml_is_space(*p))
        ++p;
    return p;
}

// Encodes a code point (callers keep it at or below U+10FFFF) as 1 to 4 UTF-8 bytes. The ">="
// keeps a byte for the NUL: with capacity 2048 and 2046 bytes used, a 2-byte character is refused.
bool append_utf8(uint32_t cp, char* target, size_t* length, size_t capacity)
{
    char buf[4];
    size_t n;
    if (cp < 0x80) {
        buf[0] = static_cast<char>(cp), n = 1;
    } else if (cp < 0x800) {
        buf[0] = static_cast<char>(0xC0 | (cp >> 6)), buf[1] = static_cast<char>(0x80 | (cp & 0x3F)), n = 2;
    } else if (cp < 0x10000) {
        buf[0] = static_cast<char>(0xE0 | (cp >> 12)), buf[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        buf[2] = static_cast<char>(0x80 | (cp & 0x3F)), n = 3;
    } else {
        buf[0] = static_cast<char>(0xF0 | (cp >> 18)), buf[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        buf[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F)), buf[3] = static_cast<char>(0x80 | (cp & 0x3F)), n = 4;
    }
    if (*length + n >= capacity)
        return false;
    std::memcpy(target + *length, buf, n);
    *length += n;
    target[*length] = 0;
    return true;
}

// Called before the new element is pushed, so parent is the enclosing element. A container counts
// only under dc:subject and rdf:li only under a container; elsewhere both are kOther. An unbound
// prefix yields "" and matches neither namespace.
int kind_of(const Parser& ps, const char* name)
{
    const char* local = nullptr;
    const char* uri = meta_xml_split_qname(ps.namespaces, ps.namespace_count, name, &local);
    const int parent = ps.depth > 0 ? ps.stack[ps.depth - 1].kind : -1;
    if (std::strcmp(uri, kRdfNs) == 0) {
        if (std::strcmp(local, "RDF") == 0)
            return kRdf;
        if (std::strcmp(local, "Description") == 0)
            return kDescription;
        if (parent == kSubject && (!std::strcmp(local, "Bag") || !std::strcmp(local, "Seq") || !std::strcmp(local, "Alt")))
            return kContainer;
        if (parent == kContainer && std::strcmp(local, "li") == 0)
            return kItem;
    }
    if (std::strcmp(uri, kDcNs) == 0 && std::strcmp(local, "subject") == 0)
        return kSubject;
    return kOther;
}

// Takes the text after the first colon without a namespace lookup, so HasExtendedXMP is caught
// under any prefix.
const char* local_part(const char* name)
{
    const char* colon = std::strchr(name, ':');
    return colon ? colon + 1 : name;
}

bool is_declaration(const char* name) { return std::strcmp(name, "xmlns") == 0 || std::strncmp(name, "xmlns:", 6) == 0; }

// What the attributes of one start tag say.
struct TagAttributes {
    // any is set by every resolved non-declaration attribute, about by a non-empty "about"
    // attribute of any namespace, and unsupported by a dc:subject or HasExtendedXMP attribute.
    bool any;  // a non-declaration attribute
    bool about;
    bool unsupported;
};

// Reads the attributes of a start tag from *position to its ">" or "/>".
// With declare set, namespace declarations enter the table; otherwise the
// other attributes are resolved (the caller runs the declaring pass first,
// so declarations anywhere in the tag count). False on a syntax error or a
// full table.
bool read_attributes(Parser* ps, const uint8_t** position, bool declare, TagAttributes* out, bool* self_closing)
{
    const uint8_t* p = *position;
    for (;;) {
        p = skip_space(p, ps->end);
        if (p < ps->end && *p == '>') {
            *self_closing = false;
            *position = p + 1;
            return true;
        }
        if (starts(p, ps->end, "/>")) {
            *self_closing = true;
            *position = p + 2;
            return true;
        }
        char name[128];
        if (!meta_xml_name(p, ps->end, &p, name))
            return false;
        p = skip_space(p, ps->end);
        if (p >= ps->end || *p != '=')
            return false;
        p = skip_space(p + 1, ps->end);
        if (p >= ps->end || (*p != '"' && *p != '\''))
            return false;
        // The value runs to the next occurrence of the same quote, so the other quote character
        // may appear inside it.
        const uint8_t quote = *p++;
        const uint8_t* close = static_cast<const uint8_t*>(std::memchr(p, quote, static_cast<size_t>(ps->end - p)));
        if (!close)
            return false;
        char value[kValueCapacity];
        size_t value_length = 0;
        value[0] = 0;
        // Entities in the value are decoded. A value of 512 bytes or more, a NUL or a bad
        // reference fails the tag.
        if (!meta_xml_unescape(p, static_cast<size_t>(close - p), value, &value_length, sizeof value, 1))
            return false;
        p = close + 1;
        if (is_declaration(name)) {
            if (!declare)
                continue;
            if (ps->namespace_count >= kMaxNamespaces)
                return false;
            MetaXmlNamespace& ns = ps->namespaces[ps->namespace_count++];
            // For "xmlns:p" the prefix is p. Plain "xmlns" enters the empty prefix, which
            // meta_xml_split_qname uses for unprefixed names.
            std::strcpy(ns.prefix, name[5] == ':' ? name + 6 : "");
            // value_length is below 512 here, so the copy with its NUL fits uri.
            std::memcpy(ns.uri, value, value_length + 1);
            continue;
        }
        // The declaring pass ignores ordinary attributes; only the resolving pass judges them.
        if (declare)
            continue;
        out->any = true;
        const char* local = nullptr;
        const char* uri = meta_xml_split_qname(ps->namespaces, ps->namespace_count, name, &local);
        if (std::strcmp(local, "about") == 0 && value_length > 0)
            out->about = true;
        // dc:subject written as an attribute, or a HasExtendedXMP attribute, marks the packet
        // unsupported.
        if ((std::strcmp(uri, kDcNs) == 0 && std::strcmp(local, "subject") == 0) ||
            std::strcmp(local, "HasExtendedXMP") == 0)
            out->unsupported = true;
    }
}

bool start_tag(Parser* ps, const uint8_t** position)
{
    XmpKeywordInfo* info = ps->info;
    const uint8_t* tag_start = *position;
    const uint8_t* p = tag_start + 1;
    char name[128];
    if (!meta_xml_name(p, ps->end, &p, name))
        return false;
    const int parent = ps->depth > 0 ? ps->stack[ps->depth - 1].kind : -1;
    // Element children of an item, a 33rd level of nesting and a second top-level element fail the
    // parse outright.
    if (parent == kItem || ps->depth >= kMaxDepth || (ps->depth == 0 && ps->root_seen))
        return false;
    ps->root_seen = true;
    // Declarations this tag adds sit above this count and are dropped when the element closes.
    const int namespaces_before = ps->namespace_count;
    const uint8_t* attributes = p;
    TagAttributes attrs = {};
    bool self_closing = false;
    // Declarations are read first. A second pass from the same start then resolves the other
    // attributes, so a prefix declared later in the same tag still counts.
    if (!read_attributes(ps, &p, true, &attrs, &self_closing))
        return false;
    p = attributes;
    read_attributes(ps, &p, false, &attrs, &self_closing);

    const int kind = kind_of(*ps, name);
    bool inside_subject = false;
    // True when any open ancestor is a dc:subject, which lets nested subjects be caught.
    for (int i = 0; i < ps->depth; ++i)
        inside_subject = inside_subject || ps->stack[i].kind == kSubject;
    bool unsupported = attrs.unsupported || std::strcmp(local_part(name), "HasExtendedXMP") == 0;
    // A self-closing rdf:RDF has no closing tag from which rdf_end could be taken.
    if (kind == kRdf && self_closing)
        unsupported = true;
    // rdf:Description must sit directly under rdf:RDF and carry no non-empty about attribute.
    if (kind == kDescription && (parent != kRdf || attrs.about))
        unsupported = true;
    // dc:subject must be a child of rdf:Description, have no attributes and not be nested.
    if (kind == kSubject && (parent != kDescription || attrs.any || inside_subject))
        unsupported = true;
    if ((kind == kContainer || kind == kItem) && attrs.any)
        unsupported = true;
    // Any child of a subject other than a container, or of a container other than an item, is
    // unsupported too.
    if ((parent == kSubject && kind != kContainer) || (parent == kContainer && kind != kItem))
        unsupported = true;
    if (unsupported)
        info->unsupported = 1;
    if (kind == kRdf) {
        ++info->rdf_count;
        // The qualified name keeps its prefix. With several rdf:RDF elements, the last one's name
        // stays.
        std::memcpy(info->rdf_name, name, sizeof info->rdf_name);
    }
    if (kind == kSubject) {
        ++info->subject_count;
        // A self-closing subject spans only its own tag; an open one gets its span at its end tag.
        if (self_closing) {
            info->subject_start = tag_start - ps->begin;
            info->subject_end = p - ps->begin;
        }
    }
    if (self_closing) {
        // A self-closing tag opens no scope, so its declarations are dropped at once.
        ps->namespace_count = namespaces_before;
    } else {
        Element& e = ps->stack[ps->depth++];
        std::memcpy(e.name, name, sizeof e.name);
        e.kind = kind;
        e.start = tag_start - ps->begin;
        e.namespaces_before = namespaces_before;
        e.text[0] = 0;
        e.text_length = 0;
    }
    *position = p;
    return true;
}

// The end tag must repeat the top element's qualified name exactly, prefix included. "</a:x>" does
// not close "<b:x>" even when both prefixes name one URI.
bool end_tag(Parser* ps, const uint8_t** position)
{
    const uint8_t* tag_start = *position;
    const uint8_t* p = tag_start + 2;
    char name[128];
    if (!meta_xml_name(p, ps->end, &p, name) || ps->depth == 0)
        return false;
    p = skip_space(p, ps->end);
    if (p >= ps->end || *p != '>')
        return false;
    ++p;
    Element& e = ps->stack[ps->depth - 1];
    if (std::strcmp(e.name, name) != 0)
        return false;
    // An item adds its text only when it is non-empty; a false result from the set fails the
    // parse.
    if (e.kind == kItem && e.text_length > 0 && !meta_string_set_add(&ps->found, e.text))
        return false;
    if (e.kind == kSubject) {
        // With several dc:subject elements, the last one's span remains; subject_count tells how
        // many there were.
        ps->info->subject_start = e.start;
        ps->info->subject_end = p - ps->begin;
    }
    if (e.kind == kRdf)
        ps->info->rdf_end = tag_start - ps->begin;
    ps->namespace_count = e.namespaces_before;
    --ps->depth;
    *position = p;
    return true;
}

// parse never calls this at depth 0, so a frame is always open. Item text appends to what earlier
// runs left, for example runs split by a comment. Non-space text directly inside a subject or
// container is unsupported; text elsewhere is ignored.
bool text(Parser* ps, const uint8_t* from, const uint8_t* to)
{
    Element& e = ps->stack[ps->depth - 1];
    if (e.kind == kItem)
        return meta_xml_unescape(from, static_cast<size_t>(to - from), e.text, &e.text_length, kTextCapacity, 1);
    if (e.kind == kSubject || e.kind == kContainer) {
        for (const uint8_t* p = from; p < to; ++p)
            if (!meta_xml_is_space(*p))
                ps->info->unsupported = 1;
    }
    return true;
}

bool parse(Parser* ps)
{
    const uint8_t* p = ps->begin;
    // A leading byte-order mark is skipped, but positions are still counted from begin, so they
    // include it.
    if (starts(p, ps->end, "\xEF\xBB\xBF"))
        p += 3;
    while (p < ps->end) {
        // Outside the root element, only whitespace and markup may stand.
        if (ps->depth == 0) {
            p = skip_space(p, ps->end);
            if (p >= ps->end)
                break;
            if (*p != '<')
                return false;
        }
        if (*p != '<') {
            const uint8_t* next = static_cast<const uint8_t*>(std::memchr(p, '<', static_cast<size_t>(ps->end - p)));
            if (!next)
                next = ps->end;
            if (!text(ps, p, next))
                return false;
            p = next;
            continue;
        }
        // Comments and processing instructions are skipped at any depth without checking their
        // content.
        if (starts(p, ps->end, "<!--")) {
            p = after(p + 4, ps->end, "-->");
        } else if (starts(p, ps->end, "<?")) {
            p = after(p + 2, ps->end, "?>");
        } else if (starts(p, ps->end, "<![CDATA[")) {
            // CDATA outside the root fails. Inside an item its body is appended raw, without
            // entity decoding; elsewhere it is dropped.
            if (ps->depth == 0)
                return false;
            const uint8_t* body = p + 9;
            p = after(body, ps->end, "]]>");
            Element& e = ps->stack[ps->depth - 1];
            if (p && e.kind == kItem &&
                !meta_xml_unescape(body, static_cast<size_t>(p - 3 - body), e.text, &e.text_length, kTextCapacity, 0))
                return false;
        } else if (starts(p, ps->end, "<!")) {
            // Any other "<!" construct, such as a DOCTYPE, fails the parse.
            return false;
        } else if (starts(p, ps->end, "</")) {
            if (!end_tag(ps, &p))
                return false;
        } else if (!start_tag(ps, &p)) {
            return false;
        }
        if (!p)
            return false;  // unterminated comment, instruction or CDATA
    }
    // The packet must end with every element closed and a root element seen.
    return ps->depth == 0 && ps->root_seen;
}

}  // namespace

bool meta_xml_is_space(uint8_t c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

// Accepts ASCII letters, digits and "_.:-" only. A 128th character fails, so the name and its NUL
// fit 128 bytes.
int meta_xml_name(const uint8_t* text, const uint8_t* end, const uint8_t** position, char* name)
{
    (void)text;
    const uint8_t* p = *position;
    size_t n = 0;
    while (p + n < end) {
        const uint8_t c = p[n];
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == '.' || c == ':' || c == '-';
        if (!ok)
            break;
        if (++n > 127)
            return 0;
    }
    if (n == 0)
        return 0;
    std::memcpy(name, p, n);
    name[n] = 0;
    *position = p + n;
    return 1;
}

// Scans from the newest entry, so an inner declaration shadows an outer one with the same prefix.
// An unprefixed name looks up the empty prefix, and a prefix longer than 127 characters counts as
// unbound.
const char* meta_xml_split_qname(const MetaXmlNamespace* table, int count, const char* qualified_name,
                                 const char** local)
{
    const char* colon = std::strchr(qualified_name, ':');
    char prefix[128];
    if (colon) {
        const size_t n = static_cast<size_t>(colon - qualified_name);
        *local = colon + 1;
        if (n > 127)
            return "";
        std::memcpy(prefix, qualified_name, n);
        prefix[n] = 0;
    } else {
        *local = qualified_name;
        prefix[0] = 0;
    }
    for (int i = count - 1; i >= 0; --i)
        if (std::strcmp(table[i].prefix, prefix) == 0)
            return table[i].uri;
    return "";
}

int meta_xml_unescape(const uint8_t* source, size_t length, char* target, size_t* target_length, size_t capacity,
                      int decode)
{
    size_t i = 0;
    while (i < length) {
        const uint8_t c = source[i];
        // A NUL would end the target string early, so it fails.
        if (c == 0)
            return 0;
        if (c != '&' || !decode) {
            if (*target_length + 1 >= capacity)
                return 0;
            target[(*target_length)++] = static_cast<char>(c);
            target[*target_length] = 0;
            ++i;
            continue;
        }
        // The ";" must lie within 16 bytes of the "&", so a reference name has at most 15
        // characters; "#x10FFFF" has 8.
        size_t semicolon = i + 1;
        while (semicolon < length && semicolon - i <= 16 && source[semicolon] != ';')
            ++semicolon;
        if (semicolon >= length || source[semicolon] != ';' || semicolon - i > 16)
            return 0;
        const char* name = reinterpret_cast<const char*>(source + i + 1);
        const size_t n = semicolon - i - 1;
        uint32_t cp = 0;
        auto is = [&](const char* s) { return std::strlen(s) == n && std::memcmp(name, s, n) == 0; };
        if (is("amp")) {
            cp = '&';
        } else if (is("lt")) {
            cp = '<';
        } else if (is("gt")) {
            cp = '>';
        } else if (is("quot")) {
            cp = '"';
        } else if (is("apos")) {
            cp = '\'';
        } else if (n >= 1 && name[0] == '#') {
            // Only a lowercase "x" marks hex; "&#X41;" fails because "X" is no decimal digit.
            const bool hex = n >= 2 && name[1] == 'x';
            size_t d = hex ? 2 : 1;
            if (d >= n)
                return 0;
            uint64_t value = 0;
            for (; d < n; ++d) {
                const char ch = name[d];
                int digit;
                if (ch >= '0' && ch <= '9')
                    digit = ch - '0';
                else if (hex && ch >= 'a' && ch <= 'f')
                    digit = ch - 'a' + 10;
                else if (hex && ch >= 'A' && ch <= 'F')
                    digit = ch - 'A' + 10;
                else
                    return 0;
                value = value * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
                // Stopping as soon as the value passes U+10FFFF keeps long digit strings from
                // overflowing.
                if (value > 0x10FFFF)
                    return 0;
            }
            // Zero, surrogates and control characters other than tab, LF and CR are refused. For
            // example, "&#x20AC;" gives 0x20AC, appended as the bytes E2 82 AC.
            if (value < 1 || (value >= 0xD800 && value <= 0xDFFF) ||
                (value < 0x20 && value != '\t' && value != '\n' && value != '\r'))
                return 0;
            cp = static_cast<uint32_t>(value);
        } else {
            return 0;
        }
        if (!append_utf8(cp, target, target_length, capacity))
            return 0;
        i = semicolon + 1;
    }
    return 1;
}

int meta_parse_xmp(const uint8_t* packet, uint64_t length, MetaStringSet* keywords, XmpKeywordInfo* info)
{
    // info is reset and its positions set to -1 before any check, so it is defined even when the
    // call fails at once.
    std::memset(info, 0, sizeof *info);
    info->subject_start = info->subject_end = info->rdf_end = -1;
    // XMP is UTF-8 here: a packet with other bytes would hand them on as
    // keywords (into the catalog) and be spliced by byte positions.
    if (!packet || length > 65533 || !meta_is_valid_utf8(packet, length))
        return 0;
    auto* ps = static_cast<Parser*>(std::calloc(1, sizeof(Parser)));
    if (!ps)
        return 0;
    ps->begin = packet;
    ps->end = packet + length;
    ps->info = info;
    bool ok = parse(ps);
    // The caller's set receives keywords only after a complete parse, and any result other than 1
    // from it makes the call return 0.
    for (uint32_t i = 0; ok && i < ps->found.count; ++i)
        ok = meta_string_set_add(keywords, ps->found.items[i]) == 1;
    // The private set and the parser are freed on every path once allocated.
    meta_string_set_free(&ps->found);
    std::free(ps);
    return ok ? 1 : 0;
}
