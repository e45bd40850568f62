// The 256-colour thumbnail: a median cut over a 15-bit histogram, without
// dithering. No Win32 here; the caller hands in the 32-bit DIB's rows and
// builds the 8-bit DIB from what comes back.
//
//   ThumbCacheReduction* r = thumbcache_reduction_new();   // null: keep 32 bits
//   uint8_t palette[1024];
//   if (r && thumbcache_reduce_256(r, rows, w, h, stride, indices, index_stride, palette, &used)) ...
//   thumbcache_reduction_free(r);
//
// A picture of fewer than 257 distinct 15-bit colours, each bin holding one
// 24-bit colour, keeps every colour exactly: each such bin becomes a box.
#pragma once

#include <cstddef>
#include <cstdint>

enum : uint32_t {
    THUMBCACHE_HISTOGRAM_BINS = 32768,  // red5 x 1024 + green5 x 32 + blue5
    THUMBCACHE_MAX_BOXES = 256,
};

// One bin: its pixels, their channel sums, the rounded average colour and
// the palette index its box received.
struct ThumbCacheBin {
    uint32_t count;
    uint32_t sum_blue, sum_green, sum_red;
    uint8_t blue, green, red;
    uint8_t index;
};

// A range [first, end) of the list of non-empty bins, with its split
// channel (0 blue, 1 green, 2 red), that channel's range over the box's bin
// averages, and its priority (pixels x weighted range; 0 cannot split).
struct ThumbCacheBox {
    uint32_t first, end;
    uint8_t channel;
    uint8_t minimum, maximum;
    uint64_t priority;
};

// The working memory of one reduction (about 700 KB), reusable.
struct ThumbCacheReduction {
    ThumbCacheBin bins[THUMBCACHE_HISTOGRAM_BINS];
    uint16_t list[THUMBCACHE_HISTOGRAM_BINS];
    uint32_t list_count;
    ThumbCacheBox boxes[THUMBCACHE_MAX_BOXES];
    uint32_t box_count;
};

ThumbCacheReduction* thumbcache_reduction_new();
void thumbcache_reduction_free(ThumbCacheReduction* reduction);  // null allowed

// Recomputes a box's split channel (the widest range over the bins' average
// colours, green counted twice, the first of equals in the order blue,
// green, red), that range and its priority.
void thumbcache_median_cut_box(ThumbCacheBox* box, const uint16_t* list, const ThumbCacheBin* bins);

// Reduces width x height pixels (blue, green, red, unused; `stride` bytes
// per row; sides 1..200) to at most 256 colours. indices receives one byte
// per pixel in rows of index_stride bytes (at least width); palette 256
// entries of blue, green, red, 0 (unused entries 0). *colours the number of
// entries used. False for bad sizes.
bool thumbcache_reduce_256(ThumbCacheReduction* reduction, const uint8_t* pixels, uint32_t width, uint32_t height,
                           size_t stride, uint8_t* indices, size_t index_stride, uint8_t palette[1024],
                           uint32_t* colours);
