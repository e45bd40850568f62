/*
 * Tone-maps a region in place: each pixel's Rec. 709 luma is looked up in histogram-equalisation
 * tables of nearby tiles on three grids (12, 6 and 3 tiles per side, capped by the region's size),
 * blended bilinearly between tile centres and weighted into one target tone. build_tables fills
 * the histograms of all three grids in one pass over the pixels, then clips and accumulates them
 * into tables; the pixel loop then moves luma toward the target and applies that change as one
 * gain to blue, green and red. Transparent pixels are neither counted nor changed.
 * effect_local_tone_scale does the same blend for one grid alone.
 */
#include "edit/effect_local_tone.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "image/image_alloc.h"

namespace {

// Index of the tone_alloc call (0 for Y, 1 for the tables, 2 for the column positions) that
// returns null, set by effect_local_tone_fail_allocation; -1 lets every call through. It is one
// global for all callers.
int g_fail_allocation = -1;

void* tone_alloc(int index, uint64_t count, uint64_t size, bool zeroed = false)
{
    if (index == g_fail_allocation)
        return nullptr;
    return zeroed ? image_alloc_array_zeroed(count, size) : image_alloc_array(count, size);
}

// Maps a 0..100 setting to 0..1, clamping first, so 150 gives 1 and -5 gives 0.
float unit(int value)
{
    return static_cast<float>(std::clamp(value, 0, 100)) / 100.0f;
}

// Where luma v falls between two table entries; shared by the four tables a
// pixel reads, which all use the same position.
struct TablePos {
    uint32_t i;
    float frac;
};

// Scaling by 256/255 puts luma 255 exactly on entry 256; luma 100 gives a = 100.39, so i = 100 and
// frac = 0.39.
inline TablePos table_pos(float v)
{
    const float a = v * 256.0f / 255.0f;
    const auto i = static_cast<uint32_t>(a);
    return {i, a - static_cast<float>(i)};
}

inline float table_at(const float* table, TablePos pos)
{
    // Only luma 255 or above reaches 256; it takes that last entry directly, so no entry past 256
    // is read.
    if (pos.i >= 256)
        return table[256];
    return table[pos.i] + (table[pos.i + 1] - table[pos.i]) * pos.frac;
}

// One axis of the bilinear blend between tile centres: the two tiles around
// pixel index p and the fraction toward the second.
struct AxisPos {
    uint32_t t0;
    uint32_t t1;
    double f;
};

// Tile t spans the integer bounds t x size / tiles up to (t + 1) x size / tiles, and its centre is
// their mean: size 10 with 3 tiles gives bounds 0, 3, 6, 10 and centres 1.5, 4.5 and 8.
inline double tile_centre(uint32_t t, uint32_t tiles, uint32_t size)
{
    const uint64_t a = static_cast<uint64_t>(t) * size / tiles;
    const uint64_t b = static_cast<uint64_t>(t + 1) * size / tiles;
    return static_cast<double>(a + b) / 2.0;
}

AxisPos axis_pos(uint32_t p, uint32_t tiles, uint32_t size)
{
    const double g = p + 0.5;
    // r is the tile whose nominal centre lies at or before the pixel centre g: -1 before the first
    // centre and tiles - 1 after the last, where clamping makes t0 and t1 the same tile. With size
    // 10 and 3 tiles, p = 5 gives g = 5.5, r = 1, centres 4.5 and 8, f = 1 / 3.5 = 0.29; p = 0
    // gives r = -1, so both tiles are 0.
    const auto r = static_cast<int64_t>(std::floor(tiles * g / size - 0.5));
    const auto t0 = static_cast<uint32_t>(std::max<int64_t>(r, 0));
    const auto t1 = static_cast<uint32_t>(std::min<int64_t>(r + 1, tiles - 1));
    const double c0 = tile_centre(t0, tiles, size);
    const double c1 = tile_centre(t1, tiles, size);
    double f = 0.0;
    // Equal centres (one tile, or t0 == t1 at an edge) leave f at 0 rather than dividing by zero;
    // the clamp absorbs the gap between nominal and integer centres.
    if (c1 > c0)
        f = std::clamp((g - c0) / (c1 - c0), 0.0, 1.0);
    return {t0, t1, f};
}

// Columns are handled in blocks whose positions fit on the stack, so a scale
// needs no allocation of its own.
constexpr uint32_t kColumnBlock = 512;

// e^x for a float argument, evaluated in double and rounded once (within
// one unit in the last place of the C library's expf, which it matches in
// all but about one case in ten thousand). MinGW-w64's expf costs about
// 40 ns a call under Windows, ten times glibc's, and each pixel needs two
// or three.
inline float tone_exp(float x)
{
    // Arguments at or below -87, and NaN, which fails the comparison, go to the library's exp in
    // double instead of the reduction below.
    if (!(x > -87.0f))
        return static_cast<float>(std::exp(static_cast<double>(x)));
    const double t = static_cast<double>(x) * 1.4426950408889634;  // log2(e)
    const double n = std::floor(t + 0.5);
    const double r = (t - n) * 0.6931471805599453;  // |r| <= ln(2) / 2
    // e^r from its Taylor series up to r^9 / 9!, evaluated in Horner form from the highest term;
    // the result is e^r x 2^n.
    double p = 1.0 / 362880.0;
    p = p * r + 1.0 / 40320.0;
    p = p * r + 1.0 / 5040.0;
    p = p * r + 1.0 / 720.0;
    p = p * r + 1.0 / 120.0;
    p = p * r + 1.0 / 24.0;
    p = p * r + 1.0 / 6.0;
    p = p * r + 0.5;
    p = p * r + 1.0;
    p = p * r + 1.0;
    // 2^n is assembled as a double with n + 1023 in the exponent field and a zero mantissa.
    const uint64_t bits = static_cast<uint64_t>(static_cast<int64_t>(n) + 1023) << 52;
    double power;
    std::memcpy(&power, &bits, sizeof(power));
    return static_cast<float>(p * power);
}

inline uint8_t store_channel(float v)
{
    // Clamps to 0..255 and rounds halves up: 254.5 becomes 255, 0.4 becomes 0.
    if (v <= 0.0f)
        return 0;
    if (v >= 255.0f)
        return 255;
    return static_cast<uint8_t>(v + 0.5f);
}

}  // namespace

