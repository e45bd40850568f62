/*
 * Reduces RGBA pixels to at most 256 colours by median cut. A first pass bins every pixel that is
 * not fully transparent by its key, adding to the bin's count and channel sums. Each used bin then
 * gets rounded channel means, and its key is listed in ascending order. Boxes are contiguous runs
 * of that key list. The box with the highest priority is split again and again until the palette
 * budget is reached or no box can be cut. Each box's pixel-weighted mean becomes a palette entry,
 * stored in its bins, and a second pass maps every pixel through its bin.
 */
#include "save/png_quantize.h"

#include <cstring>

#include "core/cancel_flag.h"
#include "image/image_alloc.h"
#include "image/image_limits.h"

namespace {

// Pixel loops poll cancel only when the index is a multiple of this, so at most 16,384 pixels pass
// between checks.
constexpr uint32_t kCancelEvery = 16384;
// 15 << 15 is 491,520. Keys are listed in ascending order, so every translucent key comes before
// every opaque one, and the two groups can start as separate boxes.
constexpr uint32_t kOpaqueKeys = 15u << 15;  // keys from here up have alpha level 15
// Multiplies each channel's range (R, G, B, A) when the split channel is chosen. A G range of 40
// scores 80 and beats an R range of 70, which scores 70.
const uint64_t kChannelWeight[4] = {1, 2, 1, 3};

// Scratch shared by the quantiser: bins indexed by key, the list of used keys that boxes slice
// into, and room for 256 boxes.
struct Work {
    QuantBin* bins;
    uint32_t* keys;
    QuantBox* boxes;
};

// Called once after allocation on every path, including when one of the three allocations failed.
void work_free(Work* work)
{
    image_free(work->bins);
    image_free(work->keys);
    image_free(work->boxes);
}

// The RGBA of pixel i at 8 bits (the high byte of 16-bit samples).
void pixel_at(const uint8_t* pixels, uint64_t i, unsigned stride, uint8_t rgba[4])
{
    const uint8_t* p = pixels + i * stride;
    // With 16-bit samples the stride is 8 and the step 2, so channel c reads byte 2c, the first
    // byte of its sample.
    const unsigned step = stride / 4;
    for (int c = 0; c < 4; ++c)
        rgba[c] = p[c * step];
}

// Cuts box `index` at its split channel's population median. False when it
// could not be cut (its priority is then 0).
bool split_box(Work* work, uint32_t index, uint32_t* box_count)
{
    QuantBox* box = &work->boxes[index];
    const int channel = box->channel;
    // Each bin mean is weighted by its pixel count, so the median follows pixels rather than
    // distinct colours.
    uint64_t histogram[256] = {};
    for (uint32_t i = 0; i < box->length; ++i) {
        const QuantBin& bin = work->bins[work->keys[box->first + i]];
        histogram[bin.mean[channel]] += bin.count;
    }
    // Rounds up: for a population of 5 the cut is the first value whose running count reaches 3.
    const uint64_t half = (box->population + 1) / 2;
    uint64_t sum = 0;
    unsigned cut = box->minimum;
    for (unsigned v = box->minimum; v <= box->maximum; ++v) {
        sum += histogram[v];
        cut = v;
        if (sum >= half)
            break;
    }
    // Keeps values equal to the maximum out of the front part. With minimum 10, maximum 12 and
    // nearly all pixels at 12, the cut 12 becomes 11.
    if (box->maximum > 0 && cut > static_cast<unsigned>(box->maximum) - 1)
        cut = box->maximum - 1u;

    // Keys at or below the cut stay in front, the others form the new box.
    uint32_t* keys = work->keys + box->first;
    uint32_t low = 0;
    uint32_t high = box->length;
    // A key swapped in from the tail is tested next, because low does not advance. The loop ends
    // with low equal to the number of keys at or below the cut.
    while (low < high) {
        if (work->bins[keys[low]].mean[channel] <= cut) {
            ++low;
        } else {
            --high;
            const uint32_t t = keys[low];
            keys[low] = keys[high];
            keys[high] = t;
        }
    }
    // When every key lands on one side, zeroing the priority stops the caller from choosing this
    // box forever.
    if (low == 0 || low == box->length) {
        box->priority = 0;
        return false;
    }
    // The caller splits only while box_count is below the budget of at most 256, so this slot lies
    // inside the boxes array.
    QuantBox* added = &work->boxes[(*box_count)++];
    std::memset(added, 0, sizeof(*added));
    added->first = box->first + low;
    added->length = box->length - low;
    box->length = low;
    // Both halves are measured again, since their population, ranges and split channel change with
    // their keys.
    encode_quant_box_measure(box, work->keys, work->bins);
    encode_quant_box_measure(added, work->keys, work->bins);
    return true;
}

}  // namespace

