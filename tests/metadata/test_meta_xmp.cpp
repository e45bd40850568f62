// The XMP keyword parser: which packets parse, which are judged not
// editable, and the splice positions, checked by splicing at them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "metadata/meta_xmp.h"

namespace {

// kHead opens the xmpmeta and rdf:RDF elements with their namespaces, and kTail closes both.
const std::string kHead =
    "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>";
const std::string kTail = "</rdf:RDF></x:xmpmeta>";
const std::string kDescOpen = "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'>";
const std::string kDescClose = "</rdf:Description>";

// Wraps a body in one rdf:Description that declares the dc prefix, inside a complete packet.
std::string packet(const std::string& description_body)
{
    return kHead + kDescOpen + description_body + kDescClose + kTail;
}

// The keywords are copied into std::string so the C string set can be freed inside parse.
struct Parsed {
    int ok;
    XmpKeywordInfo info;
    std::vector<std::string> keywords;
};

// Copies the set's items in order, then frees the set, so a caller only ever sees the copied
// vector.
Parsed parse(const std::string& p)
{
    Parsed r;
    MetaStringSet set = {};
    r.ok = meta_parse_xmp(reinterpret_cast<const uint8_t*>(p.data()), p.size(), &set, &r.info);
    for (uint32_t i = 0; i < set.count; ++i)
        r.keywords.emplace_back(set.items[i]);
    meta_string_set_free(&set);
    return r;
}

}  // namespace

TEST(MetaXmp, Table)
{
    // The expected result {"Baum", "Haus & Hof"} shows three rules: the duplicate Baum is dropped,
    // the empty li is dropped, and &amp; is decoded.
    const std::string bag = "<dc:subject><rdf:Bag><rdf:li>Baum</rdf:li><rdf:li>Haus &amp; Hof</rdf:li>"
                            "<rdf:li>Baum</rdf:li><rdf:li></rdf:li></rdf:Bag></dc:subject>";
    // Declarations in scope: a root with 128, then with 129.
    auto root_with = [](int n) {
        // Builds a self-closing xmpmeta root that declares n prefixes. The cases below expect 128
        // to parse and 129 to fail.
        std::string r = "<x:xmpmeta";
        for (int i = 0; i < n; ++i)
            r += " xmlns:n" + std::to_string(i) + "='u'";
        return r + "/>";
    };
    const std::string ns128 = root_with(128), ns129 = root_with(129);
    // ok is the expected return value. unsupported is the expected flag for a packet that parses
    // but is judged not editable, and keywords is the expected list in order.
    struct Case {
        const char* name;
        std::string packet;
        int ok;
        int unsupported;
        std::vector<std::string> keywords;
    } cases[] = {
        {"rdf:Bag", packet(bag), 1, 0, {"Baum", "Haus & Hof"}},
        {"rdf:Seq", packet("<dc:subject><rdf:Seq><rdf:li>A</rdf:li></rdf:Seq></dc:subject>"), 1, 0, {"A"}},
        {"dc:subject as an attribute",
         kHead + "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/' dc:subject='A'/>" + kTail, 1, 1,
         {}},
        {"HasExtendedXMP",
         kHead + "<rdf:Description rdf:about='' xmlns:xmpNote='http://ns.adobe.com/xmp/note/' xmpNote:HasExtendedXMP='X'/>" +
             kTail,
         1, 1, {}},
        {"non-empty about", kHead + "<rdf:Description rdf:about='uuid:1'/>" + kTail, 1, 1, {}},
        {"self-closing rdf:RDF",
         "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'/></x:xmpmeta>",
         1, 1, {}},
        {"li of 2047 bytes", packet("<dc:subject><rdf:Bag><rdf:li>" + std::string(2047, 'k') + "</rdf:li></rdf:Bag></dc:subject>"),
         1, 0, {std::string(2047, 'k')}},
        {"li of 2048 bytes", packet("<dc:subject><rdf:Bag><rdf:li>" + std::string(2048, 'k') + "</rdf:li></rdf:Bag></dc:subject>"),
         0, 0, {}},
        {"bad entity", packet("<dc:subject><rdf:Bag><rdf:li>a &bogus; b</rdf:li></rdf:Bag></dc:subject>"), 0, 0, {}},
        {"surrogate reference", packet("<dc:subject><rdf:Bag><rdf:li>&#xD800;</rdf:li></rdf:Bag></dc:subject>"), 0, 0, {}},
        {"numeric references", packet("<dc:subject><rdf:Bag><rdf:li>&#228;&#x20AC;</rdf:li></rdf:Bag></dc:subject>"), 1, 0,
         {"ä€"}},
        {"128 namespaces", ns128, 1, 0, {}},
        {"129 namespaces", ns129, 0, 0, {}},
        {"unclosed element", kHead + kDescOpen + kDescClose + "</rdf:RDF>", 0, 0, {}},
        {"mismatched end tag", kHead + kDescOpen + "</rdf:RDF>" + kTail, 0, 0, {}},
        {"CDATA in li", packet("<dc:subject><rdf:Bag><rdf:li><![CDATA[a&b<c]]></rdf:li></rdf:Bag></dc:subject>"), 1, 0,
         {"a&b<c"}},
        {"prefixes declared on dc:subject and Bag",
         kHead + "<rdf:Description rdf:about=''><dc:subject xmlns:dc='http://purl.org/dc/elements/1.1/'>"
                 "<rdf:Bag xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:li>K</rdf:li></rdf:Bag>"
                 "</dc:subject></rdf:Description>" + kTail,
         1, 0, {"K"}},
        {"text beside the Bag", packet("<dc:subject>x<rdf:Bag><rdf:li>A</rdf:li></rdf:Bag></dc:subject>"), 1, 1, {"A"}},
        {"element inside li", packet("<dc:subject><rdf:Bag><rdf:li><b/></rdf:li></rdf:Bag></dc:subject>"), 0, 0, {}},
        {"li with an attribute", packet("<dc:subject><rdf:Bag><rdf:li xml:lang='de'>A</rdf:li></rdf:Bag></dc:subject>"), 1, 1,
         {"A"}},
        {"two roots", packet("") + "<x/>", 0, 0, {}},
        {"comment and instruction", "<?xpacket begin='' id='W'?><!-- c -->" + packet("") + "<?xpacket end='w'?>", 1, 0, {}},
        {"unterminated comment", "<!-- " + packet(""), 0, 0, {}},
        {"doctype", "<!DOCTYPE x>" + packet(""), 0, 0, {}},
        {"text outside", "x" + packet(""), 0, 0, {}},
        {"a keyword that is not UTF-8", packet("<dc:subject><rdf:Bag><rdf:li>Z\xA1wei</rdf:li></rdf:Bag></dc:subject>"), 0, 0,
         {}},
    };
    // The unsupported flag and the keywords are compared only when parsing succeeds. A failed case
    // is judged by its return value alone.
    for (const Case& c : cases) {
        const Parsed r = parse(c.packet);
        EXPECT_EQ(r.ok, c.ok) << c.name;
        if (r.ok) {
            EXPECT_EQ(r.info.unsupported, c.unsupported) << c.name;
            EXPECT_EQ(r.keywords, c.keywords) << c.name;
        }
    }
    // A packet made only of 65534 spaces has no elements, and it must be rejected.
    EXPECT_EQ(parse(std::string(65534, ' ')).ok, 0);
}

