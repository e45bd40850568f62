// The extension-chosen decoders under Windows (Wine): every format of the
// table with its pixels, hostile headers that must fail before anything big
// is allocated, and the GDI+ memory decoder.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <windows.h>
#include <psapi.h>

#include "decode/decode_bitmaps.h"
#include "decode/decode_by_extension.h"
#include "image/image_gdiplus.h"
#include "tests/decode/byext_test_files.h"
#include "tests/decode/decode_win_support.h"
#include "tests/image/gdiplus_fixture.h"
#include "tests/support/test_paths.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

std::string narrow(const wchar_t* text)
{
    return std::string(text, text + wcslen(text));
}

std::wstring fixture(const wchar_t* name)
{
    return test_data_dir() + L"byext\\" + name;
}

class ByExtensionTest : public ::testing::Test {
protected:
    void SetUp() override { folder_ = test_temp_dir(L"byext"); }
    void TearDown() override { test_remove_tree(folder_); }

    // Writes bytes into the test's folder under name and returns the path.
    std::wstring write(const wchar_t* name, const Bytes& bytes)
    {
        std::wstring path = folder_ + name;
        FILE* file = _wfopen(path.c_str(), L"wb");
        EXPECT_NE(file, nullptr);
        if (file) {
            if (!bytes.empty())
                fwrite(bytes.data(), 1, bytes.size(), file);
            fclose(file);
        }
        return path;
    }

    std::wstring folder_;
};

struct Loaded {
    int result = 1;
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> pixels;  // 0xAARRGGBB, row by row (small images only)
};

Loaded load(const std::wstring& path, bool read_pixels = true)
{
    Loaded out;
    GpImage* image = nullptr;
    out.result = decode_load_by_extension(path.c_str(), &image);
    if (out.result == 0) {
        EXPECT_NE(image, nullptr);
        EXPECT_EQ(test_pixel_format(image), PixelFormat32bppARGB);
        image_get_size_checked(image, &out.width, &out.height);
        for (uint32_t y = 0; read_pixels && y < out.height; ++y)
            for (uint32_t x = 0; x < out.width; ++x)
                out.pixels.push_back(test_pixel(image, x, y));
        image_dispose(image);
    } else {
        EXPECT_EQ(image, nullptr);
    }
    return out;
}

// Fully transparent pixels match on alpha alone: their colour is not part
// of the picture (NanoSVG, for one, fills it from the neighbours).
bool same_pixel(uint32_t got, uint32_t expected, int tolerance)
{
    if ((expected >> 24) == 0)
        return (got >> 24) == 0;
    return decode_test_near(got, expected, tolerance);
}

// Peak of the process's working set so far. Decoders fill the buffers they
// allocate, so a large allocation shows here (Wine keeps no peak of private
// bytes).
uint64_t peak_working_set()
{
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    return GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters) ? counters.PeakWorkingSetSize : 0;
}

// The fixture pattern (see tests/data/byext/make-fixtures.sh), 4 x 2.
const std::vector<uint32_t> kPattern = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0x80FFFFFF,
                                        0xFF000000, 0xFFFFFF00, 0x4000FFFF, 0xFFC86432};
const std::vector<uint32_t> kOpaque = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF,
                                       0xFF000000, 0xFFFFFF00, 0xFF00FFFF, 0xFFC86432};
const std::vector<uint32_t> kGrey = {0xFF000000, 0xFF3C3C3C, 0xFF787878, 0xFFB4B4B4,
                                     0xFFF0F0F0, 0xFFFFFFFF, 0xFF1E1E1E, 0xFF5A5A5A};
// Radiance HDR holds linear light; stb_image maps it to 8 bits with gamma
// 2.2, so 200, 100, 50 (stored as 200/256...) come back as 228, 166, 121.
const std::vector<uint32_t> kHdr = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF,
                                    0xFF000000, 0xFFFFFF00, 0xFF00FFFF, 0xFFE4A679};
// The SVG leaves (3, 0) empty: transparent black.
const std::vector<uint32_t> kSvg = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0x00000000,
                                    0xFF000000, 0xFFFFFF00, 0xFF00FFFF, 0xFFC86432};
// 2 x 2 indexed PSD: red, blue / lime, white.
const std::vector<uint32_t> kSquare = {0xFFFF0000, 0xFF0000FF, 0xFF00FF00, 0xFFFFFFFF};

}  // namespace

