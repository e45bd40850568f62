// ICO directory and image checks, and icon group headers.
#include <functional>

#include <gtest/gtest.h>

#include "decode/ico_format.h"
#include "tests/decode/byext_test_files.h"

namespace {

// Two valid 2 x 2 entries; the tests break one field at a time.
Bytes two_icons()
{
    // Both entries are 2 x 2 at 32 bits and so have images of equal length; the first holds four
    // different pixel values, the second only zeros.
    IcoImageSpec a{2, 2, 0, 32, ico_dib32(2, 2, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0x80FFFFFF})};
    IcoImageSpec b{2, 2, 0, 32, ico_dib32(2, 2, {0, 0, 0, 0})};
    return ico_build({a, b});
}

// Throwaway outputs stand in when the caller passes none, so a test that wants only the verdict
// can call it with two arguments; index selects which entry's fields come back.
bool read_entry(const Bytes& file, uint32_t index, IcoEntry* entry = nullptr, uint32_t* count = nullptr)
{
    IcoEntry local;
    uint32_t n = 0;
    return ico_read_directory(file.data(), file.size(), index, entry ? entry : &local, count ? count : &n);
}

// The directory follows a 6-byte header, and each entry is 16 bytes, so entry 1 starts at 22;
// below, +3 is its reserved byte, +8 its data size and +12 its data offset.
constexpr size_t kEntry1 = 6 + 16;  // directory entry 1

}  // namespace

TEST(IcoDirectory, ReadsEveryEntryOfAValidFile)
{
    Bytes file = two_icons();
    IcoEntry entry;
    uint32_t count = 0;
    ASSERT_TRUE(read_entry(file, 1, &entry, &count));
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(ico_entry_width(entry), 2u);
    // The directory of two entries ends at 6 + 2 x 16 = 38, where entry 0's image begins; both
    // images are the same length, so entry 1's data lies one image length further on.
    EXPECT_EQ(entry.offset, 38u + entry.bytes);
    EXPECT_EQ(ico_check_image(entry, file.data() + entry.offset, entry.bytes), ICO_IMAGE_DIB);
}

TEST(IcoDirectory, RefusesTheFileForABadEntryEvenWhenAnotherIsWanted)
{
    struct Case {
        const char* what;
        std::function<void(Bytes&)> spoil;
    };
    // 6 + 2 x 16 = 38, so an offset of 37 points at the last byte of the second directory entry.
    const uint32_t directory_end = 6 + 2 * 16;
    const Case cases[] = {
        {"second entry's data past the end", [](Bytes& f) { put_le32(f, kEntry1 + 12, 10000); }},
        // 0xFFFFFF00 + 0x200 wraps to 0x100 in 32 bits, which lies inside the
        // 300-byte file; the check must not add them.
        {"offset + size wrapping around 32 bits",
         [](Bytes& f) {
             put_le32(f, kEntry1 + 12, 0xFFFFFF00u);
             put_le32(f, kEntry1 + 8, 0x200);
         }},
        {"second entry without data", [](Bytes& f) { put_le32(f, kEntry1 + 8, 0); }},
        {"second entry's data inside the directory",
         [=](Bytes& f) { put_le32(f, kEntry1 + 12, directory_end - 1); }},
        {"second entry's reserved byte", [](Bytes& f) { f[kEntry1 + 3] = 1; }},
    };
    for (const Case& c : cases) {
        Bytes file = two_icons();
        // Padding to 300 bytes lets the spoiled field alone decide the verdict; the wrapping case
        // needs 0x100 to fall inside these 300 bytes.
        file.resize(300, 0);
        // Entry 0 passes on the untouched file, so the failure after spoiling can only come from
        // entry 1.
        ASSERT_TRUE(read_entry(file, 0)) << c.what;
        c.spoil(file);
        // Only entry 0 is asked for, yet the spoiled entry 1 still fails the read: every entry is
        // checked before any is returned.
        EXPECT_FALSE(read_entry(file, 0)) << c.what;
    }
}

