// The IFD walk: bounds against hostile streams, value formatting, GPS, the
// EXIF preview locator.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "metadata/meta_exif.h"
#include "metadata/meta_reader.h"
#include "tests/metadata/meta_test_bytes.h"

namespace {

// Builds TIFF streams with TiffBuilder, reads them with meta_read_exif_tiff into a MetaList, and
// checks the problem and row counts, formatted values by group and German label, GPS validity, the
// EXIF preview locator and meta_ifd_count_fits. Read marks the list as coming from a TIFF
// container before reading, and frees it on destruction. Each case therefore owns exactly one
// list. Hostile streams must be reported as problems while the list's invariants still hold.
struct Read {
    MetaList list = {};
    explicit Read(const Bytes& tiff)
    {
        list.container_kind = META_CONTAINER_TIFF;
        meta_read_exif_tiff(&list, tiff.data(), tiff.size());
    }
    ~Read() { meta_list_free(&list); }
};

TiffEntry make_entry(const TiffBuilder&, const char* text)
{
    // A type-2 (ASCII) entry whose count includes the NUL, so "Cam" gives 4. The builder argument
    // is not used.
    return {271, 2, static_cast<uint32_t>(std::strlen(text) + 1), ascii(text)};
}

}  // namespace

TEST(MetaExif, HostileTable)
{
    struct Case {
        const char* name;
        Bytes tiff;
        int problems;
        uint64_t rows;
    };
    std::vector<Case> cases;
    {
        TiffBuilder t(false);
        const uint32_t ifd = t.add_ifd({make_entry(t, "Cam")});
        // The IFD's next link points back at itself. The walk must stop after one row and report
        // one problem.
        t.set_next(ifd, ifd);
        cases.push_back({"next link to itself", t.bytes, 1, 1});
    }
    {
        TiffBuilder t(true);
        const uint32_t root = t.add_ifd({{34665, 4, 1, t.longs({0})}, {40965, 4, 1, t.longs({0})}});
        const uint32_t shared = t.add_ifd({make_entry(t, "Cam")});
        // Each IFD entry takes 12 bytes after the 2-byte count, and its value sits at +8. Both
        // pointer entries, at root+10 and root+22, are aimed at the same IFD. That IFD must be
        // read once, which gives one row and one problem.
        t.set_u32(root + 2 + 8, shared);
        t.set_u32(root + 2 + 12 + 8, shared);
        cases.push_back({"two pointers to one IFD", t.bytes, 1, 1});
    }
    {
        // Ten IFDs, each a row and a pointer to the next: the tenth level is
        // beyond the bound.
        TiffBuilder t(false);
        std::vector<uint32_t> ifds;
        for (int i = 0; i < 10; ++i)
            ifds.push_back(t.add_ifd({make_entry(t, "Cam"), {34665, 4, 1, t.longs({0})}}));
        for (int i = 0; i + 1 < 10; ++i)
            t.set_u32(ifds[i] + 2 + 12 + 8, ifds[i + 1]);
        cases.push_back({"10 levels", t.bytes, 1, 9});
    }
    {
        TiffBuilder t(false);
        // The count times 8 bytes per RATIONAL is 0x100000008, which becomes 8 if cut to 32 bits.
        // The entry has to be rejected, with no row.
        t.add_ifd({{282, 5, 0x20000001u, t.longs({8})}});
        cases.push_back({"0x20000001 RATIONALs", t.bytes, 1, 0});
    }
    {
        TiffBuilder t(false);
        // The type-0 entry is one problem, and the walk goes on to read the next entry.
        t.add_ifd({{271, 0, 1, {}}, make_entry(t, "Cam")});
        cases.push_back({"type 0", t.bytes, 1, 1});
    }
    {
        TiffBuilder t(false);
        // The 200 bytes at 0xFFFFFF00 lie far past the end of the buffer. The result is one
        // problem and no row.
        t.add_ifd({{271, 2, 200, t.longs({0xFFFFFF00u})}});
        cases.push_back({"value beyond the data", t.bytes, 1, 0});
    }
    {
        TiffBuilder t(false);
        t.add_ifd({make_entry(t, "Cam")});
        Bytes b = t.bytes;
        // In this little-endian header, byte 2 is the low byte of the 42. Any other value rejects
        // the whole stream.
        b[2] = 43;
        cases.push_back({"43 in place of 42", b, 1, 0});
    }
    {
        TiffBuilder t(false);
        const uint32_t ifd = t.add_ifd({make_entry(t, "Cam")});
        t.bytes[ifd] = 0x01;
        // The little-endian count reads 0x1001 = 4097. The IFD is refused as a whole, so no row is
        // produced.
        t.bytes[ifd + 1] = 0x10;  // 4097 entries
        cases.push_back({"4097 entries", t.bytes, 1, 0});
    }
    {
        // An 8-byte "UNICODE" comment as the last bytes of the block: no mark
        // is looked for past the value, and the text is empty.
        TiffBuilder t(true);
        t.add_ifd({{37510, 7, 8, Bytes{'U', 'N', 'I', 'C', 'O', 'D', 'E', 0}}});
        // Checks that the builder really placed the value at the very end of the buffer.
        ASSERT_EQ(std::memcmp(t.bytes.data() + t.bytes.size() - 8, "UNICODE", 7), 0);
        cases.push_back({"8-byte UNICODE comment ending the block", t.bytes, 0, 1});
    }
    for (const Case& c : cases) {
        Read r(c.tiff);
        EXPECT_EQ(r.list.problem_count, c.problems) << c.name;
        EXPECT_EQ(r.list.row_count, c.rows) << c.name;
        EXPECT_TRUE(meta_list_invariants_hold(r.list)) << c.name;
    }
}

