/*
 * Computes exposure fusion with Laplacian pyramids. Each pixel of each shot gets a weight from
 * colour saturation, local luma contrast and closeness to mid exposure. The first pass sums these
 * weights per pixel over all shots. The second pass divides by that sum, reduces the shot's colour
 * and weights into pyramids, and adds each level's detail (colour minus the expanded coarser
 * level) times the weight into the result pyramid. effect_fusion_collapse rebuilds the full-size
 * image from that pyramid. Calls must run in the order: state_init, first pass for all shots,
 * second pass for all shots, collapse, free.
 */
#include "edit/effect_fusion_math.h"

#include <algorithm>
#include <cmath>

#include "image/image_alloc.h"
#include "image/image_limits.h"

namespace {

// Start value and multiplier of the xor-then-multiply row hash, which checks that a file is
// unchanged between the passes.
constexpr uint64_t kFnvOffset = 0xCBF29CE484222325ull;
constexpr uint64_t kFnvPrime = 0x100000001B3ull;

// Level sizes for a shot: each level halves both sides rounding up until
// 1 x 1. False when more than kFusionMaxLevels would be needed.
bool level_sizes(uint32_t width, uint32_t height, uint32_t* levels, uint32_t* widths, uint32_t* heights,
                 uint64_t* offsets, uint64_t* total)
{
    // Example: 5 × 3 gives levels 5 × 3, 3 × 2, 2 × 1 and 1 × 1 at offsets 0, 15, 21 and 23, with
    // total 24 and 4 levels. All levels of one pyramid share one buffer at these offsets.
    uint32_t w = width, h = height, n = 0;
    uint64_t sum = 0;
    for (;;) {
        if (n == kFusionMaxLevels)
            return false;
        widths[n] = w;
        heights[n] = h;
        offsets[n] = sum;
        sum += static_cast<uint64_t>(w) * h;
        ++n;
        if (w == 1 && h == 1)
            break;
        w = (w + 1) / 2;
        h = (h + 1) / 2;
    }
    *levels = n;
    *total = sum;
    return true;
}

inline const uint8_t* row_at(const uint8_t* pixels, int64_t stride, uint32_t y)
{
    // The product is taken in 64 bits, so a negative stride for bottom-up bitmaps reaches rows
    // before pixels.
    return pixels + static_cast<int64_t>(y) * stride;
}

// shot must be below 32; the second pass builds the full 32-shot mask separately.
inline uint32_t bit(uint32_t shot) { return 1u << shot; }

// The three channels of the coarse row `row` filtered at fine column x.
inline void filter3(const float* level, uint32_t lw, uint32_t row, uint32_t x, float* out)
{
    const float* r = level + static_cast<size_t>(row) * lw * 3;
    // Even fine columns weigh coarse columns half − 1, half and half + 1 as 1, 6, 1 over 8; odd
    // columns average half and half + 1. Example: x = 4 uses coarse columns 1, 2, 3, and x = 5
    // uses 2 and 3. Columns outside the level are mirrored.
    const uint32_t half = x / 2;
    if (x & 1) {
        const float* a = r + static_cast<size_t>(effect_mirror_index(half, lw)) * 3;
        const float* b = r + static_cast<size_t>(effect_mirror_index(static_cast<int64_t>(half) + 1, lw)) * 3;
        for (int c = 0; c < 3; ++c)
            out[c] = (a[c] + b[c]) / 2.0f;
    } else {
        const float* a = r + static_cast<size_t>(effect_mirror_index(static_cast<int64_t>(half) - 1, lw)) * 3;
        const float* b = r + static_cast<size_t>(effect_mirror_index(half, lw)) * 3;
        const float* d = r + static_cast<size_t>(effect_mirror_index(static_cast<int64_t>(half) + 1, lw)) * 3;
        for (int c = 0; c < 3; ++c)
            out[c] = (a[c] + 6.0f * b[c] + d[c]) / 8.0f;
    }
}

// The coarse level expanded at fine pixel (x, y), all three channels.
inline void expand3(const float* level, uint32_t lw, uint32_t lh, uint32_t x, uint32_t y, float* out)
{
    // The same 1-6-1 and 1-1 rules run over coarse rows, each row first filtered horizontally by
    // filter3.
    const uint32_t half = y / 2;
    if (y & 1) {
        float a[3], b[3];
        filter3(level, lw, effect_mirror_index(half, lh), x, a);
        filter3(level, lw, effect_mirror_index(static_cast<int64_t>(half) + 1, lh), x, b);
        for (int c = 0; c < 3; ++c)
            out[c] = (a[c] + b[c]) / 2.0f;
    } else {
        float a[3], b[3], d[3];
        filter3(level, lw, effect_mirror_index(static_cast<int64_t>(half) - 1, lh), x, a);
        filter3(level, lw, effect_mirror_index(half, lh), x, b);
        filter3(level, lw, effect_mirror_index(static_cast<int64_t>(half) + 1, lh), x, d);
        for (int c = 0; c < 3; ++c)
            out[c] = (a[c] + 6.0f * b[c] + d[c]) / 8.0f;
    }
}

// Neighbours outside the shot are mirrored without repeating the edge; a
// shot one pixel wide or high uses the pixel itself.
inline uint32_t neighbour_before(uint32_t i, uint32_t n) { return n == 1 ? i : (i == 0 ? 1 : i - 1); }
// Example with n = 5: before(0) is 1 and after(4) is 3.
inline uint32_t neighbour_after(uint32_t i, uint32_t n) { return n == 1 ? i : (i + 1 == n ? n - 2 : i + 1); }

// The raw weight of pixel p from the lumas of its four neighbours.
inline float weight_of(const FusionState* state, const uint8_t* p, float l_left, float l_right, float l_up,
                       float l_down)
{
    // Pixel bytes are in blue, green, red order; unit maps each byte to 0..1.
    const float b = state->unit[p[0]], g = state->unit[p[1]], r = state->unit[p[2]];
    const float m = (r + g + b) / 3.0f;
    // Saturation is the standard deviation of the three channels, so a grey pixel gets 0.
    const float saturation = std::sqrt(((r - m) * (r - m) + (g - m) * (g - m) + (b - m) * (b - m)) / 3.0f);
    // Contrast is the absolute discrete Laplacian of luma over the four neighbours.
    const float contrast = std::fabs(l_left + l_right + l_up + l_down - 4.0f * effect_luma(p));
    // The 0.0001 floors keep a flat or grey pixel from zeroing the whole product. The added 1e-12
    // keeps every weight positive, so the per-pixel sums the second pass divides by are above
    // zero.
    return std::max(saturation, 0.0001f) * std::max(contrast, 0.0001f) * state->exposure[p[0]] *
               state->exposure[p[1]] * state->exposure[p[2]] +
           1e-12f;
}

// The raw weights of whole rows: each row's lumas are computed once into
// one of three slots of the scratch buffer (free in the passes outside the
// reductions) and shared by the rows above and below it. Same values as
// effect_fusion_weight.
struct WeightRows {
    const FusionState* state = nullptr;
    const uint8_t* pixels = nullptr;
    int64_t stride = 0;
    float* slot[3] = {};
    // Which shot row each slot caches, −1 for none.
    int64_t slot_row[3] = {-1, -1, -1};
};

// False when the scratch buffer cannot hold three rows (one-row shots).
bool weight_rows_init(WeightRows* rows, const FusionState* state, const uint8_t* pixels, int64_t stride)
{
    // The scratch buffer holds (width + 1) / 2 × height × 3 floats. Height 1 and width 10 give 15
    // floats, fewer than the 30 three rows need, so one-row shots fall back to
    // effect_fusion_weight.
    const uint64_t scratch = (static_cast<uint64_t>(state->width) + 1) / 2 * state->height * 3;
    if (3ull * state->width > scratch)
        return false;
    rows->state = state;
    rows->pixels = pixels;
    rows->stride = stride;
    for (int i = 0; i < 3; ++i) {
        rows->slot[i] = state->scratch + static_cast<size_t>(i) * state->width;
        rows->slot_row[i] = -1;
    }
    return true;
}

// Returns the cached row if present. Otherwise it overwrites the first slot not holding one of
// keep's rows. keep names at most three rows and the missing row is one of them, so such a slot
// always exists.
const float* weight_rows_luma(WeightRows* rows, uint32_t row, const uint32_t* keep)
{
    for (int i = 0; i < 3; ++i)
        if (rows->slot_row[i] == row)
            return rows->slot[i];
    int free_slot = 0;
    for (int i = 0; i < 3; ++i) {
        if (rows->slot_row[i] != keep[0] && rows->slot_row[i] != keep[1] && rows->slot_row[i] != keep[2]) {
            free_slot = i;
            break;
        }
    }
    float* out = rows->slot[free_slot];
    const uint8_t* p = row_at(rows->pixels, rows->stride, row);
    // Four bytes per pixel; luma reads the first three.
    for (uint32_t x = 0; x < rows->state->width; ++x, p += 4)
        out[x] = effect_luma(p);
    rows->slot_row[free_slot] = row;
    return out;
}

// Raw weight of every pixel of row y, handed to sink(x, weight).
template <class Sink>
void weight_row(WeightRows* rows, uint32_t y, Sink sink)
{
    const FusionState* state = rows->state;
    const uint32_t w = state->width;
    // Rows are walked top to bottom, so each luma row is computed about once and reused for the
    // rows above and below it. At the edges the mirrored neighbour repeats: for y = 0, keep is {1,
    // 0, 1}.
    const uint32_t keep[3] = {neighbour_before(y, state->height), y, neighbour_after(y, state->height)};
    const float* up = weight_rows_luma(rows, keep[0], keep);
    const float* centre = weight_rows_luma(rows, keep[1], keep);
    const float* down = weight_rows_luma(rows, keep[2], keep);
    const uint8_t* p = row_at(rows->pixels, rows->stride, y);
    for (uint32_t x = 0; x < w; ++x, p += 4)
        sink(x, weight_of(state, p, centre[neighbour_before(x, w)], centre[neighbour_after(x, w)], up[x], down[x]));
}

// Expansion of a coarse level row by row: the horizontal pass of each
// coarse row is computed once at the fine width into one of three row slots
// (in the scratch buffer, free outside the reductions) and shared by the
// fine rows that read it. Gives exactly expand3's values.
struct RowExpander {
    const float* coarse = nullptr;
    uint32_t cw = 0, ch = 0, fine_width = 0;
    float* slot[3] = {};
    int64_t slot_row[3] = {-1, -1, -1};
    float* out = nullptr;  // the expanded fine row
};

// False when the scratch buffer cannot hold four rows of the fine width
// (very low shots); the caller then expands pixel by pixel.
bool expander_init(RowExpander* ex, const FusionState* state, const float* coarse, uint32_t cw, uint32_t ch,
                   uint32_t fine_width)
{
    // Example: width 100, height 8 gives 50 × 8 × 3 = 1200 scratch floats, exactly four rows of
    // 300 at level 0. Height 7 gives 1050, so that level falls back. Coarser levels have smaller
    // fine widths and fit more easily.
    const uint64_t scratch = (static_cast<uint64_t>(state->width) + 1) / 2 * state->height * 3;
    const uint64_t row = 3ull * fine_width;
    if (4 * row > scratch)
        return false;
    ex->coarse = coarse;
    ex->cw = cw;
    ex->ch = ch;
    ex->fine_width = fine_width;
    for (int i = 0; i < 3; ++i) {
        // Three cache slots, then the output row as the fourth.
        ex->slot[i] = state->scratch + i * row;
        ex->slot_row[i] = -1;
    }
    ex->out = state->scratch + 3 * row;
    return true;
}

// Same slot rule as weight_rows_luma, with keep listing the two or three coarse rows the current
// fine row needs.
const float* expander_row(RowExpander* ex, uint32_t row, const uint32_t* keep, int keep_count)
{
    for (int i = 0; i < 3; ++i)
        if (ex->slot_row[i] == row)
            return ex->slot[i];
    int free_slot = 0;
    for (int i = 0; i < 3; ++i) {
        bool kept = false;
        for (int k = 0; k < keep_count; ++k)
            kept |= ex->slot_row[i] == keep[k];
        if (!kept) {
            free_slot = i;
            break;
        }
    }
    float* out = ex->slot[free_slot];
    for (uint32_t x = 0; x < ex->fine_width; ++x)
        filter3(ex->coarse, ex->cw, row, x, out + static_cast<size_t>(x) * 3);
    ex->slot_row[free_slot] = row;
    return out;
}

// The expanded fine row y, 3 x fine width floats in ex->out.
const float* expander_expand(RowExpander* ex, uint32_t y)
{
    float* out = ex->out;
    const uint32_t half = y / 2;
    const size_t n = static_cast<size_t>(ex->fine_width) * 3;
    if (y & 1) {
        // Odd fine rows average coarse rows half and half + 1. Even rows weigh half − 1, half and
        // half + 1 as 1, 6, 1 over 8, as in expand3.
        const uint32_t rows[2] = {effect_mirror_index(half, ex->ch),
                                  effect_mirror_index(static_cast<int64_t>(half) + 1, ex->ch)};
        const float* a = expander_row(ex, rows[0], rows, 2);
        const float* b = expander_row(ex, rows[1], rows, 2);
        for (size_t i = 0; i < n; ++i)
            out[i] = (a[i] + b[i]) / 2.0f;
    } else {
        const uint32_t rows[3] = {effect_mirror_index(static_cast<int64_t>(half) - 1, ex->ch),
                                  effect_mirror_index(half, ex->ch),
                                  effect_mirror_index(static_cast<int64_t>(half) + 1, ex->ch)};
        const float* a = expander_row(ex, rows[0], rows, 3);
        const float* b = expander_row(ex, rows[1], rows, 3);
        const float* d = expander_row(ex, rows[2], rows, 3);
        for (size_t i = 0; i < n; ++i)
            out[i] = (a[i] + 6.0f * b[i] + d[i]) / 8.0f;
    }
    return out;
}

// Binomial taps 1, 4, 6, 4, 1 over 16, summing to 1.
constexpr float kTap[5] = {1.0f / 16.0f, 4.0f / 16.0f, 6.0f / 16.0f, 4.0f / 16.0f, 1.0f / 16.0f};

}  // namespace

