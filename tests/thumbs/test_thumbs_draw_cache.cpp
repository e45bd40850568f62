// The browser's drawing cache: 300 solid copies (8-bit with a colour table
// and 32-bit, sizes varying) through 256 entries each draw their own
// colour; the least recently used entry goes; a forgotten copy is made
// again from its new pixels; a reset frees everything.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "thumbs/thumbs_draw_cache.h"

namespace {

// Each channel is masked to 0..255, so the products wrap; for example i = 1 gives RGB(53, 137,
// 226).
COLORREF colour_of(int i)
{
    return RGB((i * 53) & 0xFF, (i * 97 + 40) & 0xFF, (255 - i * 29) & 0xFF);
}

// A copy as the browser keeps it: header, 256 colour-table entries, top-down rows.
std::vector<uint8_t> make_copy(int width, int height, int bits, COLORREF colour)
{
    // DIB rows are padded to a multiple of four bytes; for example width 5 gives (40 + 31) / 32 *
    // 4 = 8 bytes at 8 bits and (160 + 31) / 32 * 4 = 20 bytes at 32 bits.
    const size_t stride = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
    // The buffer starts zeroed, so row padding and every colour-table entry but 7 stay zero; the
    // rows begin at kThumbCopyHeader, after the header and its table.
    std::vector<uint8_t> copy(kThumbCopyHeader + stride * static_cast<size_t>(height), 0);
    auto* header = reinterpret_cast<BITMAPINFOHEADER*>(copy.data());
    header->biSize = sizeof(BITMAPINFOHEADER);
    header->biWidth = width;
    // A negative height marks top-down rows, so row 0 is the top one; the test later reads
    // -biHeight back as the height.
    header->biHeight = -height;
    header->biPlanes = 1;
    header->biBitCount = static_cast<WORD>(bits);
    header->biCompression = BI_RGB;
    auto* table = reinterpret_cast<RGBQUAD*>(copy.data() + sizeof(BITMAPINFOHEADER));
    uint8_t* rows = copy.data() + kThumbCopyHeader;
    // The value 0x00RRGGBB lands in memory as the bytes B, G, R, 0, which is how a 32-bit BI_RGB
    // pixel is stored.
    const uint32_t pixel = (static_cast<uint32_t>(GetRValue(colour)) << 16) | (GetGValue(colour) << 8) | GetBValue(colour);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Every 8-bit pixel points at table entry 7, so the colour comes only from the table;
            // 32-bit pixels carry it directly.
            if (bits == 8)
                rows[stride * y + x] = 7;
            else
                std::memcpy(rows + stride * y + 4 * x, &pixel, 4);
        }
    // Entry 7 is written for both depths; a 32-bit copy ignores its table.
    table[7] = RGBQUAD{GetBValue(colour), GetGValue(colour), GetRValue(colour), 0};
    return copy;
}

// A 64 x 64 top-down 32-bit DIB section selected into a memory DC, so whatever the cache draws can
// be read straight from bits.
struct Canvas {
    HDC dc = nullptr;
    HBITMAP dib = nullptr;
    HGDIOBJ old = nullptr;
    uint32_t* bits = nullptr;
    Canvas()
    {
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = 64;
        info.bmiHeader.biHeight = -64;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* pixels = nullptr;
        dc = CreateCompatibleDC(nullptr);
        dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
        bits = static_cast<uint32_t*>(pixels);
        // The previous bitmap is kept so the destructor can select it back before deleting the
        // DIB.
        old = SelectObject(dc, dib);
    }
    ~Canvas()
    {
        SelectObject(dc, old);
        DeleteObject(dib);
        DeleteDC(dc);
    }
    COLORREF at(int x, int y) const
    {
        // GDI may batch drawing calls, so it is flushed before the pixel memory is read.
        GdiFlush();
        const uint32_t p = bits[y * 64 + x];
        return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }
    void clear() const
    {
        GdiFlush();
        std::memset(bits, 0, 64 * 64 * 4);
    }
};

// Counts the entries that hold a copy pointer; an empty entry has a null copy.
int occupied(const ThumbDrawCache& cache)
{
    int n = 0;
    for (const ThumbDrawEntry& e : cache.entries)
        n += e.copy != nullptr;
    return n;
}