TEST(MetaExif, ValuesAreFormattedByType)
{
    TiffBuilder t(true);
    std::vector<uint32_t> strips;
    // 500 strip offsets, 0 to 4990, so the formatting has to shorten the list.
    for (uint32_t i = 0; i < 500; ++i)
        strips.push_back(i * 10);
    // After the 8-byte code comes big-endian UTF-16 for "Grün" (0x00FC is ü), matching the
    // big-endian stream.
    const Bytes comment = concat({Bytes{'U', 'N', 'I', 'C', 'O', 'D', 'E', 0}, Bytes{0, 'G', 0, 'r', 0, 0xFC, 0, 'n'}});
    t.add_ifd({
        {274, 3, 1, t.shorts({6})},
        {273, 4, 500, t.longs(strips)},
        {282, 5, 2, t.rationals({72, 1, 3, 0})},
        {37510, 7, static_cast<uint32_t>(comment.size()), comment},
        {40091, 1, 6, Bytes{'T', 0, 0xE4, 0, 0, 0}},
        {330, 3, 1, t.shorts({7})},
        {37500, 7, 5, Bytes{1, 2, 3, 4, 5}},
        {37380, 10, 1, t.longs({0xFFFFFFFFu, 3})},
        {0xABCD, 8, 1, t.shorts({0xFFFE})},
    });
    Read r(t.bytes);
    EXPECT_EQ(r.list.problem_count, 0);
    EXPECT_EQ(meta_values(r.list, "EXIF", "Ausrichtung"), std::vector<std::string>{"6 – 90° rechts"});
    const std::vector<std::string> strip_rows = meta_values(r.list, "EXIF", "EXIF-/TIFF-Tag");
    ASSERT_EQ(strip_rows.size(), 3u);  // 273, 330 (SHORT: not walked), 0xABCD
    // Only the first 16 values are printed, followed by the total count.
    EXPECT_EQ(strip_rows[0], "0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150 … (500 Werte)");
    EXPECT_EQ(strip_rows[1], "7");
    EXPECT_EQ(strip_rows[2], "-2");
    // A zero denominator does not stop formatting: the second rational is marked invalid and the
    // first still shows 72/1 (72).
    EXPECT_EQ(meta_values(r.list, "EXIF", "X-Auflösung"), std::vector<std::string>{"72/1 (72), ungültig (Nenner 0)"});
    EXPECT_EQ(meta_values(r.list, "EXIF", "Benutzerkommentar"), std::vector<std::string>{"Grün"});
    EXPECT_EQ(meta_values(r.list, "EXIF", "Windows-Titel"), std::vector<std::string>{"Tä"});
    EXPECT_EQ(meta_values(r.list, "EXIF", "Herstellerspezifische Daten (MakerNote)"),
              std::vector<std::string>{"5 Bytes; herstellerspezifischer Block"});
    EXPECT_EQ(meta_values(r.list, "EXIF", "Belichtungskorrektur"), std::vector<std::string>{"-1/3 (-0.33333333)"});

    TiffBuilder nine(false);
    // An orientation outside the known values is shown as the bare number.
    nine.add_ifd({{274, 3, 1, nine.shorts({9})}});
    Read r9(nine.bytes);
    EXPECT_EQ(meta_values(r9.list, "EXIF", "Ausrichtung"), std::vector<std::string>{"9"});
}