TEST(IcoDirectory, RefusesBadHeaders)
{
    // Bytes 0-1 of the header are reserved, 2-3 hold the type (1 here, 2 for a cursor) and 4-5 the
    // entry count.
    Bytes cursor = two_icons();
    put_le16(cursor, 2, 2);
    Bytes reserved = two_icons();
    put_le16(reserved, 0, 1);
    Bytes no_entries = two_icons();
    put_le16(no_entries, 4, 0);
    Bytes too_many = two_icons();
    // 4097 is one more than the 4096 entries accepted below.
    put_le16(too_many, 4, 4097);
    Bytes short_directory = two_icons();
    // 37 bytes: entry 0 is whole, but entry 1, which the count of 2 announces, lacks its last
    // byte.
    short_directory.resize(6 + 16 + 15);
    EXPECT_FALSE(read_entry(cursor, 0)) << "cursor (type 2)";
    EXPECT_FALSE(read_entry(reserved, 0));
    EXPECT_FALSE(read_entry(no_entries, 0));
    EXPECT_FALSE(read_entry(too_many, 0));
    EXPECT_FALSE(read_entry(short_directory, 0));
    EXPECT_FALSE(read_entry(two_icons(), 2)) << "index not below the count";
    // Null data of length 0 is refused even with null outputs.
    EXPECT_FALSE(ico_read_directory(nullptr, 0, 0, nullptr, nullptr));
}

TEST(IcoDirectory, AcceptsTheMostEntries)
{
    // 4096 one-pixel images, the largest count that passes; 4097 is refused above.
    std::vector<IcoImageSpec> images(4096, IcoImageSpec{1, 1, 0, 32, ico_dib32(1, 1, {0xFF000000})});
    Bytes file = ico_build(images);
    uint32_t count = 0;
    // The last index, 4095, reads successfully, so the bound is on the count and not on the index.
    EXPECT_TRUE(read_entry(file, 4095, nullptr, &count));
    EXPECT_EQ(count, 4096u);
}

TEST(IcoImage, ChecksPngAndDibHeadersAgainstTheEntry)
{
    IcoEntry big;  // width and height bytes 0: 256 x 256
    IcoEntry small;
    // The two bytes give a 16 x 16 entry, set apart from the 256 x 256 default of big.
    small.head[0] = 16;
    small.head[1] = 16;
    Bytes png256 = png_head(256, 256);
    Bytes png_short = png_head(256, 256);
    // 32 bytes: one short of the 8-byte signature plus the 25-byte IHDR chunk that must be
    // present.
    png_short.resize(32);
    Bytes png_wrong_chunk = png_head(256, 256);
    // Byte 12 is the first letter of the first chunk's type, after the 8-byte signature and the
    // 4-byte length.
    png_wrong_chunk[12] = 'X';
    Bytes dib = ico_dib32(16, 16, std::vector<uint32_t>(256, 0));
    Bytes dib_single_height = dib;
    // Offset 8 is the DIB height, which in an icon covers the image and its mask, 32 for a 16-high
    // entry; writing 16 must fail.
    put_le32(dib_single_height, 8, 16);
    Bytes dib_three_bits = dib;
    put_le16(dib_three_bits, 14, 3);
    Bytes dib_two_planes = dib;
    put_le16(dib_two_planes, 12, 2);
    Bytes dib_header_20 = dib;
    put_le32(dib_header_20, 0, 20);
    Bytes dib_header_past_data = Bytes(dib.begin(), dib.begin() + 44);
    // The header claims 48 bytes while only 44 are present.
    put_le32(dib_header_past_data, 0, 48);
    // A 12-byte core header: width 16, height 32 (doubled for the mask), 1 plane, 4 bits per
    // pixel, each field 2 bytes wide.
    Bytes core = {12, 0, 0, 0, 16, 0, 32, 0, 1, 0, 4, 0};
    Bytes core_wrong_height = core;
    // Byte 6 is the low byte of the core height, so 16 breaks the doubling.
    core_wrong_height[6] = 16;

    struct Case {
        const char* what;
        // References are enough because every entry and buffer named in the table is a local that
        // outlives the loop.
        const IcoEntry& entry;
        const Bytes& data;
        IcoImageKind kind;
    };
    const Case cases[] = {
        {"256 x 256 PNG behind width byte 0", big, png256, ICO_IMAGE_PNG},
        {"PNG of another size", small, png256, ICO_IMAGE_INVALID},
        {"PNG shorter than 33 bytes", big, png_short, ICO_IMAGE_INVALID},
        {"PNG without IHDR first", big, png_wrong_chunk, ICO_IMAGE_INVALID},
        {"32-bit DIB", small, dib, ICO_IMAGE_DIB},
        {"DIB of another size", big, dib, ICO_IMAGE_INVALID},
        {"DIB height not doubled", small, dib_single_height, ICO_IMAGE_INVALID},
        {"DIB with 3 bits per pixel", small, dib_three_bits, ICO_IMAGE_INVALID},
        {"DIB with two planes", small, dib_two_planes, ICO_IMAGE_INVALID},
        {"DIB header of 20 bytes", small, dib_header_20, ICO_IMAGE_INVALID},
        {"DIB header running past the data", small, dib_header_past_data, ICO_IMAGE_INVALID},
        {"12-byte core header", small, core, ICO_IMAGE_DIB},
        {"core header of another height", small, core_wrong_height, ICO_IMAGE_INVALID},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ico_check_image(c.entry, c.data.data(), c.data.size()), c.kind) << c.what;
    // Seven bytes are refused before any header field is looked at.
    EXPECT_EQ(ico_check_image(small, dib.data(), 7), ICO_IMAGE_INVALID) << "fewer than 8 bytes";
}

