// The indexed-PSD reader: raw and PackBits data, and the files it must
// refuse (which then go to stb_image).
#include <algorithm>

#include <gtest/gtest.h>

#include "decode/psd_indexed.h"
#include "image/image_alloc.h"
#include "tests/decode/byext_test_files.h"
#include "tests/decode/largest_allocation.h"

namespace {

// Outcome of one decode. rgba holds 4 bytes per pixel and stays empty when no buffer came back.
struct Decoded {
    PsdIndexedResult result = PSD_INDEXED_DAMAGED;
    uint32_t width = 0;
    uint32_t height = 0;
    Bytes rgba;
};

Decoded decode(const Bytes& file)
{
    Decoded out;
    uint8_t* rgba = nullptr;
    out.result = psd_indexed_decode(file.data(), file.size(), &rgba, &out.width, &out.height);
    if (rgba) {
        // The buffer holds width x height x 4 bytes, and 4ull keeps that product in 64 bits. The
        // copy is taken before the decoder's buffer is freed with image_free.
        out.rgba.assign(rgba, rgba + 4ull * out.width * out.height);
        image_free(rgba);
    }
    return out;
}

// RGBA of palette index i in psd_indexed_build's default palette.
Bytes colour(uint8_t i)
{
    // Index 5, for example, gives (5, 250, 2, 255).
    return {i, static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i / 2), 255};
}

Bytes colours(std::initializer_list<uint8_t> indices)
{
    Bytes out;
    for (uint8_t i : indices) {
        Bytes c = colour(i);
        out.insert(out.end(), c.begin(), c.end());
    }
    return out;
}

// PackBits data of a 4 x 1 image in one channel: the row-count table, then
// the row.
Bytes rle_one_row(const Bytes& row)
{
    // Only the low byte of the two-byte big-endian count is set, so rows of up to 255 bytes; {1,
    // 5, 6} becomes {0, 3, 1, 5, 6}.
    Bytes data(2 + row.size(), 0);
    data[1] = static_cast<uint8_t>(row.size());
    std::copy(row.begin(), row.end(), data.begin() + 2);
    return data;
}

}  // namespace

TEST(PsdIndexed, DecodesImageMagickFilesRawAndPackBits)
{
    // red, blue / lime, white
    const Bytes expected = {255, 0, 0, 255, 0, 0, 255, 255, 0, 255, 0, 255, 255, 255, 255, 255};
    for (const char* name : {"indexed-raw.psd", "indexed-rle.psd"}) {
        Bytes file = byext_read(name);
        ASSERT_FALSE(file.empty()) << name;
        Decoded d = decode(file);
        ASSERT_EQ(d.result, PSD_INDEXED_OK) << name;
        EXPECT_EQ(d.width, 2u);
        EXPECT_EQ(d.height, 2u);
        EXPECT_EQ(d.rgba, expected) << name;
    }
}

TEST(PsdIndexed, PackBitsRuns)
{
    // literal 2 (5, 6), a 128 no-op, repeat 9 twice (255 = 257 - 2)
    Decoded d = decode(psd_indexed_build(1, 4, 1, 1, rle_one_row({1, 5, 6, 128, 255, 9})));
    ASSERT_EQ(d.result, PSD_INDEXED_OK);
    EXPECT_EQ(d.rgba, colours({5, 6, 9, 9}));
}

TEST(PsdIndexed, OnlyChannelOneIsDecodedButEveryChannelMustBePresent)
{
    // Two channels of 2 x 1: raw needs both planes, PackBits both rows.
    Decoded raw = decode(psd_indexed_build(2, 2, 1, 0, {3, 4, 200, 200}));
    ASSERT_EQ(raw.result, PSD_INDEXED_OK);
    EXPECT_EQ(raw.rgba, colours({3, 4}));
    // PackBits: the row table {0, 3} {0, 2}, then row 1 {1, 3, 4}, a literal of 3 and 4, and row 2
    // {255, 7}, a repeat of 7.
    Decoded rle = decode(psd_indexed_build(2, 2, 1, 1, {0, 3, 0, 2, 1, 3, 4, 255, 7}));
    ASSERT_EQ(rle.result, PSD_INDEXED_OK);
    EXPECT_EQ(rle.rgba, colours({3, 4}));
    // The raw second plane is one byte short.
    EXPECT_EQ(decode(psd_indexed_build(2, 2, 1, 0, {3, 4, 200})).result, PSD_INDEXED_DAMAGED);
    EXPECT_EQ(decode(psd_indexed_build(2, 2, 1, 1, {0, 3, 0, 3, 1, 3, 4, 255, 7})).result, PSD_INDEXED_DAMAGED)
        << "second channel's row runs past the end";
}

