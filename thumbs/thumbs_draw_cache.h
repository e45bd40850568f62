// The browser's drawing cache for the compact and 256-colour modes: each
// item keeps its thumbnail as a device-independent copy (BITMAPINFOHEADER,
// 256 colour-table entries, top-down rows); painting converts a copy once
// into a device-dependent bitmap and then only blits it, through one memory
// DC. 256 entries, the least recently used one is replaced.
//
//   ThumbDrawCache cache = {};
//   if (!thumbs_draw_cache_blit(&cache, dc, x, y, item->dib))
//       ...draw the copy directly...
//   thumbs_draw_cache_forget(&cache, item->dib); std::free(item->dib);   // before freeing a copy
//   thumbs_draw_cache_reset(&cache);                                     // with the item model
//
// Entries are found by the copy's address: every copy that is freed must be
// forgotten (or the cache reset) first, or a new copy at the same address
// would be drawn with the old picture. UI thread only.
#pragma once
#include <windows.h>

#include <cstdint>

constexpr int kThumbDrawCacheEntries = 256;

struct ThumbDrawEntry {
    const uint8_t* copy;  // the copy the bitmap was made from; null: free
    HBITMAP bitmap;
    uint64_t used;        // the use counter at the last use
};

struct ThumbDrawCache {
    ThumbDrawEntry entries[kThumbDrawCacheEntries];
    HDC dc;               // the memory DC, made on first use
    uint64_t counter;     // advanced on every use
};

// The bytes before a copy's rows: header and 256 colour-table entries.
constexpr size_t kThumbCopyHeader = sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD);

// The copy's device-dependent bitmap: the cached one, or one made now with
// CreateDIBitmap (compatible with `target`) into the least recently used
// entry. Null when it cannot be made.
HBITMAP thumbs_draw_cache_bitmap(ThumbDrawCache* cache, HDC target, const uint8_t* copy);

// Copies the copy's picture to (x, y) on target with BitBlt from its cached
// bitmap. False when the bitmap or the memory DC cannot be had or the blit
// fails; the caller then draws the copy itself.
bool thumbs_draw_cache_blit(ThumbDrawCache* cache, HDC target, int x, int y, const uint8_t* copy);

// Deletes the copy's entry, if any.
void thumbs_draw_cache_forget(ThumbDrawCache* cache, const uint8_t* copy);

// Deletes every entry and the memory DC.
void thumbs_draw_cache_reset(ThumbDrawCache* cache);