TEST(MetaExif, GpsPosition)
{
    struct Case {
        const char* name;
        char lat_ref;
        std::vector<uint32_t> lat;
        // The longitude is fixed at 11°15'36", which is 11 + 0.25 + 0.01 = 11.26. A latitude of
        // 48°30' is 48.5, and it turns negative for S.
        bool valid;
    } cases[] = {
        {"north east", 'N', {48, 1, 30, 1, 0, 1}, true},
        {"south", 'S', {48, 1, 30, 1, 0, 1}, true},
        {"bad reference", 'X', {48, 1, 30, 1, 0, 1}, false},
        {"minutes of 60", 'N', {48, 1, 60, 1, 0, 1}, false},
        {"zero denominator", 'N', {48, 1, 30, 0, 0, 1}, false},
    };
    for (const Case& c : cases) {
        TiffBuilder t(false);
        const uint32_t root = t.add_ifd({{34853, 4, 1, t.longs({0})}});
        const uint32_t gps = t.add_ifd({
            {1, 2, 2, Bytes{static_cast<uint8_t>(c.lat_ref), 0}},
            {2, 5, 3, t.rationals(c.lat)},
            {3, 2, 2, Bytes{'E', 0}},
            {4, 5, 3, t.rationals({11, 1, 15, 1, 36, 1})},
        });
        // Patches the root's GPS pointer value, at root+2+8, to the GPS IFD.
        t.set_u32(root + 2 + 8, gps);
        Read r(t.bytes);
        EXPECT_EQ(r.list.problem_count, 0) << c.name;
        // An invalid position is not counted as a problem. It clears gps_valid and drops the
        // "Koordinaten" row, while the degrees/minutes/seconds row is still listed.
        EXPECT_EQ(r.list.gps_valid, c.valid ? 1 : 0) << c.name;
        const std::vector<std::string> coordinates = meta_values(r.list, "GPS", "Koordinaten");
        if (c.valid) {
            ASSERT_EQ(coordinates.size(), 1u) << c.name;
            EXPECT_EQ(coordinates[0], c.lat_ref == 'S' ? "-48.50000000, 11.26000000" : "48.50000000, 11.26000000");
        } else {
            EXPECT_TRUE(coordinates.empty()) << c.name;
        }
        EXPECT_EQ(meta_values(r.list, "GPS", "Breitengrad (Grad, Minuten, Sekunden)").size(), 1u) << c.name;
    }
}

