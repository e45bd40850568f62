// Icons under Windows (Wine): entries of ICO files through GDI+, and the
// icons of program files numbered across their icon groups.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <windows.h>

#include "decode/decode_icons.h"
#include "image/image_gdiplus.h"
#include "tests/decode/byext_test_files.h"
#include "tests/image/gdiplus_fixture.h"
#include "tests/support/test_paths.h"

using namespace Gdiplus;

namespace {

struct Icon {
    bool ok = false;
    uint32_t count = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t first = 0;  // pixel (0, 0)
    uint32_t last = 0;   // pixel (width - 1, height - 1)
};

// Returns the outcome of a decode as plain values and takes ownership of the image: on success it
// checks for a non-null 32-bit ARGB image, samples two opposite corners and disposes it. On
// failure the decoder must have left the image null. The count is recorded either way, so tests
// can check it after a failed decode too.
Icon describe(bool ok, GpImage* image, uint32_t count)
{
    Icon out;
    out.ok = ok;
    out.count = count;
    if (ok) {
        EXPECT_NE(image, nullptr);
        EXPECT_EQ(test_pixel_format(image), PixelFormat32bppARGB);
        image_get_size_checked(image, &out.width, &out.height);
        out.first = test_pixel(image, 0, 0);
        out.last = test_pixel(image, out.width - 1, out.height - 1);
        image_dispose(image);
    } else {
        EXPECT_EQ(image, nullptr);
    }
    return out;
}

// Decodes entry `index` from an ICO file held in memory.
Icon from_bytes(const Bytes& file, uint32_t index)
{
    GpImage* image = nullptr;
    uint32_t count = 0;
    bool ok = decode_ico_entry(file.data(), file.size(), index, &image, &count);
    return describe(ok, image, count);
}

// Loads icon number `index` from a program file in the test binary folder, counted across all of
// the file's icon groups.
Icon from_program(const wchar_t* dll, uint32_t index)
{
    GpImage* image = nullptr;
    uint32_t count = 0;
    bool ok = decode_load_program_icon((test_bin_dir() + dll).c_str(), index, &image, &count);
    return describe(ok, image, count);
}

// Colours of icons.ico (tests/data/byext/make-fixtures.sh).
constexpr uint32_t kRed = 0xFFFF0000;
// The alpha of 0x80 checks that partial transparency reaches the ARGB bitmap as it is, not
// flattened to opaque.
constexpr uint32_t kGreenHalf = 0x8000FF00;
constexpr uint32_t kBlue = 0xFF0000FF;
constexpr uint32_t kYellow = 0xFFFFFF00;

// Builds an ICO of two 2 x 2 32-bit entries. The first has distinct corners, red first and blue
// last, around a half-transparent and a fully transparent pixel; the second is all green.
// DibEntryKeepsColoursAndAlpha expects the first listed value at (0, 0) and the last at (1, 1).
Bytes two_by_two()
{
    IcoImageSpec a{2, 2, 0, 32, ico_dib32(2, 2, {0xFFFF0000, 0x80102030, 0x00000000, 0xFF0000FF})};
    IcoImageSpec b{2, 2, 0, 32, ico_dib32(2, 2, {0xFF00FF00, 0xFF00FF00, 0xFF00FF00, 0xFF00FF00})};
    return ico_build({a, b});
}

}  // namespace

// Decodes every entry of a file with three sizes, checking its size, both corners and the entry
// count. It then checks that an index equal to the count, a missing file and a file that is not an
// ICO are refused.
TEST(IcoFile, EveryEntryOfARealIconFile)
{
    struct Row {
        uint32_t index, side, colour;
    };
    const Row rows[] = {{0, 16, kRed}, {1, 32, kGreenHalf}, {2, 256, kBlue}};
    const std::wstring path = test_data_dir() + L"byext\\icons.ico";
    for (const Row& row : rows) {
        GpImage* image = nullptr;
        uint32_t count = 0;
        bool ok = decode_load_ico(path.c_str(), row.index, &image, &count);
        Icon got = describe(ok, image, count);
        // Stops at the first entry that fails, since the checks below would then read a zero-sized
        // summary.
        ASSERT_TRUE(got.ok) << row.index;
        EXPECT_EQ(got.count, 3u);
        EXPECT_EQ(got.width, row.side);
        EXPECT_EQ(got.height, row.side);
        EXPECT_EQ(got.first, row.colour) << row.index;
        EXPECT_EQ(got.last, row.colour) << row.index;
    }
    GpImage* image = nullptr;
    uint32_t count = 0;
    EXPECT_FALSE(decode_load_ico(path.c_str(), 3, &image, &count)) << "index past the entries";
    EXPECT_FALSE(decode_load_ico((test_data_dir() + L"byext\\missing.ico").c_str(), 0, &image, &count));
    EXPECT_FALSE(decode_load_ico((test_data_dir() + L"byext\\pattern.tga").c_str(), 0, &image, &count));
}