uint64_t effect_fusion_memory_estimate(uint32_t width, uint32_t height)
{
    // Zero marks a size that cannot be fused, and callers treat it as a refusal.
    if (width == 0 || height == 0 || width > kImageMaxSide || height > kImageMaxSide)
        return 0;
    const uint64_t pixels = static_cast<uint64_t>(width) * height;
    if (pixels > kImageMaxPixels)
        return 0;
    uint32_t levels = 0, widths[kFusionMaxLevels], heights[kFusionMaxLevels];
    uint64_t offsets[kFusionMaxLevels], total = 0;
    // Fails only when more than kFusionMaxLevels levels would be needed.
    if (!level_sizes(width, height, &levels, widths, heights, offsets, &total))
        return 0;
    const uint64_t scratch = 3ull * height * ((static_cast<uint64_t>(width) + 1) / 2);
    // Counts floats and multiplies by 4 bytes. 7 × total covers the weight pyramid plus the
    // three-channel colour and result pyramids; scratch, five per pixel and a fixed 262144 are
    // added. Example 5 × 3: pixels 15, total 24, scratch 27, giving 4 × (75 + 27 + 168 + 262144) =
    // 1049656.
    return 4 * (5 * pixels + scratch + 7 * total + 262144);
}

bool effect_fusion_state_init(FusionState* state, uint32_t width, uint32_t height, uint32_t count,
                              FusionCancelCallback cancel, void* job)
{
    // The estimate repeats the size and level checks, so level_sizes below cannot fail.
    if (count < kFusionMinShots || count > kFusionMaxShots || effect_fusion_memory_estimate(width, height) == 0)
        return false;
    *state = FusionState{};
    level_sizes(width, height, &state->levels, state->level_width, state->level_height, state->level_offset,
                &state->total);
    state->width = width;
    state->height = height;
    state->shot_count = count;
    state->cancel = cancel;
    state->job = job;
    const uint64_t pixels = static_cast<uint64_t>(width) * height;
    // weight_sum and result are zeroed because the passes add into them. Each second pass fully
    // writes weights and colour before reading them.
    state->weight_sum = static_cast<float*>(image_alloc_array_zeroed(pixels, sizeof(float)));
    state->weights = static_cast<float*>(image_alloc_array(state->total, sizeof(float)));
    state->colour = static_cast<float*>(image_alloc_array(3 * state->total, sizeof(float)));
    state->result = static_cast<float*>(image_alloc_array_zeroed(3 * state->total, sizeof(float)));
    state->scratch = static_cast<float*>(
        image_alloc_array((static_cast<uint64_t>(width) + 1) / 2 * height * 3, sizeof(float)));
    // After any failed allocation the partial buffers are freed and the state must not be used.
    if (!state->weight_sum || !state->weights || !state->colour || !state->result || !state->scratch) {
        effect_fusion_state_free(state);
        return false;
    }
    // exposure[v] = exp(−(v/255 − 0.5)² / 0.08). That is about 1 at mid grey and about 0.044 at 0
    // or 255, which lowers the weight of clipped pixels.
    for (int v = 0; v < 256; ++v) {
        state->unit[v] = static_cast<float>(v) / 255.0f;
        const float d = static_cast<float>(v) / 255.0f - 0.5f;
        state->exposure[v] = std::exp(-(d * d) / 0.08f);
    }
    return true;
}

