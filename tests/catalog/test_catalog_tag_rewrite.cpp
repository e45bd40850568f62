// The tag writer on crafted JPEGs: what it refuses (nothing written), where
// the new packet goes, when nothing needs writing, the escaping and the
// case rule of keywords; and the chip layout rules of the tag editor.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalog/catalog_tag_rules.h"
#include "metadata/meta_xml_text.h"
#include "tests/catalog/catalog_tag_test_support.h"

namespace {

using Words = std::vector<std::string>;

// An APP0 segment with "JFIF"; photo places it right after SOI.
Bytes app0() { return jpeg_segment(0xE0, ascii("JFIF")); }
Bytes eoi() { return Bytes{0xFF, 0xD9}; }
Bytes soi() { return Bytes{0xFF, 0xD8}; }

// SOI, APP0, the caller's segments, test_scan, EOI: segments under test always come before the
// scan.
Bytes photo(const Bytes& before_scan)
{
    return concat({soi(), app0(), before_scan, test_scan(), eoi()});
}

const std::string kDc = "http://purl.org/dc/elements/1.1/";

TEST(CatalogTagRewrite, RefusedFilesGiveNoByte)
{
    // An rdf:RDF element with no content.
    const std::string self_closing_rdf =
        "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'/>"
        "</x:xmpmeta>";
    // A keyword item carrying an xml:lang attribute.
    const std::string lang_item =
        "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
        "<rdf:Description rdf:about='' xmlns:dc='" + kDc + "'><dc:subject><rdf:Bag><rdf:li xml:lang='de'>a</rdf:li>"
        "</rdf:Bag></dc:subject></rdf:Description></rdf:RDF></x:xmpmeta>";
    // An extended-XMP segment: its identifier followed by 40 filler bytes.
    Bytes extended = ascii("http://ns.adobe.com/xmp/extension/");
    extended.insert(extended.end(), 40, 'A');
    Bytes mpf = {'M', 'P', 'F', 0, 'I', 'I', 0x2A, 0};
    Bytes jumbf = {'J', 'P', 0, 0, 0, 0, 0, 1};
    Bytes no_end = concat({soi(), app0(), test_scan()});
    Bytes rst_before_scan = concat({soi(), app0(), Bytes{0xFF, 0xD0}, test_scan(), eoi()});
    // An SOS segment with three payload bytes, then one byte before EOI.
    Bytes short_sos = concat({soi(), app0(), jpeg_segment(0xDA, {1, 1, 0}), Bytes{0x12}, eoi()});
    Bytes not_jpeg = concat({Bytes{0x89, 'P', 'N', 'G'}, test_scan(), eoi()});
    Bytes ends_in_head = concat({soi(), app0(), jpeg_segment(0xE1, ascii("Exif"))});
    // Length field 1 is less than the two bytes the length field itself takes.
    Bytes bad_length = concat({soi(), Bytes{0xFF, 0xE0, 0x00, 0x01}, test_scan(), eoi()});
    const struct {
        const char* name;
        Bytes jpeg;
    } cases[] = {
        {"extended XMP", photo(concat({xmp_app1(xmp_packet({"a"})), jpeg_segment(0xE1, extended)}))},
        {"multi-picture file", photo(jpeg_segment(0xE2, mpf))},
        {"JUMBF box", photo(jpeg_segment(0xEB, jumbf))},
        {"two XMP packets", photo(concat({xmp_app1(xmp_packet({"a"})), xmp_app1(xmp_packet({"b"}))}))},
        {"no FF D9 after SOS", no_end},
        {"restart marker before SOS", rst_before_scan},
        {"SOS of 3 bytes", short_sos},
        {"no SOI", not_jpeg},
        {"file ends before SOS", ends_in_head},
        {"segment length 1", bad_length},
        {"self-closing rdf:RDF", photo(xmp_app1(self_closing_rdf))},
        {"attribute on a keyword", photo(xmp_app1(lang_item))},
        {"packet not UTF-8", photo(xmp_app1(xmp_packet({"\xC3\x28"})))},
        {"two dc:subject", photo(xmp_app1(xmp_packet({"a"}, "<dc:subject><rdf:Bag><rdf:li>b</rdf:li></rdf:Bag></dc:subject>")))},
        // The old keyword decodes to U+FFFE, which XML forbids: written back
        // raw it would make the packet unreadable everywhere.
        {"old keyword becomes a forbidden character", photo(xmp_app1(xmp_packet({"&#xFFFE;"})))},
    };
    for (const auto& c : cases) {
        const TagRun run = tag_rewrite(c.jpeg, "Urlaub", 1);
        // The writer may stop at planning or plan and then write nothing; either counts as
        // refused, but the reason must be CATALOG_TAG_INVALID.
        const bool refused = run.plan == CATALOG_TAG_FAILED || (run.plan == CATALOG_TAG_READY && run.written == 0);
        EXPECT_TRUE(refused) << c.name;
        EXPECT_EQ(run.failure, CATALOG_TAG_INVALID) << c.name;
        // A plan that fails must also produce no output bytes.
        if (run.plan == CATALOG_TAG_FAILED) {
            EXPECT_TRUE(run.out.empty()) << c.name;
        }
    }
    // Tag names that are no XML text are refused before anything is read.
    for (const std::string& bad : {std::string(""), std::string("a\x01"), std::string("\xFF"), std::string(2049, 'a')})
        EXPECT_EQ(tag_rewrite(photo({}), bad, 1).plan, CATALOG_TAG_FAILED);
}

TEST(CatalogTagRewrite, WithoutXmpTheTemplateGoesDirectlyBeforeSos)
{
    const Bytes exif = jpeg_segment(0xE1, ascii("Exif"));
    // Bytes after EOI show that data past the end is kept.
    const Bytes original = concat({photo(exif), Bytes{'t', 'a', 'i', 'l'}});
    const TagRun run = tag_rewrite(original, "Urlaub", 1);
    ASSERT_EQ(run.plan, CATALOG_TAG_READY);
    ASSERT_EQ(run.written, 1);
    // Dropping the new XMP gives exactly the original pieces, so inserting it changed nothing
    // else.
    EXPECT_EQ(pieces_without_xmp(run.out), jpeg_pieces(original));
    const std::vector<JpegPiece> pieces = jpeg_pieces(run.out);
    ASSERT_GE(pieces.size(), 5u);
    // SOI is not a piece: APP0, Exif, SOF0, the new XMP, SOS.
    EXPECT_EQ(pieces[2].marker, 0xC0);
    EXPECT_EQ(pieces[3].marker, 0xE1);
    EXPECT_EQ(pieces[4].marker, 0xDA);
    EXPECT_EQ(xmp_keywords(run.out), Words({"Urlaub"}));
    const std::string packet = xmp_packet_of(run.out);
    // The written packet begins with exactly this text, with the RDF namespace under prefix r and
    // Dublin Core under vl, both declared where they are used.
    EXPECT_EQ(packet.rfind("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><r:RDF", 0), 0u) << packet;
    EXPECT_NE(packet.find("<r:Description xmlns:r=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" r:about=\"\">"
                          "<vl:subject xmlns:vl=\"http://purl.org/dc/elements/1.1/\">"),
              std::string::npos)
        << packet;
}

TEST(CatalogTagRewrite, KeywordsAreComparedWithoutLetterCase)
{
    // Existing keywords include Ä and ß, so case folding beyond ASCII is tested.
    const Bytes original = photo(xmp_app1(xmp_packet({"Urlaub", "\xC3\x84pfel", "Stra\xC3\x9F" "e"})));
    const struct {
        const char* tag;
        int add;
        int plan;
    } cases[] = {
        {"URLAUB", 1, CATALOG_TAG_ALREADY},
        {"\xC3\xA4PFEL", 1, CATALOG_TAG_ALREADY},  // Ä lowers to ä
        {"Berg", 0, CATALOG_TAG_ALREADY},          // not there: nothing to remove
        {"Urlau", 0, CATALOG_TAG_ALREADY},
        {"Berg", 1, CATALOG_TAG_READY},
        {"urlaub", 0, CATALOG_TAG_READY},
    };
    for (const auto& c : cases) {
        const TagRun run = tag_rewrite(original, c.tag, c.add);
        EXPECT_EQ(run.plan, c.plan) << c.tag << " add " << c.add;
        // When nothing needs writing the output stays empty.
        if (c.plan == CATALOG_TAG_ALREADY) {
            EXPECT_TRUE(run.out.empty());
        }
    }
    // "urlaub" removes "Urlaub" despite the case and keeps the other two in their order.
    const TagRun removed = tag_rewrite(original, "urlaub", 0);
    EXPECT_EQ(xmp_keywords(removed.out), Words({"\xC3\x84pfel", "Stra\xC3\x9F" "e"}));
    // A four-byte character compares equal to itself while x and X also compare equal; different
    // lengths never match.
    EXPECT_TRUE(catalog_tag_keyword_equal("\xF0\x9F\x98\x80x", 5, "\xF0\x9F\x98\x80X", 5));
    EXPECT_FALSE(catalog_tag_keyword_equal("a", 1, "ab", 2));
}

TEST(CatalogTagRewrite, SpecialCharactersAreEscapedAndReadBack)
{
    // Existing keywords are stored escaped, and a dc:title that must survive unchanged sits beside
    // them.
    const Bytes original = photo(xmp_app1(xmp_packet({"Fisch &amp; Chips", "1 &lt; 2"}, "<dc:title>T</dc:title>")));
    // The new tag has the three markup characters, a carriage return, a Cyrillic word and a CJK
    // character.
    const std::string tag = "a<b&c>d\r\xD0\x9C\xD0\xBE\xD1\x80\xD0\xB5 \xE6\xB5\xB7";
    const TagRun run = tag_rewrite(original, tag, 1);
    ASSERT_EQ(run.written, 1);
    EXPECT_EQ(xmp_keywords(run.out), Words({"Fisch & Chips", "1 < 2", tag}));
    const std::string packet = xmp_packet_of(run.out);
    // The markup characters become entities and the carriage return a character reference.
    EXPECT_NE(packet.find("<r:li>a&lt;b&amp;c&gt;d&#13;"), std::string::npos) << packet;
    EXPECT_NE(packet.find("<dc:title>T</dc:title>"), std::string::npos);
    EXPECT_EQ(pieces_without_xmp(run.out), pieces_without_xmp(original));
    // And back out again: the old keywords stay, escaped as before.
    const TagRun back = tag_rewrite(run.out, tag, 0);
    ASSERT_EQ(back.written, 1);
    EXPECT_EQ(xmp_keywords(back.out), Words({"Fisch & Chips", "1 < 2"}));
}

TEST(CatalogTagRewrite, RemovingTheOnlyKeywordLeavesAnEmptyBag)
{
    const TagRun run = tag_rewrite(photo(xmp_app1(xmp_packet({"Urlaub"}))), "urlaub", 0);
    ASSERT_EQ(run.written, 1);
    bool found = false;
    // found shows the keyword list is present, so the empty result comes from an empty bag, not a
    // missing dc:subject.
    EXPECT_TRUE(xmp_keywords(run.out, &found).empty());
    EXPECT_TRUE(found);
    EXPECT_NE(xmp_packet_of(run.out).find("<r:Bag xmlns:r=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"></r:Bag>"),
              std::string::npos);
}

TEST(CatalogTagRewrite, FailedReadsAndWritesAreFailures)
{
    // A 200000-byte scan makes the output long enough to fail at several points, including
    // halfway.
    Bytes big_scan(200000, 0x11);
    const Bytes original = concat({soi(), app0(), test_scan(), big_scan, eoi()});
    const TagRun whole = tag_rewrite(original, "x", 1);
    ASSERT_EQ(whole.written, 1);
    // The fourth argument is where writing fails; a failure at any point from the first byte to
    // one byte short must give nothing written and CATALOG_TAG_WRITE_ERROR.
    for (uint64_t cut : {uint64_t{0}, uint64_t{10}, whole.out.size() / 2, whole.out.size() - 1}) {
        const TagRun run = tag_rewrite(original, "x", 1, cut);
        EXPECT_EQ(run.written, 0) << cut;
        EXPECT_EQ(run.failure, CATALOG_TAG_WRITE_ERROR) << cut;
    }
    // The fifth argument is where reading fails; at any offset the result is no write and
    // CATALOG_TAG_READ_ERROR.
    for (uint64_t at : {uint64_t{0}, uint64_t{5}, uint64_t{40000}, uint64_t{150000}}) {
        const TagRun run = tag_rewrite(original, "x", 1, UINT64_MAX, at);
        EXPECT_TRUE(run.plan == CATALOG_TAG_FAILED || run.written == 0) << at;
        EXPECT_EQ(run.failure, CATALOG_TAG_READ_ERROR) << at;
    }
}

TEST(CatalogTagRewrite, PacketsNearTheSegmentLimit)
{
    // The new APP1 may carry at most 0xFFE0 packet bytes.
    const std::string filler(65450 - xmp_packet({"a"}).size() - 7, ' ');
    const Bytes original = photo(xmp_app1(xmp_packet({"a"}, "<!--" + filler + "-->")));
    ASSERT_EQ(xmp_packet_of(original).size(), 65450u);
    // Adding "b" to the 65450-byte packet would exceed the limit, so the plan fails.
    EXPECT_EQ(tag_rewrite(original, "b", 1).plan, CATALOG_TAG_FAILED);
    const Bytes smaller = photo(xmp_app1(xmp_packet({"a"}, "<!--" + std::string(60000, ' ') + "-->")));
    const TagRun run = tag_rewrite(smaller, "b", 1);
    ASSERT_EQ(run.written, 1);
    EXPECT_EQ(xmp_keywords(run.out), Words({"a", "b"}));
}

TEST(MetaeditIsXmlText, AllowedCodePoints)
{
    const struct {
        std::string bytes;
        int xml;
    } cases[] = {
        {"", 1},
        {"plain\t\n\r", 1},
        {"\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80", 1},  // ä € 😀
        {"\xEF\xBF\xBD", 1},                          // U+FFFD
        {"\xEF\xBF\xBE", 0},                          // U+FFFE
        {"\xEF\xBF\xBF", 0},                          // U+FFFF
        {std::string("a\0b", 3), 0},
        {"\x1F", 0},
        {"\xED\xA0\x80", 0},  // a surrogate
        {"\xC0\x80", 0},      // overlong
        {"\xE2\x82", 0},      // cut short
    };
    // Returns 1 for text XML allows and 0 otherwise, with tab, LF, CR and U+FFFD allowed.
    for (const auto& c : cases)
        EXPECT_EQ(metaedit_is_xml_text(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()), c.xml)
            << testing::PrintToString(c.bytes);
}

TEST(CatalogTagRules, ChipsFlowAndWrap)
{
    // List 100 wide, margin 8, gap 8, chips 20 high: a line holds 84 units.
    const int widths[] = {30, 40, 10, 200, 0, 50};
    ChipRect chips[6];
    const int height = catalog_tag_chip_flow(widths, 6, 100, 8, 8, 20, chips);
    // Chip 0 is 8 to 38 and chip 1 starts at 38+8=46; chip 2 would end at 104, past 92, so it
    // wraps to top 8+20+8=36. The 200-wide chip takes its own line clipped to 92, the 0-wide one
    // becomes 1 wide at 8 to 9, and the last starts at 9+8=17.
    const ChipRect expected[] = {{8, 8, 38, 28},  {46, 8, 86, 28},   {8, 36, 18, 56},
                                 {8, 64, 92, 84}, {8, 92, 9, 112},   {17, 92, 67, 112}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(chips[i].left, expected[i].left) << i;
        EXPECT_EQ(chips[i].top, expected[i].top) << i;
        EXPECT_EQ(chips[i].right, expected[i].right) << i;
        EXPECT_EQ(chips[i].bottom, expected[i].bottom) << i;
    }
    // The bottom of the last line (112) plus the margin (8).
    EXPECT_EQ(height, 120);
    EXPECT_EQ(catalog_tag_chip_flow(widths, 0, 100, 8, 8, 20, chips), 0);

    const struct {
        int x, y, chip;
    } hits[] = {{8, 8, 0}, {37, 27, 0}, {38, 8, -1}, {40, 10, -1}, {46, 8, 1}, {91, 83, 3}, {92, 83, -1}, {0, 0, -1}};
    for (const auto& h : hits)
        EXPECT_EQ(catalog_tag_list_hit_test(chips, 6, h.x, h.y), h.chip) << h.x << "," << h.y;
}

TEST(CatalogTagRules, UpAndDownGoToTheNearestLineAndTheClosestChip)
{
    // Line 0: [0,40) [50,90) [100,140); line 1: [0,70) [80,140); line 2: [0,20).
    const ChipRect chips[] = {{0, 0, 40, 10},  {50, 0, 90, 10},   {100, 0, 140, 10},
                              {0, 20, 70, 30}, {80, 20, 140, 30}, {0, 40, 20, 50}};
    const struct {
        int from;
        bool down;
        int to;
    } moves[] = {{0, true, 3}, {1, true, 3}, {2, true, 4}, {3, true, 5}, {4, true, 5}, {5, true, 5},
                 {5, false, 3}, {4, false, 2}, {3, false, 0}, {0, false, 0}, {-1, true, 0}};
    for (const auto& m : moves)
        EXPECT_EQ(catalog_tag_chip_vertical(chips, 6, m.from, m.down), m.to) << m.from << (m.down ? " down" : " up");
    // With no chips there is nothing to move to.
    EXPECT_EQ(catalog_tag_chip_vertical(chips, 0, 0, true), -1);
}

TEST(CatalogTagRules, ShadesCountsAndListHeight)
{
    // A count of 0 gives NONE, a count equal to the total gives ALL, and anything between gives
    // SOME.
    EXPECT_EQ(catalog_tag_chip_shade(0, 3), CHIP_NONE);
    EXPECT_EQ(catalog_tag_chip_shade(1, 3), CHIP_SOME);
    EXPECT_EQ(catalog_tag_chip_shade(3, 3), CHIP_ALL);
    EXPECT_EQ(catalog_tag_chip_shade(1, 1), CHIP_ALL);
    // Counts show only for a partial shade.
    EXPECT_TRUE(catalog_tag_chip_shows_counts(1, 3));
    EXPECT_FALSE(catalog_tag_chip_shows_counts(1, 1));
    EXPECT_FALSE(catalog_tag_chip_shows_counts(0, 3));
    // With plenty of room the height stays 86, at 120 it shrinks to 40, and at 30 it stops at the
    // 22 floor.
    EXPECT_EQ(catalog_tag_current_list_height(300, 86, 146, 22), 86);
    EXPECT_EQ(catalog_tag_current_list_height(120, 86, 146, 22), 40);
    EXPECT_EQ(catalog_tag_current_list_height(30, 86, 146, 22), 22);
}

}  // namespace
