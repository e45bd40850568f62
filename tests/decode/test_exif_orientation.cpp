// EXIF orientation read from file bytes (JPEG APP1 and TIFF pages) through
// the metadata reader's EXIF walk, and the rotate/flip codes that turn each
// orientation upright.
#include <gtest/gtest.h>

#include <vector>

#include "decode/exif_orientation.h"
#include "metadata/meta_exif.h"
#include "tests/decode/decode_test_files.h"

namespace {

using Bytes = std::vector<uint8_t>;

int orientation_of(const Bytes& b, uint32_t page)
{
    return meta_exif_orientation(b.data(), b.size(), page);
}

void put16(Bytes* b, uint16_t v) { b->push_back(static_cast<uint8_t>(v)), b->push_back(static_cast<uint8_t>(v >> 8)); }
void put32(Bytes* b, uint32_t v) { put16(b, static_cast<uint16_t>(v)), put16(b, static_cast<uint16_t>(v >> 16)); }

// A little-endian TIFF whose IFD n holds one orientation entry of value
// values[n] (type SHORT), chained in order; next_of_last closes the chain.
Bytes tiff_with(const std::vector<uint16_t>& values, uint32_t next_of_last = 0, uint16_t type = 3)
{
    Bytes b{'I', 'I', 42, 0};
    put32(&b, 8);
    for (size_t i = 0; i < values.size(); ++i) {
        const uint32_t ifd = static_cast<uint32_t>(b.size());
        put16(&b, 1);
        put16(&b, 0x0112);
        put16(&b, type);
        put32(&b, 1);
        put16(&b, values[i]);
        put16(&b, 0);
        put32(&b, i + 1 < values.size() ? ifd + 18 : next_of_last);
    }
    return b;
}

}  // namespace

TEST(DecodeExifOrientation, JpegFixturesCarryTheirOrientation)
{
    const char* files[] = {"orient-1.jpg", "orient-2.jpg", "orient-3.jpg", "orient-4.jpg",
                           "orient-5.jpg", "orient-6.jpg", "orient-7.jpg", "orient-8.jpg"};
    for (int n = 1; n <= 8; ++n) {
        const Bytes b = decode_test_read(files[n - 1]);
        ASSERT_FALSE(b.empty()) << files[n - 1];
        EXPECT_EQ(orientation_of(b, 0), n) << files[n - 1];
        EXPECT_EQ(orientation_of(b, 1), 0) << "a JPEG has one page";
    }
    EXPECT_EQ(orientation_of(decode_test_read("orient-6-truncated.jpg"), 0), 6);  // the EXIF block is near the start
    EXPECT_EQ(orientation_of(decode_test_read("png8-rgba.png"), 0), 0);
    EXPECT_EQ(orientation_of(Bytes{}, 0), 0);
}

TEST(DecodeExifOrientation, TiffPages)
{
    const Bytes pages = decode_test_read("pages.tif");
    ASSERT_FALSE(pages.empty());
    EXPECT_EQ(orientation_of(pages, 0), 1);
    EXPECT_EQ(orientation_of(pages, 1), 6);
    EXPECT_EQ(orientation_of(pages, 2), 0);

    EXPECT_EQ(orientation_of(tiff_with({3, 8, 5}), 2), 5);
    EXPECT_EQ(orientation_of(tiff_with({9}), 0), 0);         // outside 1..8
    EXPECT_EQ(orientation_of(tiff_with({6}, 0, 4), 0), 0);   // LONG instead of SHORT
    // A chain that points back to its first IFD ends at the asked page
    // instead of walking forever.
    EXPECT_EQ(orientation_of(tiff_with({2, 4}, 8), 3), 4);
    EXPECT_EQ(orientation_of(tiff_with({2, 4}, 8), 100000), 2);
    EXPECT_EQ(orientation_of(tiff_with({2, 4}, 8), 100001), 0);  // beyond the page limit
    Bytes cut = tiff_with({6});
    cut.resize(cut.size() - 5);  // the next-IFD pointer is missing
    EXPECT_EQ(orientation_of(cut, 0), 0);
}

