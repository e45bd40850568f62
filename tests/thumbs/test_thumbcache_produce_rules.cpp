// The parts of thumbnail production that need no Win32: the fit into the
// cell, the median cut of the 256-colour mode, the EXIF thumbnail walk over
// files exiftool wrote, and the TIFF header size read before GDI+.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "tests/support/test_paths.h"
#include "thumbs/thumbcache_exif.h"
#include "thumbs/thumbcache_reduce.h"
#include "thumbs/thumbcache_sizes.h"

namespace {

TEST(ThumbCacheFit, LongerSideBecomes196)
{
    struct Case {
        uint32_t w, h, fw, fh;
    } const cases[] = {{4000, 1000, 196, 49}, {1, 5000, 1, 196}, {5000, 1, 196, 1}, {200, 200, 196, 196},
                       {100, 50, 196, 98},    {1000, 4000, 49, 196}, {3, 2, 196, 130}};
    for (const Case& c : cases) {
        uint32_t fw = 0, fh = 0;
        thumbcache_fit(c.w, c.h, &fw, &fh);
        EXPECT_EQ(fw, c.fw) << c.w << "x" << c.h;
        EXPECT_EQ(fh, c.fh) << c.w << "x" << c.h;
    }
}

struct Pixels {
    uint32_t width, height;
    std::vector<uint8_t> bgrx;
};

// n distinct colours, each in a 15-bit bin of its own, repeated over a
// 200 x 200 picture.
Pixels distinct_colours(uint32_t n)
{
    Pixels p{200, 200, std::vector<uint8_t>(200 * 200 * 4)};
    for (uint32_t i = 0; i < 200 * 200; ++i) {
        const uint32_t c = (i / 7) % n;  // runs of 7 pixels
        // Spread the bins over all three channels; the low 3 bits vary too,
        // so that the bin's average is the colour itself only when exact.
        p.bgrx[i * 4 + 0] = static_cast<uint8_t>((c % 32) * 8 + 5);
        p.bgrx[i * 4 + 1] = static_cast<uint8_t>(((c / 32) % 32) * 8 + 3);
        p.bgrx[i * 4 + 2] = static_cast<uint8_t>((c * 7 % 32) * 8 + 6);
    }
    return p;
}

TEST(ThumbCacheReduce, ExactPalettesUpTo256Colours)
{
    ThumbCacheReduction* r = thumbcache_reduction_new();
    ASSERT_NE(r, nullptr);
    for (uint32_t n : {1u, 2u, 37u, 255u, 256u}) {
        const Pixels p = distinct_colours(n);
        std::vector<uint8_t> indices(200 * 200);
        uint8_t palette[1024];
        uint32_t used = 0;
        ASSERT_TRUE(thumbcache_reduce_256(r, p.bgrx.data(), 200, 200, 800, indices.data(), 200, palette, &used));
        EXPECT_EQ(used, n);
        size_t wrong = 0;
        for (uint32_t i = 0; i < 200 * 200; ++i)
            wrong += std::memcmp(palette + indices[i] * 4, &p.bgrx[i * 4], 3) != 0;
        EXPECT_EQ(wrong, 0u) << n << " colours";
        for (uint32_t e = used; e < 256; ++e)
            EXPECT_EQ(palette[e * 4] | palette[e * 4 + 1] | palette[e * 4 + 2] | palette[e * 4 + 3], 0) << e;
    }
    thumbcache_reduction_free(r);
}

TEST(ThumbCacheReduce, ManyColoursStayClose)
{
    // A smooth three-channel gradient: every one of 40,000 pixels differs.
    Pixels p{200, 200, std::vector<uint8_t>(200 * 200 * 4)};
    for (uint32_t y = 0; y < 200; ++y)
        for (uint32_t x = 0; x < 200; ++x) {
            uint8_t* px = &p.bgrx[(y * 200 + x) * 4];
            px[0] = static_cast<uint8_t>(x * 255 / 199);
            px[1] = static_cast<uint8_t>(y * 255 / 199);
            px[2] = static_cast<uint8_t>((x + y) * 255 / 398);
        }
    ThumbCacheReduction* r = thumbcache_reduction_new();
    ASSERT_NE(r, nullptr);
    std::vector<uint8_t> indices(203 * 200);
    uint8_t palette[1024];
    uint32_t used = 0;
    // A padded index stride and a picture of odd width.
    ASSERT_TRUE(thumbcache_reduce_256(r, p.bgrx.data(), 199, 200, 800, indices.data(), 203, palette, &used));
    EXPECT_EQ(used, 256u);
    int worst = 0;
    for (uint32_t y = 0; y < 200; ++y)
        for (uint32_t x = 0; x < 199; ++x)
            for (int c = 0; c < 3; ++c) {
                const int d = std::abs(palette[indices[y * 203 + x] * 4 + c] - p.bgrx[(y * 200 + x) * 4 + c]);
                worst = d > worst ? d : worst;
            }
    EXPECT_LE(worst, 24);
    // Bad sizes are refused.
    EXPECT_FALSE(thumbcache_reduce_256(r, p.bgrx.data(), 201, 1, 804, indices.data(), 204, palette, &used));
    EXPECT_FALSE(thumbcache_reduce_256(r, p.bgrx.data(), 200, 200, 799, indices.data(), 200, palette, &used));
    EXPECT_FALSE(thumbcache_reduce_256(r, p.bgrx.data(), 0, 1, 800, indices.data(), 200, palette, &used));
    thumbcache_reduction_free(r);
}

TEST(ThumbCacheReduce, SplitChannelCountsGreenTwice)
{
    struct Case {
        uint8_t blue_hi, green_hi, red_hi;
        uint8_t channel;
    } const cases[] = {
        {100, 50, 0, 0},   // green 2 x 50 ties with blue: blue comes first
        {100, 51, 0, 1},   // green's 102 wins
        {100, 50, 101, 2}, // red's 101 beats both 100s
        {0, 0, 0, 0},      // one colour: no range at all
    };
    for (const Case& c : cases) {
        ThumbCacheBin bins[2] = {};
        bins[0].count = 3;
        bins[1].count = 5;
        bins[1].blue = c.blue_hi;
        bins[1].green = c.green_hi;
        bins[1].red = c.red_hi;
        const uint16_t list[2] = {0, 1};
        ThumbCacheBox box = {0, 2, 9, 9, 9, 0};
        thumbcache_median_cut_box(&box, list, bins);
        EXPECT_EQ(box.channel, c.channel) << int(c.blue_hi) << "," << int(c.green_hi) << "," << int(c.red_hi);
        const uint32_t range = c.channel == 0 ? c.blue_hi : c.channel == 1 ? c.green_hi * 2u : c.red_hi;
        EXPECT_EQ(box.priority, 8u * range);
        ThumbCacheBox single = {1, 2, 0, 0, 0, 7};
        thumbcache_median_cut_box(&single, list, bins);
        EXPECT_EQ(single.priority, 0u);
    }
}

struct MemoryFile {
    std::vector<uint8_t> bytes;
    DecodeMemorySource memory;
    DecodeByteSource source;
    explicit MemoryFile(std::vector<uint8_t> b) : bytes(std::move(b))
    {
        memory = {bytes.data(), bytes.size()};
        source = decode_memory_byte_source(&memory);
    }
};

TEST(ThumbCacheExif, ThumbnailsOfToolMadeFiles)
{
    struct Case {
        const char* file;
        bool found;
        int orientation;
    } const cases[] = {
        {"thumbs/wide-orient6.jpg", true, 6},  // IFD1 without its own: the photo's
        {"thumbs/thumb-ifd1.jpg", true, 1},    // IFD1's own tag wins over IFD0's 6
        {"thumbs/broken.jpg", false, 0},
        {"decode/orient-6.jpg", false, 0},      // EXIF without a thumbnail
        {"thumbs/wide.png", false, 0},
    };
    for (const Case& c : cases) {
        MemoryFile file(test_data_read(c.file));
        ASSERT_FALSE(file.bytes.empty()) << c.file;
        ThumbCacheExifThumb thumb;
        EXPECT_EQ(thumbcache_read_exif_thumbnail(&file.source, nullptr, &thumb), c.found) << c.file;
        if (c.found) {
            EXPECT_EQ(thumb.orientation, c.orientation) << c.file;
            ASSERT_GT(thumb.length, 3u);
            ASSERT_LE(thumb.offset + thumb.length, thumb.segment_length);
            const uint8_t* t = thumb.segment + thumb.offset;
            EXPECT_TRUE(t[0] == 0xFF && t[1] == 0xD8 && t[thumb.length - 2] == 0xFF && t[thumb.length - 1] == 0xD9);
            // The same bytes lie in the file right there.
            const uint8_t* in_file = nullptr;
            for (size_t i = 0; i + thumb.length <= file.bytes.size() && !in_file; ++i)
                if (std::memcmp(&file.bytes[i], t, thumb.length) == 0)
                    in_file = &file.bytes[i];
            EXPECT_NE(in_file, nullptr);
        }
        thumbcache_exif_thumb_free(&thumb);
    }
}

TEST(ThumbCacheExif, WalkStopsAtTheScanAndAtDamage)
{
    const std::vector<uint8_t> photo = test_data_read("thumbs/wide-orient6.jpg");
    ASSERT_GT(photo.size(), 100u);
    // The APP1 behind a start of scan is never reached.
    std::vector<uint8_t> late = {0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x02};
    late.insert(late.end(), photo.begin() + 2, photo.end());
    // Fill bytes and a TEM marker before the APP1 are walked over.
    std::vector<uint8_t> filled = {0xFF, 0xD8, 0xFF, 0xFF, 0xFF, 0x01};
    filled.insert(filled.end(), photo.begin() + 2, photo.end());
    // A segment length of 1 ends the walk.
    std::vector<uint8_t> short_length = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x01};
    short_length.insert(short_length.end(), photo.begin() + 2, photo.end());
    // The APP1 cut off inside: its bytes cannot all be read.
    std::vector<uint8_t> cut(photo.begin(), photo.begin() + 300);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool found;
    } cases[] = {{"late", late, false}, {"filled", filled, true}, {"short", short_length, false},
                 {"cut", cut, false}};
    for (Case& c : cases) {
        MemoryFile file(c.bytes);
        ThumbCacheExifThumb thumb;
        EXPECT_EQ(thumbcache_read_exif_thumbnail(&file.source, nullptr, &thumb), c.found) << c.name;
        thumbcache_exif_thumb_free(&thumb);
    }
}