// Matches by buffer address only, never by content, which is why new pixels in a reused buffer
// still count as cached until forgotten.
bool cached(const ThumbDrawCache& cache, const std::vector<uint8_t>& copy)
{
    for (const ThumbDrawEntry& e : cache.entries)
        if (e.copy == copy.data())
            return true;
    return false;
}

TEST(ThumbsDrawCache, EveryCopyDrawsItsOwnColourThroughTheLeastRecentlyUsedEntries)
{
    Canvas canvas;
    ThumbDrawCache* cache = new ThumbDrawCache{};
    std::vector<std::vector<uint8_t>> copies;
    // Widths run 1..37 and heights 1..41; odd i gives 32-bit copies, even i 8-bit ones, and 300
    // copies overflow the 256 entries.
    for (int i = 0; i < 300; ++i)
        copies.push_back(make_copy(1 + i % 37, 1 + (i * 7) % 41, i % 2 ? 32 : 8, colour_of(i)));
    for (int i = 0; i < 300; ++i) {
        SCOPED_TRACE(i);
        canvas.clear();
        ASSERT_TRUE(thumbs_draw_cache_blit(cache, canvas.dc, 2, 3, copies[i].data()));
        const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(copies[i].data());
        EXPECT_EQ(canvas.at(2, 3), colour_of(i));
        // biHeight is negative, so 3 - biHeight - 1 is the last row; for i = 0 (1 x 1) this is the
        // point (2, 3) itself.
        EXPECT_EQ(canvas.at(2 + header->biWidth - 1, 3 - header->biHeight - 1), colour_of(i));
        // At most 2 + 37 = 39 here, inside the 64-pixel canvas, and the canvas was cleared to
        // black before this draw.
        EXPECT_EQ(canvas.at(2 + header->biWidth, 3), RGB(0, 0, 0)) << "no wider than the copy";
    }
    // 300 copies through 256 entries in order evict the oldest 44, copies 0..43, leaving 44..299.
    EXPECT_EQ(occupied(*cache), kThumbDrawCacheEntries);
    EXPECT_FALSE(cached(*cache, copies[43]));
    EXPECT_TRUE(cached(*cache, copies[44]));

    // A hit hands out the same bitmap; the used entry is no longer the oldest.
    const HBITMAP first = thumbs_draw_cache_bitmap(cache, canvas.dc, copies[44].data());
    EXPECT_EQ(thumbs_draw_cache_bitmap(cache, canvas.dc, copies[44].data()), first);
    // Copy 0 misses and takes the least recently used entry; 44 was just used, so 45 is now the
    // oldest and goes.
    ASSERT_TRUE(thumbs_draw_cache_blit(cache, canvas.dc, 0, 0, copies[0].data()));
    EXPECT_TRUE(cached(*cache, copies[44]));
    EXPECT_FALSE(cached(*cache, copies[45]));
    EXPECT_EQ(canvas.at(0, 0), colour_of(0));

    // New pixels in the same buffer: without forgetting, the old picture;
    // forgotten, the new one.
    std::vector<uint8_t>& reused = copies[299];
    // Same size and depth as copy 299 (width 1 + 3 = 4, height 1 + 2093 % 41 = 3, odd so 32-bit),
    // so the byte counts match and the memcpy fits.
    const std::vector<uint8_t> other = make_copy(1 + 299 % 37, 1 + (299 * 7) % 41, 32, RGB(1, 2, 3));
    std::memcpy(reused.data(), other.data(), other.size());
    ASSERT_TRUE(thumbs_draw_cache_blit(cache, canvas.dc, 0, 0, reused.data()));
    // The entry is found by address, so the cached bitmap from the old pixels is drawn.
    EXPECT_EQ(canvas.at(0, 0), colour_of(299));
    thumbs_draw_cache_forget(cache, reused.data());
    EXPECT_FALSE(cached(*cache, reused));
    ASSERT_TRUE(thumbs_draw_cache_blit(cache, canvas.dc, 0, 0, reused.data()));
    EXPECT_EQ(canvas.at(0, 0), RGB(1, 2, 3));

    // Reset must empty every entry and drop the cache's DC.
    thumbs_draw_cache_reset(cache);
    EXPECT_EQ(occupied(*cache), 0);
    EXPECT_EQ(cache->dc, nullptr);
    delete cache;
}

}  // namespace