TEST_F(ByExtensionTest, EveryFormatDecodesWithItsPixels)
{
    struct Row {
        const wchar_t* file;
        uint32_t width, height;
        const std::vector<uint32_t>& pixels;
        int tolerance;
    };
    const Row rows[] = {
        {L"pattern.tga", 4, 2, kPattern, 0},
        {L"pattern-rle.tga", 4, 2, kPattern, 0},
        {L"pattern.ppm", 4, 2, kOpaque, 0},
        {L"pattern.pnm", 4, 2, kOpaque, 0},
        {L"pattern.pgm", 4, 2, kGrey, 0},
        {L"pattern.hdr", 4, 2, kHdr, 1},
        {L"pattern.pic", 4, 2, kOpaque, 0},
        {L"pattern.qoi", 4, 2, kPattern, 0},
        {L"pattern.svg", 4, 2, kSvg, 0},
        {L"indexed-raw.psd", 2, 2, kSquare, 0},
        {L"indexed-rle.psd", 2, 2, kSquare, 0},
        {L"pattern.dds", 4, 2, kPattern, 0},
    };
    for (const Row& row : rows) {
        Loaded got = load(fixture(row.file));
        ASSERT_EQ(got.result, 0) << narrow(row.file);
        EXPECT_EQ(got.width, row.width);
        EXPECT_EQ(got.height, row.height);
        ASSERT_EQ(got.pixels.size(), row.pixels.size());
        for (size_t i = 0; i < row.pixels.size(); ++i)
            EXPECT_TRUE(same_pixel(got.pixels[i], row.pixels[i], row.tolerance))
                << narrow(row.file) << " pixel " << i << ": " << std::hex
                << got.pixels[i] << " expected " << row.pixels[i];
    }
}

TEST_F(ByExtensionTest, StbPsdKeepsOpaquePixelsOfAnRgbFile)
{
    Loaded got = load(fixture(L"pattern-rgba.psd"));
    ASSERT_EQ(got.result, 0);
    ASSERT_EQ(got.pixels.size(), kPattern.size());
    for (size_t i = 0; i < kPattern.size(); ++i) {
        if ((kPattern[i] >> 24) == 0xFF) {
            EXPECT_EQ(got.pixels[i], kPattern[i]) << i;
        }
    }
}

TEST_F(ByExtensionTest, QoiHeadersFailBeforeTheDecoderAllocates)
{
    // Passes the decoder's own guard (200,000,000 < 400,000,000 pixels): it
    // would allocate and fill 800 MB for these 22 bytes.
    const uint64_t before = peak_working_set();
    EXPECT_NE(load(write(L"huge.qoi", qoi_build(20000, 10000, 4, 0, 22))).result, 0);
    const uint64_t after = peak_working_set();
    EXPECT_LT(after - before, 64ull << 20) << "peak working set grew by " << (after - before);

    EXPECT_NE(load(write(L"short.qoi", qoi_build(4, 2, 4, 0, 21))).result, 0);
    EXPECT_NE(load(write(L"five.qoi", qoi_build(4, 2, 5, 0, 30))).result, 0);
}

TEST_F(ByExtensionTest, QoiChunksThatEndEarlyRepeatTheLastPixel)
{
    // One RGBA chunk, then straight to the 8-byte end marker.
    Bytes file = qoi_build(3, 2, 4, 0, 14);
    file.insert(file.end(), {0xFF, 10, 20, 30, 40, 0, 0, 0, 0, 0, 0, 0, 1});
    Loaded got = load(write(L"early.qoi", file));
    ASSERT_EQ(got.result, 0);
    EXPECT_EQ(got.pixels, std::vector<uint32_t>(6, 0x280A141Eu));
}

TEST_F(ByExtensionTest, StbHeadersFailBeforeStbAllocates)
{
    // An uncompressed 32-bit TGA header of 32768 x 32768 (within stb_image's
    // own side limit, 4 GiB of pixels) and nothing else.
    Bytes tga(18 + 4, 0);
    tga[2] = 2;
    put_le16(tga, 12, 32768);
    put_le16(tga, 14, 32768);
    tga[16] = 32;
    const uint64_t before = peak_working_set();
    EXPECT_NE(load(write(L"huge.tga", tga)).result, 0);
    put_le16(tga, 14, 1954);
    EXPECT_NE(load(write(L"large.tga", tga)).result, 0) << "32768 x 1954 is over 64,000,000 pixels";
    const uint64_t after = peak_working_set();
    EXPECT_LT(after - before, 64ull << 20) << "peak working set grew by " << (after - before);
}

