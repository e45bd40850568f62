/*
 * Resizes a 32-bit straight-alpha BGRA view into a tightly packed buffer of the target size.
 * image_resize_target turns the user's options into that size, and image_resample_weights builds
 * one normalised tap table per axis. image_resample_view_with then copies rows when the sizes are
 * equal, gathers nearest pixels, or runs a separable two-pass filter: the first pass filters whole
 * source rows or columns into a ring of float lines, and the second sums ring lines into output
 * lines. Samples are alpha-weighted while filtered and un-weighted when stored, optionally through
 * linear light. Each output line polls the hook and the cancel flag; the result is 1 when done, 0
 * on failure and -1 when cancelled.
 */
#include "image/image_resample.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "image/image_alloc.h"
#include "image/image_limits.h"
#include "image/image_nearest.h"

namespace {

// Raw sides up to this round to at most 32768 (floor(32768.49 + 0.5) = 32768); larger ones are
// refused before the cast to uint32_t.
constexpr double kMaxRawSide = 32768.49;

// Kernel radius in source pixels at scale 1; 0 for the nearest filter or an unknown value, which
// image_resample_weights then refuses.
double filter_support(int32_t filter)
{
    switch (filter) {
    case RESIZE_FILTER_TRIANGLE:
        return 1.0;
    case RESIZE_FILTER_MITCHELL:
        return 2.0;
    case RESIZE_FILTER_LANCZOS3:
        return 3.0;
    default:
        return 0.0;
    }
}

// Refuses NaN, the infinities, zero and negatives, so the mode arithmetic in image_resize_target
// starts from positive values.
bool positive_finite(double v) { return std::isfinite(v) && v > 0.0; }

// Channel value to the unit range, or to linear light (the sRGB curve).
struct InputTables {
    float unit[256];
    float linear[256];
    InputTables()
    {
        // unit is c / 255; linear applies the sRGB decoding curve, linear below 0.04045 and a 2.4
        // power above. Example: 128 gives unit 0.502 and linear about 0.216.
        for (int c = 0; c < 256; ++c) {
            const double v = c / 255.0;
            unit[c] = static_cast<float>(v);
            linear[c] = static_cast<float>(v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
        }
    }
};

// Linear light back to 8-bit sRGB, indexed by round(value x 65535).
struct OutputTable {
    uint8_t encode[65536];
    OutputTable()
    {
        // Entry k is the sRGB encoding of k / 65535, clamped and rounded to the nearest byte; k =
        // 65535 gives 1.055 - 0.055 = 1, so 255.
        for (int k = 0; k < 65536; ++k) {
            const double x = k / 65535.0;
            double f = x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1.0 / 2.4) - 0.055;
            f = std::clamp(f, 0.0, 1.0);
            encode[k] = static_cast<uint8_t>(std::floor(255.0 * f + 0.5));
        }
    }
};

const InputTables& input_tables()
{
    // Built once on first use; C++ makes the initialisation of a function-local static
    // thread-safe, so concurrent resamples share one table.
    static const InputTables tables;
    return tables;
}

const OutputTable& output_table()
{
    static const OutputTable table;
    return table;
}

bool cancelled(const CancelFlag* cancel) { return util_flag_test(cancel) != 0; }

// The poll before each output line (a row, or a column when the columns are
// filtered first): the hook hears of the line first.
struct LinePoll {
    const CancelFlag* cancel;
    const ResampleLineHook* hook;
};

bool stop_before_line(const LinePoll& poll, uint32_t line)
{
    // The hook runs even when the flag is already set, so it hears of the line whether or not the
    // poll then stops.
    if (poll.hook && poll.hook->before_line)
        poll.hook->before_line(poll.hook->context, line);
    return cancelled(poll.cancel);
}

// Four lanes of one alpha-weighted sample: blue, green, red times alpha,
// then alpha. GCC and Clang turn the arithmetic into SIMD instructions.
typedef float Vec4 __attribute__((vector_size(16)));

inline Vec4 weighted_pixel(const uint8_t* px, const float* conv, const float* unit)
{
    // Alpha always goes through the unit table, even when colour goes through linear light.
    // Example: {255, 0, 0, 128} with the unit table gives a = 0.502 and {0.502, 0, 0, 0.502}.
    const float a = unit[px[3]];
    const Vec4 v = {conv[px[0]], conv[px[1]], conv[px[2]], 1.0f};
    return v * a;
}

// One alpha-weighted sample to four straight-alpha bytes.
inline void store_pixel(Vec4 sum, const uint8_t* encode, uint8_t* px)
{
    // Kernels with negative lobes can push the summed alpha outside 0..1, so it is clamped before
    // it becomes a byte.
    const float alpha = std::clamp(sum[3], 0.0f, 1.0f);
    px[3] = static_cast<uint8_t>(alpha * 255.0f + 0.5f);
    // Near zero alpha the colour cannot be recovered and the division would blow up, so the pixel
    // becomes transparent black. Example: sum {0.502, 0, 0, 0.502} gives inverse 1.992, blue 1.0
    // and byte 255.
    if (alpha > 1e-8f) {
        // Un-weight by the sum itself, not the clamped alpha: where the
        // kernel's lobes overshoot alpha past 1, the colour sums overshoot in
        // step, and their ratio is still the colour.
        const float inverse = 1.0f / sum[3];
        for (int c = 0; c < 3; ++c) {
            const float v = std::clamp(sum[c] * inverse, 0.0f, 1.0f);
            // v lies in 0..1, so v x 65535 + 0.5 truncates to an index 0..65535 inside the table;
            // without a table the byte is rounded directly.
            px[c] = encode ? encode[static_cast<uint32_t>(v * 65535.0f + 0.5f)]
                           : static_cast<uint8_t>(v * 255.0f + 0.5f);
        }
    } else {
        px[0] = px[1] = px[2] = 0;
    }
}

// The intermediate lines of the first pass, kept in a ring: entry slot
// holds source line tag[slot] (or none), slot = source index mod size.
struct Ring {
    Vec4* lines = nullptr;
    // Source index held by each slot, -1 when empty; source indices are never negative, so -1
    // never matches.
    int64_t* tag = nullptr;
    uint32_t size = 0;
    uint64_t line_length = 0;
    // On an allocation failure this answers false and the destructor frees what was allocated.
    // Callers size the ring to max_taps, so the taps of any one output line, being consecutive
    // indices, fall in distinct slots and never evict each other.
    bool init(uint32_t entries, uint32_t length)
    {
        size = entries;
        line_length = length;
        lines = static_cast<Vec4*>(image_alloc_array(static_cast<uint64_t>(length) * entries, sizeof(Vec4)));
        tag = static_cast<int64_t*>(image_alloc_array(entries, sizeof(int64_t)));
        if (!lines || !tag)
            return false;
        std::fill(tag, tag + entries, -1);
        return true;
    }
    Vec4* line(uint32_t index) { return lines + static_cast<uint64_t>(index % size) * line_length; }
    // A slot may hold another index with the same remainder, so the tag is compared, not just the
    // slot.
    bool holds(uint32_t index) const { return tag[index % size] == index; }
    ~Ring()
    {
        image_free(lines);
        image_free(tag);
    }
};

// Owns both axis tables; the destructor frees them on every return of image_resample_view_with,
// also when only the first table was built.
struct Tables {
    ResampleWeights h, v;
    ~Tables()
    {
        image_resample_weights_free(&h);
        image_resample_weights_free(&v);
    }
};

// Second-pass sum of one output line over the cached lines first..first+count.
void combine(Ring& ring, uint32_t first, uint32_t count, const float* w, Vec4* acc, uint64_t length)
{
    // The caller must have filled every line first..first+count-1 just before; the weights are
    // already normalised, so acc ends as alpha-weighted samples.
    const Vec4 zero = {0, 0, 0, 0};
    std::fill(acc, acc + length, zero);
    for (uint32_t k = 0; k < count; ++k) {
        const Vec4* line = ring.line(first + k);
        const float wk = w[k];
        for (uint64_t i = 0; i < length; ++i)
            acc[i] += line[i] * wk;
    }
}

// The first pass along rows: a source row to the target width.
void filter_row(const uint8_t* row, uint32_t source_width, const ResampleWeights& hw, const float* conv,
                const float* unit, Vec4* scratch, Vec4* out)
{
    // Each source pixel is converted once into scratch (source_width samples), then output i sums
    // count[i] samples from first[i] with the weights at offset[i].
    for (uint32_t x = 0; x < source_width; ++x)
        scratch[x] = weighted_pixel(row + static_cast<uint64_t>(x) * 4, conv, unit);
    for (uint32_t i = 0; i < hw.length; ++i) {
        const float* w = hw.weights + hw.offset[i];
        const Vec4* s = scratch + hw.first[i];
        Vec4 sum = {0, 0, 0, 0};
        for (uint32_t t = 0; t < hw.count[i]; ++t)
            sum += s[t] * w[t];
        out[i] = sum;
    }
}

// The first pass along columns. Source pixels are converted to alpha-
// weighted samples a block of kColumnBlock adjacent columns at a time (one
// 64-byte cache line of each source row), so the source is read once in
// whole cache lines however the columns are needed; the ring lines are then
// summed from the block, up to kColumnBatch of them together.
constexpr uint32_t kColumnBlock = 16;
// Upper bound on a run summed at once, matching the sum_columns instantiations 1..8 that
// filter_columns dispatches to.
constexpr uint32_t kColumnBatch = 8;

// One converted block, reused while consecutive runs fall in the same 16 columns; start -1 forces
// the first conversion.
struct ColumnBlock {
    Vec4* cells = nullptr;  // source height rows of kColumnBlock samples
    int64_t start = -1;     // first column held, or none
    ~ColumnBlock() { image_free(cells); }
};

void convert_block(const PixelView& src, uint32_t start, const float* conv, const float* unit, ColumnBlock* block)
{
    // The last block may be narrower: with a width of 20, the block from 16 holds 4 columns.
    const uint32_t n = std::min(kColumnBlock, src.width - start);
    const uint8_t* px = src.data + static_cast<uint64_t>(start) * 4;
    // Rows lie far apart: ask for the cache line a few rows ahead, which
    // the hardware's stride prefetch does not do across pages.
    constexpr uint32_t kAhead = 16;
    for (uint32_t r = 0; r < src.height; ++r, px += src.stride) {
        // The last kAhead rows have no row that far ahead to prefetch.
        if (r + kAhead < src.height) {
            // The block's 64 bytes may straddle two cache lines.
            __builtin_prefetch(px + kAhead * src.stride);
            __builtin_prefetch(px + kAhead * src.stride + 4 * n - 1);
        }
        Vec4* cells = block->cells + static_cast<uint64_t>(r) * kColumnBlock;
        for (uint32_t k = 0; k < n; ++k)
            cells[k] = weighted_pixel(px + 4 * k, conv, unit);
    }
    block->start = start;
}

// The taps of N adjacent columns from x; N fixed so the sums stay in
// registers. cells points at column x's sample of source row 0.
template <uint32_t N>
void sum_columns(const Vec4* cells0, uint32_t x, const ResampleWeights& vw, Ring& ring)
{
    // Each of the N columns writes its own ring line, one sample per output row i.
    Vec4* out[N];
    for (uint32_t k = 0; k < N; ++k)
        out[k] = ring.line(x + k);
    for (uint32_t i = 0; i < vw.length; ++i) {
        const float* w = vw.weights + vw.offset[i];
        // Tap t of output row i reads source row first[i] + t, kColumnBlock samples further on per
        // row, at the same offset for all N columns.
        const Vec4* cells = cells0 + static_cast<uint64_t>(vw.first[i]) * kColumnBlock;
        Vec4 sum[N] = {};
        for (uint32_t t = 0; t < vw.count[i]; ++t, cells += kColumnBlock) {
            const float wt = w[t];
            for (uint32_t k = 0; k < N; ++k)
                sum[k] += cells[k] * wt;
        }
        for (uint32_t k = 0; k < N; ++k)
            out[k][i] = sum[k];
    }
}

void filter_columns(const ColumnBlock& block, uint32_t x, uint32_t n, const ResampleWeights& vw, Ring& ring)
{
    // Position of column x within each block row; the caller has converted the block that holds
    // x..x+n-1.
    const Vec4* cells = block.cells + (x - block.start);
    switch (n) {
    case 1: return sum_columns<1>(cells, x, vw, ring);
    case 2: return sum_columns<2>(cells, x, vw, ring);
    case 3: return sum_columns<3>(cells, x, vw, ring);
    case 4: return sum_columns<4>(cells, x, vw, ring);
    case 5: return sum_columns<5>(cells, x, vw, ring);
    case 6: return sum_columns<6>(cells, x, vw, ring);
    case 7: return sum_columns<7>(cells, x, vw, ring);
    // Callers cap n at kColumnBatch, so only 8 reaches the default.
    default: return sum_columns<8>(cells, x, vw, ring);
    }
}

// Rows first: the ring holds t.v.max_taps filtered rows of the target width. Answers 1 when done,
// 0 when an allocation fails, -1 when cancelled.
int resample_rows_first(const PixelView& src, uint8_t* out, const Tables& t, const float* conv, const float* unit,
                        const uint8_t* encode, const LinePoll& poll)
{
    const CancelFlag* cancel = poll.cancel;
    const uint32_t width = t.h.length, height = t.v.length;
    Ring ring;
    if (!ring.init(t.v.max_taps, width))
        return 0;
    Vec4* scratch = static_cast<Vec4*>(image_alloc_array(src.width, sizeof(Vec4)));
    Vec4* acc = static_cast<Vec4*>(image_alloc_array(width, sizeof(Vec4)));
    // An allocation failure leaves status 0 and skips the loop, so both buffers are still freed
    // below.
    int status = scratch && acc ? 1 : 0;
    for (uint32_t y = 0; y < height && status == 1; ++y) {
        if (stop_before_line(poll, y)) {
            status = -1;
            break;
        }
        const uint32_t first = t.v.first[y], count = t.v.count[y];
        for (uint32_t k = 0; k < count; ++k) {
            const uint32_t j = first + k;
            // Rows cached for an earlier output row are reused instead of being filtered again.
            if (ring.holds(j))
                continue;
            // Cancel is also checked per source row, because one output row may need many
            // first-pass rows.
            if (cancelled(cancel)) {
                status = -1;
                break;
            }
            filter_row(image_view_row(src, j), src.width, t.h, conv, unit, scratch, ring.line(j));
            // The tag replaces whatever index shared this slot.
            ring.tag[j % ring.size] = j;
        }
        if (status != 1)
            break;
        combine(ring, first, count, t.v.weights + t.v.offset[y], acc, width);
        // Output rows are tightly packed, width x 4 bytes each, whatever the source stride.
        uint8_t* row = out + static_cast<uint64_t>(y) * width * 4;
        for (uint32_t x = 0; x < width; ++x)
            store_pixel(acc[x], encode, row + static_cast<uint64_t>(x) * 4);
    }
    image_free(scratch);
    image_free(acc);
    return status;
}

// Columns first: the ring holds t.h.max_taps filtered source columns, each a line of the target
// height, and output is written one column at a time down a stride of width x 4 bytes.
int resample_columns_first(const PixelView& src, uint8_t* out, const Tables& t, const float* conv,
                           const float* unit, const uint8_t* encode, const LinePoll& poll)
{
    const CancelFlag* cancel = poll.cancel;
    const uint32_t width = t.h.length, height = t.v.length;
    Ring ring;
    if (!ring.init(t.h.max_taps, height))
        return 0;
    Vec4* acc = static_cast<Vec4*>(image_alloc_array(height, sizeof(Vec4)));
    ColumnBlock block;
    block.cells =
        static_cast<Vec4*>(image_alloc_array(static_cast<uint64_t>(src.height) * kColumnBlock, sizeof(Vec4)));
    // On an allocation failure the loop is skipped; block frees its cells in its destructor and
    // acc is freed below.
    int status = acc && block.cells ? 1 : 0;
    const uint64_t stride = static_cast<uint64_t>(width) * 4;
    for (uint32_t x = 0; x < width && status == 1; ++x) {
        if (stop_before_line(poll, x)) {
            status = -1;
            break;
        }
        const uint32_t first = t.h.first[x], count = t.h.count[x];
        uint32_t k = 0;
        while (k < count) {
            const uint32_t j = first + k;
            if (ring.holds(j)) {
                ++k;
                continue;
            }
            // A run of missing adjacent columns within one block.
            const uint32_t block_start = j / kColumnBlock * kColumnBlock;
            const uint32_t room = std::min(kColumnBatch, block_start + kColumnBlock - j);
            uint32_t n = 1;
            // The run grows while the next tap is also missing, stopping at the end of the window
            // or at room.
            while (k + n < count && n < room && !ring.holds(j + n))
                ++n;
            if (cancelled(cancel)) {
                status = -1;
                break;
            }
            // Conversion is redone only when the run lies in another block, so consecutive runs in
            // one block read the source once.
            if (block.start != block_start)
                convert_block(src, block_start, conv, unit, &block);
            filter_columns(block, j, n, t.v, ring);
            for (uint32_t m = 0; m < n; ++m)
                ring.tag[(j + m) % ring.size] = j + m;
            k += n;
        }
        if (status != 1)
            break;
        // The same second pass as in rows first, along the other axis.
        combine(ring, first, count, t.h.weights + t.h.offset[x], acc, height);
        uint8_t* column = out + static_cast<uint64_t>(x) * 4;
        for (uint32_t y = 0; y < height; ++y)
            store_pixel(acc[y], encode, column + y * stride);
    }
    image_free(acc);
    return status;
}

}  // namespace