TEST(MetaXmp, PositionsSpliceExactly)
{
    const std::string subject = "<dc:subject><rdf:Bag><rdf:li>Alt</rdf:li></rdf:Bag></dc:subject>";
    // The three leading bytes are the UTF-8 byte order mark. The reported positions count them,
    // because the substrings are taken from original.
    const std::string original = "\xEF\xBB\xBF" + packet(subject);
    const Parsed r = parse(original);
    ASSERT_EQ(r.ok, 1);
    EXPECT_EQ(r.info.subject_count, 1);
    EXPECT_EQ(r.info.rdf_count, 1);
    EXPECT_STREQ(r.info.rdf_name, "rdf:RDF");
    // subject_start and subject_end bound the whole dc:subject element, from its start tag through
    // its end tag.
    EXPECT_EQ(original.substr(static_cast<size_t>(r.info.subject_start),
                              static_cast<size_t>(r.info.subject_end - r.info.subject_start)),
              subject);
    // rdf_end is where the 10-character rdf:RDF end tag begins.
    EXPECT_EQ(original.compare(static_cast<size_t>(r.info.rdf_end), 10, "</rdf:RDF>"), 0);

    // Replacing the element at its positions gives a packet with the new list.
    const std::string replacement = "<dc:subject><rdf:Bag><rdf:li>Neu</rdf:li><rdf:li>Zwei</rdf:li></rdf:Bag></dc:subject>";
    // Keeps the bytes before subject_start and from subject_end on, so only the element itself is
    // replaced.
    const std::string spliced = original.substr(0, static_cast<size_t>(r.info.subject_start)) + replacement +
                                original.substr(static_cast<size_t>(r.info.subject_end));
    const Parsed s = parse(spliced);
    ASSERT_EQ(s.ok, 1);
    EXPECT_EQ(s.info.unsupported, 0);
    EXPECT_EQ(s.keywords, (std::vector<std::string>{"Neu", "Zwei"}));

    // A packet without keywords takes a new Description before its rdf:RDF end tag.
    const std::string bare = packet("");
    const Parsed b = parse(bare);
    ASSERT_EQ(b.ok, 1);
    EXPECT_EQ(b.info.subject_count, 0);
    // Inserting at rdf_end places the new Description inside rdf:RDF, just before its end tag.
    const std::string added = bare.substr(0, static_cast<size_t>(b.info.rdf_end)) + kDescOpen + replacement + kDescClose +
                              bare.substr(static_cast<size_t>(b.info.rdf_end));
    const Parsed a = parse(added);
    ASSERT_EQ(a.ok, 1);
    EXPECT_EQ(a.info.unsupported, 0);
    EXPECT_EQ(a.keywords, (std::vector<std::string>{"Neu", "Zwei"}));

    // A self-closing dc:subject records its positions at once.
    const std::string empty_subject = "<dc:subject/>";
    const std::string with_empty = packet(empty_subject);
    const Parsed e = parse(with_empty);
    ASSERT_EQ(e.ok, 1);
    // For a self-closing element the start and end positions enclose the single tag.
    EXPECT_EQ(with_empty.substr(static_cast<size_t>(e.info.subject_start),
                                static_cast<size_t>(e.info.subject_end - e.info.subject_start)),
              empty_subject);
}