TEST_F(ByExtensionTest, IndexedPsdThatOurReaderRefusesGoesToStbImageWhichRefusesItToo)
{
    // 4 x 1, one channel, PackBits: a literal of 5 bytes, one more than the
    // row holds; and a row one byte short.
    Bytes long_row = psd_indexed_build(1, 4, 1, 1, {0, 6, 4, 1, 2, 3, 4, 5});
    Bytes short_row = psd_indexed_build(1, 4, 1, 1, {0, 4, 2, 1, 2, 3});
    Bytes good_row = psd_indexed_build(1, 4, 1, 1, {0, 5, 3, 1, 2, 3, 4});
    EXPECT_NE(load(write(L"long.psd", long_row)).result, 0);
    EXPECT_NE(load(write(L"short.psd", short_row)).result, 0);
    Loaded good = load(write(L"good.psd", good_row));
    ASSERT_EQ(good.result, 0);
    // Default palette of the builder: index i is (i, 255 - i, i / 2).
    EXPECT_EQ(good.pixels, (std::vector<uint32_t>{0xFF01FE00, 0xFF02FD01, 0xFF03FC01, 0xFF04FB02}));
}

TEST_F(ByExtensionTest, SvgSizeIsRoundedAndLimited)
{
    Loaded rounded = load(fixture(L"size-100.4x50.5.svg"), false);
    ASSERT_EQ(rounded.result, 0);
    EXPECT_EQ(rounded.width, 100u);
    EXPECT_EQ(rounded.height, 51u);
    EXPECT_NE(load(fixture(L"size-40000x10.svg")).result, 0);
    EXPECT_NE(load(fixture(L"width-0-no-viewbox.svg")).result, 0);
    EXPECT_NE(load(write(L"text.svg", Bytes{'n', 'o', 't', ' ', 's', 'v', 'g'})).result, 0);
}

TEST_F(ByExtensionTest, ChoosesByTheLastExtensionOnly)
{
    Bytes tga = byext_read("pattern.tga");
    ASSERT_FALSE(tga.empty());
    EXPECT_EQ(load(write(L"upper.TGA", tga)).result, 0) << "extensions ignore case";
    EXPECT_EQ(load(write(L"picture.png.tga", tga)).result, 0);
    EXPECT_NE(load(write(L"picture.tga.xyz", tga)).result, 0) << "unknown extension";
    EXPECT_NE(load(write(L"no-extension", tga)).result, 0);
    EXPECT_NE(load(write(L"empty.tga", Bytes())).result, 0) << "0-byte file";
    EXPECT_NE(load(folder_ + L"missing.tga").result, 0);
    EXPECT_NE(load(L"").result, 0);
    EXPECT_NE(load(write(L"image.xcf", Bytes{'g', 'i', 'm', 'p', ' ', 'x', 'c', 'f'})).result, 0);
}

TEST_F(ByExtensionTest, XcfThroughTheXcfReader)
{
    // GIMP's file with GIMP's own composite beside it (tests/data/xcf).
    Loaded got = load(test_data_dir() + L"xcf\\layers-u8-rle.xcf");
    ASSERT_EQ(got.result, 0);
    const std::vector<uint8_t> rgba = test_data_read("xcf/layers-u8-rle.rgba");
    ASSERT_EQ(rgba.size(), 4ull * got.width * got.height);
    for (size_t i = 0; i < got.pixels.size(); ++i) {
        const uint8_t* p = &rgba[4 * i];
        uint32_t expected = (uint32_t(p[3]) << 24) | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
        EXPECT_TRUE(same_pixel(got.pixels[i], expected, 1)) << "pixel " << i << ": " << std::hex << got.pixels[i]
                                                             << " expected " << expected;
    }
}

TEST_F(ByExtensionTest, WicGroupFailsCleanlyForWhatNoCodecReads)
{
    Bytes garbage(512, 0x5A);
    for (const wchar_t* name : {L"photo.jxr", L"photo.heic", L"photo.heif", L"photo.dng", L"broken.dds"})
        EXPECT_NE(load(write(name, garbage)).result, 0) << narrow(name);
}

