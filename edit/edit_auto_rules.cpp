/*
 * Builds one 256-entry lookup table per colour channel from statistics of a pixel region, then
 * maps the region through those tables. The contrast modes collect alpha-weighted histograms, find
 * black and white points that cut 0.5 % of the weight at each end, and stretch between them. The
 * colour mode bins weakly coloured mid-tones on a chromaticity plane, takes their weighted centre
 * and turns it into clamped per-channel gains. Every table builder starts from the identity, so
 * each early return leaves the pixels unchanged, and pixels with alpha 0 are neither counted nor
 * changed.
 */
#include "edit/edit_auto_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "image/image_limits.h"

namespace {

constexpr int kBlue = 0, kGreen = 1, kRed = 2;

// The chromaticity plane of the colour-cast estimate: u and v each -31..31,
// stored at index value + 32.
constexpr int kChromaSize = 64;
constexpr int kChromaOffset = 32;
constexpr int kChromaLimit = 31;
// Only bins this close to neutral weigh in the centre, and those nearer to
// neutral weigh more: a strongly coloured object is no cast.
constexpr int kCentreLimit = 23;

uint8_t round_level(double value)
{
    // The negated test also sends NaN to 0; other values round halves up, so 127.5 becomes 128.
    if (!(value > 0.0))
        return 0;
    if (value >= 255.0)
        return 255;
    return static_cast<uint8_t>(std::floor(value + 0.5));
}

uint8_t* channel_table(EditAutoTables* tables, int channel)
{
    return channel == kBlue ? tables->blue : channel == kGreen ? tables->green : tables->red;
}

// The first level from below whose cumulative weight exceeds threshold; 255
// when none up to 254 does.
int low_level(const uint64_t* histogram, uint64_t threshold)
{
    uint64_t sum = 0;
    for (int v = 0; v < 255; ++v) {
        sum += histogram[v];
        if (sum > threshold)
            return v;
    }
    return 255;
}

// The first level from 255 down to 1 whose cumulative weight from the top
// exceeds threshold; 0 when none does.
int high_level(const uint64_t* histogram, uint64_t threshold)
{
    uint64_t sum = 0;
    for (int v = 255; v >= 1; --v) {
        sum += histogram[v];
        if (sum > threshold)
            return v;
    }
    return 0;
}

// (difference x 64) / s rounded to the nearest integer, halves away from 0.
int chroma_coordinate(int difference, int s)
{
    // Example: r - g = 30 with s = 300 gives (1920 + 150) / 300 = 6; -30 gives -2070 / 300 = -6,
    // since integer division truncates toward zero.
    const int half = difference >= 0 ? s / 2 : -(s / 2);
    return (difference * 64 + half) / s;
}

double limited_gain(double factor)
{
    // A factor of 0 takes the top gain; a negative factor gives a negative gain, which the lower
    // clamp lifts to 0.75.
    if (factor == 0.0)
        return 4.0 / 3.0;
    const double gain = 1.0 / factor;
    if (gain < 0.75)
        return 0.75;
    return std::min(gain, 4.0 / 3.0);
}

}  // namespace

void edit_auto_identity(EditAutoTables* tables)
{
    for (int v = 0; v < 256; ++v) {
        tables->blue[v] = static_cast<uint8_t>(v);
        tables->green[v] = static_cast<uint8_t>(v);
        tables->red[v] = static_cast<uint8_t>(v);
    }
}

bool edit_auto_region(uint32_t width, uint32_t height, bool has_selection, int64_t left, int64_t top, int64_t right,
                      int64_t bottom, PixelRect* region)
{
    *region = PixelRect{};
    if (!image_size_ok(width, height))
        return false;
    if (!has_selection) {
        left = top = 0;
        right = width;
        bottom = height;
    }
    // Example: a selection from -10 to 50 on a 40-wide image becomes left 0 and right 40, a region
    // 40 wide; after the check below every edge lies within the image, so the int32 casts keep the
    // values.
    left = std::max<int64_t>(left, 0);
    top = std::max<int64_t>(top, 0);
    right = std::min<int64_t>(right, width);
    bottom = std::min<int64_t>(bottom, height);
    if (right <= left || bottom <= top)
        return false;
    *region = PixelRect{static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right - left),
                        static_cast<int32_t>(bottom - top)};
    return true;
}

