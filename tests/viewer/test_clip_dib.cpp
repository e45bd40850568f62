// The DIB reader and writer of the clipboard, on byte fixtures.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "image/image_alloc.h"
#include "viewer/clip_dib.h"
#include "clip_dib_fixtures.h"

namespace {

// Pixel (x, y) of a read image as 0xAARRGGBB.
uint32_t pixel_at(const ClipDibImage& dib, uint32_t x, uint32_t y)
{
    // Read images keep 4 bytes per pixel in B, G, R, A order, with rows of width x 4 bytes and row
    // 0 at the top. The 64-bit product keeps large offsets from wrapping.
    const uint8_t* p = dib.pixels + (static_cast<uint64_t>(y) * dib.width + x) * 4;
    return (static_cast<uint32_t>(p[3]) << 24) | (p[2] << 16) | (p[1] << 8) | p[0];
}

DibBytes core_24(void)
{
    // 2 x 2, bottom-up: the file's first row is the image's bottom row.
    DibBytes d;
    // A 12-byte core header: size, then width 2, height 2 (positive, so rows are stored
    // bottom-up), 1 plane and 24 bits.
    d.u32(12).u16(2).u16(2).u16(1).u16(24);
    d.u8(0x01).u8(0x02).u8(0x03).u8(0x04).u8(0x05).u8(0x06).u16(0);  // bottom row + padding
    d.u8(0x11).u8(0x12).u8(0x13).u8(0x14).u8(0x15).u8(0x16).u16(0);  // top row + padding
    return d;
}

DibBytes bitfields_565(uint32_t green_mask)
{
    // Width 2, height -1 (one row, top-down), 16 bits and compression 3, so three masks follow the
    // header at bytes 40..51.
    DibBytes d = dib_info_header(40, 2, -1, 16, 3);
    d.u32(0xF800).u32(green_mask).u32(0x001F);
    // 0x8410 holds red 16 of 31, green 32 of 63 and blue 16 of 31, which scale to 132, 130 and
    // 132, giving 0xFF848284. Two 16-bit pixels fill the 4-byte row exactly.
    d.u16(0xFFFF).u16(0x8410);
    return d;
}

DibBytes palette_8(uint32_t colours_used, uint8_t index)
{
    DibBytes d = dib_info_header(40, 1, 1, 8, 0, colours_used);
    // Entry i is blue i, green 0x40, red 0x80, so index 15 reads as 0xFF80400F.
    for (uint32_t i = 0; i < colours_used; ++i)
        d.u8(i).u8(0x40).u8(0x80).u8(0);
    // One index byte, padded with 3 zeros to the 4-byte row.
    d.u8(index).zeros(3);
    return d;
}

DibBytes one_bit(uint32_t colours_used)
{
    DibBytes d = dib_info_header(40, 10, 1, 1, 0, colours_used);
    // With colours used 0, the table has 2 entries for 1 bit; the fixture built with 3 is refused
    // by the reader.
    const uint32_t entries = colours_used ? colours_used : 2;
    for (uint32_t i = 0; i < entries; ++i)
        d.u32(i == 0 ? 0x000000 : 0xFFFFFF);
    d.u8(0xA0).u8(0x40).zeros(2);  // 1010 0000 01..: pixels 0 and 2 and 9 set
    return d;
}

DibBytes four_bit(void)
{
    // Width 3 at 4 bits with a 3-entry table. Entry 1 is stored as bytes 00 FF 00 and reads as
    // 0xFF00FF00; entry 2 reads as 0xFFFF0000.
    DibBytes d = dib_info_header(40, 3, 1, 4, 0, 3);
    d.u32(0x0000FF).u32(0x00FF00).u32(0xFF0000);
    d.u8(0x12).u8(0x00).zeros(2);  // high nibble first: 1, 2, 0
    return d;
}

DibBytes v5_32(int32_t height)
{
    // A 124-byte header whose masks at 40..52 and value at 56 are written in place; a negative
    // height gives a top-down image.
    DibBytes d = dib_info_header(124, 1, height, 32, 3);
    d.put_u32(40, 0x00FF0000);
    d.put_u32(44, 0x0000FF00);
    d.put_u32(48, 0x000000FF);
    d.put_u32(52, 0xFF000000);
    d.put_u32(56, 0x73524742);
    // Each pixel is blue 0, green 0, red 255 and alpha 0x80, expected back as 0x80FF0000 with its
    // alpha kept rather than forced opaque.
    for (int32_t i = 0; i < (height < 0 ? -height : height); ++i)
        d.u8(0x00).u8(0x00).u8(0xFF).u8(0x80);
    return d;
}

DibBytes v5_profile(uint32_t profile_offset)
{
    // Two top-down rows of one pixel, so 8 pixel bytes follow the header, then a 4-byte profile.
    DibBytes d = v5_32(-2);
    d.put_u32(56, 0x4D424544);  // 'MBED'
    // The offset at 112 counts from the header's start, and the size at 116 is 4. Offset 132
    // starts just after the pixels and is accepted. Offset 128 overlaps the pixels and 134 ends
    // past the 136-byte block, so both are refused.
    d.put_u32(112, profile_offset);
    d.put_u32(116, 4);
    d.u32(0x12345678);  // the profile, after the 8 pixel bytes
    return d;
}

// Width, height and pixel are checked only for accepted cases; refused ones leave them 0.
struct ReadCase {
    const char* name;
    std::vector<uint8_t> bytes;
    bool accepted;
    uint32_t width, height;
    uint32_t x, y, pixel;  // one pixel to check when accepted
};

std::vector<ReadCase> read_cases()
{
    std::vector<ReadCase> cases;
    cases.push_back({"core_24_bottom_up", core_24().b, true, 2, 2, 1, 0, 0xFF161514});
    {
        DibBytes d = core_24();
        // Row 1 is the file's first row, which is the image's bottom row, so pixel (0, 1) is bytes
        // 01 02 03.
        cases.push_back({"core_24_bottom_row", d.b, true, 2, 2, 0, 1, 0xFF030201});
    }
    cases.push_back({"bitfields_565_full_range", bitfields_565(0x07E0).b, true, 2, 1, 0, 0, 0xFFFFFFFF});
    cases.push_back({"bitfields_565_scaled", bitfields_565(0x07E0).b, true, 2, 1, 1, 0, 0xFF848284});
    // Green mask 0x0FE0 shares bit 0x0800 with the red mask 0xF800.
    cases.push_back({"overlapping_masks", bitfields_565(0x0FE0).b, false, 0, 0, 0, 0, 0});
    // 0x07A0 lacks bit 6 between its set bits, so the mask is not one run.
    cases.push_back({"split_mask", bitfields_565(0x07A0).b, false, 0, 0, 0, 0, 0});
    {
        DibBytes d = bitfields_565(0x07E0);
        d.b.resize(48);  // masks need bytes 40..51
        cases.push_back({"bitfield_header_cut_to_48", d.b, false, 0, 0, 0, 0, 0});
    }
    cases.push_back({"one_bit_two_colours", one_bit(0).b, true, 10, 1, 9, 0, 0xFFFFFFFF});
    // Bit 6 of 0xA0 is clear, so pixel 1 takes entry 0, black.
    cases.push_back({"one_bit_msb_first", one_bit(0).b, true, 10, 1, 1, 0, 0xFF000000});
    cases.push_back({"one_bit_three_colours_used", one_bit(3).b, false, 0, 0, 0, 0, 0});
    cases.push_back({"four_bit_high_nibble_first", four_bit().b, true, 3, 1, 0, 0, 0xFF00FF00});
    cases.push_back({"four_bit_index_2", four_bit().b, true, 3, 1, 1, 0, 0xFFFF0000});
    cases.push_back({"palette_index_in_table", palette_8(16, 15).b, true, 1, 1, 0, 0, 0xFF80400F});
    // Index 200 lies beyond the 16-entry table.
    cases.push_back({"palette_index_200_of_16", palette_8(16, 200).b, false, 0, 0, 0, 0, 0});
    {
        // INT32_MIN has no positive counterpart in 32 bits, so it cannot be turned into a top-down
        // row count.
        DibBytes d = dib_info_header(40, 1, INT32_MIN, 24, 0);
        d.zeros(64);
        cases.push_back({"height_int_min", d.b, false, 0, 0, 0, 0, 0});
    }
    {
        DibBytes d = dib_info_header(40, 1, 0, 24, 0);
        d.zeros(4);
        cases.push_back({"height_zero", d.b, false, 0, 0, 0, 0, 0});
    }
    {
        DibBytes d = dib_info_header(40, 2, 3, 24, 0);
        // Rows of 2 x 3 = 6 bytes pad to 8, so 3 rows need 24 bytes. With 23 the data is refused;
        // the 24th byte makes the same data accepted as opaque black.
        d.zeros(8 * 3 - 1);
        cases.push_back({"one_row_short_by_a_byte", d.b, false, 0, 0, 0, 0, 0});
        d.zeros(1);
        cases.push_back({"rows_complete", d.b, true, 2, 3, 0, 0, 0xFF000000});
    }
    {
        DibBytes d = dib_info_header(40, 40000, 1, 24, 0);
        // 120000 bytes would hold the row, so only the width is at fault.
        d.zeros(120000);
        cases.push_back({"wider_than_32768", d.b, false, 0, 0, 0, 0, 0});
    }
    {
        // 30000 x 30000 claims 2.7 GB of pixels: refused by the size rule
        // before anything is allocated.
        DibBytes d = dib_info_header(40, 30000, 30000, 32, 0);
        cases.push_back({"too_many_pixels", d.b, false, 0, 0, 0, 0, 0});
    }
    {
        DibBytes d = dib_info_header(40, 1, 1, 32, 0);
        // In 32-bit data without masks the fourth byte, here 0x11, is not read as alpha, and the
        // pixel comes back opaque.
        d.u32(0x11223344);
        cases.push_back({"rgb_32_no_alpha_is_opaque", d.b, true, 1, 1, 0, 0, 0xFF223344});
    }
    {
        DibBytes d = dib_info_header(40, 1, 1, 32, 1);  // BI_RLE8
        d.u32(0);
        cases.push_back({"compression_rle_refused", d.b, false, 0, 0, 0, 0, 0});
    }
    {
        // A 52-byte header ends right after the masks at 40..51; with compression 6 it is refused.
        DibBytes d = dib_info_header(52, 1, 1, 32, 6);
        d.put_u32(40, 0xFF0000);
        d.put_u32(44, 0xFF00);
        d.put_u32(48, 0xFF);
        d.u32(0);
        cases.push_back({"alpha_bitfields_in_52_byte_header", d.b, false, 0, 0, 0, 0, 0});
    }
    {
        DibBytes d = dib_info_header(40, 1, 1, 24, 3);
        // Masks combined with 24 bits per pixel are refused.
        d.u32(0xFF0000).u32(0xFF00).u32(0xFF).zeros(4);
        cases.push_back({"bitfields_with_24_bits", d.b, false, 0, 0, 0, 0, 0});
    }
    {
        DibBytes d = dib_info_header(40, 1, 1, 24, 0, 65537);
        cases.push_back({"deep_table_above_65536", d.b, false, 0, 0, 0, 0, 0});
    }
    {
        // The two table entries in a 24-bit image are passed over, so the pixel starts 8 bytes
        // after the header and reads as 0xFF030201.
        DibBytes d = dib_info_header(40, 1, 1, 24, 0, 2);
        d.u32(0).u32(0).u8(1).u8(2).u8(3).u8(0);
        cases.push_back({"deep_table_skipped", d.b, true, 1, 1, 0, 0, 0xFF030201});
    }
    cases.push_back({"v5_straight_alpha", v5_32(-1).b, true, 1, 1, 0, 0, 0x80FF0000});
    cases.push_back({"embedded_profile_after_pixels", v5_profile(124 + 8).b, true, 1, 2, 0, 1, 0x80FF0000});
    cases.push_back({"embedded_profile_inside_pixels", v5_profile(124 + 4).b, false, 0, 0, 0, 0, 0});
    cases.push_back({"embedded_profile_past_block", v5_profile(124 + 10).b, false, 0, 0, 0, 0, 0});
    {
        DibBytes d;
        d.u32(12).u16(1).u16(1).u16(1);
        // Eleven bytes stop short of even the 12-byte core header.
        cases.push_back({"eleven_bytes", std::vector<uint8_t>(d.b.begin(), d.b.begin() + 11), false, 0, 0, 0, 0, 0});
    }
    {
        DibBytes d = dib_info_header(124, 1, 1, 32, 0);
        // The header claims 124 bytes but only 100 are given.
        d.b.resize(100);
        cases.push_back({"v5_header_cut", d.b, false, 0, 0, 0, 0, 0});
    }
    {
        DibBytes d = dib_info_header(64, 1, 1, 24, 0);  // OS/2 2.x header: not accepted
        d.zeros(4);
        cases.push_back({"header_size_64", d.b, false, 0, 0, 0, 0, 0});
    }
    return cases;
}

}  // namespace

