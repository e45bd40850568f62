/*
 * Reduces a 32-bit bitmap to at most 256 palette colours by median cut. thumbcache_reduce_256
 * counts every pixel into a 15-bit bin with channel sums, lists the non-empty bins and starts one
 * box over the whole list. It then repeatedly splits the box of highest priority: split partitions
 * that box's slice of the list in place, and thumbcache_median_cut_box recomputes both halves. The
 * shared ThumbCacheReduction holds bins, list and boxes, and the boxes always cover disjoint,
 * adjacent slices of the list. Each palette entry is the pixel-weighted average of one box, and
 * each pixel is mapped through the index its bin records.
 */
#include "thumbs/thumbcache_reduce.h"

#include <cstdlib>
#include <cstring>

#include "thumbs/thumbcache_rules.h"

namespace {

// Channel 0 is blue, 1 green and any other value red, matching the pixels' byte order of blue,
// green, red.
uint8_t channel_of(const ThumbCacheBin& bin, uint8_t channel)
{
    return channel == 0 ? bin.blue : channel == 1 ? bin.green : bin.red;
}

// Splits box b at the median of its split channel. False when one side would
// stay empty.
bool split(ThumbCacheReduction* r, uint32_t b)
{
    ThumbCacheBox& box = r->boxes[b];
    // Histogram of the split channel over the box's bin averages, weighted by each bin's pixel
    // count.
    uint32_t histogram[256] = {};
    uint64_t total = 0;
    for (uint32_t i = box.first; i < box.end; ++i) {
        const ThumbCacheBin& bin = r->bins[r->list[i]];
        histogram[channel_of(bin, box.channel)] += bin.count;
        total += bin.count;
    }
    // Half the pixels, rounded up. With a total of 5, half is 3, so the cut is the first value
    // whose running count reaches 3.
    const uint64_t half = (total + 1) / 2;
    // This fallback applies when the loop never reaches half. The loop stops before maximum, so
    // bins at maximum are never counted, and a cut of maximum - 1 still puts those bins above it.
    uint32_t cut = box.maximum > 0 ? box.maximum - 1u : 0u;
    uint64_t running = 0;
    for (uint32_t v = box.minimum; v < box.maximum; ++v) {
        running += histogram[v];
        if (running >= half) {
            cut = v;
            break;
        }
    }
    // Bins above the cut go to the end of the range.
    uint32_t m = box.first, last = box.end;
    // Two-pointer partition: a bin above the cut is swapped with the last unchecked entry, and m
    // stays put to examine the entry swapped in. Afterwards [first, m) holds values up to the cut
    // and [m, end) the rest.
    while (m < last) {
        if (channel_of(r->bins[r->list[m]], box.channel) > cut) {
            --last;
            const uint16_t t = r->list[m];
            r->list[m] = r->list[last];
            r->list[last] = t;
        } else {
            ++m;
        }
    }
    // A cut that leaves every bin on one side cannot divide the box. The caller then zeroes the
    // box's priority so it is not picked again.
    if (m == box.first || m == box.end)
        return false;
    // The new box takes the upper part. box_count stays within THUMBCACHE_MAX_BOXES because the
    // caller splits only while it is below that.
    ThumbCacheBox& added = r->boxes[r->box_count++];
    added.first = m;
    added.end = box.end;
    box.end = m;
    // Both halves need a fresh channel, range and priority before the next pick.
    thumbcache_median_cut_box(&box, r->list, r->bins);
    thumbcache_median_cut_box(&added, r->list, r->bins);
    return true;
}

}  // namespace

ThumbCacheReduction* thumbcache_reduction_new()
{
    // The memory is not cleared here. thumbcache_reduce_256 clears the bins and resets the list
    // and box counts on every call.
    return static_cast<ThumbCacheReduction*>(malloc(sizeof(ThumbCacheReduction)));
}

void thumbcache_reduction_free(ThumbCacheReduction* reduction) { free(reduction); }

void thumbcache_median_cut_box(ThumbCacheBox* box, const uint16_t* list, const ThumbCacheBin* bins)
{
    // These are the per-channel extremes of the bin averages. With no bins, low stays above high;
    // the channel loop skips such channels, and minimum, maximum and priority fall back to 0.
    uint8_t low[3] = {255, 255, 255}, high[3] = {0, 0, 0};
    uint64_t pixels = 0;
    for (uint32_t i = box->first; i < box->end; ++i) {
        const ThumbCacheBin& bin = bins[list[i]];
        pixels += bin.count;
        for (uint8_t c = 0; c < 3; ++c) {
            const uint8_t v = channel_of(bin, c);
            if (v < low[c])
                low[c] = v;
            if (v > high[c])
                high[c] = v;
        }
    }
    uint32_t best = 0;
    uint8_t channel = 0;
    for (uint8_t c = 0; c < 3; ++c) {
        if (high[c] < low[c])
            continue;
        // Green's range counts double. Ranges of blue 40, green 30 and red 50 weigh 40, 60 and 50,
        // so green is chosen. On a tie the earlier channel stays, because only a strictly larger
        // range replaces it.
        const uint32_t range = static_cast<uint32_t>(high[c] - low[c]) * (c == 1 ? 2u : 1u);
        if (c == 0 || range > best) {
            best = range;
            channel = c;
        }
    }
    box->channel = channel;
    box->minimum = box->end > box->first ? low[channel] : 0;
    box->maximum = box->end > box->first ? high[channel] : 0;
    // A box of at most one bin cannot split. Otherwise many pixels over a wide range come first:
    // 100 pixels over a weighted range of 60 give 6000.
    box->priority = box->end - box->first <= 1 ? 0 : pixels * best;
}