bool edit_auto_region_view(const PixelView& whole, const PixelRect& region, PixelView* part)
{
    *part = PixelView{};
    if (!image_view_is_valid(whole) || !image_view_contains_rect(whole, region))
        return false;
    // The part starts region.x pixels of 4 bytes into row region.y and keeps whole's stride, so
    // each of its rows is the matching stretch of a row of whole.
    part->data = image_view_row(whole, static_cast<uint32_t>(region.y)) + static_cast<size_t>(region.x) * 4;
    part->width = static_cast<uint32_t>(region.width);
    part->height = static_cast<uint32_t>(region.height);
    part->stride = whole.stride;
    return true;
}

uint64_t edit_auto_histograms(const PixelView& view, const PixelRect& area, uint64_t histograms[3][256])
{
    if (!image_view_is_valid(view) || !image_view_contains_rect(view, area))
        return 0;
    // The histograms are added to, not cleared, so callers pass zeroed arrays.
    uint64_t total = 0;
    for (int32_t y = 0; y < area.height; ++y) {
        const uint8_t* p = image_view_row(view, static_cast<uint32_t>(area.y + y)) + static_cast<size_t>(area.x) * 4;
        for (int32_t x = 0; x < area.width; ++x, p += 4) {
            const uint32_t alpha = p[3];
            if (!alpha)
                continue;
            histograms[kBlue][p[0]] += alpha;
            histograms[kGreen][p[1]] += alpha;
            histograms[kRed][p[2]] += alpha;
            total += alpha;
        }
    }
    return total;
}

void edit_auto_contrast_tables(const PixelView& view, int32_t mode, EditAutoTables* tables)
{
    edit_auto_identity(tables);
    if (!image_view_is_valid(view))
        return;
    const int32_t width = static_cast<int32_t>(view.width), height = static_cast<int32_t>(view.height);
    PixelRect area{0, 0, width, height};
    if (mode == EDIT_AUTO_LUCKY) {
        // A frame or vignette at the edges would otherwise set the black
        // and white points.
        const int32_t bx = width / 20, by = height / 20;
        // Example: a 100 x 60 view gives bx 5 and by 3, an area of 90 x 54 at (5, 3); below 20
        // pixels on a side the margin there is 0.
        area = PixelRect{bx, by, width - 2 * bx, height - 2 * by};
    }
    uint64_t histograms[3][256] = {};
    const uint64_t total = edit_auto_histograms(view, area, histograms);
    if (total == 0)
        return;

    const uint64_t threshold = total / 200;  // 0.5 % at either end
    // Example: 10,000 opaque pixels weigh 2,550,000, so the threshold is 12,750, the weight of 50
    // such pixels.
    int low[3], high[3];
    // spread ends as the widest single-channel range; lowest and highest end as the common range
    // over all three channels.
    int spread = -256, lowest = 255, highest = 0;
    for (int c = 0; c < 3; ++c) {
        low[c] = low_level(histograms[c], threshold);
        high[c] = high_level(histograms[c], threshold);
        spread = std::max(spread, high[c] - low[c]);
        lowest = std::min(lowest, low[c]);
        highest = std::max(highest, high[c]);
    }
    // With a range of 15 levels or less, the stretch would multiply level differences by 17 or
    // more, so the tables stay the identity.
    if (spread <= 15 || highest - lowest <= 15)
        return;

    for (int c = 0; c < 3; ++c) {
        // Mode 1 stretches every channel between the common lowest and highest; mode 0 moves each
        // end 30 % toward the channel's own. Example: highest 240, high[c] 200, lowest 10 and
        // low[c] 30 give top 228 and bottom 16, so level 16 maps to 0 and 228 to 255.
        double top = highest, bottom = lowest;
        if (mode == EDIT_AUTO_LUCKY) {
            top += (high[c] - highest) * 0.3;
            bottom += (low[c] - lowest) * 0.3;
        }
        // Skipping leaves this channel's table at the identity while the others are stretched.
        if (top - bottom < 16.0)
            continue;
        uint8_t* table = channel_table(tables, c);
        for (int v = 0; v < 256; ++v)
            table[v] = round_level((v - bottom) * 255.0 / (top - bottom));
    }
}