TEST(ClipDibRead, FixtureTable)
{
    for (const ReadCase& c : read_cases()) {
        SCOPED_TRACE(c.name);
        ClipDibImage dib;
        ASSERT_EQ(clip_dib_read(c.bytes.data(), c.bytes.size(), &dib), c.accepted);
        // A refusal must leave no pixel buffer behind; an accepted image owns one until
        // clip_dib_free.
        if (!c.accepted) {
            EXPECT_EQ(dib.pixels, nullptr);
            continue;
        }
        EXPECT_EQ(dib.width, c.width);
        EXPECT_EQ(dib.height, c.height);
        EXPECT_EQ(pixel_at(dib, c.x, c.y), c.pixel);
        clip_dib_free(&dib);
    }
}

TEST(ClipDibRead, ResolutionFromPixelsPerMetre)
{
    ClipDibImage dib;
    DibBytes d = v5_32(-1);
    ASSERT_TRUE(clip_dib_read(d.b.data(), d.b.size(), &dib));
    // 96.012 is 3780 pixels per metre times 0.0254, the rate this header carries. The 12-byte core
    // header has no resolution fields and reads as 96.
    EXPECT_NEAR(dib.dpi_x, 96.012, 0.001);
    clip_dib_free(&dib);
    ASSERT_TRUE(clip_dib_read(core_24().b.data(), core_24().b.size(), &dib));
    EXPECT_EQ(dib.dpi_x, 96.0f);
    clip_dib_free(&dib);
}