// Checks the source size and the options, derives a raw floating-point size from the mode, applies
// shrink_only or enlarge_only per side, then rounds and checks the result against the common
// limit. Example: 4000 x 3000 with long side 1000 gives s = 0.25 and 1000 x 750.
bool image_resize_target(uint32_t width, uint32_t height, const ResizeOptions* options, uint32_t* out_width,
                         uint32_t* out_height)
{
    if (!options || !out_width || !out_height || !image_size_ok(width, height))
        return false;
    const ResizeOptions& o = *options;
    if (o.mode < RESIZE_MODE_SIZE || o.mode > RESIZE_MODE_MEGAPIXELS || o.filter < RESIZE_FILTER_NEAREST ||
        o.filter > RESIZE_FILTER_LANCZOS3 || !positive_finite(o.value1) || !positive_finite(o.value2) ||
        (o.shrink_only && o.enlarge_only) || (o.set_dpi && (o.dpi < 1 || o.dpi > 9600)))
        return false;
    const double W = width, H = height, a = o.value1, b = o.value2;
    double w = 0.0, h = 0.0, s = 0.0;
    switch (o.mode) {
    case RESIZE_MODE_SIZE:
        if (!o.keep_aspect) {
            w = a;
            h = b;
        } else {
            // leading_side 0 scales by the width, 1 by the height, and any other value fits inside
            // both.
            s = o.leading_side == 0 ? a / W : o.leading_side == 1 ? b / H : std::min(a / W, b / H);
            w = W * s;
            h = H * s;
        }
        break;
    case RESIZE_MODE_PERCENT:
        w = W * a / 100.0;
        // With keep_aspect, value1 scales both sides and value2 is not used.
        h = H * (o.keep_aspect ? a : b) / 100.0;
        break;
    default:
        if (o.mode == RESIZE_MODE_LONG_SIDE)
            s = a / std::max(W, H);
        else if (o.mode == RESIZE_MODE_SHORT_SIDE)
            s = a / std::min(W, H);
        else if (o.mode == RESIZE_MODE_BOX)
            s = std::min(b / H, a / W);
        else
            s = std::sqrt(a * 1000000.0 / (W * H));
        w = W * s;
        h = H * s;
        break;
    }
    // Each side is capped on its own, so a result larger on one side only keeps that side at the
    // source size and the other as computed.
    if (o.shrink_only) {
        w = std::min(w, W);
        h = std::min(h, H);
    } else if (o.enlarge_only) {
        w = std::max(w, W);
        h = std::max(h, H);
    }
    // Refused before the cast, where a larger or non-finite double would not fit uint32_t.
    if (!std::isfinite(w) || !std::isfinite(h) || w > kMaxRawSide || h > kMaxRawSide)
        return false;
    // Both are finite and at most 32768.49 here; negative values cannot
    // arise from positive inputs, but stay safe for the cast.
    const uint32_t rw = std::max<uint32_t>(1, static_cast<uint32_t>(std::floor(std::max(w, 0.0) + 0.5)));
    const uint32_t rh = std::max<uint32_t>(1, static_cast<uint32_t>(std::floor(std::max(h, 0.0) + 0.5)));
    if (!image_size_ok(rw, rh))
        return false;
    *out_width = rw;
    *out_height = rh;
    return true;
}