void effect_fusion_state_free(FusionState* state)
{
    if (!state)
        return;
    image_free(state->scratch);
    image_free(state->result);
    image_free(state->colour);
    image_free(state->weights);
    image_free(state->weight_sum);
    // The pointers are reset so the state reads as empty afterwards.
    state->scratch = state->result = state->colour = state->weights = state->weight_sum = nullptr;
}

uint32_t effect_mirror_index(int64_t i, uint32_t n)
{
    // Reflects i at both edges without repeating the edge sample, with period 2n − 2. Example for
    // n = 4: −1 gives 1, −2 gives 2, 4 gives 2, 5 gives 1, 6 gives 0.
    if (i >= 0 && i < static_cast<int64_t>(n))
        return static_cast<uint32_t>(i);
    // A one-wide axis has only index 0; this also avoids a zero period.
    if (n <= 1)
        return 0;
    const int64_t period = 2 * static_cast<int64_t>(n) - 2;
    int64_t m = i % period;
    if (m < 0)
        m += period;
    if (m >= static_cast<int64_t>(n))
        m = period - m;
    return static_cast<uint32_t>(m);
}

float effect_luma(const uint8_t* pixel)
{
    // Bytes are blue, green, red, so the largest factor goes to pixel[1]. The result lies in 0..1.
    return (0.114f * pixel[0] + 0.587f * pixel[1] + 0.299f * pixel[2]) / 255.0f;
}

