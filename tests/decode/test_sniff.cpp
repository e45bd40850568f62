// Recognition by content and the load mode table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "decode/sniff.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Returns exactly n bytes, zero-filled, holding min(n, strlen(text)) bytes of the literal, so
// copying stops at the literal's first zero byte. bytes_of("hello, this is text", 19) copies all
// 19.
Bytes bytes_of(const char* text, size_t n)
{
    Bytes b(n, 0);
    std::memcpy(b.data(), text, std::min(n, std::strlen(text)));
    return b;
}

// Returns the first n bytes of a fixed 24-byte PNG start, padded with zeros past 24. Bytes 12 to
// 15 hold the chunk name that the IDAT case overwrites, and png_head(23) is one byte short of
// recognisable.
Bytes png_head(size_t n)
{
    const uint8_t head[24] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                              0,    0,   0,   6,   0,    0,    0,    4};
    Bytes b(head, head + std::min<size_t>(n, 24));
    b.resize(n, 0);
    return b;
}

// Builds a 26-byte header starting "BM" whose byte 7 is the given value; only 0 lets the header be
// recognised.
Bytes bmp_head(uint8_t reserved)
{
    Bytes b(26, 0);
    b[0] = 'B';
    b[1] = 'M';
    b[2] = 0x86;  // file size
    b[7] = reserved;
    b[10] = 54;
    b[14] = 40;
    return b;
}

// Builds a 22-byte header whose byte 4 is count; count 1 is recognised, count 0 is not.
Bytes ico_head(uint8_t count)
{
    Bytes b(22, 0);
    b[2] = 1;
    b[4] = count;
    b[6] = 16;
    b[7] = 16;
    return b;
}

// Builds 16 bytes: "RIFF", one size byte, "WEBP" at 8 and the tag at 12. memcpy takes exactly four
// bytes of kind, so a tag needs four characters, as "VP8 " has with its trailing space.
Bytes webp_head(const char* kind)
{
    Bytes b(16, 0);
    std::memcpy(b.data(), "RIFF", 4);
    b[4] = 0x40;
    std::memcpy(b.data() + 8, "WEBP", 4);
    std::memcpy(b.data() + 12, kind, 4);
    return b;
}

// A null type means the bytes must not be recognised at all.
struct SniffCase {
    const char* name;
    Bytes bytes;
    const wchar_t* type;  // recognised extension or null
};

}  // namespace

TEST(DecodeSniff, RecognisesByContentFirstMatchWins)
{
    const Bytes gif31 = bytes_of("GIF89a\x04\0\x04\0\x80\0\0", 31);
    const Bytes gif9 = bytes_of("GIF89a\x04\0\x04", 9);
    // Each valid header is paired with a variant that must fail. The cut lengths fix the minimum
    // sizes: 24 bytes for PNG, 3 for JPEG, 10 for GIF, 26 for BMP, 16 for WebP and 22 for ICO.
    const SniffCase cases[] = {
        {"png with 24 bytes", png_head(24), L".png"},
        {"png cut to 23 bytes", png_head(23), nullptr},
        {"png signature without IHDR first", [] { Bytes b = png_head(24); b[12] = 'I', b[13] = 'D', b[14] = 'A', b[15] = 'T'; return b; }(), nullptr},
        {"jpeg in 3 bytes", Bytes{0xFF, 0xD8, 0xFF}, L".jpg"},
        {"jpeg without third FF", Bytes{0xFF, 0xD8, 0x00, 0, 0, 0, 0, 0, 0, 0}, nullptr},
        {"two bytes", Bytes{0xFF, 0xD8}, nullptr},
        {"gif of 31 bytes", gif31, L".gif"},
        {"gif of 9 bytes", gif9, nullptr},
        {"gif87a of 10 bytes", bytes_of("GIF87a\x01\0\x01\0", 10), L".gif"},
        {"bmp with zero reserved fields", bmp_head(0), L".bmp"},
        {"bmp with non-zero reserved field", bmp_head(1), nullptr},
        {"bmp header of 25 bytes", [] { Bytes b = bmp_head(0); b.resize(25); return b; }(), nullptr},
        {"webp lossy", webp_head("VP8 "), L".webp"},
        {"webp lossless", webp_head("VP8L"), L".webp"},
        {"webp extended", webp_head("VP8X"), L".webp"},
        {"riff of another kind", webp_head("ALPH"), nullptr},
        {"webp in 15 bytes", [] { Bytes b = webp_head("VP8 "); b.resize(15); return b; }(), nullptr},
        {"ico with one entry", ico_head(1), L".ico"},
        {"ico with count 0", ico_head(0), nullptr},
        {"ico of 21 bytes", [] { Bytes b = ico_head(1); b.resize(21); return b; }(), nullptr},
        {"empty", Bytes{}, nullptr},
        {"text", bytes_of("hello, this is text", 19), nullptr},
    };
    for (const SniffCase& c : cases) {
        // Empty input is passed as nullptr with size 0, so that case checks the null-pointer path.
        const wchar_t* got = decode_sniff_extension(c.bytes.empty() ? nullptr : c.bytes.data(), c.bytes.size());
        if (c.type == nullptr) {
            EXPECT_EQ(got, nullptr) << c.name;
        } else {
            // A null result prints as (none) instead of reaching EXPECT_STREQ as a null pointer.
            EXPECT_STREQ(got ? got : L"(none)", c.type) << c.name;
        }
    }
}

// A non-null recognised extension decides the mode, even against the name. Only without one does
// the path's extension count. It is compared without regard to case and taken from the last
// component alone, so C:\x.tif\noextension stays an image. Unknown or missing extensions give
// DECODE_MODE_IMAGE.
TEST(DecodeSniff, LoadModeFollowsContentThenName)
{
    struct ModeCase {
        const wchar_t* recognised;
        const wchar_t* path;
        int mode;
    } const cases[] = {
        {L".ico", L"C:\\x\\icon.png", DECODE_MODE_ICO},     // content wins over the name
        {L".png", L"C:\\x\\picture.ico", DECODE_MODE_IMAGE},
        {L".png", L"C:\\x\\scan.tif", DECODE_MODE_IMAGE},   // TIFF only by name when nothing was recognised
        {nullptr, L"C:\\x\\scan.tif", DECODE_MODE_TIFF},
        {nullptr, L"C:\\x\\SCAN.TIFF", DECODE_MODE_TIFF},
        {nullptr, L"C:\\x\\doc.pdf", DECODE_MODE_PDF},
        {nullptr, L"C:\\x\\tool.exe", DECODE_MODE_PROGRAM_ICONS},
        {nullptr, L"C:\\x\\shell32.DLL", DECODE_MODE_PROGRAM_ICONS},
        {nullptr, L"C:\\x\\noextension", DECODE_MODE_IMAGE},
        {nullptr, L"C:\\x.tif\\noextension", DECODE_MODE_IMAGE},
        {nullptr, L"C:\\x\\raw.cr2", DECODE_MODE_IMAGE},
        {nullptr, L"C:\\x\\icon.ico", DECODE_MODE_ICO},
    };
    for (const ModeCase& c : cases)
        EXPECT_EQ(decode_load_mode(c.recognised, c.path), c.mode) << std::wstring(c.path).size();
}