uint32_t encode_quant_key(const uint8_t rgba[4])
{
    const uint32_t a = rgba[3];
    // Alpha 224 to 254 all give level 14, and only 255 gives 15 (at or above kOpaqueKeys). For
    // example, A = 200 gives 12.
    const uint32_t level = a == 255 ? 15u : (a > 239 ? 14u : a >> 4);
    return (static_cast<uint32_t>(rgba[0]) >> 3) | ((static_cast<uint32_t>(rgba[1]) >> 3) << 5) |
           ((static_cast<uint32_t>(rgba[2]) >> 3) << 10) | (level << 15);
}

void encode_quant_box_measure(QuantBox* box, const uint32_t* key_list, const QuantBin* bins)
{
    // Starting at the extremes lets the first bin set both bounds. An empty box leaves them
    // crossed, which the length checks below cover.
    uint8_t lo[4] = {255, 255, 255, 255};
    uint8_t hi[4] = {0, 0, 0, 0};
    uint64_t population = 0;
    for (uint32_t i = 0; i < box->length; ++i) {
        const QuantBin& bin = bins[key_list[box->first + i]];
        population += bin.count;
        for (int c = 0; c < 4; ++c) {
            if (bin.mean[c] < lo[c])
                lo[c] = bin.mean[c];
            if (bin.mean[c] > hi[c])
                hi[c] = bin.mean[c];
        }
    }
    box->population = population;
    box->channel = 0;
    uint64_t widest = 0;
    for (int c = 0; c < 4; ++c) {
        // Only a strictly wider range replaces the choice, so ties keep the lower channel. A box
        // of identical means has widest 0 and channel 0.
        const uint64_t range = box->length > 0 ? static_cast<uint64_t>(hi[c] - lo[c]) * kChannelWeight[c] : 0;
        if (range > widest) {
            widest = range;
            box->channel = c;
        }
    }
    box->minimum = box->length > 0 ? lo[box->channel] : 0;
    box->maximum = box->length > 0 ? hi[box->channel] : 0;
    // 1,000 pixels over a weighted range of 30 give priority 30,000. A single key cannot be cut,
    // so it gets 0.
    box->priority = box->length > 1 ? population * widest : 0;
}