bool thumbcache_reduce_256(ThumbCacheReduction* r, const uint8_t* pixels, uint32_t width, uint32_t height,
                           size_t stride, uint8_t* indices, size_t index_stride, uint8_t palette[1024],
                           uint32_t* colours)
{
    // Each row must hold width four-byte pixels, and each index row must hold width bytes.
    if (!r || !pixels || !indices || !palette || width < 1 || height < 1 || width > THUMBCACHE_MAX_SIDE ||
        height > THUMBCACHE_MAX_SIDE || stride < static_cast<size_t>(width) * 4 || index_stride < width)
        return false;
    memset(r->bins, 0, sizeof r->bins);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* p = pixels + y * stride;
        for (uint32_t x = 0; x < width; ++x, p += 4) {
            // The bin index comes from the top five bits of each channel, red highest. Red 255,
            // green 0 and blue 8 give 31 x 1024 + 0 + 1 = 31745.
            ThumbCacheBin& bin = r->bins[(p[2] >> 3) * 1024u + (p[1] >> 3) * 32u + (p[0] >> 3)];
            ++bin.count;
            bin.sum_blue += p[0];
            bin.sum_green += p[1];
            bin.sum_red += p[2];
        }
    }
    r->list_count = 0;
    for (uint32_t i = 0; i < THUMBCACHE_HISTOGRAM_BINS; ++i) {
        ThumbCacheBin& bin = r->bins[i];
        if (!bin.count)
            continue;
        r->list[r->list_count++] = static_cast<uint16_t>(i);
        // Rounded average of the bin's pixels: sums of 10 over 4 pixels give (10 + 2) / 4 = 3.
        bin.blue = static_cast<uint8_t>((bin.sum_blue + bin.count / 2) / bin.count);
        bin.green = static_cast<uint8_t>((bin.sum_green + bin.count / 2) / bin.count);
        bin.red = static_cast<uint8_t>((bin.sum_red + bin.count / 2) / bin.count);
    }
    r->box_count = 1;
    r->boxes[0].first = 0;
    r->boxes[0].end = r->list_count;
    thumbcache_median_cut_box(&r->boxes[0], r->list, r->bins);
    // Splits the highest-priority box (the first of equals) until 256 boxes exist or every box has
    // priority 0.
    while (r->box_count < THUMBCACHE_MAX_BOXES) {
        uint32_t pick = 0;
        for (uint32_t b = 1; b < r->box_count; ++b)
            if (r->boxes[b].priority > r->boxes[pick].priority)
                pick = b;
        if (r->boxes[pick].priority == 0)
            break;
        if (!split(r, pick))
            r->boxes[pick].priority = 0;
    }
    // Unused palette entries and the fourth byte of every entry stay 0.
    memset(palette, 0, 1024);
    for (uint32_t b = 0; b < r->box_count; ++b) {
        const ThumbCacheBox& box = r->boxes[b];
        uint64_t count = 0, blue = 0, green = 0, red = 0;
        for (uint32_t i = box.first; i < box.end; ++i) {
            ThumbCacheBin& bin = r->bins[r->list[i]];
            count += bin.count;
            blue += bin.sum_blue;
            green += bin.sum_green;
            red += bin.sum_red;
            // Every bin of the box records the box number as its palette index, which the mapping
            // pass below reads.
            bin.index = static_cast<uint8_t>(b);
        }
        if (count) {
            palette[b * 4 + 0] = static_cast<uint8_t>((blue + count / 2) / count);
            palette[b * 4 + 1] = static_cast<uint8_t>((green + count / 2) / count);
            palette[b * 4 + 2] = static_cast<uint8_t>((red + count / 2) / count);
        }
    }
    // Second pass over the pixels: each pixel takes its bin's index, so pixels sharing a bin share
    // a palette entry.
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* p = pixels + y * stride;
        uint8_t* out = indices + y * index_stride;
        for (uint32_t x = 0; x < width; ++x, p += 4)
            out[x] = r->bins[(p[2] >> 3) * 1024u + (p[1] >> 3) * 32u + (p[0] >> 3)].index;
    }
    if (colours)
        *colours = r->box_count;
    return true;
}
