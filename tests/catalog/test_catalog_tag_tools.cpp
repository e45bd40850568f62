// The tag writer on camera-like JPEGs that ImageMagick and exiftool make at
// test time (baseline and progressive; EXIF with GPS, a thumbnail and a
// Canon maker-note IFD written here; an ICC profile over several APP2
// segments; IPTC; XMP from exiftool or none; bytes after EOI). Tags with
// "<", "&" and non-Latin letters go in and out; every segment but the XMP
// APP1 stays identical and in order, exiftool reads exactly the expected
// dc:subject, the rest of the XMP as before, and the picture still decodes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "tests/catalog/catalog_tag_test_support.h"
#include "tests/metadata/tool_run.h"

namespace {

void put16(Bytes* b, uint16_t v) { b->insert(b->end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}); }
void put32(Bytes* b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b->push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void entry(Bytes* b, uint16_t tag, uint16_t type, uint32_t count, uint32_t value)
{
    put16(b, tag);
    put16(b, type);
    put32(b, count);
    put32(b, value);
}

// EXIF (little-endian) with Make "Canon" and a maker-note IFD holding the
// Canon model id 0x80000001, which exiftool names "EOS-1D".
Bytes canon_exif_app1()
{
    Bytes t = {'I', 'I', 0x2A, 0};
    put32(&t, 8);
    put16(&t, 2);                         // IFD0 at 8
    entry(&t, 0x010F, 2, 6, 38);          // Make
    entry(&t, 0x8769, 4, 1, 44);          // Exif IFD
    put32(&t, 0);
    t.insert(t.end(), {'C', 'a', 'n', 'o', 'n', 0});  // at 38
    put16(&t, 1);                         // Exif IFD at 44
    entry(&t, 0x927C, 7, 18, 62);         // MakerNote
    put32(&t, 0);
    put16(&t, 1);                         // the maker-note IFD at 62
    entry(&t, 0x0010, 4, 1, 0x80000001u);  // CanonModelID
    put32(&t, 0);
    Bytes payload = {'E', 'x', 'i', 'f', 0, 0};
    payload.insert(payload.end(), t.begin(), t.end());
    return jpeg_segment(0xE1, payload);
}

std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::string t = text;
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r'))
        t.pop_back();
    if (t.empty())
        return parts;
    size_t start = 0;
    for (;;) {
        const size_t at = t.find(separator, start);
        parts.push_back(t.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return parts;
        start = at + 1;
    }
}

class CatalogTagTools : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/velisk-tagtools-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { std::system(("rm -rf " + dir).c_str()); }

    std::string dir;
    std::string path(const std::string& name) const { return dir + "/" + name; }

    // exiftool's dc:subject of a file, in order.
    std::vector<std::string> subject(const std::string& file)
    {
        return split(tool_run("exiftool -q -s -s -s -sep '|' -XMP-dc:Subject " + file), '|');
    }
    // Every XMP tag but dc:subject, as exiftool prints them.
    std::string other_xmp(const std::string& file)
    {
        return tool_run("exiftool -q -s -s -XMP:all --XMP-dc:Subject " + file);
    }

    // Runs the steps on the file, checking each copy.
    void run_steps(const std::string& name, std::vector<std::string> expected)
    {
        const struct {
            const char* tag;
            int add;
        } steps[] = {
            {"a<b&c", 1}, {"\xD0\x9C\xD0\xB8\xD1\x80 \xE6\xB5\xB7", 1},  // Мир 海
            {"ALT", 0},   {"fisch & CHIPS", 1}, {"a<B&C", 0}, {"Fehlt", 0},
        };
        const std::string file = path(name);
        Bytes bytes = tool_read_file(file);
        ASSERT_FALSE(bytes.empty()) << name;
        const std::string others = other_xmp(file);
        const std::vector<JpegPiece> kept = pieces_without_xmp(bytes);
        ASSERT_FALSE(kept.empty()) << name;
        for (const auto& step : steps) {
            bool listed = false;
            for (const std::string& k : expected)
                listed = listed || catalog_tag_keyword_equal(k.data(), k.size(), step.tag, std::strlen(step.tag));
            const TagRun result = tag_rewrite(bytes, step.tag, step.add);
            ASSERT_EQ(result.plan, listed == (step.add != 0) ? CATALOG_TAG_ALREADY : CATALOG_TAG_READY)
                << name << ": " << step.tag;
            if (result.plan != CATALOG_TAG_READY)
                continue;
            ASSERT_EQ(result.written, 1) << name << ": " << step.tag;
            EXPECT_EQ(pieces_without_xmp(result.out), kept) << name << ": " << step.tag;
            if (step.add) {
                expected.push_back(step.tag);
            } else {
                expected.erase(std::remove_if(expected.begin(), expected.end(),
                                              [&](const std::string& k) {
                                                  return catalog_tag_keyword_equal(k.data(), k.size(), step.tag,
                                                                                   std::strlen(step.tag));
                                              }),
                               expected.end());
            }
            bytes = result.out;
            tool_write_file(file, bytes);
            EXPECT_EQ(subject(file), expected) << name << ": " << step.tag;
            EXPECT_EQ(other_xmp(file), others) << name << ": " << step.tag;
        }
    }
};

