// The EXIF preview replacement on crafted TIFF data in both byte orders:
// the three layouts (old slot, appended, new IFD1) and the minimal TIFF,
// what stays unchanged, and the refusals that leave the sink empty.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "metadata/meta_exif_thumb.h"
#include "metadata/meta_reader.h"
#include "tests/metadata/meta_edit_test_support.h"

namespace {

// A JPEG as far as the layout needs one: SOI, SOF0 with the size, EOI,
// padded with filler so that its length can be chosen.
Bytes small_jpeg(uint16_t width, uint16_t height, size_t length)
{
    // Starts with SOI and then a SOF0 whose payload holds precision 8, the height and width
    // big-endian, and one component, so a reader can take the preview's size from it.
    Bytes b{0xFF, 0xD8};
    const Bytes sof = jpeg_segment(0xC0, {8, static_cast<uint8_t>(height >> 8), static_cast<uint8_t>(height),
                                          static_cast<uint8_t>(width >> 8), static_cast<uint8_t>(width), 1, 1, 0x11, 0});
    b.insert(b.end(), sof.begin(), sof.end());
    // Only when the requested length leaves room for the closing EOI does 0x55 filler grow the
    // data, so that EOI makes the total exactly length; a smaller length gives just the short SOI,
    // SOF, EOI form.
    if (length > b.size() + 2)
        b.resize(length - 2, 0x55);
    b.push_back(0xFF);
    b.push_back(0xD9);
    return b;
}

Bytes be_or_le16(bool be, uint16_t v)
{
    // A TIFF SHORT value in the builder's byte order (high byte first for MM, low byte first for
    // II), so the entry reads as the same number in either order.
    return be ? Bytes{static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)}
              : Bytes{static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
}

// Preview and NoPreview are the layouts the replacement accepts; MakerNoteOverPreview,
// Uncompressed, Loop, Huge and MakeOverNextLink serve only as refusals.
enum class Shape { Preview, NoPreview, MakerNoteOverPreview, Uncompressed, Loop, Huge, MakeOverNextLink };

// IFD0 (Make, an EXIF pointer), the EXIF IFD (a rational and a maker note),
// and per shape an IFD1 with a JPEG preview of preview_length bytes.
Bytes tiff_with(bool be, Shape shape, size_t preview_length = 200)
{
    TiffBuilder t(be);
    // In Huge, the 65000-byte Make alone pushes the TIFF past the 65527 bytes an APP1 can carry
    // after its two length bytes and the six-byte Exif header.
    const std::string make = shape == Shape::Huge ? std::string(65000, 'M') : std::string("Velisk");
    // The EXIF pointer starts as 0 because the EXIF IFD's offset is known only after add_ifd has
    // placed it; it is patched right after.
    const uint32_t ifd0 = t.add_ifd({{271, 2, static_cast<uint32_t>(make.size() + 1), ascii(make)},
                                     {34665, 4, 1, t.longs({0})}});
    const uint32_t exif = t.add_ifd({{33434, 5, 1, t.rationals({1, 250})}, {37500, 7, 8, Bytes(8, 0x4D)}});
    // An IFD is a 2-byte count followed by 12-byte entries with the value or offset at byte 8, so
    // ifd0 + 2 + 12 + 8 is the value field of IFD0's second entry, the EXIF pointer.
    t.set_u32(ifd0 + 2 + 12 + 8, exif);
    if (shape == Shape::Loop)
        t.set_next(ifd0, ifd0);
    if (shape == Shape::MakeOverNextLink)
        t.set_u32(ifd0 + 2 + 8, ifd0 + 2 + 2 * 12 - 1);  // Make's 7 bytes cover IFD0's next link
    if (shape == Shape::NoPreview || shape == Shape::Loop || shape == Shape::MakeOverNextLink)
        return t.bytes;
    // Compression 6 marks the preview as JPEG data; Uncompressed writes 1, which the replacement
    // refuses.
    const uint16_t compression = shape == Shape::Uncompressed ? 1 : 6;
    // Entry 513's offset starts as 0 and is patched once the preview is appended; 256 is a SHORT
    // and 257 a LONG so the size check later sees each keep its own type.
    const uint32_t ifd1 = t.add_ifd({{259, 3, 1, be_or_le16(be, compression)},
                                     {513, 4, 1, t.longs({0})},
                                     {514, 4, 1, t.longs({static_cast<uint32_t>(preview_length)})},
                                     {256, 3, 1, be_or_le16(be, 160)},
                                     {257, 4, 1, t.longs({120})}});
    t.set_next(ifd0, ifd1);
    // The preview is appended after all IFDs, so it forms the TIFF's last preview_length bytes.
    const uint32_t at = t.size();
    const Bytes old = small_jpeg(160, 120, preview_length);
    t.bytes.insert(t.bytes.end(), old.begin(), old.end());
    t.set_u32(ifd1 + 2 + 12 + 8, at);
    // exif + 2 + 12 + 8 is the value field of the EXIF IFD's second entry, the maker note; moving
    // it 4 bytes past the preview's start makes the two overlap.
    if (shape == Shape::MakerNoteOverPreview)
        t.set_u32(exif + 2 + 12 + 8, at + 4);  // the maker note's 8 bytes now lie inside the preview
    return t.bytes;
}

Bytes jpeg_around(const Bytes& tiff)
{
    // SOI, a JFIF APP0, an EXIF APP1 only for non-empty TIFF data, the scan, EOI and four trailing
    // bytes; an empty argument therefore gives a JPEG with no EXIF.
    Bytes scan = test_scan();
    const Bytes app0 = jpeg_segment(0xE0, ascii("JFIF"));
    Bytes b{0xFF, 0xD8};
    b.insert(b.end(), app0.begin(), app0.end());
    if (!tiff.empty()) {
        const Bytes app1 = exif_app1(tiff);
        b.insert(b.end(), app1.begin(), app1.end());
    }
    b.insert(b.end(), scan.begin(), scan.end());
    b.insert(b.end(), {0xFF, 0xD9, 't', 'a', 'i', 'l'});
    return b;
}

// The EXIF rows other than the preview's IFD, as "area|tag|value".
std::vector<std::string> other_exif_rows(const Bytes& jpeg)
{
    // Reads every row the container reader finds; the preview IFD's rows are left out because the
    // replacement changes them.
    MetaList list = {};
    meta_read_container(&list, jpeg.data(), jpeg.size());
    std::vector<std::string> rows;
    for (uint64_t i = 0; i < list.row_count; ++i)
        if (std::strcmp(list.rows[i].area, "EXIF Vorschaubild") != 0)
            rows.push_back(std::string(list.rows[i].area) + "|" + list.rows[i].tag + "|" + list.rows[i].value);
    meta_list_free(&list);
    return rows;
}

std::vector<JpegPiece> pieces_but_exif(const Bytes& jpeg)
{
    std::vector<JpegPiece> kept;
    // A piece's bytes begin with the marker and the two-byte length, so the identifier sits at
    // offset 4; the size check keeps memcmp inside the piece, and any APP1 that is not EXIF is
    // still compared.
    for (const JpegPiece& p : jpeg_pieces(jpeg))
        if (!(p.marker == 0xE1 && p.bytes.size() > 10 && std::memcmp(p.bytes.data() + 4, "Exif", 4) == 0))
            kept.push_back(p);
    return kept;
}

TEST(MetaExifThumb, LayoutsInBothByteOrders)
{
    // Layout 0 expects the TIFF length unchanged, 1 the new preview at the old end rounded to
    // even, and 2 a new IFD1 there; without EXIF the source has no APP1 at all.
    struct Case {
        const char* what;
        Shape shape;
        bool with_exif;
        size_t new_length;
        int layout;  // 0 old slot, 1 appended, 2 new IFD1
    } const cases[] = {
        {"smaller preview: the old slot", Shape::Preview, true, 90, 0},
        {"larger preview: appended", Shape::Preview, true, 333, 1},
        {"no preview: a new IFD1", Shape::NoPreview, true, 120, 2},
        {"no EXIF: the minimal TIFF", Shape::NoPreview, false, 64, 2},
    };
    // Every case runs once little-endian (II) and once big-endian (MM).
    for (bool be : {false, true}) {
        for (const Case& c : cases) {
            const Bytes old_tiff = tiff_with(be, c.shape);
            const Bytes source = jpeg_around(c.with_exif ? old_tiff : Bytes{});
            const Bytes preview = small_jpeg(48, 36, c.new_length);
            VectorSink sink;
            const MetaEditSink s = sink.sink();
            ASSERT_EQ(metaedit_replace_exif_thumbnail(source.data(), source.size(), preview.data(), preview.size(), &s), 1)
                << c.what << (be ? " MM" : " II");
            uint64_t start = 0, end = 0;
            // The TIFF begins 10 bytes past the APP1 start, after marker, length and the six-byte
            // Exif header, which is why 10 also comes off the length.
            ASSERT_EQ(meta_find_exif_app1(sink.out.data(), sink.out.size(), &start, &end), 1) << c.what;
            const uint8_t* tiff = sink.out.data() + start + 10;
            const uint64_t tiff_length = end - start - 10;
            MetaExifThumbWalk walk;
            ASSERT_EQ(meta_find_exif_preview(tiff, tiff_length, &walk), 1) << c.what;
            EXPECT_EQ(Bytes(tiff + walk.preview_offset, tiff + walk.preview_offset + walk.preview_length), preview)
                << c.what;
            // With EXIF the output keeps the source's byte order; the minimal TIFF is
            // little-endian whatever be is.
            EXPECT_EQ(walk.little_endian, c.with_exif ? !be : 1) << c.what;
            // Rounds up to even, e.g. 301 becomes 302 while 300 stays; that is where appended data
            // must begin.
            const uint64_t even = (old_tiff.size() + 1) & ~1ull;
            if (c.layout == 0) {
                EXPECT_EQ(tiff_length, old_tiff.size()) << c.what;
            }
            if (c.layout == 1) {
                EXPECT_EQ(walk.preview_offset, even) << c.what;
            }
            if (c.layout == 2 && c.with_exif) {
                EXPECT_EQ(walk.ifd1_offset, even) << c.what;
            }
            if (!c.with_exif) {
                // A start of 2 puts the new EXIF APP1 directly after SOI, ahead of the JFIF APP0.
                EXPECT_EQ(start, 2u) << "the new APP1 follows SOI";
            }
            // Every row outside the preview IFD and every piece but the EXIF APP1 must match the
            // source.
            EXPECT_EQ(other_exif_rows(sink.out), other_exif_rows(source)) << c.what << (be ? " MM" : " II");
            EXPECT_EQ(pieces_but_exif(sink.out), pieces_but_exif(source)) << c.what;
            if (c.shape == Shape::Preview) {
                // The size entries follow the new preview, each in its own type.
                MetaList list = {};
                meta_read_exif_tiff(&list, tiff, tiff_length);
                std::vector<std::string> sizes;
                for (uint64_t i = 0; i < list.row_count; ++i)
                    if (std::strcmp(list.rows[i].area, "EXIF Vorschaubild") == 0 &&
                        (std::strcmp(list.rows[i].tag, "0x0100") == 0 || std::strcmp(list.rows[i].tag, "0x0101") == 0))
                        sizes.push_back(list.rows[i].value);
                meta_list_free(&list);
                EXPECT_EQ(sizes, (std::vector<std::string>{"48", "36"})) << c.what;
                if (c.layout == 1) {
                    // The old preview was the default 200 bytes at the old TIFF's end, so each of
                    // those bytes is checked.
                    for (uint32_t i = 0; i < 200; ++i)
                        ASSERT_EQ(tiff[old_tiff.size() - 200 + i], 0) << "the old preview's bytes are zeroed";
                }
            }
        }
    }
}

TEST(MetaExifThumb, RefusalsWriteNothing)
{
    // A little-endian JPEG the replacement accepts, used as the source for the refusals that
    // depend only on the preview.
    const Bytes good = jpeg_around(tiff_with(false, Shape::Preview));
    // The 8-byte PNG signature plus four zero bytes, a preview that is not JPEG at all.
    Bytes png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 0};
    Bytes twice = good;
    const Bytes second = exif_app1(tiff_with(false, Shape::NoPreview));
    // A second EXIF APP1 inserted right after SOI, so the source carries two.
    twice.insert(twice.begin() + 2, second.begin(), second.end());
    struct Case {
        const char* what;
        Bytes source;
        Bytes preview;
    } const cases[] = {
        {"a maker note inside the preview", jpeg_around(tiff_with(true, Shape::MakerNoteOverPreview)), small_jpeg(8, 8, 64)},
        {"Compression 1", jpeg_around(tiff_with(false, Shape::Uncompressed)), small_jpeg(8, 8, 64)},
        {"an IFD loop", jpeg_around(tiff_with(true, Shape::Loop)), small_jpeg(8, 8, 64)},
        {"a value over the next link a new IFD1 would set", jpeg_around(tiff_with(false, Shape::MakeOverNextLink)),
         small_jpeg(8, 8, 64)},
        {"TIFF data past 65527 bytes", jpeg_around(tiff_with(false, Shape::Huge)), small_jpeg(8, 8, 400)},
        {"two EXIF APP1", twice, small_jpeg(8, 8, 64)},
        {"a preview of 3 bytes", good, Bytes{0xFF, 0xD8, 0xD9}},
        {"a preview of 65001 bytes", good, small_jpeg(8, 8, 65001)},
        {"a PNG", good, png},
        {"a JPEG whose SOF says 0 x 0", good, small_jpeg(0, 0, 64)},
        {"a JPEG without SOF", good, Bytes{0xFF, 0xD8, 0xFF, 0xD9}},
    };
    for (const Case& c : cases) {
        VectorSink sink;
        const MetaEditSink s = sink.sink();
        // Each refusal returns 0 and leaves the sink empty, so nothing is written before all
        // checks pass.
        EXPECT_EQ(metaedit_replace_exif_thumbnail(c.source.data(), c.source.size(), c.preview.data(), c.preview.size(), &s),
                  0)
            << c.what;
        EXPECT_TRUE(sink.out.empty()) << c.what;
    }
    VectorSink accepted;  // 65,000 bytes still fit an EXIF block without other data
    const MetaEditSink s = accepted.sink();
    // A source without EXIF, so the 65000-byte preview goes into a minimal TIFF with nothing else
    // in it.
    const Bytes bare = jpeg_around({});
    const Bytes largest = small_jpeg(8, 8, 65000);
    EXPECT_EQ(metaedit_replace_exif_thumbnail(bare.data(), bare.size(), largest.data(), largest.size(), &s), 1);
}

}  // namespace