TEST(ClipDibBuild, HalfTransparentPixelInBothBlocks)
{
    // B 0, G 0, R 255, A 128 and an opaque green pixel, 2 x 1, with 72 dpi.
    uint8_t pixels[8] = {0, 0, 255, 128, 0, 255, 0, 255};
    PixelView view{pixels, 2, 1, 8};
    uint8_t* block = nullptr;
    uint64_t size = 0;

    // In the V5 layout the block is the 124-byte header followed by the 8 pixel bytes, unchanged.
    ASSERT_TRUE(clip_build_dib(view, true, 72.0f, 72.0f, &block, &size));
    ASSERT_EQ(size, 124u + 8);
    // Header size 124, width 2, height -1 (top-down), 1 plane, 32 bits, compression 3 and an image
    // size of 8 bytes.
    const uint8_t v5_head[] = {124, 0, 0, 0, 2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 32, 0, 3, 0, 0, 0, 8, 0, 0, 0};
    EXPECT_EQ(std::memcmp(block, v5_head, sizeof v5_head), 0);
    EXPECT_EQ(block[24] | (block[25] << 8), 2835);  // round(72 / 0.0254)
    EXPECT_EQ(block[56], 0x42);                     // 'sRGB' little-endian
    EXPECT_EQ(block[108], 4);
    EXPECT_EQ(std::memcmp(block + 124, pixels, 8), 0);
    // The block reads back as it was written.
    ClipDibImage back;
    ASSERT_TRUE(clip_dib_read(block, size, &back));
    EXPECT_EQ(std::memcmp(back.pixels, pixels, 8), 0);
    clip_dib_free(&back);
    image_free(block);

    // Without V5 the header is 40 bytes with compression 0, and resolutions of 0 and 200000 dpi
    // are both written as 0.
    ASSERT_TRUE(clip_build_dib(view, false, 0.0f, 200000.0f, &block, &size));
    ASSERT_EQ(size, 40u + 8);
    EXPECT_EQ(block[0], 40);
    EXPECT_EQ(block[16], 0);
    EXPECT_EQ(block[24] | block[25] | block[28] | block[29], 0);  // resolutions outside the rule
    // Pixels are laid over white. Blue 0 at alpha 128 becomes 255 x 127 / 255 = 127 and red stays
    // 255. The opaque green pixel is unchanged, and each alpha byte is written as 0.
    const uint8_t over_white[8] = {127, 127, 255, 0, 0, 255, 0, 0};
    EXPECT_EQ(std::memcmp(block + 40, over_white, 8), 0);
    image_free(block);

    // A stride of 7 is less than 2 x 4 bytes, so the view is refused and no block is returned.
    PixelView invalid{pixels, 2, 1, 7};
    EXPECT_FALSE(clip_build_dib(invalid, true, 96.0f, 96.0f, &block, &size));
    EXPECT_EQ(block, nullptr);
}

