// Rows of files that Debian's tools wrote (tests/metadata/make_fixtures.sh,
// run by CTest before this program) against what the tools were told to
// write, or against exiftool's own read-back for derived values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "metadata/meta_exif.h"
#include "metadata/meta_reader.h"
#include "metadata/meta_xmp.h"
#include "tests/metadata/meta_test_bytes.h"

namespace {

// Every fixture path starts from the VELISK_META_FIXTURES environment variable. When it is unset
// the prefix is empty, so the path becomes "/" plus the name, and the reads below usually come
// back empty.
std::string fixture_dir()
{
    const char* dir = std::getenv("VELISK_META_FIXTURES");
    return dir ? dir : "";
}

// Reads the whole file in binary mode. A missing fixture gives empty Bytes instead of failing
// here, so the size assertions in the tests are what catch it.
Bytes read_fixture(const std::string& name)
{
    std::ifstream in(fixture_dir() + "/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Opens the file in text mode and keeps one entry per line with the newline removed. A missing
// file gives an empty vector, which the size assertions then reject.
std::vector<std::string> read_lines(const std::string& name)
{
    std::ifstream in(fixture_dir() + "/" + name);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Reads one fixture, parses it into a MetaList in the constructor, and frees the list when the
// Read leaves scope. Each test therefore owns exactly one parsed list.
struct Read {
    Bytes file;
    // Starts zeroed so meta_read_container fills a clean list.
    MetaList list = {};
    explicit Read(const std::string& name) : file(read_fixture(name)) { meta_read_container(&list, file.data(), file.size()); }
    ~Read() { meta_list_free(&list); }
};

using Strings = std::vector<std::string>;

}  // namespace

TEST(MetaTools, ExiftoolJpeg)
{
    Read r("tagged.jpg");
    // A profile of 431756 bytes alone puts a correct fixture above 400000 bytes. A missing or
    // empty file stops the test here instead of producing a run of unrelated mismatches.
    ASSERT_GT(r.file.size(), 400000u);
    EXPECT_EQ(r.list.container_kind, META_CONTAINER_JPEG);
    EXPECT_EQ(r.list.problem_count, 0);
    EXPECT_EQ(r.list.truncated, 0);
    EXPECT_EQ(meta_values(r.list, "EXIF", "Kamerahersteller"), Strings{"Velisk"});
    EXPECT_EQ(meta_values(r.list, "EXIF", "Ausrichtung"), Strings{"6 – 90° rechts"});
    EXPECT_EQ(meta_values(r.list, "EXIF", "Benutzerkommentar"), Strings{"Grüße aus Köln"});
    EXPECT_EQ(meta_values(r.list, "EXIF", "Windows-Titel"), Strings{"Titel äöü"});
    EXPECT_EQ(meta_values(r.list, "GPS", "Koordinaten"), Strings{"48.50000000, 11.26000000"});
    EXPECT_EQ(r.list.gps_valid, 1);
    EXPECT_EQ(meta_values(r.list, "IPTC", "Stichwörter (eine Zeile je Begriff)"), (Strings{"Baum", "Straße"}));
    EXPECT_EQ(r.list.iptc_utf8, 1);
    EXPECT_EQ(r.list.iptc_charset_problem, 0);
    // The raw IPTC text keeps both keywords in one string joined by CR LF. The rows above split
    // the same text into one entry per keyword.
    EXPECT_STREQ(r.list.iptc_texts[4], "Baum\r\nStraße");
    EXPECT_EQ(meta_values(r.list, "Kommentar"), Strings{"Hallo Welt"});
    EXPECT_STREQ(r.list.comment_text, "Hallo Welt");

    // The 430 KB profile over 7 APP2 segments, listed once.
    const Strings v2 = read_lines("v2-texts.txt");
    ASSERT_EQ(v2.size(), 2u);
    EXPECT_EQ(meta_values(r.list, "Farbprofil", "Profilbeschreibung"), Strings{v2[0]});
    EXPECT_EQ(meta_values(r.list, "Farbprofil", "Profil-Copyright"), Strings{v2[1]});
    EXPECT_EQ(meta_values(r.list, "Farbprofil", "ICC-Version"), Strings{"2.3.0"});
    // The size covers the whole profile after it has been joined from its APP2 segments, and it
    // appears as one row, not one row per segment.
    EXPECT_EQ(meta_values(r.list, "Farbprofil", "Eingebettetes ICC-Profil"), Strings{"431756 Bytes"});

    // The XMP row holds the whole packet, so parsing it again checks that the packet survived the
    // read intact.
    const Strings xmp = meta_values(r.list, "XMP");
    ASSERT_EQ(xmp.size(), 1u);
    MetaStringSet keywords = {};
    XmpKeywordInfo info;
    // A return of 1 with unsupported at 0 means the packet parsed and its keywords can be edited.
    EXPECT_EQ(meta_parse_xmp(reinterpret_cast<const uint8_t*>(xmp[0].data()), xmp[0].size(), &keywords, &info), 1);
    EXPECT_EQ(info.unsupported, 0);
    ASSERT_EQ(keywords.count, 2u);
    EXPECT_STREQ(keywords.items[0], "Eins");
    EXPECT_STREQ(keywords.items[1], "Zwei");
    meta_string_set_free(&keywords);

    // The IFD1 preview is exactly what exiftool extracts.
    uint64_t start = 0, end = 0;
    ASSERT_EQ(meta_find_exif_app1(r.file.data(), r.file.size(), &start, &end), 1);
    // The TIFF data starts 10 bytes past the segment start, and end - start - 10 is the length
    // that remains from that same point.
    const uint8_t* tiff = r.file.data() + start + 10;
    MetaExifThumbWalk walk;
    ASSERT_EQ(meta_find_exif_preview(tiff, end - start - 10, &walk), 1);
    const Bytes thumbnail = read_fixture("thumbnail.jpg");
    // Offset and length are relative to tiff, so they are compared byte for byte with the
    // extracted thumbnail.
    ASSERT_EQ(walk.preview_length, thumbnail.size());
    EXPECT_TRUE(std::equal(thumbnail.begin(), thumbnail.end(), tiff + walk.preview_offset));
    // Agrees with the Ausrichtung row, where 6 is the stored orientation value.
    EXPECT_EQ(meta_exif_orientation(r.file.data(), r.file.size(), 0), 6);
}

TEST(MetaTools, IptcWithoutUtf8Declaration)
{
    Read r("latin.jpg");
    EXPECT_EQ(r.list.problem_count, 0);
    // Without the UTF-8 declaration the keyword still comes out as Straße, and the flag below
    // records that no declaration was found.
    EXPECT_EQ(meta_values(r.list, "IPTC", "Stichwörter (eine Zeile je Begriff)"), Strings{"Straße"});
    EXPECT_EQ(r.list.iptc_utf8, 0);
}

TEST(MetaTools, V4ProfileWithMlucTexts)
{
    Read r("v4.jpg");
    EXPECT_EQ(r.list.problem_count, 0);
    const Strings truth = read_lines("v4-descriptions.txt");
    const Strings rows = meta_values(r.list, "Farbprofil", "Profilbeschreibung");
    // The description rows are capped at 8. With 12 lines of truth, for example, 8 rows are
    // expected, and each must match some line; their order is not checked.
    ASSERT_EQ(rows.size(), std::min<size_t>(truth.size(), 8));
    for (const std::string& row : rows)
        EXPECT_NE(std::find(truth.begin(), truth.end(), row), truth.end()) << row;
    EXPECT_EQ(meta_values(r.list, "Farbprofil", "ICC-Version"), Strings{"4.4.0"});
}

TEST(MetaTools, WebpChunks)
{
    Read r("meta.webp");
    EXPECT_EQ(r.list.container_kind, META_CONTAINER_WEBP);
    EXPECT_EQ(r.list.jpeg_editable, 0);
    EXPECT_EQ(r.list.problem_count, 0);
    EXPECT_EQ(meta_values(r.list, "EXIF", "Kamerahersteller"), Strings{"Velisk"});
    EXPECT_EQ(meta_values(r.list, "GPS", "Koordinaten"), Strings{"48.50000000, 11.26000000"});
    const Bytes xmp = read_fixture("xmp.xml");
    ASSERT_FALSE(xmp.empty());
    // The XMP row must equal the packet file byte for byte.
    EXPECT_EQ(meta_values(r.list, "XMP"), Strings{std::string(xmp.begin(), xmp.end())});
    const Strings truth = read_lines("v4-descriptions.txt");
    const Strings rows = meta_values(r.list, "Farbprofil", "Profilbeschreibung");
    ASSERT_EQ(rows.size(), std::min<size_t>(truth.size(), 8));
    for (const std::string& row : rows)
        EXPECT_NE(std::find(truth.begin(), truth.end(), row), truth.end()) << row;
}

TEST(MetaTools, PngChunks)
{
    Read r("text.png");
    EXPECT_EQ(r.list.container_kind, META_CONTAINER_PNG);
    EXPECT_EQ(r.list.jpeg_editable, 0);
    EXPECT_EQ(r.list.problem_count, 0);
    const Strings truth = read_lines("png-values.txt");
    // The three lines are the modification time, then the x and y densities, which the rows are
    // expected to wrap in their units.
    ASSERT_EQ(truth.size(), 3u);
    EXPECT_EQ(meta_values(r.list, "PNG", "Änderungszeit"), Strings{truth[0] + " UTC"});
    EXPECT_EQ(meta_values(r.list, "PNG", "Auflösung"), Strings{truth[1] + " × " + truth[2] + " Pixel/Meter"});
    EXPECT_EQ(meta_values(r.list, "PNG", "Title"), Strings{"Grün"});
    EXPECT_EQ(meta_values(r.list, "XMP").size(), 1u);
}

TEST(MetaTools, TiffInBothByteOrders)
{
    for (const char* name : {"ii.tif", "mm.tif"}) {
        Read r(name);
        ASSERT_GT(r.file.size(), 8u) << name;
        // Checks that the fixture's byte order really matches its name: "ii" starts with 'I' and
        // "mm" with 'M'.
        EXPECT_EQ(r.file[0], name[0] == 'i' ? 'I' : 'M') << name;
        EXPECT_EQ(r.list.container_kind, META_CONTAINER_TIFF) << name;
        EXPECT_EQ(r.list.jpeg_editable, 0) << name;
        EXPECT_EQ(r.list.problem_count, 0) << name;
        EXPECT_EQ(meta_values(r.list, "EXIF", "Kamerahersteller"), Strings{"Velisk"}) << name;
        EXPECT_EQ(meta_values(r.list, "EXIF", "Ausrichtung"), Strings{"6 – 90° rechts"}) << name;
        EXPECT_EQ(meta_values(r.list, "EXIF", "Bildbreite"), Strings{"8"}) << name;
        EXPECT_EQ(meta_exif_orientation(r.file.data(), r.file.size(), 0), 6) << name;
    }
}