TEST(DecodeExifOrientation, JpegFrameSize)
{
    struct Case {
        const char* file;
        bool found;
        uint32_t width, height;
    } const cases[] = {
        {"orient-1.jpg", true, 16, 32},          {"orient-6.jpg", true, 32, 16},
        {"jpeg-65000-header.jpg", true, 65000, 65000}, {"png8-rgba.png", false, 0, 0},
        {"pages.tif", false, 0, 0},
        // 1,100 fill bytes or empty comment segments before the frame: not
        // one step each, the frame is still found.
        {"jpeg-60000-fill-padded.jpg", true, 60000, 60000}, {"jpeg-60000-comment-padded.jpg", true, 60000, 60000},
        // Stray bytes are skipped as decoders skip them: a 00 after SOI,
        // an FF 00 pair in front of a comment that holds a fake frame header.
        {"jpeg-60000-stray-zero.jpg", true, 60000, 60000}, {"jpeg-60000-behind-ff00.jpg", true, 60000, 60000},
        {"jpeg-stray-text.jpg", true, 16, 32}, {"jpeg-stray-zeros.jpg", true, 16, 32},
    };
    for (const Case& c : cases) {
        const Bytes b = decode_test_read(c.file);
        ASSERT_FALSE(b.empty()) << c.file;
        DecodeMemorySource memory{b.data(), b.size()};
        uint32_t w = 0, h = 0;
        EXPECT_EQ(decode_jpeg_frame(decode_memory_byte_source(&memory), &w, &h) == DECODE_JPEG_FRAME, c.found) << c.file;
        if (c.found) {
            EXPECT_EQ(w, c.width) << c.file;
            EXPECT_EQ(h, c.height) << c.file;
        }
    }
    // DHT (C4) is no frame header; a frame header with height 0 leaves the
    // height to a later DNL segment: unknown here. A header cut short is unknown.
    const Bytes dht_then_sof = {0xFF, 0xD8, 0xFF, 0xC4, 0, 2, 0xFF, 0xC2, 0, 11, 8, 0, 20, 0, 30, 1, 1, 0x11, 0};
    const Bytes height_zero = {0xFF, 0xD8, 0xFF, 0xC0, 0, 11, 8, 0, 0, 0, 30, 1, 1, 0x11, 0};
    const Bytes cut = {0xFF, 0xD8, 0xFF, 0xC0, 0, 11, 8, 0, 20};
    uint32_t w = 0, h = 0;
    DecodeMemorySource a{dht_then_sof.data(), dht_then_sof.size()};
    EXPECT_EQ(decode_jpeg_frame(decode_memory_byte_source(&a), &w, &h), DECODE_JPEG_FRAME);
    EXPECT_EQ(w, 30u);
    EXPECT_EQ(h, 20u);
    DecodeMemorySource b{height_zero.data(), height_zero.size()};
    EXPECT_EQ(decode_jpeg_frame(decode_memory_byte_source(&b), &w, &h), DECODE_JPEG_NO_FRAME);
    DecodeMemorySource c{cut.data(), cut.size()};
    EXPECT_EQ(decode_jpeg_frame(decode_memory_byte_source(&c), &w, &h), DECODE_JPEG_NO_FRAME);
}

// The walk to the frame is bounded by the bytes it reads, not by a count of
// segments: 100,000 empty comment segments are walked, a frame behind more
// fill or stray bytes than the bound allows is not found, and no walk reads
// beyond it.
TEST(DecodeExifOrientation, JpegFrameBehindLongPadding)
{
    const Bytes frame = {0xFF, 0xC0, 0, 11, 8, 0xEA, 0x60, 0xEA, 0x60, 1, 1, 0x11, 0, 0xFF, 0xDA, 0, 8};
    struct Case {
        const char* name;
        Bytes padding;
        bool found;
    } const cases[] = {
        {"100,000 empty comments", [] {
             Bytes b;
             for (int i = 0; i < 100000; ++i)
                 b.insert(b.end(), {0xFF, 0xFE, 0, 2});
             return b;
         }(), true},
        {"a megabyte of fill", Bytes(1u << 20, 0xFF), true},
        {"fill past the read bound", Bytes(kDecodeJpegHeaderReadLimit + 1, 0xFF), false},
        {"a megabyte of stray zeros", Bytes(1u << 20, 0x00), true},
        {"stray bytes past the read bound", Bytes(kDecodeJpegHeaderReadLimit + 1, 0x20), false},
    };
    for (const Case& c : cases) {
        Bytes file = {0xFF, 0xD8};
        file.insert(file.end(), c.padding.begin(), c.padding.end());
        file.insert(file.end(), frame.begin(), frame.end());
        struct Counted {
            DecodeMemorySource memory;
            uint64_t requested;
        } counted = {{file.data(), file.size()}, 0};
        DecodeByteSource source = decode_memory_byte_source(&counted.memory);
        source.context = &counted;
        source.read = [](void* context, uint64_t offset, uint8_t* dst, uint32_t n) {
            auto* self = static_cast<Counted*>(context);
            self->requested += n;
            const DecodeByteSource inner = decode_memory_byte_source(&self->memory);
            return inner.read(inner.context, offset, dst, n);
        };
        uint32_t w = 0, h = 0;
        EXPECT_EQ(decode_jpeg_frame(source, &w, &h) == DECODE_JPEG_FRAME, c.found) << c.name;
        if (c.found) {
            EXPECT_EQ(w, 60000u) << c.name;
            EXPECT_EQ(h, 60000u) << c.name;
        }
        EXPECT_LE(counted.requested, kDecodeJpegHeaderReadLimit) << c.name;
    }
}

TEST(DecodeExifOrientation, RotateFlipSteps)
{
    struct Case {
        int orientation, count, first, second;
    } const cases[] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 1, 4, 0}, {3, 1, 2, 0}, {4, 1, 6, 0},
                       {5, 2, 6, 1}, {6, 1, 1, 0}, {7, 2, 4, 1}, {8, 1, 3, 0}, {9, 0, 0, 0}};
    for (const Case& c : cases) {
        int steps[2] = {-1, -1};
        EXPECT_EQ(decode_orientation_steps(c.orientation, steps), c.count) << c.orientation;
        if (c.count > 0) {
            EXPECT_EQ(steps[0], c.first) << c.orientation;
        }
        if (c.count > 1) {
            EXPECT_EQ(steps[1], c.second) << c.orientation;
        }
    }
    for (int n = 0; n <= 9; ++n)
        EXPECT_EQ(decode_orientation_swaps_axes(n), n >= 5 && n <= 8) << n;
}