// The single-pixel form of weight_row, used when the row cache does not fit; both must give the
// same value.
float effect_fusion_weight(const FusionState* state, const uint8_t* pixels, int64_t stride, uint32_t x, uint32_t y)
{
    const uint32_t w = state->width;
    const uint8_t* row = row_at(pixels, stride, y);
    const uint32_t left = neighbour_before(x, w), right = neighbour_after(x, w);
    const uint32_t up = neighbour_before(y, state->height), down = neighbour_after(y, state->height);
    return weight_of(state, row + static_cast<size_t>(x) * 4, effect_luma(row + static_cast<size_t>(left) * 4),
                     effect_luma(row + static_cast<size_t>(right) * 4),
                     effect_luma(row_at(pixels, stride, up) + static_cast<size_t>(x) * 4),
                     effect_luma(row_at(pixels, stride, down) + static_cast<size_t>(x) * 4));
}

bool effect_fusion_pyramid_reduce(FusionState* state, const float* source, uint32_t source_width,
                                  uint32_t source_height, float* target, uint32_t channels)
{
    // The reduction is separable. Each source row is filtered and halved horizontally into scratch
    // rows of tw values, then each target row combines five scratch rows. Example: source width 5
    // gives tw 3, and target column 0 reads source columns 2, 1, 0, 1, 2 after mirroring.
    const uint32_t tw = (source_width + 1) / 2, th = (source_height + 1) / 2;
    // This takes source_height × tw × channels floats, the whole buffer at level 0 with three
    // channels, so no row cache may be in use during a reduction.
    float* scratch = state->scratch;
    for (uint32_t y = 0; y < source_height; ++y) {
        // Cancel is checked once per row; a false return leaves target partly written.
        if (effect_fusion_progress(state))
            return false;
        const float* src = source + static_cast<size_t>(y) * source_width * channels;
        float* out = scratch + static_cast<size_t>(y) * tw * channels;
        for (uint32_t x = 0; x < tw; ++x) {
            size_t at[5];
            for (int k = -2; k <= 2; ++k)
                at[k + 2] = static_cast<size_t>(effect_mirror_index(2 * static_cast<int64_t>(x) + k, source_width)) *
                            channels;
            for (uint32_t c = 0; c < channels; ++c) {
                float sum = 0.0f;
                for (int k = 0; k < 5; ++k)
                    sum += kTap[k] * src[at[k] + c];
                out[static_cast<size_t>(x) * channels + c] = sum;
            }
        }
    }
    const size_t row_floats = static_cast<size_t>(tw) * channels;
    for (uint32_t y = 0; y < th; ++y) {
        if (effect_fusion_progress(state))
            return false;
        const float* rows[5];
        for (int k = -2; k <= 2; ++k)
            rows[k + 2] = scratch + effect_mirror_index(2 * static_cast<int64_t>(y) + k, source_height) * row_floats;
        float* out = target + static_cast<size_t>(y) * row_floats;
        for (size_t i = 0; i < row_floats; ++i)
            out[i] = kTap[0] * rows[0][i] + kTap[1] * rows[1][i] + kTap[2] * rows[2][i] + kTap[3] * rows[3][i] +
                     kTap[4] * rows[4][i];
    }
    return true;
}