// A source that counts what the walk asks of it: the bytes, and the reads of
// a given size. Its file is FF D8 followed by `body` repeated, size bytes in
// all, so a file of a gigabyte needs no memory.
struct CountingFile {
    std::vector<uint8_t> body;
    uint64_t size;
    uint32_t watched_size;
    uint64_t requested = 0, watched_reads = 0;
    DecodeByteSource source() { return {this, read, size}; }
    static bool read(void* context, uint64_t offset, uint8_t* dst, uint32_t n)
    {
        auto* self = static_cast<CountingFile*>(context);
        self->requested += n;
        self->watched_reads += n == self->watched_size;
        // Far more than any bound: an unbounded walk is stopped here.
        if (self->requested > (64u << 20) || offset > self->size || self->size - offset < n)
            return false;
        for (uint32_t i = 0; i < n; ++i) {
            const uint64_t at = offset + i;
            dst[i] = at < 2 ? (at == 0 ? 0xFF : 0xD8) : self->body[(at - 2) % self->body.size()];
        }
        return true;
    }
};

TEST(ThumbCacheExif, FillBytesAreReadWithinABound)
{
    CountingFile file{{0xFF}, 1ull << 30, 0};
    const DecodeByteSource source = file.source();
    ThumbCacheExifThumb thumb;
    EXPECT_FALSE(thumbcache_read_exif_thumbnail(&source, nullptr, &thumb));
    EXPECT_LE(file.requested, THUMBCACHE_EXIF_READ_LIMIT);
    thumbcache_exif_thumb_free(&thumb);
}

