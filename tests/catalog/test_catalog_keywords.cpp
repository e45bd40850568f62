// The keyword scan's JPEG walk over crafted files: every XMP APP1 before SOS
// counts, nothing after it is read, and each damaged structure or broken
// packet is a failure; keywords become UTF-16 with the 255-unit limit.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "catalog/catalog_keywords.h"

namespace {

// Serves a byte string to the scan through CatalogByteSource's two callbacks, each of which casts
// its context back to this object.
struct MemorySource {
    std::vector<uint8_t> bytes;
    size_t position = 2;  // the scan has read FF D8
    // The context is this object, so the scan must get &source from the MemorySource it reads and
    // not from a copy made earlier.
    CatalogByteSource source{this, &read, &skip};
    static size_t read(void* context, void* buffer, size_t size)
    {
        MemorySource* m = static_cast<MemorySource*>(context);
        // Copies what is left, up to size; at or past the end n is 0, so a read that runs out
        // comes back short. Example: 10 bytes, position 8, size 4 gives n = 2.
        size_t n = m->position < m->bytes.size() ? std::min(size, m->bytes.size() - m->position) : 0;
        std::memcpy(buffer, m->bytes.data() + m->position, n);
        m->position += n;
        return n;
    }
    // Like a file seek: moving past the end succeeds, the next read fails.
    static bool skip(void* context, uint64_t count)
    {
        // Only moves position, so a skip beyond the end returns true and the following read then
        // returns 0 bytes.
        static_cast<MemorySource*>(context)->position += count;
        return true;
    }
};

// Builds a marker segment whose big-endian length counts the two length bytes plus the payload:
// payload "c" under 0xFE gives FF FE 00 03 63.
std::string segment(uint8_t marker, const std::string& payload)
{
    const size_t length = payload.size() + 2;
    std::string s = {'\xFF', static_cast<char>(marker), static_cast<char>(length >> 8),
                     static_cast<char>(length & 0xFF)};
    return s + payload;
}

std::string xmp(const std::string& description_body)
{
    // The 29 bytes keep the zero byte after the 28-character namespace, which is how an XMP APP1
    // identifier ends; the packet text follows directly.
    return std::string("http://ns.adobe.com/xap/1.0/", 29) +
           "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
           "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">" +
           description_body + "</rdf:Description></rdf:RDF></x:xmpmeta>";
}

std::string subject(const std::string& items) { return "<dc:subject><rdf:Bag>" + items + "</rdf:Bag></dc:subject>"; }

const std::string kSoi = "\xFF\xD8";
// An SOS segment with some bytes after it; the walk stops at SOS, so whatever follows is never
// read as markers.
const std::string kSos = segment(0xDA, std::string("\x01\x01\x00\x00\x3F\x00", 6)) + "\x12\x34\xFF\x00";
const std::string kEoi = "\xFF\xD9";

// One file and what the walk must give: ok is the return value, and outcome and keywords are
// compared only when ok is true.
struct WalkCase {
    const char* name;
    std::string file;
    bool ok;
    CatalogXmpOutcome outcome;
    std::vector<std::string> keywords;
};

// SOI followed by count one-byte COM segments, to probe how many segments the walk accepts.
std::string many_segments(int count)
{
    std::string s = kSoi;
    for (int i = 0; i < count; ++i)
        s += segment(0xFE, "c");
    return s;
}

}  // namespace