TEST_F(CatalogTagTools, CameraFilesKeepEverySegmentButTheXmp)
{
    const std::string icc = "/usr/share/color/icc/ITULab.icc";  // 430 KB: 7 APP2 segments
    ASSERT_EQ(std::system(("convert -size 320x240 gradient:red-blue -quality 92 " + path("base.jpg")).c_str()), 0)
        << "ImageMagick's convert is needed";
    ASSERT_EQ(std::system(("convert -size 320x240 gradient:green-yellow -interlace JPEG " + path("prog.jpg")).c_str()), 0);
    ASSERT_EQ(std::system(("convert -size 64x48 xc:green " + path("thumb.jpg")).c_str()), 0);
    // ImageMagick writes no restart markers; cjpeg does: DRI, then RST0..7
    // in the entropy-coded data every MCU row (baseline) or every 3 MCUs
    // (each scan of the progressive file).
    ASSERT_EQ(std::system(("convert -size 320x240 gradient:orange-navy " + path("src.ppm")).c_str()), 0);
    ASSERT_EQ(std::system(("cjpeg -quality 90 -restart 1 -outfile " + path("restart.jpg") + " " + path("src.ppm") +
                           " && cjpeg -progressive -restart 3B -outfile " + path("restart-prog.jpg") + " " +
                           path("src.ppm")).c_str()),
              0)
        << "cjpeg is needed (apt-get install -y libjpeg-turbo-progs)";
    const char* const kFiles[] = {"base.jpg", "prog.jpg", "restart.jpg", "restart-prog.jpg"};
    for (const char* name : {"restart.jpg", "restart-prog.jpg"}) {
        const Bytes b = tool_read_file(path(name));
        int dri = 0, sos = 0, rst = 0;
        for (const JpegPiece& p : jpeg_pieces(b)) {
            dri += p.marker == 0xDD;
            sos += p.marker == 0xDA;
            for (size_t i = 0; p.marker == 0 && i + 1 < p.bytes.size(); ++i)
                rst += p.bytes[i] == 0xFF && p.bytes[i + 1] >= 0xD0 && p.bytes[i + 1] <= 0xD7;
        }
        ASSERT_GE(dri, 1) << name;
        ASSERT_GE(rst, 8 * sos) << name;
    }
    // The maker note goes in first, right after JFIF; exiftool keeps it.
    for (const char* name : kFiles) {
        Bytes b = tool_read_file(path(name));
        const Bytes exif = canon_exif_app1();
        const size_t after_app0 = 2 + 2 + ((static_cast<size_t>(b[4]) << 8) | b[5]);
        b.insert(b.begin() + static_cast<long>(after_app0), exif.begin(), exif.end());
        tool_write_file(path(name), b);
    }
    const std::string camera = " -GPSLatitude=48.5 -GPSLatitudeRef=N -GPSLongitude=11.26 -GPSLongitudeRef=E "
                               "'-ThumbnailImage<=" + path("thumb.jpg") + "' '-ICC_Profile<=" + icc + "' "
                               "-IPTC:CodedCharacterSet=UTF8 -IPTC:Keywords=Baum -IPTC:City=Berlin ";
    const std::string xmp = " -XMP-dc:Subject=Alt '-XMP-dc:Subject=Fisch & Chips' -XMP-dc:Title=Titel "
                            "-XMP-photoshop:City=Berlin -XMP-xmp:Rating=3 ";
    for (const char* name : kFiles) {
        ASSERT_EQ(std::system(("exiftool -q -overwrite_original" + camera + xmp + path(name)).c_str()), 0);
        ASSERT_EQ(tool_run("exiftool -s -s -s -Canon:CanonModelID " + path(name)), "EOS-1D\n") << name;
    }
    // Only EXIF and IPTC, no XMP: the template packet.
    ASSERT_EQ(std::system(("exiftool -q -o " + path("plain.jpg") + camera + path("base.jpg") + " -XMP:all=").c_str()), 0);
    // Bytes after EOI (as some cameras leave): copied as they are.
    Bytes trailer = tool_read_file(path("prog.jpg"));
    for (char c : std::string("TRAILER\xFF\xD8 data"))
        trailer.push_back(static_cast<uint8_t>(c));
    tool_write_file(path("trailer.jpg"), trailer);

    for (const char* name : {"restart.jpg", "restart-prog.jpg"})
        ASSERT_EQ(std::system(("djpeg -outfile " + path(std::string(name) + ".ppm") + " " + path(name)).c_str()), 0);

    Bytes plain = tool_read_file(path("plain.jpg"));
    ASSERT_TRUE(xmp_packet_of(plain).empty());
    int app2 = 0;
    for (const JpegPiece& p : jpeg_pieces(plain))
        app2 += p.marker == 0xE2;
    EXPECT_GE(app2, 2);

    run_steps("base.jpg", {"Alt", "Fisch & Chips"});
    run_steps("prog.jpg", {"Alt", "Fisch & Chips"});
    run_steps("trailer.jpg", {"Alt", "Fisch & Chips"});
    run_steps("plain.jpg", {});
    run_steps("restart.jpg", {"Alt", "Fisch & Chips"});
    run_steps("restart-prog.jpg", {"Alt", "Fisch & Chips"});
    for (const char* name : {"base.jpg", "prog.jpg", "trailer.jpg", "plain.jpg", "restart.jpg", "restart-prog.jpg"}) {
        EXPECT_EQ(tool_run("exiftool -s -s -s -Canon:CanonModelID " + path(name)), "EOS-1D\n") << name;
        EXPECT_EQ(tool_run("exiftool -s -s -s -IPTC:City " + path(name)), "Berlin\n") << name;
        EXPECT_NE(tool_run("exiftool -s -s -s -GPSLatitude " + path(name)), "") << name;
        // ImageMagick decodes the picture unchanged.
        EXPECT_EQ(std::system(("convert " + path(name) + " ppm:" + path("decoded.ppm") + " 2>/dev/null").c_str()), 0) << name;
    }
    // djpeg warns (and exits 2) on a restart marker out of place; the
    // pixels are those of before the tags.
    for (const char* name : {"restart.jpg", "restart-prog.jpg"}) {
        ASSERT_EQ(std::system(("djpeg -outfile " + path("after.ppm") + " " + path(name)).c_str()), 0) << name;
        EXPECT_EQ(tool_read_file(path("after.ppm")), tool_read_file(path(std::string(name) + ".ppm"))) << name;
    }
}

}  // namespace