bool g_walk_cancelled = false;
int g_cancel_asks = 0;
bool cancel_on_third_ask()
{
    g_walk_cancelled = ++g_cancel_asks >= 3;
    return g_walk_cancelled;
}

TEST(ThumbCacheExif, CancelStopsTheWalk)
{
    // APP1 segments of 1,000 bytes that hold no EXIF: each is read whole.
    std::vector<uint8_t> app1 = {0xFF, 0xE1, 0x03, 0xE8};
    app1.resize(4 + 998, 'x');
    CountingFile endless{app1, 1ull << 30, 998};
    const DecodeByteSource source = endless.source();
    ThumbCacheExifThumb thumb;
    EXPECT_FALSE(thumbcache_read_exif_thumbnail(&source, cancel_on_third_ask, &thumb));
    EXPECT_TRUE(g_walk_cancelled);
    EXPECT_EQ(endless.watched_reads, 2u);
    thumbcache_exif_thumb_free(&thumb);

    CountingFile uncancelled{app1, 1ull << 30, 998};
    const DecodeByteSource all = uncancelled.source();
    EXPECT_FALSE(thumbcache_read_exif_thumbnail(&all, nullptr, &thumb));
    EXPECT_GT(uncancelled.watched_reads, 100u);
    thumbcache_exif_thumb_free(&thumb);
}

TEST(ThumbCacheSizes, TiffHeaderSizes)
{
    struct Case {
        const char* file;
        bool read;
        uint32_t w, h;
    } const cases[] = {{"thumbs/wide.tif", true, 4000, 1000},
                       {"thumbs/tall.tif", true, 1, 5000},
                       {"decode/pages.tif", true, 16, 32},
                       {"thumbs/wide.png", false, 0, 0}};
    for (const Case& c : cases) {
        MemoryFile file(test_data_read(c.file));
        ASSERT_FALSE(file.bytes.empty()) << c.file;
        uint32_t w = 0, h = 0;
        EXPECT_EQ(thumbcache_tiff_announced_size(&file.source, &w, &h), c.read) << c.file;
        if (c.read) {
            EXPECT_EQ(w, c.w) << c.file;
            EXPECT_EQ(h, c.h) << c.file;
        }
    }
}

}  // namespace