double image_filter_kernel(double distance, int32_t filter)
{
    const double x = std::fabs(distance);
    switch (filter) {
    case RESIZE_FILTER_TRIANGLE:
        return x < 1.0 ? 1.0 - x : 0.0;
    case RESIZE_FILTER_MITCHELL:
        // Mitchell-Netravali cubic with B = C = 1/3, in Horner form for 0 <= x < 1 and 1 <= x < 2.
        if (x < 1.0)
            return ((7.0 * x - 12.0) * x * x + 16.0 / 3.0) / 6.0;
        if (x < 2.0)
            return ((-7.0 / 3.0 * x + 12.0) * x - 20.0) * x / 6.0 + 16.0 / 9.0;
        return 0.0;
    case RESIZE_FILTER_LANCZOS3: {
        // sinc(x) x sinc(x / 3) is 0/0 at the centre, where its limit is 1.
        if (x < 1e-12)
            return 1.0;
        if (x >= 3.0)
            return 0.0;
        const double pi = 3.14159265358979323846;
        return std::sin(pi * x) * std::sin(pi * x / 3.0) / (pi * pi * x * x / 3.0);
    }
    default:
        return 0.0;
    }
}

bool image_resample_weights(ResampleWeights* table, uint32_t source_length, uint32_t target_length, int32_t filter)
{
    if (!table)
        return false;
    *table = ResampleWeights{};
    // Nearest has support 0 and is refused here; image_resample_view_with handles it without
    // tables.
    const double r = filter_support(filter);
    if (source_length == 0 || target_length == 0 || r == 0.0)
        return false;
    const double n = source_length, m = target_length;
    // When shrinking, the kernel is stretched by d = n / m so each output covers d source pixels;
    // when enlarging it stays at source scale.
    const double d = target_length < source_length ? n / m : 1.0;
    // Taps per output are at most 2rd + 1 and never more than the source.
    const uint64_t bound = std::min<uint64_t>(source_length, static_cast<uint64_t>(std::floor(2.0 * r * d)) + 1);
    uint64_t cells = 0;
    // All outputs share one weights array; the product is checked before bound x target_length
    // floats are allocated.
    if (!image_size_mul(bound, target_length, &cells))
        return false;
    table->first = static_cast<uint32_t*>(image_alloc_array(target_length, sizeof(uint32_t)));
    table->count = static_cast<uint32_t*>(image_alloc_array(target_length, sizeof(uint32_t)));
    table->offset = static_cast<uint64_t*>(image_alloc_array(target_length, sizeof(uint64_t)));
    table->weights = static_cast<float*>(image_alloc_array(cells, sizeof(float)));
    if (!table->first || !table->count || !table->offset || !table->weights) {
        image_resample_weights_free(table);
        return false;
    }
    table->length = target_length;
    uint64_t used = 0;
    for (uint32_t i = 0; i < target_length; ++i) {
        // Output centre i + 0.5 in source coordinates, minus 0.5 for the source pixel centres; for
        // 4000 to 1000 it is 4i + 1.5.
        const double c = (i + 0.5) * n / m - 0.5;
        int64_t lo = static_cast<int64_t>(std::ceil(c - r * d));
        int64_t hi = static_cast<int64_t>(std::floor(c + r * d));
        // Taps outside the source are dropped; the normalisation below still makes the remaining
        // weights at an edge sum to 1.
        lo = std::max<int64_t>(lo, 0);
        hi = std::min<int64_t>(hi, static_cast<int64_t>(source_length) - 1);
        // An empty window collapses to one source pixel, clamped into range.
        if (hi < lo)
            hi = lo = std::clamp<int64_t>(lo, 0, static_cast<int64_t>(source_length) - 1);
        // Never more taps than the bound, so the weights stay within the allocation.
        if (static_cast<uint64_t>(hi - lo + 1) > bound)
            hi = lo + static_cast<int64_t>(bound) - 1;
        float* w = table->weights + used;
        double sum = 0.0;
        for (int64_t j = lo; j <= hi; ++j)
            sum += image_filter_kernel((static_cast<double>(j) - c) / d, filter);
        // A near-zero sum cannot be normalised; the whole table is freed and refused.
        if (std::fabs(sum) < 1e-12) {
            image_resample_weights_free(table);
            return false;
        }
        for (int64_t j = lo; j <= hi; ++j)
            w[j - lo] = static_cast<float>(image_filter_kernel((static_cast<double>(j) - c) / d, filter) / sum);
        const uint32_t taps = static_cast<uint32_t>(hi - lo + 1);
        table->first[i] = static_cast<uint32_t>(lo);
        table->count[i] = taps;
        table->offset[i] = used;
        // The largest tap count sizes the ring of the two-pass filter.
        table->max_taps = std::max(table->max_taps, taps);
        used += taps;
    }
    return true;
}