TEST(ClipBitfields, MaskValidityAndScaling)
{
    // A valid mask is non-zero, one run of set bits, and fits the pixel's bit count: 0x10000 is
    // too wide for 16 bits and 0x0F0F has two runs.
    EXPECT_TRUE(clip_bitfield_mask_valid(0xF800, 16));
    EXPECT_TRUE(clip_bitfield_mask_valid(0xFF000000, 32));
    EXPECT_TRUE(clip_bitfield_mask_valid(0xFFFFFFFF, 32));
    EXPECT_FALSE(clip_bitfield_mask_valid(0, 32));
    EXPECT_FALSE(clip_bitfield_mask_valid(0x10000, 16));
    EXPECT_FALSE(clip_bitfield_mask_valid(0x0F0F, 16));
    // Mask 0 reads as full intensity. Values equal to their mask give 255, even for full and
    // top-bit 32-bit masks, without overflow.
    EXPECT_EQ(clip_scale_bitfield(0x1234, 0), 255);
    EXPECT_EQ(clip_scale_bitfield(0x001F, 0x001F), 255);
    EXPECT_EQ(clip_scale_bitfield(0x0010, 0x001F), 132);  // (16 x 255 + 15) / 31
    EXPECT_EQ(clip_scale_bitfield(0xFFFFFFFF, 0xFFFFFFFF), 255);
    EXPECT_EQ(clip_scale_bitfield(0x80000000, 0x80000000), 255);
}

