// The PNG front end of the web-export tool: a GDI+ image or a source PNG's
// own bytes into a stream, lossless or reduced to 256 colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>
#include <objidl.h>

#include "image/image_gdiplus.h"
#include "image/source_bytes.h"
#include "save/png_image.h"
#include "tests/image/gdiplus_fixture.h"
#include "tests/save/png_test_support.h"
#include "tests/support/test_paths.h"

namespace {

// Runs encode_png_image into a memory stream; the bytes written, or empty
// when it failed.
std::vector<uint8_t> encode(Gdiplus::GpImage* image, SourceBytes* bytes, int level, bool lossless)
{
    // Returns the bytes written on success (result 0), or an empty vector when stream creation or
    // encoding fails.
    IStream* stream = nullptr;
    std::vector<uint8_t> out;
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream)))
        return out;
    if (encode_png_image(image, bytes, level, stream, lossless) == 0) {
        ULARGE_INTEGER end = {};
        LARGE_INTEGER zero = {};
        // Seeking 0 from the current position returns where writing stopped, which is the length
        // of the output.
        stream->Seek(zero, STREAM_SEEK_CUR, &end);
        HGLOBAL memory = nullptr;
        GetHGlobalFromStream(stream, &memory);
        const uint8_t* data = static_cast<const uint8_t*>(GlobalLock(memory));
        out.assign(data, data + end.QuadPart);
        GlobalUnlock(memory);
    }
    stream->Release();
    return out;
}

// Copies the file into a SourceBytes of the same size. Returns null if allocation fails, and the
// caller releases the result with image_bytes_release.
SourceBytes* source_from(const std::vector<uint8_t>& file)
{
    SourceBytes* bytes = image_bytes_create(file.size());
    if (bytes)
        std::memcpy(image_bytes_data(bytes), file.data(), file.size());
    return bytes;
}

// The six pixels cover opaque, half, quarter and zero alpha. An exact match for 0x40abcdef shows
// that colour under partial alpha comes back unrounded.
TEST(PngImage, GdiplusPixelsComeOutAsRgba)
{
    const std::vector<uint32_t> argb = {0xff102030, 0x80ff0000, 0x00000000, 0xff00ff00, 0xff0000ff, 0x40abcdef};
    Gdiplus::GpImage* image = test_bitmap_argb(3, 2, argb);
    ASSERT_NE(image, nullptr);
    const std::vector<uint8_t> png = encode(image, nullptr, 0, true);
    image_dispose(image);
    ASSERT_FALSE(png.empty());
    const PngTestPixels decoded = png_test_decode(png.data(), png.size(), 8);
    ASSERT_TRUE(decoded.ok);
    ASSERT_EQ(decoded.width, 3u);
    for (size_t i = 0; i < argb.size(); ++i) {
        const uint8_t* p = &decoded.rgba[i * 4];
        // Decoded bytes are R, G, B, A, reassembled here as 0xAARRGGBB.
        const uint32_t back = (uint32_t(p[3]) << 24) | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
        EXPECT_EQ(back, argb[i]) << i;
    }
}

// The output may be no larger than the source and must decode identically at the source's own bit
// depth (16 for deep16). It must also carry the same ancillary chunks.
TEST(PngImage, SourceBytesLosslessKeepsDepthChunksAndNeverGrows)
{
    for (const char* name : {"deep16.png", "photo_plain.png"}) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> file = test_data_read(std::string("save/") + name);
        ASSERT_FALSE(file.empty());
        SourceBytes* bytes = source_from(file);
        // The GDI+ image is not used when source bytes are given.
        const std::vector<uint8_t> png = encode(nullptr, bytes, 2, true);
        image_bytes_release(bytes);
        ASSERT_FALSE(png.empty());
        EXPECT_LE(png.size(), file.size());
        const unsigned depth = png_test_file_depth(file.data(), file.size());
        EXPECT_TRUE(png_test_decode(png.data(), png.size(), depth).rgba ==
                    png_test_decode(file.data(), file.size(), depth).rgba);
        std::vector<std::string> want = png_test_ancillary(file.data(), file.size());
        std::vector<std::string> got = png_test_ancillary(png.data(), png.size());
        // Both lists are sorted, so chunk order may change but the set may not.
        std::sort(want.begin(), want.end());
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, want);
    }
}

TEST(PngImage, LossySixteenBitSourceIsWrittenAtEightBitsWithoutChunks)
{
    const std::vector<uint8_t> file = test_data_read("save/deep16.png");
    SourceBytes* bytes = source_from(file);
    const std::vector<uint8_t> png = encode(nullptr, bytes, 0, false);
    image_bytes_release(bytes);
    // The 8-byte signature plus the 25-byte IHDR chunk makes 33 bytes. Byte 24 is IHDR's bit
    // depth: 8 + 4 length + 4 type + 4 width + 4 height.
    ASSERT_GE(png.size(), 33u);
    EXPECT_LE(png[24], 8);
    const PngTestPixels decoded = png_test_decode(png.data(), png.size(), 8);
    EXPECT_TRUE(decoded.ok);
    EXPECT_EQ(decoded.width, 40u);
    EXPECT_EQ(decoded.height, 30u);

    const std::vector<uint8_t> plain = test_data_read("save/photo_plain.png");
    bytes = source_from(plain);
    const std::vector<uint8_t> lossy = encode(nullptr, bytes, 0, false);
    image_bytes_release(bytes);
    ASSERT_FALSE(lossy.empty());
    // The lossy path writes no ancillary chunks.
    EXPECT_TRUE(png_test_ancillary(lossy.data(), lossy.size()).empty());
}

TEST(PngImage, BrokenSourceFails)
{
    std::vector<uint8_t> file = test_data_read("save/screen.png");
    file.resize(file.size() / 2);
    SourceBytes* bytes = source_from(file);
    // A PNG cut in half is refused, and so is a call with neither an image nor source bytes.
    EXPECT_TRUE(encode(nullptr, bytes, 0, true).empty());
    image_bytes_release(bytes);
    EXPECT_TRUE(encode(nullptr, nullptr, 0, true).empty());
}

}  // namespace