void effect_local_tone_fail_allocation(int index)
{
    g_fail_allocation = index;
}

// The same interpolated lookup the pixel loop performs, through table_pos and table_at.
float effect_local_tone_lookup(const float* table, float v)
{
    return table_at(table, table_pos(v));
}

namespace {

// The equalisation table of a tile from its histogram (clipped in place).
void table_from_bins(uint32_t* bins, uint32_t count, float clip, float* table)
{
    // A tile with no counted pixels gets the ramp k x 255 / 256, which through table_pos returns
    // every luma unchanged.
    if (count == 0) {
        for (uint32_t k = 0; k < kLocalToneTableSize; ++k)
            table[k] = static_cast<float>(k) * 255.0f / 256.0f;
        return;
    }
    // The clip limit per bin is clip times the mean bin count, rounded up, at least 1: clip 5.5
    // (strength 100) over 1024 pixels gives 22. Counts above it are cut and their excess is later
    // spread evenly over all 256 bins as share.
    const auto limit = std::max<uint32_t>(static_cast<uint32_t>(std::ceil(clip * static_cast<float>(count) / 256.0f)), 1u);
    uint32_t excess = 0;
    for (uint32_t k = 0; k < 256; ++k) {
        if (bins[k] > limit) {
            excess += bins[k] - limit;
            bins[k] = limit;
        }
    }
    // b fades the equalisation in tiles of fewer than 256 pixels, mixing b times the cumulative
    // histogram with 1 - b times the identity ramp; 64 pixels give b = 0.25.
    const float b = count > 255 ? 1.0f : static_cast<float>(count) / 256.0f;
    const float share = static_cast<float>(excess) / 256.0f;
    const float scale = 255.0f / static_cast<float>(count) * b;
    const float flat = (1.0f - b) * 255.0f / 256.0f;
    float sum = 0.0f;
    table[0] = 0.0f;
    // Entry k sums bins 0..k-1 plus k shares, so at k = 256 the sum reaches count and the entry is
    // 255 (1 - b) + 255 b = 255; entry 0 is always 0.
    for (uint32_t k = 1; k < kLocalToneTableSize; ++k) {
        sum += static_cast<float>(bins[k - 1]) + share;
        table[k] = static_cast<float>(k) * flat + sum * scale;
    }
}

// The bin is the truncated luma, capped so a luma of 255 or slightly above stays inside the 256
// bins.
inline uint32_t luma_bin(float v) { return std::min(static_cast<uint32_t>(v), 255u); }

}  // namespace

