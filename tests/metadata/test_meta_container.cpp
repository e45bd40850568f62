// Container detection, the JPEG walk with ICC reassembly, RIFF, PNG chunks,
// IPTC and Photoshop resources, against crafted files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "metadata/meta_reader.h"
#include "tests/metadata/meta_test_bytes.h"

namespace {

// Parses the file into list on construction and frees the list when the object leaves scope, so
// each case gets a fresh list even when an expectation fails.
struct Read {
    MetaList list = {};
    explicit Read(const Bytes& file) { meta_read_container(&list, file.data(), file.size()); }
    ~Read() { meta_list_free(&list); }
};

// A minimal ICC profile of n bytes (n >= 132) with a "desc" tag.
Bytes icc_profile(const std::string& description)
{
    // 132 bytes hold the header and the tag count; the single tag's table entry and its body
    // follow.
    Bytes p(132, 0);
    // Fields the reader checks: the signature at 36, version bytes 2 and 0x10 at 8 (read back as
    // 2.1.0), and from 12 the class, colour space and connection space, with class mntr.
    p[36] = 'a', p[37] = 'c', p[38] = 's', p[39] = 'p';
    p[8] = 2, p[9] = 0x10;
    std::memcpy(p.data() + 12, "mntrRGB XYZ ", 12);
    p[131] = 1;  // one tag
    // Offset and size go only into the low byte of their big-endian fields, so the tag must stay
    // under 256 bytes; "sRGB test" gives a size of 12 + 9 + 1 = 22.
    const uint32_t offset = 132 + 12;
    const uint32_t size = 12 + static_cast<uint32_t>(description.size()) + 1;
    const Bytes entry{'d', 'e', 's', 'c', 0, 0, 0, static_cast<uint8_t>(offset), 0, 0, 0, static_cast<uint8_t>(size)};
    p.insert(p.end(), entry.begin(), entry.end());
    const Bytes tag{'d', 'e', 's', 'c', 0, 0, 0, 0, 0, 0, 0, static_cast<uint8_t>(description.size() + 1)};
    p.insert(p.end(), tag.begin(), tag.end());
    p.insert(p.end(), description.begin(), description.end());
    p.push_back(0);
    // The total size goes into the first four bytes last, once it is known: "sRGB test" gives 132
    // + 12 + 12 + 10 = 166.
    const uint32_t n = static_cast<uint32_t>(p.size());
    p[0] = static_cast<uint8_t>(n >> 24), p[1] = static_cast<uint8_t>(n >> 16), p[2] = static_cast<uint8_t>(n >> 8),
    p[3] = static_cast<uint8_t>(n);
    return p;
}

Bytes icc_chunk(uint8_t sequence, uint8_t count, const Bytes& part)
{
    // The identifier with its NUL comes first, then the 1-based sequence number, the total chunk
    // count and the slice of the profile, all sent as APP2.
    Bytes payload{'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, sequence, count};
    payload.insert(payload.end(), part.begin(), part.end());
    return jpeg_segment(0xE2, payload);
}

Bytes riff(uint32_t size_field, const Bytes& chunks)
{
    // The size field is little-endian and, in a consistent file, counts the form type plus the
    // chunks, not the 8-byte RIFF header.
    Bytes b{'R', 'I', 'F', 'F', static_cast<uint8_t>(size_field), static_cast<uint8_t>(size_field >> 8),
            static_cast<uint8_t>(size_field >> 16), static_cast<uint8_t>(size_field >> 24), 'W', 'E', 'B', 'P'};
    b.insert(b.end(), chunks.begin(), chunks.end());
    return b;
}

Bytes riff_chunk(const char* id, const Bytes& data)
{
    const uint32_t n = static_cast<uint32_t>(data.size());
    Bytes b(id, id + 4);
    for (int s = 0; s < 32; s += 8)
        b.push_back(static_cast<uint8_t>(n >> s));
    b.insert(b.end(), data.begin(), data.end());
    // An odd chunk gets one pad byte that its size does not count.
    if (n & 1)
        b.push_back(0);
    return b;
}

// APP13 payload: the identifier with its NUL, then the resource blocks.
Bytes photoshop(const Bytes& blocks) { return concat({Bytes{'P', 'h', 'o', 't', 'o', 's', 'h', 'o', 'p', ' ', '3', '.', '0', 0}, blocks}); }

}  // namespace

TEST(MetaContainer, JpegSegmentsAndIccReassembly)
{
    const Bytes profile = icc_profile("sRGB test");
    // Splits the profile at 100 of its 166 bytes. The description lies in rest, so the needle
    // search later finds it exactly once.
    const Bytes first(profile.begin(), profile.begin() + 100), rest(profile.begin() + 100, profile.end());
    // UTF-16LE with a BOM. The NUL character between a and b shows as a space and the tab stays,
    // giving "a b\t".
    const Bytes utf16_comment{0xFF, 0xFE, 'a', 0, 0, 0, 'b', 0, '\t', 0};
    TiffBuilder t(false);
    t.add_ifd({{271, 2, 4, ascii("Cam")}});
    const std::string xmp = "http://ns.adobe.com/xap/1.0/";
    Bytes xmp_payload(xmp.begin(), xmp.end());
    // The XMP payload is the namespace identifier, its NUL, then the packet; only the packet
    // reaches the row.
    xmp_payload.push_back(0);
    const std::string packet = "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>";
    xmp_payload.insert(xmp_payload.end(), packet.begin(), packet.end());
    // Chunks out of order, fill bytes before a marker, scan data with a
    // stuffed byte and a restart marker.
    const Bytes file = jpeg_with({icc_chunk(2, 2, rest), jpeg_segment(0xFE, utf16_comment), Bytes{0xFF, 0xFF},
                                  icc_chunk(1, 2, first), exif_app1(t.bytes), jpeg_segment(0xE1, xmp_payload),
                                  jpeg_segment(0xDA, Bytes{1, 2, 3}), Bytes{0x12, 0xFF, 0x00, 0x34, 0xFF, 0xD0, 0x56}});
    Read r(file);
    EXPECT_EQ(r.list.container_kind, META_CONTAINER_JPEG);
    EXPECT_EQ(r.list.jpeg_editable, 1);
    // Sequence 2 arriving before sequence 1, and the fill bytes between segments, count as no
    // problem: the chunks are put back in sequence order before the profile is read.
    EXPECT_EQ(r.list.problem_count, 0);
    EXPECT_EQ(meta_values(r.list, "Kommentar"), std::vector<std::string>{"a b\t"});
    EXPECT_STREQ(r.list.comment_text, "a b\t");
    EXPECT_EQ(meta_values(r.list, "Farbprofil", "Profilbeschreibung"), std::vector<std::string>{"sRGB test"});
    EXPECT_EQ(meta_values(r.list, "Farbprofil", "ICC-Version"), std::vector<std::string>{"2.1.0"});
    EXPECT_EQ(meta_values(r.list, "Farbprofil", "Profilklasse"), std::vector<std::string>{"mntr"});
    EXPECT_EQ(meta_values(r.list, "EXIF", "Kamerahersteller"), std::vector<std::string>{"Cam"});
    EXPECT_EQ(meta_values(r.list, "XMP"), std::vector<std::string>{packet});

    uint64_t start = 0, end = 0;
    // On 1, start points at the segment's FF and end past the segment; two EXIF APP1 segments give
    // -1 and none gives 0.
    ASSERT_EQ(meta_find_exif_app1(file.data(), file.size(), &start, &end), 1);
    EXPECT_EQ(file[start], 0xFF);
    EXPECT_EQ(file[start + 1], 0xE1);
    EXPECT_EQ(std::memcmp(file.data() + start + 4, "Exif", 4), 0);
    const Bytes twice = jpeg_with({exif_app1(t.bytes), exif_app1(t.bytes)});
    EXPECT_EQ(meta_find_exif_app1(twice.data(), twice.size(), &start, &end), -1);
    const Bytes none = jpeg_with({jpeg_segment(0xFE, Bytes{'x'})});
    EXPECT_EQ(meta_find_exif_app1(none.data(), none.size(), &start, &end), 0);

    const std::string needle = "sRGB test";
    const uint64_t where = static_cast<uint64_t>(std::search(file.begin(), file.end(), needle.begin(), needle.end()) - file.begin());
    ASSERT_LT(where, file.size());
    // meta_find_bytes answers the offset of the first match at or after its start, and the data
    // size when there is no match or the start lies past the end.
    EXPECT_EQ(meta_find_bytes(file.data(), file.size(), 0, "sRGB test"), where);
    EXPECT_EQ(meta_find_bytes(file.data(), file.size(), where + 1, "sRGB test"), file.size());
    EXPECT_EQ(meta_find_bytes(file.data(), file.size(), 0, "not there"), file.size());
    EXPECT_EQ(meta_find_bytes(file.data(), file.size(), file.size() + 1, "x"), file.size());
}

TEST(MetaContainer, HostileTable)
{
    const Bytes profile = icc_profile("p");
    // A 158-byte profile cut into 60, 60 and 38 bytes, so any chunk set that lacks one part cannot
    // rebuild it.
    const Bytes a(profile.begin(), profile.begin() + 60), b(profile.begin() + 60, profile.begin() + 120),
        c(profile.begin() + 120, profile.end());
    const Bytes good_iptc = iptc_dataset(2, 25, "Haus");
    // Dataset 2:25 whose length byte has its high bit set, announcing five length bytes.
    Bytes five_length_bytes{0x1C, 2, 25, 0x80, 0x05, 0, 0, 0, 0, 1, 'x'};
    // One byte over the block limit, so inflating this zTXt has to stop at the limit.
    std::string big(META_MAX_BLOCK_BYTES + 1, 'z');
    const Bytes ztxt_big = concat({ascii("Comment"), Bytes{0}, zlib_compress(Bytes(big.begin(), big.end()))});
    Bytes overrun = photoshop_8bim(1028, good_iptc);
    const Bytes second = photoshop_8bim(1000, Bytes(40, 1));
    // The second block is cut 10 bytes short, so its declared size runs past the data after a good
    // IPTC block.
    overrun.insert(overrun.end(), second.begin(), second.end() - 10);
    TiffBuilder t(false);
    t.add_ifd({{271, 2, 4, ascii("Cam")}});
    // In the RIFF cases, size 0xFFFFFFF9 cannot have the 8 header bytes added within 32 bits, size
    // 16 ends the RIFF inside the XMP chunk's 10 data bytes, and size 7 leaves 3 bytes, too few
    // for a chunk header.
    struct Case {
        const char* name;
        Bytes file;
        int problems;
        uint64_t rows;
    } cases[] = {
        {"ICC chunks repeated", jpeg_with({icc_chunk(1, 2, a), icc_chunk(1, 2, a), icc_chunk(2, 2, c)}), 1, 0},
        {"ICC chunk above its count", jpeg_with({icc_chunk(1, 2, a), icc_chunk(3, 2, c)}), 1, 0},
        {"ICC chunks 1 and 3 of 3", jpeg_with({icc_chunk(1, 3, a), icc_chunk(3, 3, c)}), 1, 0},
        {"ICC chunks disagree on the count", jpeg_with({icc_chunk(1, 3, a), icc_chunk(2, 2, b)}), 1, 0},
        {"JPEG without EOI keeps its rows", jpeg_with({jpeg_segment(0xFE, Bytes{'x'})}, false), 1, 1},
        {"segment length beyond the data", concat({jpeg_with({jpeg_segment(0xFE, Bytes{'x'})}, false), Bytes{0xFF, 0xFE, 0x20, 0}}),
         1, 1},
        {"RIFF size 0xFFFFFFF9", riff(0xFFFFFFF9u, riff_chunk("EXIF", concat({Bytes{'E', 'x', 'i', 'f', 0, 0}, t.bytes}))), 1, 0},
        {"RIFF chunk past the end", riff(4 + 8 + 4, riff_chunk("XMP ", Bytes(10, 'a'))), 1, 0},
        {"RIFF remainder of 3 bytes", riff(4 + 3, Bytes{1, 2, 3}), 1, 0},
        {"IPTC with 5 length bytes", jpeg_with({jpeg_segment(0xED, photoshop(photoshop_8bim(1028, concat({good_iptc, five_length_bytes}))))}), 1, 1},
        {"8BIM overrun after good IPTC", jpeg_with({jpeg_segment(0xED, photoshop(overrun))}), 1, 1},
        {"bad CRC", png_with({png_chunk("tEXt", concat({ascii("Title"), ascii("x")}), false)}), 1, 0},
        {"zTXt beyond 4 MiB", png_with({png_chunk("zTXt", ztxt_big)}), 1, 0},
        {"tEXt with an empty text", png_with({png_chunk("tEXt", ascii("Title"))}), 0, 1},
        {"zTXt ending at its NUL", png_with({png_chunk("zTXt", ascii("Title"))}), 1, 0},
        {"PNG without IEND", png_with({png_chunk("tEXt", concat({ascii("Title"), Bytes{'x'}}))}, false), 1, 1},
    };
    // Damage does not erase what was read before it. A missing EOI or IEND, or a bad IPTC part
    // after good data, keeps one row beside its problem. Broken ICC sets, RIFF sizes and PNG
    // chunks give a problem and no row, and an empty tEXt text is a plain row with no problem.
    for (const Case& k : cases) {
        Read r(k.file);
        EXPECT_EQ(r.list.problem_count, k.problems) << k.name;
        EXPECT_EQ(r.list.row_count, k.rows) << k.name;
        EXPECT_TRUE(meta_list_invariants_hold(r.list)) << k.name;
    }
}

TEST(MetaContainer, WebpChunksAndDetection)
{
    TiffBuilder t(false);
    t.add_ifd({{271, 2, 4, ascii("Cam")}});
    const Bytes chunks = concat({riff_chunk("VP8L", Bytes(5, 0)),
                                 riff_chunk("EXIF", concat({Bytes{'E', 'x', 'i', 'f', 0, 0}, t.bytes})),
                                 riff_chunk("XMP ", Bytes{'<', 'a', '/', '>'})});
    // The size field is 4 plus the chunks, as a consistent file has it, and the VP8L chunk's 5 odd
    // bytes get a pad byte.
    Read r(riff(static_cast<uint32_t>(4 + chunks.size()), chunks));
    EXPECT_EQ(r.list.container_kind, META_CONTAINER_WEBP);
    EXPECT_EQ(r.list.problem_count, 0);
    EXPECT_EQ(meta_values(r.list, "EXIF", "Kamerahersteller"), std::vector<std::string>{"Cam"});
    EXPECT_EQ(meta_values(r.list, "XMP"), std::vector<std::string>{"<a/>"});

    // Only the form type WEBP makes a RIFF file a container, and of these inputs only JPEG is
    // marked editable. SOI followed by EOI is enough for that, while empty input or a lone FF is
    // no container.
    struct Kind {
        Bytes head;
        int kind;
        int editable;
    } kinds[] = {
        {{}, META_CONTAINER_NONE, 0},
        {{0xFF}, META_CONTAINER_NONE, 0},
        {t.bytes, META_CONTAINER_TIFF, 0},
        {png_with({}), META_CONTAINER_PNG, 0},
        {{0, 0, 0, 0x18, 'f', 't', 'y', 'p', 'a', 'v', 'i', 'f'}, META_CONTAINER_ISOBMFF, 0},
        {{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '}, META_CONTAINER_NONE, 0},
        {{0xFF, 0xD8, 0xFF, 0xD9}, META_CONTAINER_JPEG, 1},
    };
    for (const Kind& k : kinds) {
        Read rk(k.head);
        EXPECT_EQ(rk.list.container_kind, k.kind);
        EXPECT_EQ(rk.list.jpeg_editable, k.editable);
    }
}

TEST(MetaContainer, PngChunks)
{
    // pHYs: 0x0B13 = 2835 on each axis and unit 1, shown as 2835 × 2835 Pixel/Meter.
    const Bytes phys{0, 0, 0x0B, 0x13, 0, 0, 0x0B, 0x13, 1};
    // tIME: year 0x07EA = 2026, then month, day, hour, minute and second, matching 2026-12-14
    // 09:05:03 UTC.
    const Bytes time{0x07, 0xEA, 12, 14, 9, 5, 3};
    const std::string packet = "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>";
    // Compressed iTXt (flag 1, method 0) with empty language and translated keyword; its keyword
    // routes the inflated packet to the XMP area.
    const Bytes itxt = concat({ascii("XML:com.adobe.xmp"), Bytes{1, 0}, ascii(""), ascii(""),
                               zlib_compress(Bytes(packet.begin(), packet.end()))});
    // Uncompressed iTXt: the row takes the keyword as its label and reads the UTF-8 bytes C3 A4 as
    // ä, leaving language and translation out.
    const Bytes itxt_plain = concat({ascii("Autor"), Bytes{0, 0}, ascii("de"), ascii("Author"), Bytes{0xC3, 0xA4}});
    // zTXt and tEXt carry Latin-1, so E4 and FC come out as the UTF-8 for ä and ü.
    const Bytes ztxt = concat({ascii("Kommentar"), Bytes{0}, zlib_compress(Bytes{'L', 0xE4, 'n', 'g'})});
    const Bytes text = concat({ascii("Title"), Bytes{'M', 0xFC}});
    Read r(png_with({png_chunk("pHYs", phys), png_chunk("tIME", time), png_chunk("iTXt", itxt),
                     png_chunk("iTXt", itxt_plain), png_chunk("zTXt", ztxt), png_chunk("tEXt", text)}));
    EXPECT_EQ(r.list.container_kind, META_CONTAINER_PNG);
    EXPECT_EQ(r.list.jpeg_editable, 0);
    EXPECT_EQ(r.list.problem_count, 0);
    EXPECT_EQ(meta_values(r.list, "PNG", "Auflösung"), std::vector<std::string>{"2835 × 2835 Pixel/Meter"});
    EXPECT_EQ(meta_values(r.list, "PNG", "Änderungszeit"), std::vector<std::string>{"2026-12-14 09:05:03 UTC"});
    EXPECT_EQ(meta_values(r.list, "XMP"), std::vector<std::string>{packet});
    EXPECT_EQ(meta_values(r.list, "PNG", "Autor"), std::vector<std::string>{"ä"});
    EXPECT_EQ(meta_values(r.list, "PNG", "Kommentar"), std::vector<std::string>{"Läng"});
    EXPECT_EQ(meta_values(r.list, "PNG", "Title"), std::vector<std::string>{"Mü"});
}

TEST(MetaContainer, IptcCharacterSets)
{
    // 1:90 ESC % G declares UTF-8 and 2:0 holds version 4 in two bytes. Two 2:25 keywords follow,
    // and 2:200 is shown as a generic dataset.
    const Bytes utf8_block = concat({iptc_dataset(1, 90, "\x1B%G"), iptc_dataset(2, 0, std::string("\x00\x04", 2)),
                                     iptc_dataset(2, 25, "B\xC3\xA4r"), iptc_dataset(2, 25, "Wald"),
                                     iptc_dataset(2, 200, "x")});
    const Bytes cp1252_block = iptc_dataset(2, 25, "B\xE4r");
    {
        Read r(jpeg_with({jpeg_segment(0xED, photoshop(photoshop_8bim(1028, utf8_block)))}));
        EXPECT_EQ(r.list.problem_count, 0);
        EXPECT_EQ(r.list.iptc_utf8, 1);
        EXPECT_EQ(r.list.iptc_charset_problem, 0);
        EXPECT_EQ(meta_values(r.list, "IPTC", "Stichwörter (eine Zeile je Begriff)"),
                  (std::vector<std::string>{"Bär", "Wald"}));
        EXPECT_EQ(meta_values(r.list, "IPTC", "Zeichensatz"), std::vector<std::string>{"UTF-8"});
        EXPECT_EQ(meta_values(r.list, "IPTC", "IIM-Version"), std::vector<std::string>{"4"});
        EXPECT_EQ(meta_values(r.list, "IPTC", "IPTC-Datensatz"), std::vector<std::string>{"x"});
        // Repeated keywords are joined with CRLF in the editor's text for that field.
        EXPECT_STREQ(r.list.iptc_texts[4], "Bär\r\nWald");
        // The raw length is the whole dataset block, the 1:90 and 2:0 datasets included.
        EXPECT_EQ(r.list.iptc_raw_length, utf8_block.size());
    }
    {
        // Without a 1:90 dataset, E4 is read as a single-byte ä and raises no character set
        // problem.
        Read r(jpeg_with({jpeg_segment(0xED, photoshop(photoshop_8bim(1028, cp1252_block)))}));
        EXPECT_EQ(meta_values(r.list, "IPTC", "Stichwörter (eine Zeile je Begriff)"), std::vector<std::string>{"Bär"});
        EXPECT_EQ(r.list.iptc_charset_problem, 0);
    }
    {
        // Two blocks, one declared UTF-8 and one undeclared, set the character set problem, and
        // both blocks count in the raw length.
        Read r(jpeg_with({jpeg_segment(0xED, photoshop(photoshop_8bim(1028, utf8_block))),
                          jpeg_segment(0xED, photoshop(photoshop_8bim(1028, cp1252_block)))}));
        EXPECT_EQ(r.list.iptc_charset_problem, 1);
        EXPECT_EQ(r.list.iptc_raw_length, utf8_block.size() + cp1252_block.size());
    }
    {
        // A 1:90 dataset with any other escape sequence is flagged and labelled as unsupported.
        Read r(jpeg_with({jpeg_segment(0xED, photoshop(photoshop_8bim(1028, iptc_dataset(1, 90, "\x1B%B"))))}));
        EXPECT_EQ(r.list.iptc_charset_problem, 1);
        EXPECT_EQ(meta_values(r.list, "IPTC", "Zeichensatz"), std::vector<std::string>{"Andere / nicht unterstützte Kennung"});
    }
}