TEST(DecodeBitmaps, RgbaToBitmapChecksBufferAndSize)
{
    const uint8_t rgba[8] = {1, 2, 3, 4, 250, 251, 252, 253};
    GpImage* image = nullptr;
    ASSERT_EQ(decode_rgba_to_bitmap(rgba, 2, 1, &image), 0);
    EXPECT_EQ(test_pixel(image, 0, 0), 0x04010203u);
    EXPECT_EQ(test_pixel(image, 1, 0), 0xFDFAFBFCu);
    image_dispose(image);
    EXPECT_EQ(decode_rgba_to_bitmap(nullptr, 2, 1, &image), 1);
    EXPECT_EQ(image, nullptr);
    EXPECT_EQ(decode_rgba_to_bitmap(rgba, 32769, 1, &image), 1);
    EXPECT_EQ(decode_rgba_to_bitmap(rgba, 0, 1, &image), 1);
}

namespace {

// A solid PNG of the given size, encoded by GDI+.
Bytes encode_png(uint32_t width, uint32_t height)
{
    Bytes out;
    GpBitmap* bitmap = nullptr;
    if (GdipCreateBitmapFromScan0(static_cast<INT>(width), static_cast<INT>(height), 0, PixelFormat24bppRGB, nullptr,
                                  &bitmap) != Ok)
        return out;
    IStream* stream = nullptr;
    // GDI+'s built-in PNG encoder.
    const CLSID png = {0x557cf406, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
    if (SUCCEEDED(CreateStreamOnHGlobal(nullptr, TRUE, &stream)) &&
        GdipSaveImageToStream(bitmap, stream, &png, nullptr) == Ok) {
        STATSTG stat{};
        LARGE_INTEGER start{};
        ULONG got = 0;
        if (SUCCEEDED(stream->Stat(&stat, STATFLAG_NONAME)) && SUCCEEDED(stream->Seek(start, STREAM_SEEK_SET, nullptr))) {
            out.resize(static_cast<size_t>(stat.cbSize.QuadPart));
            if (FAILED(stream->Read(out.data(), static_cast<ULONG>(out.size()), &got)) || got != out.size())
                out.clear();
        }
    }
    if (stream)
        stream->Release();
    GdipDisposeImage(bitmap);
    return out;
}

}  // namespace

TEST(DecodeBitmaps, MemoryImagesUpToFourMillionPixels)
{
    Bytes at_limit = encode_png(2000, 2000);
    Bytes over_limit = encode_png(2001, 2000);
    ASSERT_FALSE(at_limit.empty());
    ASSERT_FALSE(over_limit.empty());
    GpImage* image = nullptr;
    ASSERT_TRUE(decode_bitmap_from_memory(at_limit.data(), at_limit.size(), &image));
    EXPECT_EQ(test_pixel_format(image), PixelFormat32bppARGB);
    UINT width = 0;
    GdipGetImageWidth(image, &width);
    EXPECT_EQ(width, 2000u);
    image_dispose(image);
    EXPECT_FALSE(decode_bitmap_from_memory(over_limit.data(), over_limit.size(), &image));
    EXPECT_EQ(image, nullptr);
    // A header announcing far more than the limit is refused before GDI+
    // allocates for it: a 60000 x 60000 JPEG frame in 2 KB, on which Wine's
    // decoder wrote past its buffer.
    for (const char* name :
         {"thumbs/huge-header.jpg", "decode/jpeg-60000-fill-padded.jpg", "decode/jpeg-60000-comment-padded.jpg"}) {
        const std::vector<uint8_t> huge_jpeg = test_data_read(name);
        ASSERT_FALSE(huge_jpeg.empty()) << name;
        EXPECT_FALSE(decode_bitmap_from_memory(huge_jpeg.data(), huge_jpeg.size(), &image)) << name;
        EXPECT_EQ(image, nullptr);
    }
    const uint8_t garbage[64] = {1, 2, 3};
    EXPECT_FALSE(decode_bitmap_from_memory(garbage, sizeof garbage, &image));
    EXPECT_FALSE(decode_bitmap_from_memory(garbage, 0, &image));
}