// Returns one channel of filter3, computing all three.
float effect_fusion_filter_sample(const float* level, uint32_t level_width, uint32_t row, uint32_t x, uint32_t channel)
{
    float out[3];
    filter3(level, level_width, row, x, out);
    return out[channel];
}

// Returns one channel of expand3, computing all three.
float effect_fusion_expand_sample(const float* level, uint32_t level_width, uint32_t level_height, uint32_t x,
                                  uint32_t y, uint32_t channel)
{
    float out[3];
    expand3(level, level_width, level_height, x, y, out);
    return out[channel];
}

bool effect_fusion_progress(FusionState* state)
{
    // The cancel is latched: once the callback answers yes, it is not called again and every later
    // check returns true.
    if (!state->cancelled && state->cancel && state->cancel(state->job))
        state->cancelled = true;
    return state->cancelled;
}

bool effect_fusion_row_ok(const FusionState* state, uint32_t shot, const uint8_t* pixels, int64_t stride)
{
    // Rejects a state that has failed or already collapsed, a shot index beyond the count, null
    // pixels, or a stride magnitude below 4 × width. Negative strides are accepted.
    if (!state || state->error || state->finished || shot >= state->shot_count || !pixels)
        return false;
    const uint64_t magnitude = stride < 0 ? 0 - static_cast<uint64_t>(stride) : static_cast<uint64_t>(stride);
    if (magnitude < 4ull * state->width)
        return false;
    return !state->cancelled;
}