TEST(CatalogKeywords, JpegWalkCases)
{
    const std::string exif = segment(0xE1, std::string("Exif\0\0MM\0\x2A", 10));
    const std::string app0 = segment(0xE0, std::string("JFIF\0\1\1\0\0\1\0\1\0\0", 14));
    // K&amp;ö checks entity decoding to UTF-8 C3 B6; an empty bag still counts as a subject; 4095
    // segments pass and 4096 fail; "segment longer than the file" declares 0x4000 bytes, which the
    // skip passes and the next read misses; 60 bytes leave 4 header bytes, the 29-byte identifier
    // and only 27 bytes of packet.
    const WalkCase cases[] = {
        {"subject", kSoi + app0 + segment(0xE1, xmp(subject("<rdf:li>Baum</rdf:li><rdf:li>K&amp;ö</rdf:li>"))) + kSos,
         true, CATALOG_XMP_SUBJECT, {"Baum", "K&\xC3\xB6"}},
        {"two packets, both read", kSoi + segment(0xE1, xmp("<dc:title>t</dc:title>")) + exif +
                                       segment(0xE1, xmp(subject("<rdf:li>Zwei</rdf:li>"))) + kSos,
         true, CATALOG_XMP_SUBJECT, {"Zwei"}},
        {"empty bag", kSoi + segment(0xE1, xmp(subject(""))) + kEoi, true, CATALOG_XMP_SUBJECT, {}},
        {"no subject", kSoi + segment(0xE1, xmp("<dc:title>t</dc:title>")) + kSos, true, CATALOG_XMP_NO_SUBJECT, {}},
        {"no xmp", kSoi + app0 + exif + kSos, true, CATALOG_XMP_NONE, {}},
        {"xmp after SOS is image data", kSoi + kSos + segment(0xE1, xmp(subject("<rdf:li>X</rdf:li>"))), true,
         CATALOG_XMP_NONE, {}},
        {"fill bytes, RST and TEM", kSoi + "\xFF\xFF\xFF" + app0 + "\xFF\xD0\xFF\x01" +
                                        segment(0xE1, xmp(subject("<rdf:li>F</rdf:li>"))) + kSos,
         true, CATALOG_XMP_SUBJECT, {"F"}},
        {"4095 segments then EOI", many_segments(4095) + kEoi, true, CATALOG_XMP_NONE, {}},
        {"4096 segments", many_segments(4096) + kEoi, false, CATALOG_XMP_NONE, {}},
        {"not a marker", kSoi + app0 + std::string(1, '\0') + kSos, false, CATALOG_XMP_NONE, {}},
        {"length below 2", kSoi + std::string("\xFF\xE0\x00\x01", 4) + kSos, false, CATALOG_XMP_NONE, {}},
        {"ends before SOS", kSoi + app0, false, CATALOG_XMP_NONE, {}},
        {"segment longer than the file", kSoi + std::string("\xFF\xE2\x40\x00", 4) + "abc", false, CATALOG_XMP_NONE,
         {}},
        {"xmp APP1 cut short", kSoi + segment(0xE1, xmp(subject(""))).substr(0, 60), false, CATALOG_XMP_NONE, {}},
        {"broken xml", kSoi + segment(0xE1, xmp("<dc:subject><rdf:Bag><rdf:li>A</rdf:Bag>")) + kSos, false,
         CATALOG_XMP_NONE, {}},
        {"one broken packet of two", kSoi + segment(0xE1, xmp(subject("<rdf:li>A</rdf:li>"))) +
                                         segment(0xE1, xmp("<dc:title>")) + kSos,
         false, CATALOG_XMP_NONE, {}},
    };
    for (const WalkCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh source for each case, starting again at position 2.
        MemorySource m;
        m.bytes.assign(c.file.begin(), c.file.end());
        MetaStringSet set = {};
        CatalogXmpOutcome outcome = CATALOG_XMP_NONE;
        EXPECT_EQ(catalog_jpeg_read_keywords(&m.source, &set, &outcome), c.ok);
        if (c.ok) {
            EXPECT_EQ(outcome, c.outcome);
            std::vector<std::string> got;
            for (uint32_t i = 0; i < set.count; ++i)
                got.push_back(set.items[i]);
            EXPECT_EQ(got, c.keywords);
        }
        // Freed for every case, the failing ones included.
        meta_string_set_free(&set);
    }
}

// Tag names are limited to 255 UTF-16 units: a letter outside the Basic
// Multilingual Plane counts two.
TEST(CatalogKeywords, WideListCountsUtf16Units)
{
    const std::string clef = "\xF0\x9D\x84\x9E";  // U+1D11E, two units
    // ok is what the add returns; kept says whether the keyword landed in the list. 253 letters
    // plus the clef make 255 units and stay; 254 plus the clef make 256 and are dropped while the
    // add still returns true, as with 256 letters. A cut sequence, an overlong form or an encoded
    // surrogate makes the add fail.
    struct Case {
        std::string keyword;
        bool ok;
        bool kept;
    } cases[] = {
        {std::string(255, 'a'), true, true},
        {std::string(256, 'a'), true, false},
        {std::string(253, 'a') + clef, true, true},
        {std::string(254, 'a') + clef, true, false},
        {"Stra\xC3\x9F" "e", true, true},
        {"bad \xC3", false, false},
        {"overlong \xC0\xAF", false, false},
        {"surrogate \xED\xA0\x80", false, false},
    };
    for (const Case& c : cases) {
        CatalogWideList list = {};
        EXPECT_EQ(catalog_wide_list_add(&list, c.keyword.c_str()), c.ok) << c.keyword;
        EXPECT_EQ(list.count, c.kept ? 1u : 0u) << c.keyword;
        catalog_free_wide_list(&list);
    }
    CatalogWideList list = {};
    // The stored UTF-16 must hold the clef as the surrogate pair D834 DD1E after the x.
    ASSERT_TRUE(catalog_wide_list_add(&list, ("x" + clef).c_str()));
    ASSERT_EQ(list.count, 1u);
    EXPECT_EQ(std::wstring(list.items[0]), std::wstring(L"x\xD834\xDD1E"));
    catalog_free_wide_list(&list);
}