TEST(IcoFile, DibEntryKeepsColoursAndAlpha)
{
    // Entry 0 carries the mixed pixels: opaque red at (0, 0) and opaque blue at (1, 1).
    Icon got = from_bytes(two_by_two(), 0);
    ASSERT_TRUE(got.ok);
    EXPECT_EQ(got.count, 2u);
    EXPECT_EQ(got.width, 2u);
    EXPECT_EQ(got.first, 0xFFFF0000u);
    EXPECT_EQ(got.last, 0xFF0000FFu);
    // Entry 1 is decoded too, so a fault that only shows past the first entry is not hidden.
    EXPECT_TRUE(from_bytes(two_by_two(), 1).ok);
}

TEST(IcoFile, RefusesHostileDirectories)
{
    // The ICO header is 6 bytes and each directory entry 16, so the second entry starts at byte
    // 22. Within an entry, +8 holds the byte size and +12 the image offset.
    const size_t second = 6 + 16;
    Bytes outside = two_by_two();
    // The second entry starts exactly at the end of the file. Entry 0 is still refused, so the
    // whole directory is checked before any entry is decoded.
    put_le32(outside, second + 12, static_cast<uint32_t>(outside.size()));
    Bytes wrapping = two_by_two();
    // 0xFFFFFF00 + 0x200 = 0x1_00000100, which a 32-bit sum truncates to 0x100 = 256, inside the
    // 300-byte file; the decoder must not be fooled by that wrap.
    wrapping.resize(300, 0);
    put_le32(wrapping, second + 12, 0xFFFFFF00u);
    put_le32(wrapping, second + 8, 0x200);
    Bytes cursor = two_by_two();
    // The type field at byte 2 becomes 2 (cursor) instead of 1 (icon).
    put_le16(cursor, 2, 2);
    Bytes wrong_size = two_by_two();
    wrong_size[6] = 4;  // the entry claims 4 x 2; its DIB is 2 x 2
    EXPECT_FALSE(from_bytes(outside, 0).ok) << "second entry outside the file, first wanted";
    EXPECT_FALSE(from_bytes(wrapping, 0).ok) << "offset 0xFFFFFF00 with size 0x200";
    EXPECT_FALSE(from_bytes(cursor, 0).ok) << "cursor file";
    EXPECT_FALSE(from_bytes(wrong_size, 0).ok);
    // The size mismatch only concerns entry 0, so this check is made per entry, unlike the
    // directory bounds above.
    EXPECT_TRUE(from_bytes(wrong_size, 1).ok);
}

// The test module holds two icon groups. Indexes run through group 1's entries first (0 to 2),
// then group 2's (3), and the count covers both groups.
TEST(ProgramIcons, NumbersIconsAcrossGroups)
{
    struct Row {
        uint32_t index, side, colour;
    };
    // Group 1 holds icons.ico's three entries, group 2 group-b.ico's one.
    const Row rows[] = {{0, 16, kRed}, {1, 32, kGreenHalf}, {2, 256, kBlue}, {3, 24, kYellow}};
    for (const Row& row : rows) {
        Icon got = from_program(L"velisk_test_icons.dll", row.index);
        ASSERT_TRUE(got.ok) << row.index;
        EXPECT_EQ(got.count, 4u);
        EXPECT_EQ(got.width, row.side) << row.index;
        EXPECT_EQ(got.first, row.colour) << row.index;
        EXPECT_EQ(got.last, row.colour) << row.index;
    }
    Icon past = from_program(L"velisk_test_icons.dll", 4);
    EXPECT_FALSE(past.ok);
    // A failed load still reports the total count.
    EXPECT_EQ(past.count, 4u);
    EXPECT_FALSE(from_program(L"missing.dll", 0).ok);
}

// 4096 icons are accepted up to index 4095. A module with 4097 is refused as a whole, even for
// index 0.
TEST(ProgramIcons, AtMost4096IconsPerFile)
{
    Icon at_limit = from_program(L"velisk_test_icons_4096.dll", 4095);
    EXPECT_TRUE(at_limit.ok);
    EXPECT_EQ(at_limit.count, 4096u);
    Icon over_limit = from_program(L"velisk_test_icons_4097.dll", 0);
    EXPECT_FALSE(over_limit.ok);
    EXPECT_EQ(over_limit.count, 4097u) << "counting stops at the 4097th icon";
}
