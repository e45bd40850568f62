// The JPEG metadata editor's copies of files that ImageMagick and exiftool
// wrote, read back by exiftool: it must find exactly the values written,
// and every segment the edit does not concern must stay identical and in
// order.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "metadata/meta_exif_thumb.h"
#include "metadata/meta_jpeg_edit.h"
#include "tests/metadata/meta_edit_test_support.h"
#include "tests/metadata/tool_run.h"

namespace {

// Builds JPEGs with ImageMagick's convert and exiftool in a fresh temporary directory, runs the
// editor's rewrite or its EXIF thumbnail replacement on them, and has exiftool read the results
// back. SetUp must run first: it creates the directory and the base.jpg every test starts from.
// tool_made derives variants of base.jpg through exiftool arguments. edit_and_read runs rewrite
// into a VectorSink, checks that the pieces outside the edit are unchanged, keeps the output and
// returns exiftool's listing of the requested tags. The enum values are the field keys passed in
// EditFields.
enum : int { kComment = 0, kKeywords = 5, kHeadline = 16, kCaption = 20 };

class MetaEditTools : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the Xs in place, so the pattern has to be a writable array; afterwards
        // it holds the created path.
        char pattern[] = "/tmp/velisk-metaedit-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        ASSERT_EQ(std::system(("convert -size 24x16 gradient:red-blue " + dir + "/base.jpg").c_str()), 0)
            << "ImageMagick's convert is needed";
    }
    // Removes the directory with every file the test wrote; the result of the command is ignored.
    void TearDown() override { std::system(("rm -rf " + dir).c_str()); }

    // Runs exiftool on base.jpg into name, returns the file's bytes.
    Bytes tool_made(const std::string& name, const std::string& arguments)
    {
        const std::string path = dir + "/" + name;
        // EXPECT rather than ASSERT, so a failed exiftool run still goes on to read whatever file
        // is there.
        EXPECT_EQ(std::system(("exiftool -q -o " + path + " " + arguments + " " + dir + "/base.jpg").c_str()), 0);
        return tool_read_file(path);
    }

    // The edit's copy written to a file, and what exiftool reads from it.
    std::string edit_and_read(const Bytes& source, const EditFields& fields, const std::string& tags, Bytes* copy)
    {
        VectorSink sink;
        // The copy must be produced, and untouched_pieces of input and output must match, so every
        // segment the edit does not concern stays byte-identical and in order.
        EXPECT_EQ(rewrite(source, fields, &sink), METAEDIT_OK);
        EXPECT_EQ(untouched_pieces(sink.out), untouched_pieces(source));
        *copy = sink.out;
        // Each call overwrites copy.jpg, which is why exiftool reads it before returning.
        const std::string path = dir + "/copy.jpg";
        tool_write_file(path, sink.out);
        // With -a, duplicate tags are listed. With -s -s, bare tag names are printed. The expected
        // strings are therefore "Name: value" lines.
        return tool_run("exiftool -a -s -s " + tags + " " + path);
    }

    std::string dir;
};

TEST_F(MetaEditTools, CommentOfAFileWithTwoComsAndBytesAfterEoi)
{
    const Bytes source = tool_made("comment.jpg", "-Comment=Erster");
    // A second COM right after the first one, and bytes after EOI.
    const std::vector<JpegPiece> pieces = jpeg_pieces(source);
    ASSERT_FALSE(pieces.empty());
    // The pieces are appended after a fresh SOI; a second COM is slipped in after each COM piece.
    Bytes doubled{0xFF, 0xD8};
    for (const JpegPiece& p : pieces) {
        doubled.insert(doubled.end(), p.bytes.begin(), p.bytes.end());
        if (p.marker == 0xFE)
            doubled.insert(doubled.end(), {0xFF, 0xFE, 0x00, 0x09, 'Z', 'w', 'e', 'i', 't', 'e', 'r'});
    }
    // The trailer holds its own FF D9 after the real EOI, so the rewrite must copy everything past
    // EOI verbatim.
    const Bytes trailer{'t', 'a', 'i', 'l', 0xFF, 0xD9};
    doubled.insert(doubled.end(), trailer.begin(), trailer.end());
    tool_write_file(dir + "/doubled.jpg", doubled);
    // Confirms that exiftool sees both comments in the constructed file before any edit.
    ASSERT_EQ(tool_run("exiftool -a -s -s -Comment " + dir + "/doubled.jpg"), "Comment: Erster\nComment: Zweiter\n");

    struct Case {
        std::string comment;
        std::string read;
    } const cases[] = {{"Grüße aus Köln", "Comment: \xEF\xBB\xBFGrüße aus Köln\n"}, {"", ""}};  // BOM as written
    for (const Case& c : cases) {
        Bytes copy;
        EXPECT_EQ(edit_and_read(doubled, {{{kComment, c.comment}}}, "-Comment", &copy), c.read);
        // Compares from the end: the copy's last six bytes must equal the trailer.
        EXPECT_TRUE(std::equal(trailer.rbegin(), trailer.rend(), copy.rbegin()));
    }
}