bool effect_fusion_hash_rows(FusionState* state, const uint8_t* pixels, int64_t stride, uint64_t* hash)
{
    // Shot 0 is passed only to satisfy the index check; the hash does not depend on the shot.
    if (!effect_fusion_row_ok(state, 0, pixels, stride))
        return false;
    uint64_t h = kFnvOffset;
    for (uint32_t y = 0; y < state->height; ++y) {
        if (effect_fusion_progress(state))
            return false;
        const uint8_t* p = row_at(pixels, stride, y);
        for (uint32_t x = 0; x < state->width; ++x, p += 4) {
            // Blue, green and red are hashed; alpha is not.
            h = (h ^ p[0]) * kFnvPrime;
            h = (h ^ p[1]) * kFnvPrime;
            h = (h ^ p[2]) * kFnvPrime;
        }
    }
    *hash = h;
    return true;
}

bool effect_fusion_opaque(FusionState* state, const uint8_t* pixels, int64_t stride)
{
    // Every alpha byte must be 255. A cancel also returns false, so the result alone does not tell
    // it apart from a transparent pixel.
    for (uint32_t y = 0; y < state->height; ++y) {
        if (effect_fusion_progress(state))
            return false;
        const uint8_t* p = row_at(pixels, stride, y);
        for (uint32_t x = 0; x < state->width; ++x)
            if (p[static_cast<size_t>(x) * 4 + 3] != 255)
                return false;
    }
    return true;
}

