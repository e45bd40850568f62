// The decisions about the optional codec DLLs that need no Win32: the HEIC
// name rule, which files may be hashed, digest comparison and the checks
// of every record a codec hands back.
#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

#include "decode/codec_rules.h"

namespace {

// Each row gives the two flags passed in, the return expected and the value left in index. Both
// flags false gives 0 and both true gives 3, with index still -1. One flag alone gives -1, with
// index 0 for plain and 1 for packed.
TEST(CodecRules, HeicNameRule)
{
    struct Row {
        bool plain, packed;
        int answer, index;
    };
    const Row rows[] = {
        {false, false, 0, -1},
        {true, true, 3, -1},
        {true, false, -1, 0},
        {false, true, -1, 1},
    };
    for (const Row& row : rows) {
        // Reset for every row, so a row expecting -1 proves the call did not set 0 or 1 there.
        int index = -1;
        EXPECT_EQ(codec_heic_pick_name(row.plain, row.packed, &index), row.answer) << row.plain << row.packed;
        EXPECT_EQ(index, row.index) << row.plain << row.packed;
    }
}

TEST(CodecRules, FileAttributesAndSize)
{
    struct Row {
        uint32_t attributes;
        uint64_t size, max;
        bool ok;
    };
    // Attributes 0x20 (archive) and 0x80 (normal) pass. The size must run from 1 up to max
    // inclusive: exactly max passes and max + 1 fails, under both the HEIC and the RAW limit. Any
    // directory or reparse bit refuses the file, whatever its size.
    const Row rows[] = {
        {0x20, 1, kCodecHeicMaxFileBytes, true},
        {0x80, kCodecHeicMaxFileBytes, kCodecHeicMaxFileBytes, true},
        {0x20, 0, kCodecHeicMaxFileBytes, false},
        {0x20, kCodecHeicMaxFileBytes + 1, kCodecHeicMaxFileBytes, false},
        {0x20, kCodecRawMaxFileBytes + 1, kCodecRawMaxFileBytes, false},
        {0x10, 100, kCodecHeicMaxFileBytes, false},   // directory
        {0x420, 100, kCodecHeicMaxFileBytes, false},  // reparse point (a link to a file)
        {0x410, 100, kCodecHeicMaxFileBytes, false},  // a link to a folder
    };
    // The attributes print in hex so the bits in a failure message read as in the table.
    for (const Row& row : rows)
        EXPECT_EQ(codec_file_acceptable(row.attributes, row.size, row.max), row.ok)
            << std::hex << row.attributes << " " << std::dec << row.size;
}

TEST(CodecRules, DigestTextAndExpectedTable)
{
    // SHA-256 of "abc".
    const uint8_t digest[32] = {0xba, 0x78, 0x16, 0xbf, 0x8f, 0x01, 0xcf, 0xea, 0x41, 0x41, 0x40,
                                0xde, 0x5d, 0xae, 0x22, 0x23, 0xb0, 0x03, 0x61, 0xa3, 0x96, 0x17,
                                0x7a, 0x9c, 0xb4, 0x10, 0xff, 0x61, 0xf2, 0x00, 0x15, 0xad};
    // 64 hex digits plus the terminator. Filling with 'x' makes EXPECT_STREQ fail unless
    // codec_digest_hex writes all 64 digits and a zero at index 64.
    char hex[65];
    std::memset(hex, 'x', sizeof hex);
    codec_digest_hex(digest, hex);
    const char* const abc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    EXPECT_STREQ(hex, abc);

    const char* const other = "0000000000000000000000000000000000000000000000000000000000000000";
    const char* const upper = "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD";
    struct Row {
        const char* expected[2];
        bool ok;
    };
    // A match in either slot of the table passes. Null slots and empty strings never match. The
    // upper-case form fails, so the comparison is case-sensitive against the lower-case output. An
    // eight-digit prefix fails, so the whole text must match.
    const Row rows[] = {
        {{abc, other}, true},
        {{other, abc}, true},
        {{other, nullptr}, false},
        {{nullptr, nullptr}, false},  // a build without digests accepts nothing
        {{"", ""}, false},
        {{upper, nullptr}, false},
        {{"ba7816bf", nullptr}, false},
    };
    // The table length 2 is passed explicitly, so both slots are searched even when the first is
    // null.
    for (const Row& row : rows)
        EXPECT_EQ(codec_digest_expected(hex, row.expected, 2), row.ok)
            << (row.expected[0] ? row.expected[0] : "null");
    const char* const empty_table[2] = {"", ""};
    // Even an empty digest text against a table of empty strings is refused.
    EXPECT_FALSE(codec_digest_expected("", empty_table, 2));
}

TEST(CodecRules, PixelRecords)
{
    uint8_t byte = 0;
    struct Row {
        const uint8_t* data;
        uint32_t width, height;
        uint64_t byte_size;
        bool ok;
    };
    // byte_size must equal width * height * 4 in 64 bits: 2 x 3 needs exactly 24, so 23 and 25
    // fail. Each side must be 1..32768 and the product at most 64,000,000. 32768 x 1953 =
    // 63,995,904 passes, while 8000 x 8001 = 64,008,000 fails. 2 x 2 x 4 = 16 matches (1 << 32) +
    // 16 only after truncation, so that row fails.
    const Row rows[] = {
        {&byte, 2, 3, 24, true},
        {&byte, 32768, 1953, 32768ull * 1953 * 4, true},
        {nullptr, 2, 3, 24, false},
        {&byte, 2, 3, 23, false},
        {&byte, 2, 3, 25, false},
        {&byte, 2, 2, (1ull << 32) + 16, false},  // equal only when cut to 32 bits
        {&byte, 0, 3, 0, false},
        {&byte, 3, 0, 0, false},
        {&byte, 32769, 1, 32769ull * 4, false},
        {&byte, 1, 32769, 32769ull * 4, false},
        {&byte, 8000, 8001, 8000ull * 8001 * 4, false},  // over 64,000,000 pixels
        {&byte, 65536, 65536, 0, false},                  // the product wraps to 0 in 32 bits
    };
    for (const Row& row : rows)
        EXPECT_EQ(codec_pixels_record_ok(row.data, row.width, row.height, row.byte_size), row.ok)
            << row.width << "x" << row.height << " " << row.byte_size;
}

TEST(CodecRules, PreviewAndEncodedRecords)
{
    uint8_t byte = 0;
    struct Row {
        const uint8_t* data;
        uint64_t size;
        bool preview_ok, encoded_ok;
    };
    // Both checks refuse a null pointer and size 0. The preview limit is lower:
    // kCodecEncodedMaxBytes passes as encoded but fails as a preview. Each limit is inclusive, and
    // one byte over fails.
    const Row rows[] = {
        {&byte, 1, true, true},
        {&byte, kCodecPreviewMaxBytes, true, true},
        {&byte, kCodecPreviewMaxBytes + 1, false, true},
        {&byte, kCodecEncodedMaxBytes, false, true},
        {&byte, kCodecEncodedMaxBytes + 1, false, false},
        {&byte, 0, false, false},
        {nullptr, 100, false, false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(codec_preview_record_ok(row.data, row.size), row.preview_ok) << row.size;
        EXPECT_EQ(codec_encoded_record_ok(row.data, row.size), row.encoded_ok) << row.size;
    }
}

TEST(CodecRules, RawExtensions)
{
    struct Row {
        const wchar_t* path;
        bool raw;
    };
    // The check ignores case (CR3, NEF) and looks only at the last extension: k.dng.jpg is not
    // raw, l.jpg.arw is. A bare "dng" with no dot is not raw, and the HEIC, HEIF, JXR and DDS
    // names are not counted as raw.
    const Row rows[] = {
        {L"a.dng", true},       {L"C:\\p\\b.CR3", true}, {L"c.x3f", true},   {L"d.NEF", true},
        {L"e.heic", false},     {L"f.heif", false},      {L"g.jxr", false},  {L"h.dds", false},
        {L"i.jpg", false},      {L"j.xcf", false},       {L"dng", false},    {L"k.dng.jpg", false},
        {L"l.jpg.arw", true},
    };
    for (const Row& row : rows)
        EXPECT_EQ(codec_is_raw_ext(row.path), row.raw) << static_cast<const void*>(row.path);
    EXPECT_FALSE(codec_is_raw_ext(nullptr));
}

}  // namespace