TEST(IcoImage, RealIconFileFromImageMagickPassesAllChecks)
{
    Bytes file = byext_read("icons.ico");
    ASSERT_FALSE(file.empty());
    // The third image is 256 pixels wide and stored as PNG; the smaller two are DIBs.
    const uint32_t sides[] = {16, 32, 256};
    const IcoImageKind kinds[] = {ICO_IMAGE_DIB, ICO_IMAGE_DIB, ICO_IMAGE_PNG};
    for (uint32_t i = 0; i < 3; ++i) {
        IcoEntry entry;
        uint32_t count = 0;
        ASSERT_TRUE(read_entry(file, i, &entry, &count)) << i;
        EXPECT_EQ(count, 3u);
        EXPECT_EQ(ico_entry_width(entry), sides[i]);
        EXPECT_EQ(ico_check_image(entry, file.data() + entry.offset, entry.bytes), kinds[i]) << i;
    }
}

TEST(IcoImage, SingleHeaderPointsPastItself)
{
    Bytes file = two_icons();
    IcoEntry entry;
    ASSERT_TRUE(read_entry(file, 0, &entry));
    Bytes single(kIcoSingleHeaderBytes);
    ico_write_single_header(entry, single.data());
    // The expected header is the first 18 bytes of the file, the 6-byte header and the first 12
    // bytes of entry 0, with the count set to 1 and the offset at byte 18 set to 22, just past the
    // 22-byte header.
    Bytes expected(file.begin(), file.begin() + 6 + 12);
    put_le16(expected, 4, 1);
    expected.resize(22);
    put_le32(expected, 18, 22);
    EXPECT_EQ(single, expected);
}

TEST(IcoGroup, ChecksTheGroupHeader)
{
    // A group header is 6 bytes like the file's, but each entry is 14 bytes; the size and id
    // fields of entry 1 sit at +8 and +12.
    Bytes group(6 + 14 * 2, 0);
    put_le16(group, 2, 1);
    put_le16(group, 4, 2);
    group[6 + 14] = 48;
    put_le32(group, 6 + 14 + 8, 1234);
    put_le16(group, 6 + 14 + 12, 7);
    uint32_t count = 0;
    ASSERT_TRUE(ico_read_group_header(group.data(), group.size(), &count));
    EXPECT_EQ(count, 2u);
    IcoEntry second = ico_group_entry(group.data(), 1);
    EXPECT_EQ(ico_entry_width(second), 48u);
    EXPECT_EQ(second.bytes, 1234u);
    EXPECT_EQ(second.id, 7);
    // One byte short of the two entries the count promises is refused.
    EXPECT_FALSE(ico_read_group_header(group.data(), group.size() - 1, &count)) << "room for one entry less";
    // Five bytes do not even hold the 6-byte header.
    EXPECT_FALSE(ico_read_group_header(group.data(), 5, &count));
    Bytes cursor_group = group;
    // Type 2 is refused for groups as it is for files.
    put_le16(cursor_group, 2, 2);
    EXPECT_FALSE(ico_read_group_header(cursor_group.data(), cursor_group.size(), &count));
}