TEST(PsdIndexed, RefusesDamagedAndForeignFiles)
{
    // Takes the file by value and overwrites one big-endian 16-bit field in the copy.
    auto with = [](Bytes file, size_t at, uint16_t value) {
        put_be16(file, at, value);
        return file;
    };
    // Offsets used below: version at 4, channels 12, height 14, width 18, depth 22, colour mode
    // 24, palette length 26, palette bytes from 30, resource length at 30 + 768, and the
    // compression field 8 bytes after that.
    const Bytes raw_2x2 = psd_indexed_build(1, 2, 2, 0, {0, 1, 2, 3});
    Bytes palette_767 = raw_2x2;
    put_be32(palette_767, 26, 767);
    Bytes resources_past_end = raw_2x2;
    put_be32(resources_past_end, 30 + 768, 1000);
    Bytes width_0 = raw_2x2;
    put_be32(width_0, 18, 0);
    Bytes width_32769 = raw_2x2;
    put_be32(width_32769, 18, 32769);
    Bytes too_many_pixels = raw_2x2;
    // Height 8000 and width 8001 make 64,008,000 pixels, refused even though each side is under
    // 32769.
    put_be32(too_many_pixels, 14, 8000);
    put_be32(too_many_pixels, 18, 8001);
    Bytes raw_short(raw_2x2.begin(), raw_2x2.end() - 1);
    Bytes no_compression = raw_2x2;
    // Cuts the file one byte into the two-byte compression field.
    no_compression.resize(30 + 768 + 8 + 1);

    struct Case {
        const char* what;
        Bytes file;
        PsdIndexedResult result;
    };
    // Row headers follow PackBits: a header n up to 127 copies the next n + 1 bytes, and a header
    // h above 128 repeats the next byte 257 - h times. So in a 4-wide row, {2, 5, 6, 7} gives 3
    // pixels, {4, ...} gives 5, and 251 repeats 6 times.
    const Case cases[] = {
        {"row one byte short", psd_indexed_build(1, 4, 1, 1, rle_one_row({2, 5, 6, 7})), PSD_INDEXED_DAMAGED},
        {"row one byte long", psd_indexed_build(1, 4, 1, 1, rle_one_row({4, 5, 6, 7, 8, 9})), PSD_INDEXED_DAMAGED},
        {"repeat past the width", psd_indexed_build(1, 4, 1, 1, rle_one_row({251, 5})), PSD_INDEXED_DAMAGED},
        {"literal past the row's bytes", psd_indexed_build(1, 4, 1, 1, rle_one_row({3, 5, 6})),
         PSD_INDEXED_DAMAGED},
        {"repeat without its byte", psd_indexed_build(1, 4, 1, 1, rle_one_row({2, 5, 6, 7, 255})),
         PSD_INDEXED_DAMAGED},
        {"row counts past the end", psd_indexed_build(1, 4, 1, 1, {0, 9, 3, 5, 6, 7, 8}), PSD_INDEXED_DAMAGED},
        {"row-count table past the end", psd_indexed_build(1, 4, 2, 1, {0, 5}), PSD_INDEXED_DAMAGED},
        {"raw data one byte short", raw_short, PSD_INDEXED_DAMAGED},
        {"compression 2", with(raw_2x2, 30 + 768 + 8, 2), PSD_INDEXED_DAMAGED},
        {"no compression field", no_compression, PSD_INDEXED_DAMAGED},
        {"palette of 767 bytes", palette_767, PSD_INDEXED_DAMAGED},
        {"resource block past the end", resources_past_end, PSD_INDEXED_DAMAGED},
        {"no channels", with(raw_2x2, 12, 0), PSD_INDEXED_DAMAGED},
        {"17 channels", with(raw_2x2, 12, 17), PSD_INDEXED_DAMAGED},
        {"width 0", width_0, PSD_INDEXED_DAMAGED},
        {"width 32769", width_32769, PSD_INDEXED_DAMAGED},
        {"8000 x 8001 pixels", too_many_pixels, PSD_INDEXED_DAMAGED},
        {"RGB colour mode", with(raw_2x2, 24, 3), PSD_NOT_INDEXED},
        {"16 bits", with(raw_2x2, 22, 16), PSD_NOT_INDEXED},
        {"version 2 (large document)", with(raw_2x2, 4, 2), PSD_NOT_INDEXED},
        {"29 bytes", Bytes(raw_2x2.begin(), raw_2x2.begin() + 29), PSD_NOT_INDEXED},
    };
    // Every refusal must also return no pixel buffer. The unchanged 2 x 2 file decodes, so each
    // case fails only through its own change.
    for (const Case& c : cases) {
        Decoded d = decode(c.file);
        EXPECT_EQ(d.result, c.result) << c.what;
        EXPECT_TRUE(d.rgba.empty()) << c.what;
    }
    EXPECT_EQ(decode(raw_2x2).result, PSD_INDEXED_OK);
}