TEST(ClipPasteOrder, DibBeforeV5OnlyWhenListedSo)
{
    // Two registered format numbers for PNG data, passed in because they are not fixed constants.
    const uint32_t png = 0xC100, image_png = 0xC101;
    struct Case {
        std::vector<uint32_t> listed;
        uint32_t third, fourth;
    } cases[] = {
        {{17, 8, 2}, 17, 8},
        {{8, 17}, 8, 17},
        {{2, 17, 8}, 8, 17},  // CF_BITMAP first counts like CF_DIB
        {{0xC100, 17}, 17, 8},
        {{}, 17, 8},
    };
    // The two PNG formats come first in every case. CF_DIB (8) goes before CF_DIBV5 (17) only when
    // 8, or CF_BITMAP (2), is listed before 17; otherwise V5 leads, also for an empty list.
    for (const Case& c : cases) {
        uint32_t order[4];
        clip_paste_format_order(c.listed.data(), static_cast<uint32_t>(c.listed.size()), png, image_png, order);
        EXPECT_EQ(order[0], png);
        EXPECT_EQ(order[1], image_png);
        EXPECT_EQ(order[2], c.third);
        EXPECT_EQ(order[3], c.fourth);
    }
}

TEST(ClipPngHeader, SizeAndResolutionBeforeDecoding)
{
    // 1 x 1 RGBA with pHYs 3780 pixels per metre.
    const uint8_t blue[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44,
                            0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1F,
                            0x15, 0xC4, 0x89, 0x00, 0x00, 0x00, 0x09, 0x70, 0x48, 0x59, 0x73, 0x00, 0x00, 0x0E, 0xC4,
                            0x00, 0x00, 0x0E, 0xC4, 0x01, 0x95, 0x2B, 0x0E, 0x1B};
    uint32_t w = 0, h = 0;
    float dx = 0, dy = 0;
    // Size and resolution come from the header chunks without decoding any pixels; 3780 pixels per
    // metre gives 96.012 dpi.
    ASSERT_TRUE(clip_png_header(blue, sizeof blue, &w, &h, &dx, &dy));
    EXPECT_EQ(w, 1u);
    EXPECT_NEAR(dx, 96.012, 0.001);
    // 32 bytes stop inside the header chunk, so nothing is read.
    EXPECT_FALSE(clip_png_header(blue, 32, &w, &h, &dx, &dy));
    std::vector<uint8_t> huge(blue, blue + sizeof blue);
    huge[17] = 0x01;  // width 65537
    // A width of 65537 is refused from the header alone.
    EXPECT_FALSE(clip_png_header(huge.data(), huge.size(), &w, &h, &dx, &dy));
    std::vector<uint8_t> no_sig(blue, blue + sizeof blue);
    no_sig[1] = 'Q';
    // One changed signature byte is enough for the data to be refused.
    EXPECT_FALSE(clip_png_header(no_sig.data(), no_sig.size(), &w, &h, &dx, &dy));
}