void effect_local_tone_tile_table(const uint8_t* buffer, const float* Y, uint32_t w, uint32_t x0, uint32_t x1,
                                  uint32_t y0, uint32_t y1, float clip, float* table)
{
    uint32_t bins[256] = {};
    uint32_t count = 0;
    for (uint32_t y = y0; y < y1; ++y) {
        const uint8_t* px = buffer + (static_cast<size_t>(y) * w + x0) * 4;
        const float* luma = Y + static_cast<size_t>(y) * w;
        for (uint32_t x = x0; x < x1; ++x, px += 4) {
            // Only pixels with non-zero alpha enter the histogram and the count, the same rule by
            // which the pixel loop skips pixels.
            if (px[3] == 0)
                continue;
            ++bins[luma_bin(luma[x])];
            ++count;
        }
    }
    table_from_bins(bins, count, clip, table);
}

namespace {

// One scale over the columns bx .. bx + bn - 1 of every row, with their
// positions between tile centres in `columns` (bn entries). Whole rows at
// once keep the planes' accesses sequential.
void scale_columns(const uint8_t* buffer, const float* Y, float* T, uint32_t w, uint32_t h, uint32_t tiles,
                   float weight, float clip, float* tables, uint32_t bx, uint32_t bn, AxisPos* columns,
                   bool build_tables)
{
    // A grid never has more tiles than pixels along an axis, so every tile is at least one pixel
    // wide and tall; a region 5 pixels high at 12 tiles gets 5 tile rows.
    const uint32_t rows = std::min(h, tiles);
    const uint32_t cols = std::min(w, tiles);
    // The tables cover the whole region, so only the first column block (bx == 0) builds them;
    // later blocks reuse them, and `tables` must hold rows x cols tables.
    if (build_tables) {
        for (uint32_t r = 0; r < rows; ++r) {
            const auto ty0 = static_cast<uint32_t>(static_cast<uint64_t>(r) * h / rows);
            const auto ty1 = static_cast<uint32_t>(static_cast<uint64_t>(r + 1) * h / rows);
            for (uint32_t c = 0; c < cols; ++c) {
                const auto tx0 = static_cast<uint32_t>(static_cast<uint64_t>(c) * w / cols);
                const auto tx1 = static_cast<uint32_t>(static_cast<uint64_t>(c + 1) * w / cols);
                effect_local_tone_tile_table(buffer, Y, w, tx0, tx1, ty0, ty1, clip,
                                             tables + (static_cast<size_t>(r) * cols + c) * kLocalToneTableSize);
            }
        }
    }
    const double wd = weight;
    for (uint32_t i = 0; i < bn; ++i)
        columns[i] = axis_pos(bx + i, cols, w);
    for (uint32_t y = 0; y < h; ++y) {
        const AxisPos row = axis_pos(y, rows, h);
        const float* row0 = tables + static_cast<size_t>(row.t0) * cols * kLocalToneTableSize;
        const float* row1 = tables + static_cast<size_t>(row.t1) * cols * kLocalToneTableSize;
        const double fy = row.f;
        const float* luma = Y + static_cast<size_t>(y) * w + bx;
        float* target = T + static_cast<size_t>(y) * w + bx;
        for (uint32_t i = 0; i < bn; ++i) {
            const AxisPos& col = columns[i];
            const TablePos pos = table_pos(luma[i]);
            const double a = table_at(row0 + col.t0 * kLocalToneTableSize, pos);
            const double b = table_at(row0 + col.t1 * kLocalToneTableSize, pos);
            const double c = table_at(row1 + col.t0 * kLocalToneTableSize, pos);
            const double e = table_at(row1 + col.t1 * kLocalToneTableSize, pos);
            // Bilinear blend of the four surrounding tile tables at one luma position, across
            // columns with col.f and down rows with fy; the weighted result is added to T, so T
            // must already hold zeros or the earlier scales' sums.
            const double result = (a + (b - a) * col.f) * (1.0 - fy) + (c + (e - c) * col.f) * fy;
            target[i] += static_cast<float>(result * wd);
        }
    }
}

}  // namespace