TEST_F(MetaEditTools, IptcReadBackByExiftool)
{
    const Bytes plain = tool_read_file(dir + "/base.jpg");
    const Bytes latin = tool_made("latin.jpg", "-charset iptc=Latin -IPTC:Keywords=Straße");
    // Besides UTF-8 IPTC datasets, this source carries Photoshop resources that the edit must keep
    // (URL) or drop (IPTCDigest).
    const Bytes mixed = tool_made("mixed.jpg", "-IPTC:CodedCharacterSet=UTF8 -IPTC:Keywords=Alt "
                                               "-IPTC:By-line=Fotografin -Photoshop:URL=http://beispiel.de/ "
                                               "-Photoshop:IPTCDigest=new");
    struct Case {
        const char* what;
        // A reference to one of the three local sources, which outlive the loop.
        const Bytes& source;
        EditFields fields;
        std::string tags;
        std::string read;
    } const cases[] = {
        {"three keywords into a file without IPTC: a UTF-8 block", plain, {{{kKeywords, "Eins\r\nZwei\r\nDrei"}}},
         "-IPTC:CodedCharacterSet -IPTC:ApplicationRecordVersion -IPTC:Keywords",
         "CodedCharacterSet: UTF8\nApplicationRecordVersion: 4\nKeywords: Eins, Zwei, Drei\n"},
        {"the euro sign into a Windows-1252 block", latin, {{{kHeadline, "Preis 5 €"}}},
         "-charset iptc=cp1252 -IPTC:CodedCharacterSet -IPTC:Keywords -IPTC:Headline",
         "Keywords: Straße\nHeadline: Preis 5 €\n"},
        {"other Photoshop resources stay", mixed, {{{kKeywords, "Neu"}, {kCaption, "Beschreibung"}}},
         "-IPTC:all -Photoshop:URL -Photoshop:IPTCDigest",
         // exiftool's own datasets in its own order, then the new ones; no digest any more
         "CodedCharacterSet: UTF8\nEnvelopeRecordVersion: 4\nBy-line: Fotografin\nApplicationRecordVersion: 4\n"
         "Keywords: Neu\nCaption-Abstract: Beschreibung\nURL: http://beispiel.de/\n"},
    };
    for (const Case& c : cases) {
        Bytes copy;
        EXPECT_EQ(edit_and_read(c.source, c.fields, c.tags, &copy), c.read) << c.what;
    }
    VectorSink refused;
    // Cyrillic cannot go into the Windows-1252 block. rewrite refuses with
    // METAEDIT_CHAR_NOT_CP1252 and writes nothing to the sink.
    EXPECT_EQ(rewrite(latin, {{{kHeadline, "Привет"}}}, &refused), METAEDIT_CHAR_NOT_CP1252);
    EXPECT_TRUE(refused.out.empty());
}

TEST_F(MetaEditTools, ThumbnailCopiesReadBackByExiftool)
{
    // thumb.jpg becomes the embedded thumbnail. tiny.jpg and large.jpg are the replacements,
    // stripped of metadata.
    ASSERT_EQ(std::system(("convert -size 32x24 gradient:green-yellow -quality 90 " + dir + "/thumb.jpg && "
                           "convert -size 2x2 xc:red -strip -quality 20 " + dir + "/tiny.jpg && "
                           "convert -size 64x48 gradient:red-blue -strip -quality 95 " + dir + "/large.jpg")
                              .c_str()),
              0);
    const Bytes tiny = tool_read_file(dir + "/tiny.jpg");
    const Bytes large = tool_read_file(dir + "/large.jpg");
    const Bytes thumb = tool_read_file(dir + "/thumb.jpg");
    // One replacement is smaller and one larger than the embedded thumbnail, so the EXIF block
    // must both shrink and grow.
    ASSERT_LT(tiny.size(), thumb.size());
    ASSERT_GT(large.size(), thumb.size());
    const std::string with_thumb = "-Make=Velisk -GPSLatitude=48.5 -GPSLatitudeRef=N -ExposureTime=1/250 "
                                   "\"-ThumbnailImage<=" + dir + "/thumb.jpg\"";
    struct Case {
        const char* what;
        Bytes source;
        const Bytes& preview;
    } const cases[] = {
        {"smaller, big-endian", tool_made("mm.jpg", "-ExifByteOrder=Big-endian " + with_thumb), tiny},
        {"larger, big-endian", tool_made("mm2.jpg", "-ExifByteOrder=Big-endian " + with_thumb), large},
        {"larger, little-endian", tool_made("ii.jpg", "-ExifByteOrder=Little-endian " + with_thumb), large},
        {"no preview", tool_made("plain.jpg", "-Make=Velisk -Orientation#=6"), tiny},
        {"no EXIF", tool_read_file(dir + "/base.jpg"), large},
    };
    for (const Case& c : cases) {
        VectorSink sink;
        const MetaEditSink s = sink.sink();
        ASSERT_EQ(metaedit_replace_exif_thumbnail(c.source.data(), c.source.size(), c.preview.data(), c.preview.size(), &s),
                  1)
            << c.what;
        tool_write_file(dir + "/before.jpg", c.source);
        tool_write_file(dir + "/after.jpg", sink.out);
        const std::string out = dir + "/embedded.jpg";
        // -b writes the raw thumbnail bytes, which must equal the replacement byte for byte.
        ASSERT_EQ(std::system(("exiftool -b -ThumbnailImage " + dir + "/after.jpg > " + out).c_str()), 0) << c.what;
        EXPECT_EQ(tool_read_file(out), c.preview) << c.what;
        // IFD1 describes the thumbnail and may change, so it is excluded. All other EXIF, GPS and
        // maker-note tags, with their group names, must read the same before and after.
        const std::string others = "exiftool -a -G1 -s -EXIF:all -GPS:all -MakerNotes:all --IFD1:all ";
        EXPECT_EQ(tool_run(others + dir + "/after.jpg"), tool_run(others + dir + "/before.jpg")) << c.what;
        // exiftool's structural checks (offsets, overlaps, order) find nothing; the
        // minimal IFDs lack the resolution tags it calls required, as its own
        // writes of these files do.
        const std::string warnings = tool_run("exiftool -validate -warning -a -s -s " + dir + "/after.jpg | grep '^Warning' "
                                         "| grep -v 'Missing required'");
        EXPECT_EQ(warnings, "") << c.what;
    }
}

}  // namespace