bool effect_fusion_first_pass(FusionState* state, uint32_t shot, const uint8_t* pixels, int64_t stride)
{
    if (!effect_fusion_row_ok(state, shot, pixels, stride))
        return false;
    // A shot already summed is skipped, so repeating it does not count its weights twice.
    if (state->done_first & bit(shot))
        return true;
    uint64_t hash = 0;
    if (!effect_fusion_hash_rows(state, pixels, stride, &hash))
        return false;
    WeightRows rows;
    // One-row shots use the per-pixel weights instead.
    const bool by_rows = weight_rows_init(&rows, state, pixels, stride);
    for (uint32_t y = 0; y < state->height; ++y) {
        if (effect_fusion_progress(state))
            return false;
        float* sum = state->weight_sum + static_cast<size_t>(y) * state->width;
        if (by_rows) {
            weight_row(&rows, y, [sum](uint32_t x, float weight) { sum[x] += weight; });
            continue;
        }
        for (uint32_t x = 0; x < state->width; ++x)
            sum[x] += effect_fusion_weight(state, pixels, stride, x, y);
    }
    // The hash and the done bit are stored only after the whole shot has been summed; a cancelled
    // pass leaves partial sums.
    state->hash[shot] = hash;
    state->done_first |= bit(shot);
    return true;
}

bool effect_fusion_second_pass(FusionState* state, uint32_t shot, const uint8_t* pixels, int64_t stride)
{
    if (!effect_fusion_row_ok(state, shot, pixels, stride))
        return false;
    // A shift of 1u by 32 is undefined, so 32 shots use the full mask directly; 3 shots give
    // 0b111.
    const uint32_t all = state->shot_count == 32 ? 0xFFFFFFFFu : bit(state->shot_count) - 1;
    // Every shot must have finished the first pass, since the weight sums must be complete before
    // any division.
    if (state->done_first != all)
        return false;
    if (state->done_second & bit(shot))
        return true;
    uint64_t hash = 0;
    if (!effect_fusion_hash_rows(state, pixels, stride, &hash))
        return false;
    // A file that changed since the first pass no longer matches the sums. The error flag makes
    // effect_fusion_row_ok refuse every later pass.
    if (hash != state->hash[shot]) {
        state->error = true;
        return false;
    }
    const uint32_t w = state->width;
    WeightRows rows;
    const bool by_rows = weight_rows_init(&rows, state, pixels, stride);
    for (uint32_t y = 0; y < state->height; ++y) {
        if (effect_fusion_progress(state))
            return false;
        const uint8_t* p = row_at(pixels, stride, y);
        const float* sum = state->weight_sum + static_cast<size_t>(y) * w;
        float* weight = state->weights + static_cast<size_t>(y) * w;
        float* colour = state->colour + static_cast<size_t>(y) * w * 3;
        if (by_rows)
            weight_row(&rows, y, [weight, sum](uint32_t x, float raw) { weight[x] = raw / sum[x]; });
        for (uint32_t x = 0; x < w; ++x, p += 4) {
            if (!by_rows)
                weight[x] = effect_fusion_weight(state, pixels, stride, x, y) / sum[x];
            colour[x * 3 + 0] = state->unit[p[0]];
            colour[x * 3 + 1] = state->unit[p[1]];
            colour[x * 3 + 2] = state->unit[p[2]];
        }
    }
    // Level 0 holds the shot itself; each reduction fills the next level of the colour and weight
    // pyramids from the one before. All reductions finish before the expander below reuses the
    // scratch buffer.
    for (uint32_t l = 0; l + 1 < state->levels; ++l) {
        const uint32_t lw = state->level_width[l], lh = state->level_height[l];
        const uint64_t from = state->level_offset[l], to = state->level_offset[l + 1];
        if (!effect_fusion_pyramid_reduce(state, state->colour + from * 3, lw, lh, state->colour + to * 3, 3) ||
            !effect_fusion_pyramid_reduce(state, state->weights + from, lw, lh, state->weights + to, 1))
            return false;
    }
    // Each level adds (colour − expanded coarser colour) × weight to result. The top level has no
    // coarser level, so its colour itself is added with its weight.
    for (uint32_t l = 0; l < state->levels; ++l) {
        const uint32_t lw = state->level_width[l], lh = state->level_height[l];
        const bool top = l + 1 == state->levels;
        const float* coarse = top ? nullptr : state->colour + state->level_offset[l + 1] * 3;
        const uint32_t cw = top ? 0 : state->level_width[l + 1], ch = top ? 0 : state->level_height[l + 1];
        RowExpander ex;
        // With by_rows false (at the top, or when the scratch buffer is too small), pixels are
        // expanded one by one with expand3.
        const bool by_rows = !top && expander_init(&ex, state, coarse, cw, ch, lw);
        for (uint32_t y = 0; y < lh; ++y) {
            if (effect_fusion_progress(state))
                return false;
            const size_t first = state->level_offset[l] + static_cast<size_t>(y) * lw;
            const float* colour = state->colour + first * 3;
            const float* weight = state->weights + first;
            float* result = state->result + first * 3;
            const float* row = by_rows ? expander_expand(&ex, y) : nullptr;
            for (uint32_t x = 0; x < lw; ++x) {
                float expanded[3] = {0.0f, 0.0f, 0.0f};
                if (row) {
                    expanded[0] = row[x * 3];
                    expanded[1] = row[x * 3 + 1];
                    expanded[2] = row[x * 3 + 2];
                } else if (!top) {
                    expand3(coarse, cw, ch, x, y, expanded);
                }
                for (int c = 0; c < 3; ++c)
                    result[x * 3 + c] += (colour[x * 3 + c] - expanded[c]) * weight[x];
            }
        }
    }
    // Marking the shot stops a repeat from adding its detail twice.
    state->done_second |= bit(shot);
    return true;
}