bool edit_colour_cast_gains(const PixelView& view, EditColourGains* gains)
{
    *gains = EditColourGains{};
    if (!image_view_is_valid(view))
        return false;
    uint64_t bins[kChromaSize][kChromaSize] = {};
    for (uint32_t y = 0; y < view.height; ++y) {
        const uint8_t* p = image_view_row(view, y);
        for (uint32_t x = 0; x < view.width; ++x, p += 4) {
            if (!p[3])
                continue;
            const int b = p[0], g = p[1], r = p[2];
            const int mn = std::min({b, g, r}), mx = std::max({b, g, r}), s = b + g + r;
            // Only mid-tones with little colour of their own tell the cast.
            if (mn <= 7 || mx > 247 || s < 48 || s > 717 || mx - mn > 96)
                continue;
            // u compares red with green and v compares blue with green, both scaled by 64 over the
            // pixel's sum so that brightness drops out.
            const int u = chroma_coordinate(r - g, s), v = chroma_coordinate(b - g, s);
            if (u < -kChromaLimit || u > kChromaLimit || v < -kChromaLimit || v > kChromaLimit)
                continue;
            bins[u + kChromaOffset][v + kChromaOffset] += p[3];
        }
    }
    // At most 64e6 pixels x 255 x 24 x 24 x 23 in the sums: far inside 64 bits.
    uint64_t weight_sum = 0;
    int64_t u_sum = 0, v_sum = 0;
    for (int u = -kCentreLimit; u <= kCentreLimit; ++u) {
        for (int v = -kCentreLimit; v <= kCentreLimit; ++v) {
            // Weights fall from 576 at the neutral bin to 24 at u = 23, v = 0; bins further than
            // 23 from neutral were filled but weigh nothing.
            const uint64_t weight = static_cast<uint64_t>((24 - std::abs(u)) * (24 - std::abs(v))) *
                                    bins[u + kChromaOffset][v + kChromaOffset];
            weight_sum += weight;
            u_sum += static_cast<int64_t>(weight) * u;
            v_sum += static_cast<int64_t>(weight) * v;
        }
    }
    if (weight_sum == 0)
        return false;
    // mu and mv come out as roughly the weighted means of (r - g) / s and (b - g) / s.
    const double mu = static_cast<double>(u_sum) / (64.0 * static_cast<double>(weight_sum));
    const double mv = static_cast<double>(v_sum) / (64.0 * static_cast<double>(weight_sum));
    // Example: mu 0.03 and mv 0 give a red factor of 1.06 and green and blue factors of 0.97, so
    // the gains are about 0.943 for red and 1.031 for green and blue.
    gains->red = limited_gain(1.0 + 2.0 * mu - mv);
    gains->green = limited_gain(1.0 - mu - mv);
    gains->blue = limited_gain(1.0 + 2.0 * mv - mu);
    return true;
}

void effect_estimate_colour_cast(const PixelView& view, EditAutoTables* tables)
{
    edit_auto_identity(tables);
    EditColourGains gains;
    if (!edit_colour_cast_gains(view, &gains))
        return;
    for (int v = 0; v < 256; ++v) {
        // Example: a gain of 1.031 maps 250 to 257.75, which round_level clamps to 255.
        tables->blue[v] = round_level(v * gains.blue);
        tables->green[v] = round_level(v * gains.green);
        tables->red[v] = round_level(v * gains.red);
    }
}

void edit_auto_apply_tables(const PixelView& view, const EditAutoTables& tables)
{
    if (!image_view_is_valid(view))
        return;
    for (uint32_t y = 0; y < view.height; ++y) {
        uint8_t* p = image_view_row(view, y);
        for (uint32_t x = 0; x < view.width; ++x, p += 4) {
            // Alpha-0 pixels were left out of the statistics and keep their colour values
            // unchanged.
            if (!p[3])
                continue;
            p[0] = tables.blue[p[0]];
            p[1] = tables.green[p[1]];
            p[2] = tables.red[p[2]];
        }
    }
}

bool edit_auto_adjust_view(const PixelView& view, int32_t mode)
{
    if (!image_view_is_valid(view) || mode < EDIT_AUTO_LUCKY || mode > EDIT_AUTO_COLOUR)
        return false;
    EditAutoTables tables;
    if (mode == EDIT_AUTO_COLOUR)
        effect_estimate_colour_cast(view, &tables);
    else
        edit_auto_contrast_tables(view, mode, &tables);
    edit_auto_apply_tables(view, tables);
    return true;
}