void image_resample_weights_free(ResampleWeights* table)
{
    if (!table)
        return;
    image_free(table->first);
    image_free(table->count);
    image_free(table->offset);
    image_free(table->weights);
    *table = ResampleWeights{};
}

int image_resample_view(const PixelView& src, uint8_t* out, uint32_t width, uint32_t height, int32_t filter,
                        bool linear_light, const CancelFlag* cancel)
{
    // The same as image_resample_view_with without a line hook.
    return image_resample_view_with(src, out, width, height, filter, linear_light, cancel, nullptr);
}

int image_resample_view_with(const PixelView& src, uint8_t* out, uint32_t width, uint32_t height, int32_t filter,
                             bool linear_light, const CancelFlag* cancel, const ResampleLineHook* hook)
{
    const LinePoll poll = {cancel, hook};
    // Refuses a null output, an invalid view, a target outside the common limit and an unknown
    // filter before any work.
    if (!out || !image_view_is_valid(src) || !image_size_ok(width, height) || filter < RESIZE_FILTER_NEAREST ||
        filter > RESIZE_FILTER_LANCZOS3)
        return 0;
    // A flag set before the call answers -1 without touching out.
    if (cancelled(cancel))
        return -1;
    const uint64_t row_bytes = static_cast<uint64_t>(width) * 4;
    // Equal sizes copy rows whatever the filter, dropping the source stride.
    if (width == src.width && height == src.height) {
        for (uint32_t y = 0; y < height; ++y) {
            if (stop_before_line(poll, y))
                return -1;
            std::memcpy(out + y * row_bytes, image_view_row(src, y), row_bytes);
        }
        return 1;
    }
    if (filter == RESIZE_FILTER_NEAREST) {
        // Source columns are computed once and shared by every output row.
        uint32_t* columns = static_cast<uint32_t*>(image_alloc_array(width, sizeof(uint32_t)));
        if (!columns)
            return 0;
        for (uint32_t x = 0; x < width; ++x)
            columns[x] = image_nearest_source(x, src.width, width);
        for (uint32_t y = 0; y < height; ++y) {
            if (stop_before_line(poll, y)) {
                image_free(columns);
                return -1;
            }
            image_nearest_gather(image_view_row(src, image_nearest_source(y, src.height, height)), columns, width,
                                 out + y * row_bytes);
        }
        image_free(columns);
        return 1;
    }
    Tables t;
    // If the second table fails, t's destructor still frees the first.
    if (!image_resample_weights(&t.h, src.width, width, filter) ||
        !image_resample_weights(&t.v, src.height, height, filter))
        return 0;
    const InputTables& in = input_tables();
    // conv maps the colour channels only; alpha gets the unit table separately, and encode is set
    // only for linear light.
    const float* conv = linear_light ? in.linear : in.unit;
    const uint8_t* encode = linear_light ? output_table().encode : nullptr;
    // The cheaper order: the ring holds as many lines as the second pass has
    // taps, each a line of the first pass's target length.
    const uint64_t columns_cost = static_cast<uint64_t>(height) * t.h.max_taps;
    const uint64_t rows_cost = static_cast<uint64_t>(width) * t.v.max_taps;
    if (columns_cost < rows_cost)
        return resample_columns_first(src, out, t, conv, in.unit, encode, poll);
    return resample_rows_first(src, out, t, conv, in.unit, encode, poll);
}