// Headers that promise close to 64,000,000 pixels (256 MB of RGBA) in files
// of a few kilobytes are refused before the picture is allocated. PackBits
// gives at most 128 bytes per two packed bytes, so a row of 32768 needs 512.
TEST(PsdIndexed, HugeHeaderOfSmallFileIsRefusedBeforeAllocating)
{
    // 32768 x 1953 = 63,995,904 pixels: the widest side allowed, and just under 64,000,000.
    const uint32_t width = 32768;
    const uint32_t height = 1953;
    // A two-byte row-count entry for every row, all of them first, then two data bytes per row.
    Bytes two_bytes_a_row(height * 2 * 2, 0);
    for (uint32_t row = 0; row < height; ++row) {
        two_bytes_a_row[2 * row + 1] = 2;               // row byte count 2
        // 129 repeats the following 0 byte 257 - 129 = 128 times, so each row yields only 128 of
        // its 32768 pixels.
        two_bytes_a_row[height * 2 + 2 * row] = 129;    // repeat 128 times
    }
    struct Case {
        const char* what;
        Bytes file;
        PsdIndexedResult result;
    };
    // For width 256, three bytes can give at most 129 pixels, so that row is refused. Four bytes
    // as two repeats of 128 give exactly 256 and decode.
    const Case cases[] = {
        {"raw 8000 x 8000 with 4 bytes", psd_indexed_build(1, 8000, 8000, 0, {1, 2, 3, 4}), PSD_INDEXED_DAMAGED},
        {"PackBits rows of 2 bytes for 32768", psd_indexed_build(1, width, height, 1, two_bytes_a_row),
         PSD_INDEXED_DAMAGED},
        {"PackBits row of 3 bytes for 256", psd_indexed_build(1, 256, 1, 1, {0, 3, 129, 1, 129}),
         PSD_INDEXED_DAMAGED},
        {"PackBits row of 4 bytes for 256", psd_indexed_build(1, 256, 1, 1, {0, 4, 129, 1, 129, 2}),
         PSD_INDEXED_OK},
    };
    for (const Case& c : cases) {
        Decoded d;
        uint64_t largest = 0;
        // When allocations can be measured, none during a decode may reach 1 MiB. The accepted 256
        // x 1 case needs only 1024 bytes of pixels.
        if (largest_allocation_during([&] { d = decode(c.file); }, &largest)) {
            EXPECT_LT(largest, 1u << 20) << c.what;
        }
        EXPECT_EQ(d.result, c.result) << c.what;
    }
}

TEST(PsdIndexed, RgbFileIsNotIndexed)
{
    // An RGB file is reported as not indexed rather than damaged.
    Bytes file = byext_read("pattern-rgba.psd");
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(decode(file).result, PSD_NOT_INDEXED);
}
