// The QOI header gate, the SVG raster size and the byte readers.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "decode/decode_bytes.h"
#include "decode/qoi_header.h"
#include "decode/svg_size.h"
#include "tests/decode/byext_test_files.h"

TEST(QoiHeader, GatesTheDecoderOnTheCommonLimit)
{
    struct Case {
        const char* what;
        Bytes file;
        bool ok;
    };
    // A valid 4 x 2 file except for its first magic byte.
    Bytes bad_magic = qoi_build(4, 2, 4, 0, 30);
    bad_magic[0] = 'Q';
    const Case cases[] = {
        // Passes the decoder's own 400,000,000-pixel guard; without the
        // common limit 22 bytes would make it allocate 800 MB.
        {"22 bytes claiming 20000 x 10000", qoi_build(20000, 10000, 4, 0, 22), false},
        {"30000 x 20000", qoi_build(30000, 20000, 4, 0, 22), false},
        {"32769 x 1", qoi_build(32769, 1, 4, 0, 22), false},
        {"8000 x 8001", qoi_build(8000, 8001, 4, 0, 22), false},
        {"21 bytes", qoi_build(4, 2, 4, 0, 21), false},
        {"5 channels", qoi_build(4, 2, 5, 0, 30), false},
        {"2 channels", qoi_build(4, 2, 2, 0, 30), false},
        {"colour space 2", qoi_build(4, 2, 4, 2, 30), false},
        {"width 0", qoi_build(0, 2, 4, 0, 30), false},
        {"height 0", qoi_build(4, 0, 4, 0, 30), false},
        {"wrong magic", bad_magic, false},
        {"8000 x 8000, 3 channels, linear", qoi_build(8000, 8000, 3, 1, 22), true},
        {"32768 x 1953", qoi_build(32768, 1953, 4, 0, 22), true},
    };
    // Refused cases: under 22 bytes (a 14-byte header plus the 8-byte end marker), channels other
    // than 3 or 4, colour space other than 0 or 1, a zero side, a side over 32768, or over
    // 64,000,000 pixels. So 32768 x 1953 = 63,995,904 passes and 8000 x 8001 = 64,008,000 does
    // not.
    for (const Case& c : cases) {
        QoiHeader header;
        EXPECT_EQ(qoi_header_check(c.file.data(), c.file.size(), &header), c.ok) << c.what;
    }
}

TEST(QoiHeader, ReadsTheEncodersFile)
{
    Bytes file = byext_read("pattern.qoi");
    ASSERT_FALSE(file.empty());
    QoiHeader header;
    // A file from the encoder must pass the same gate and yield its real size and channel count.
    ASSERT_TRUE(qoi_header_check(file.data(), file.size(), &header));
    EXPECT_EQ(header.width, 4u);
    EXPECT_EQ(header.height, 2u);
    EXPECT_EQ(header.channels, 4);
}

TEST(SvgRasterSize, RoundsAndLimitsBeforeConverting)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double w, h;
        bool ok;
        uint32_t width, height;
    };
    // Sizes round to the nearest integer (50.5 gives 51), a size under one becomes 1, and the
    // rounded sides must stay within 32768 and 64,000,000 pixels. So 32768.5 rounds to 32769 and
    // 8000.6 to 8001, both refused, as are zero, negative, NaN and infinite sizes.
    const Case cases[] = {
        {100.4, 50.5, true, 100, 51},
        {40000, 10, false, 0, 0},
        {32768.4, 1, true, 32768, 1},
        {32768.5, 1, false, 0, 0},
        {0.3, 0.3, true, 1, 1},
        {8000, 8000, true, 8000, 8000},
        {8000, 8000.6, false, 0, 0},
        {0, 10, false, 0, 0},
        {-5, 10, false, 0, 0},
        {10, nan, false, 0, 0},
        {inf, 10, false, 0, 0},
        // Far beyond any integer type: converting first would be undefined.
        {1e30, 1e30, false, 0, 0},
    };
    for (const Case& c : cases) {
        uint32_t width = 0, height = 0;
        EXPECT_EQ(svg_raster_size(c.w, c.h, &width, &height), c.ok) << c.w << " x " << c.h;
        if (c.ok) {
            EXPECT_EQ(width, c.width) << c.w;
            EXPECT_EQ(height, c.height) << c.h;
        }
    }
}

TEST(DecodeBytes, BigEndianReaderAdvances)
{
    const uint8_t bytes[] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
    uint64_t position = 0;
    // Each call reads four bytes, most significant first, and moves position on by 4.
    EXPECT_EQ(decode_read_be32_at(bytes, &position), 0x12345678u);
    EXPECT_EQ(decode_read_be32_at(bytes, &position), 0x9ABCDEF0u);
    EXPECT_EQ(position, 8u);
    // decode_read_be32 takes no position and reads at the pointer given, here starting at the
    // second byte.
    EXPECT_EQ(decode_read_be32(bytes + 1), 0x3456789Au);
}