int32_t encode_png_quantize(const uint8_t* pixels, uint64_t pixel_count, int32_t depth, uint8_t** result)
{
    if (!result)
        return 1;
    *result = nullptr;
    if (!pixels || pixel_count < 1 || pixel_count > kImageMaxPixels || (depth != 8 && depth != 16))
        return 1;
    // 4 bytes per pixel at depth 8, and 8 at depth 16.
    const unsigned stride = 4u * static_cast<unsigned>(depth) / 8u;

    Work work = {};
    // Zeroed, because counts and sums are accumulated in place.
    work.bins = static_cast<QuantBin*>(image_alloc_array_zeroed(kQuantBins, sizeof(QuantBin)));
    work.keys = static_cast<uint32_t*>(image_alloc_array(kQuantBins, sizeof(uint32_t)));
    work.boxes = static_cast<QuantBox*>(image_alloc_array_zeroed(256, sizeof(QuantBox)));
    uint8_t* out = nullptr;
    bool ok = work.bins && work.keys && work.boxes;

    bool has_transparent = false;
    for (uint64_t i = 0; ok && i < pixel_count; ++i) {
        if (i % kCancelEvery == 0 && ui_cancel_requested()) {
            ok = false;
            break;
        }
        uint8_t rgba[4];
        pixel_at(pixels, i, stride, rgba);
        // Fully transparent pixels skip the histogram, since the output writes them all as (0, 0,
        // 0, 0).
        if (rgba[3] == 0) {
            has_transparent = true;
            continue;
        }
        QuantBin& bin = work.bins[encode_quant_key(rgba)];
        bin.count += 1;
        for (int c = 0; c < 4; ++c)
            bin.sum[c] += rgba[c];
    }

    uint32_t used = 0;
    uint32_t translucent = 0;
    if (ok) {
        for (uint32_t key = 0; key < kQuantBins; ++key) {
            QuantBin& bin = work.bins[key];
            if (bin.count == 0)
                continue;
            for (int c = 0; c < 4; ++c)
                bin.mean[c] = static_cast<uint8_t>((bin.sum[c] + bin.count / 2) / bin.count);
            work.keys[used++] = key;
            if (key < kOpaqueKeys)
                ++translucent;
        }
    }

    // Index 0 stays transparent black when fully transparent pixels exist.
    const uint32_t reserved = has_transparent ? 1 : 0;
    const uint32_t budget = 256 - reserved;
    uint32_t box_count = 0;
    uint8_t palette[256][4] = {};
    if (ok) {
        // Splits only divide a box, so no palette entry mixes translucent and opaque bins.
        if (translucent > 0)
            work.boxes[box_count++] = {0, translucent, 0, 0, 0, 0, 0};
        if (used > translucent)
            work.boxes[box_count++] = {translucent, used - translucent, 0, 0, 0, 0, 0};
        for (uint32_t b = 0; b < box_count; ++b)
            encode_quant_box_measure(&work.boxes[b], work.keys, work.bins);
        while (box_count < budget) {
            uint32_t chosen = 0;
            // Ties go to the lowest box index, since only a strictly higher priority replaces the
            // choice.
            for (uint32_t b = 1; b < box_count; ++b) {
                if (work.boxes[b].priority > work.boxes[chosen].priority)
                    chosen = b;
            }
            // With every pixel fully transparent no box exists, and the palette keeps only index
            // 0.
            if (box_count == 0 || work.boxes[chosen].priority == 0)
                break;
            split_box(&work, chosen, &box_count);
        }
        for (uint32_t b = 0; b < box_count; ++b) {
            const QuantBox& box = work.boxes[b];
            uint64_t total[4] = {};
            for (uint32_t i = 0; i < box.length; ++i) {
                const QuantBin& bin = work.bins[work.keys[box.first + i]];
                for (int c = 0; c < 4; ++c)
                    total[c] += bin.sum[c];
            }
            for (int c = 0; c < 4; ++c)
                palette[b + reserved][c] = static_cast<uint8_t>((total[c] + box.population / 2) / box.population);
            for (uint32_t i = 0; i < box.length; ++i)
                work.bins[work.keys[box.first + i]].palette = static_cast<uint16_t>(b + reserved);
        }
        out = static_cast<uint8_t*>(image_alloc_array(pixel_count, 4));
        ok = out != nullptr;
    }

    for (uint64_t i = 0; ok && i < pixel_count; ++i) {
        // i > 0 skips a poll at the start, since the first pass has just polled.
        if (i % kCancelEvery == 0 && i > 0 && ui_cancel_requested()) {
            ok = false;
            break;
        }
        uint8_t rgba[4];
        pixel_at(pixels, i, stride, rgba);
        uint8_t* o = out + i * 4;
        if (rgba[3] == 0)
            std::memset(o, 0, 4);
        else
            std::memcpy(o, palette[work.bins[encode_quant_key(rgba)].palette], 4);
    }

    work_free(&work);
    if (!ok) {
        image_free(out);
        return 1;
    }
    *result = out;
    return 0;
}