void effect_local_tone_scale(const uint8_t* buffer, const float* Y, float* T, uint32_t w, uint32_t h, uint32_t tiles,
                             float weight, float clip, float* tables)
{
    // Without a column buffer from the caller, the positions of one block of
    // columns at a time live on the stack.
    tiles = std::clamp(tiles, 1u, kLocalToneMaxTiles);
    // With kColumnBlock at 512, a region 1300 wide runs in blocks of 512, 512 and 276 columns.
    AxisPos columns[kColumnBlock];
    for (uint32_t bx = 0; bx < w; bx += kColumnBlock)
        scale_columns(buffer, Y, T, w, h, tiles, weight, clip, tables, bx, std::min(kColumnBlock, w - bx), columns,
                      bx == 0);
}

namespace {

// Tiles per side of the three scales, finest first; kTablesPerCall is their largest total, 144 +
// 36 + 9 = 189 tables, reached when both sides are at least 12 pixels.
constexpr uint32_t kScaleTiles[3] = {12, 6, 3};
constexpr uint32_t kTablesPerCall = 12 * 12 + 6 * 6 + 3 * 3;

// One of the three scales while the whole effect runs: its tiles, their
// tables, and where each column lies between tile centres.
struct Scale {
    // The scale's grid after capping by the region's height and width.
    uint32_t rows, cols;
    float weight;
    float* tables;      // rows x cols tables
    uint32_t* bins;     // rows x cols histograms of 256 bins
    uint32_t* tile_of;  // the tile column of every pixel column (w entries)
    AxisPos* columns;   // w entries
};

// The histograms of every tile of the three scales in one pass over the
// pixels (the same counts as effect_local_tone_tile_table's), then the
// tables.
void build_tables(const uint8_t* buffer, const float* Y, uint32_t w, uint32_t h, float clip, Scale* scales)
{
    // The current tile row of each scale; y only grows, so each row index advances once y reaches
    // the next row's top bound (row + 1) x h / rows, the same bound the tile tables use.
    uint32_t row_tile[3] = {0, 0, 0};
    for (uint32_t y = 0; y < h; ++y) {
        uint32_t* bins[3];
        for (int s = 0; s < 3; ++s) {
            Scale& sc = scales[s];
            while (y >= static_cast<uint64_t>(row_tile[s] + 1) * h / sc.rows)
                ++row_tile[s];
            bins[s] = sc.bins + static_cast<size_t>(row_tile[s]) * sc.cols * 256;
        }
        const uint8_t* px = buffer + static_cast<size_t>(y) * w * 4;
        const float* luma = Y + static_cast<size_t>(y) * w;
        for (uint32_t x = 0; x < w; ++x, px += 4) {
            if (px[3] == 0)
                continue;
            const uint32_t bin = luma_bin(luma[x]);
            // One luma bin is counted in the pixel's tile in each of the three scales: bins[s]
            // points at the tile row, tile_of gives the tile column.
            ++bins[0][scales[0].tile_of[x] * 256 + bin];
            ++bins[1][scales[1].tile_of[x] * 256 + bin];
            ++bins[2][scales[2].tile_of[x] * 256 + bin];
        }
    }
    for (int s = 0; s < 3; ++s) {
        Scale& sc = scales[s];
        for (uint32_t t = 0; t < sc.rows * sc.cols; ++t) {
            uint32_t* bins = sc.bins + static_cast<size_t>(t) * 256;
            // The count is summed from the bins before table_from_bins clips them in place.
            uint32_t count = 0;
            for (uint32_t k = 0; k < 256; ++k)
                count += bins[k];
            table_from_bins(bins, count, clip, sc.tables + static_cast<size_t>(t) * kLocalToneTableSize);
        }
    }
}

}  // namespace