bool effect_fusion_collapse(FusionState* state, uint8_t* pixels, int64_t stride)
{
    // The top level of result is already plain colour. Each finer level adds its stored detail to
    // the expanded level above, rebuilding level 0 in colour.
    const uint32_t top = state->levels - 1;
    const uint64_t top_floats = 3ull * state->level_width[top] * state->level_height[top];
    std::copy(state->result + state->level_offset[top] * 3, state->result + state->level_offset[top] * 3 + top_floats,
              state->colour + state->level_offset[top] * 3);
    // l-- > 0 walks from top − 1 down to 0.
    for (uint32_t l = top; l-- > 0;) {
        const uint32_t lw = state->level_width[l], lh = state->level_height[l];
        const float* coarse = state->colour + state->level_offset[l + 1] * 3;
        const uint32_t cw = state->level_width[l + 1], ch = state->level_height[l + 1];
        RowExpander ex;
        const bool by_rows = expander_init(&ex, state, coarse, cw, ch, lw);
        for (uint32_t y = 0; y < lh; ++y) {
            if (effect_fusion_progress(state))
                return false;
            const size_t first = state->level_offset[l] + static_cast<size_t>(y) * lw;
            const float* result = state->result + first * 3;
            float* colour = state->colour + first * 3;
            if (by_rows) {
                const float* row = expander_expand(&ex, y);
                for (size_t i = 0; i < static_cast<size_t>(lw) * 3; ++i)
                    colour[i] = result[i] + row[i];
                continue;
            }
            for (uint32_t x = 0; x < lw; ++x) {
                float expanded[3];
                expand3(coarse, cw, ch, x, y, expanded);
                for (int c = 0; c < 3; ++c)
                    colour[x * 3 + c] = result[x * 3 + c] + expanded[c];
            }
        }
    }
    for (uint32_t y = 0; y < state->height; ++y) {
        if (effect_fusion_progress(state))
            return false;
        const float* colour = state->colour + static_cast<size_t>(y) * state->width * 3;
        uint8_t* out = pixels + static_cast<int64_t>(y) * stride;
        for (uint32_t x = 0; x < state->width; ++x) {
            for (int c = 0; c < 3; ++c) {
                const float v = colour[x * 3 + c];
                // A non-finite value sets the error flag and ends the collapse, leaving the
                // remaining pixels unwritten.
                if (!std::isfinite(v)) {
                    state->error = true;
                    return false;
                }
                // Values are clamped to 0..1 and rounded, so 0.5 gives 128. Alpha is set opaque
                // below.
                out[x * 4 + c] = static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
            }
            out[x * 4 + 3] = 255;
        }
    }
    // finished makes effect_fusion_row_ok refuse any pass afterwards.
    state->finished = true;
    return true;
}