TEST(MetaExif, ThumbnailDirectoryAndEmbeddedBlocks)
{
    TiffBuilder t(false);
    const Bytes iptc = iptc_dataset(2, 25, "Baum");
    // IFD0 carries, besides the ASCII entry, an IPTC dataset inside an undefined-type entry. The
    // reader must find it and set iptc_in_exif.
    const uint32_t ifd0 = t.add_ifd({make_entry(t, "Cam"), {33723, 7, static_cast<uint32_t>(iptc.size()), iptc}});
    const Bytes jpeg{0xFF, 0xD8, 1, 2, 0xFF, 0xD9};
    // IFD1 has compression 6 and two LONG entries for offset and length. The offset is patched
    // after the six JPEG bytes are appended.
    const uint32_t ifd1 = t.add_ifd({{259, 3, 1, t.shorts({6})}, {513, 4, 1, t.longs({0})}, {514, 4, 1, t.longs({6})}});
    t.set_next(ifd0, ifd1);
    const uint32_t preview = t.size();
    t.bytes.insert(t.bytes.end(), jpeg.begin(), jpeg.end());
    t.set_u32(ifd1 + 2 + 12 + 8, preview);

    MetaList list = {};
    // As a JPEG container, IFD1 is listed under "EXIF Vorschaubild".
    list.container_kind = META_CONTAINER_JPEG;
    meta_read_exif_tiff(&list, t.bytes.data(), t.bytes.size());
    EXPECT_EQ(list.problem_count, 0);
    EXPECT_EQ(list.iptc_in_exif, 1);
    EXPECT_EQ(meta_values(list, "IPTC").size(), 1u);
    EXPECT_EQ(meta_values(list, "EXIF Vorschaubild", "Kompression"), std::vector<std::string>{"6"});
    meta_list_free(&list);

    MetaExifThumbWalk walk;
    // The locator returns 1 when it finds a preview, 0 when there is no IFD1 and -1 when IFD1 is
    // unusable.
    ASSERT_EQ(meta_find_exif_preview(t.bytes.data(), t.bytes.size(), &walk), 1);
    EXPECT_EQ(walk.preview_offset, preview);
    EXPECT_EQ(walk.preview_length, 6u);
    // The preview must end inside the data.
    EXPECT_EQ(meta_find_exif_preview(t.bytes.data(), t.bytes.size() - 1, &walk), -1);
    Bytes no_ifd1 = t.bytes;
    // A second builder on a copy of the bytes, used only to clear IFD0's next link.
    TiffBuilder patch(false);
    patch.bytes = no_ifd1;
    patch.set_next(ifd0, 0);
    EXPECT_EQ(meta_find_exif_preview(patch.bytes.data(), patch.bytes.size(), &walk), 0);
    Bytes uncompressed = t.bytes;
    // Changing the first IFD1 entry, compression, to 1 makes the preview unusable (-1).
    uncompressed[ifd1 + 2 + 8] = 1;
    EXPECT_EQ(meta_find_exif_preview(uncompressed.data(), uncompressed.size(), &walk), -1);
}

TEST(MetaExif, IfdCountFits)
{
    // A little-endian header pointing to an IFD at offset 8 with one zeroed entry and a 4-byte
    // next link, 26 bytes in all.
    const Bytes b{'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    uint32_t count = 0;
    uint64_t next = 0;
    EXPECT_TRUE(meta_ifd_count_fits(b.data(), b.size(), 8, 1, &count, &next));
    EXPECT_EQ(count, 1u);
    // The next link sits after the count and the one entry: 8 + 2 + 12 = 22.
    EXPECT_EQ(next, 22u);
    // With 25 bytes, the next link at 22..25 no longer fits.
    EXPECT_FALSE(meta_ifd_count_fits(b.data(), b.size() - 1, 8, 1, &count, &next));
    // An IFD offset near 2^32 must fail rather than wrap.
    EXPECT_FALSE(meta_ifd_count_fits(b.data(), b.size(), 0xFFFFFFFFull, 1, &count, &next));
}

TEST(MetaExif, UserCommentCharacterCodes)
{
    const Bytes unicode{'U', 'N', 'I', 'C', 'O', 'D', 'E', 0};
    struct Case {
        const char* name;
        bool big_endian;
        Bytes value;
        std::string text;
    } cases[] = {
        {"UNICODE in a big-endian stream", true, concat({unicode, Bytes{0, 'O', 0, 0xDF}}), "Oß"},
        {"UNICODE with a little-endian mark in a big-endian stream", true, concat({unicode, Bytes{0xFF, 0xFE, 'O', 0, 0xDF, 0}}),
         "Oß"},
        {"UNICODE in a little-endian stream", false, concat({unicode, Bytes{'O', 0, 0xDF, 0}}), "Oß"},
        {"ASCII padded with NULs", false, concat({Bytes{'A', 'S', 'C', 'I', 'I', 0, 0, 0}, Bytes{'a', 'b', 'c'}}), "abc"},
        {"undefined code, detected", false, concat({Bytes(8, 0), Bytes{'G', 'r', 0xC3, 0xBC, 'n'}}), "Grün"},
        {"UNICODE of 9 bytes: one odd byte", false, concat({unicode, Bytes{'A'}}), "\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        TiffBuilder t(c.big_endian);
        t.add_ifd({{37510, 7, static_cast<uint32_t>(c.value.size()), c.value}});
        // The value is the last thing in the block, so a look past it would be caught.
        t.bytes.resize(t.bytes.size() - (c.value.size() & 1));
        Read r(t.bytes);
        EXPECT_EQ(r.list.problem_count, 0) << c.name;
        EXPECT_EQ(meta_values(r.list, "EXIF", "Benutzerkommentar"), std::vector<std::string>{c.text}) << c.name;
    }
}