bool effect_local_tone_apply(uint8_t* buffer, uint32_t w, uint32_t h, int strength, int shadow_detail,
                             int naturalness, int colour_protection)
{
    // No strength or an empty region leaves the buffer as it is and succeeds; strength above 100
    // acts as 100.
    if (strength <= 0 || w == 0 || h == 0)
        return true;
    const uint64_t pixels = static_cast<uint64_t>(w) * h;
    // The target plane T is never stored: each pixel's weighted sum of the
    // three scales is formed, in the same order, right where it is used.
    auto* Y = static_cast<float*>(tone_alloc(0, pixels, sizeof(float)));
    // The block holds kTablesPerCall tables followed by as many 256-bin histograms, each uint32
    // bin taking the space of one float.
    auto* tables = static_cast<float*>(
        tone_alloc(1, static_cast<uint64_t>(kTablesPerCall) * (kLocalToneTableSize + 256), sizeof(float)));
    // The block holds 3 x w AxisPos entries (one row of positions per scale) followed by 3 x w
    // tile indexes, so each of the 3w elements is sized AxisPos plus uint32.
    auto* columns = static_cast<AxisPos*>(tone_alloc(2, 3ull * w, sizeof(AxisPos) + sizeof(uint32_t)));
    // When any allocation fails nothing below runs: the buffer is untouched and false is returned
    // after the frees.
    const bool ok = Y && tables && columns;
    if (ok) {
        const float s = static_cast<float>(std::min(strength, 100)) / 100.0f;
        const float sd = unit(shadow_detail);
        const float n = unit(naturalness);
        const float cp = unit(colour_protection);

        for (uint64_t i = 0; i < pixels; ++i) {
            const uint8_t* px = buffer + i * 4;
            Y[i] = 0.0722f * px[0] + 0.7152f * px[1] + 0.2126f * px[2];
        }

        // The clip limit runs from 1.5 to 5.5 times the mean bin as strength rises.
        const float clip = 4.0f * s + 1.5f;
        // The weights always sum to 1, with w6 taking the rest: strength 100 and naturalness 0
        // give 0.42, 0.40 and 0.18 for 12, 6 and 3 tiles; naturalness 100 gives 0.312, 0.108 and
        // 0.58. Within the settings' ranges w6 stays at 0.108 or above.
        const float w12 = (1.0f - 0.45f * n) * 0.24f * s + 0.18f;
        const float w3 = 0.18f + 0.4f * n;
        const float w6 = 1.0f - w12 - w3;
        const float weights[3] = {w12, w6, w3};

        Scale scales[3];
        float* next_table = tables;
        auto* next_bins = reinterpret_cast<uint32_t*>(tables + static_cast<size_t>(kTablesPerCall) * kLocalToneTableSize);
        auto* tile_of = reinterpret_cast<uint32_t*>(columns + 3ull * w);
        for (int i = 0; i < 3; ++i) {
            Scale& sc = scales[i];
            sc.rows = std::min(h, kScaleTiles[i]);
            sc.cols = std::min(w, kScaleTiles[i]);
            sc.weight = weights[i];
            sc.tables = next_table;
            sc.bins = next_bins;
            next_table += static_cast<size_t>(sc.rows) * sc.cols * kLocalToneTableSize;
            next_bins += static_cast<size_t>(sc.rows) * sc.cols * 256;
            // tone_alloc did not zero this block, so each scale's histograms are cleared here
            // before build_tables counts into them.
            std::fill(sc.bins, sc.bins + static_cast<size_t>(sc.rows) * sc.cols * 256, 0u);
            sc.tile_of = tile_of + static_cast<size_t>(i) * w;
            sc.columns = columns + static_cast<size_t>(i) * w;
            // tile_of maps every pixel column to its tile column using the same integer bounds as
            // the tables.
            for (uint32_t c = 0; c < sc.cols; ++c) {
                const auto x0 = static_cast<uint32_t>(static_cast<uint64_t>(c) * w / sc.cols);
                const auto x1 = static_cast<uint32_t>(static_cast<uint64_t>(c + 1) * w / sc.cols);
                for (uint32_t x = x0; x < x1; ++x)
                    sc.tile_of[x] = c;
            }
            for (uint32_t x = 0; x < w; ++x)
                sc.columns[x] = axis_pos(x, sc.cols, w);
        }
        build_tables(buffer, Y, w, h, clip, scales);

        const float boost = 1.5f * sd * s;
        const float dark_rise = 0.65f - 0.3f * n;
        const float dark_mix = (0.9f - 0.2f * n) * s;
        const float light_mix = (1.6f - 0.4f * n) * s;
        const float protect = cp * 0.24f;
        for (uint32_t yy = 0; yy < h; ++yy) {
            const float* row_tables[3][2];
            double fy[3];
            for (int i = 0; i < 3; ++i) {
                const AxisPos row = axis_pos(yy, scales[i].rows, h);
                row_tables[i][0] = scales[i].tables + static_cast<size_t>(row.t0) * scales[i].cols * kLocalToneTableSize;
                row_tables[i][1] = scales[i].tables + static_cast<size_t>(row.t1) * scales[i].cols * kLocalToneTableSize;
                fy[i] = row.f;
            }
            uint8_t* px = buffer + static_cast<size_t>(yy) * w * 4;
            const float* luma = Y + static_cast<size_t>(yy) * w;
            for (uint32_t x = 0; x < w; ++x, px += 4) {
                const float y = luma[x];
                // Transparent pixels and pixels with luma not above 0 are left unchanged; the gain
                // below divides by y.
                if (px[3] == 0 || !(y > 0.0f))
                    continue;
                const TablePos pos = table_pos(y);
                float t = 0.0f;
                for (int i = 0; i < 3; ++i) {
                    const AxisPos& col = scales[i].columns[x];
                    const double a = table_at(row_tables[i][0] + col.t0 * kLocalToneTableSize, pos);
                    const double b = table_at(row_tables[i][0] + col.t1 * kLocalToneTableSize, pos);
                    const double c = table_at(row_tables[i][1] + col.t0 * kLocalToneTableSize, pos);
                    const double e = table_at(row_tables[i][1] + col.t1 * kLocalToneTableSize, pos);
                    const double result = (a + (b - a) * col.f) * (1.0 - fy[i]) + (c + (e - c) * col.f) * fy[i];
                    t += static_cast<float>(result * static_cast<double>(scales[i].weight));
                }

                const float ch[3] = {static_cast<float>(px[0]), static_cast<float>(px[1]), static_cast<float>(px[2])};
                const float mx = std::max({ch[0], ch[1], ch[2]});
                const float mn = std::min({ch[0], ch[1], ch[2]});
                const float e24 = tone_exp(-y / 24.0f);

                // A is the shadow boost: 1 + boost at luma 0, about 1 + 0.37 boost at luma 22, and
                // near 1 for bright pixels.
                const float A = 1.0f + boost * tone_exp(-y / 22.0f);
                float D;
                // D is how far luma moves toward the target t. Darkening (y > t) uses dark_mix,
                // raised by up to dark_rise for bright pixels; brightening is held back for
                // saturated colours, in deep shadows through e24 and in highlights through l
                // squared. mx is above 0 here because y > 0 needs a non-zero channel.
                if (y > t) {
                    D = (1.0f + dark_rise * y / (32.0f + y)) * dark_mix;
                } else {
                    const float sat = (mx - mn) / mx;
                    const float l = y / 255.0f;
                    D = (1.0f - 0.65f * sat * sat) * light_mix * (1.0f - 0.5f * e24) * (1.0f - 0.6f * l * l);
                }
                // The move is capped at the full distance to t; g is the gain that turns y into A
                // times the moved luma.
                const float y2 = y + (t - y) * std::min(1.0f, D);
                float g = A * y2 / y;

                // Gains above 1 must not clip the largest channel: a pixel already at 255 keeps g
                // = 1, otherwise a product above F = max(mx, 220) is compressed exponentially
                // toward 255. For mx 200 and g 1.5, 300 exceeds 220 by 80, which becomes 220 + 35
                // (1 - e^-2.29) = 251.4, so g = 1.257.
                if (g > 1.0f) {
                    if (mx == 255.0f) {
                        g = 1.0f;
                    } else {
                        const float F = std::max(mx, 220.0f);
                        if (mx * g > F)
                            g = (F + (255.0f - F) * (1.0f - tone_exp(-(mx * g - F) / (255.0f - F)))) / mx;
                    }
                }

                // Colour protection pulls each channel toward the grey g x y by p, which grows
                // with the gain through k = (g - 1) / (g + 1) (gain 3 gives 0.5), with the setting
                // (at most 0.24) and in shadows through e24.
                const float k = g > 1.0f ? (g - 1.0f) / (g + 1.0f) : 0.0f;
                const float p = protect * e24 * k;
                const float gy = g * y;
                for (int c = 0; c < 3; ++c) {
                    const float gc = g * ch[c];
                    px[c] = store_channel(gc + p * (gy - gc));
                }
            }
        }
    }
    // The three blocks are freed whether or not the pixels were processed.
    image_free(columns);
    image_free(tables);
    image_free(Y);
    return ok;
}
