/*
 * Fills rectangles and draws one BGRA straight-alpha view into a rectangle of another. When copy
 * is set and the sizes match, image_draw_composite copies the rows directly. Otherwise it computes
 * a SampleTap for each target column once. sample_rows then works out each row's tap and blends
 * four alpha-weighted neighbours, either replacing the target or laying the result over it.
 */
#include "image/pixel_compose.h"

#include <cmath>
#include <cstring>

#include "image/image_alloc.h"

namespace {

// Where one target column or row samples the source: the two neighbours and
// the weight of the second.
struct SampleTap {
    uint32_t first;
    uint32_t second;
    double fraction;
};

// Source position (i + 0.5) x source / target - 0.5, clamped to the source.
SampleTap sample_tap(uint32_t i, uint32_t source_size, uint32_t target_size)
{
    // Example source 4, target 2: target 0 samples 0.5 (columns 0 and 1, fraction 0.5) and target
    // 1 samples 2.5. Enlarging 2 to 4, target 0 maps to -0.25 and is clamped to 0.
    double position = (i + 0.5) * source_size / target_size - 0.5;
    double last = static_cast<double>(source_size - 1);
    if (position < 0.0)
        position = 0.0;
    if (position > last)
        position = last;
    SampleTap tap;
    tap.first = static_cast<uint32_t>(position);
    tap.fraction = position - tap.first;
    // At the last column the second neighbour repeats the first, so reads stay inside the source.
    tap.second = tap.first + 1 < source_size ? tap.first + 1 : tap.first;
    return tap;
}

uint8_t round_byte(double value)
{
    // The negated test sends NaN to 0 as well.
    if (!(value > 0.0))
        return 0;
    if (value > 255.0)
        return 255;
    return static_cast<uint8_t>(std::floor(value + 0.5));
}

void copy_rows(const PixelView& target, const PixelRect& rect, const PixelView& source)
{
    size_t row_bytes = static_cast<size_t>(rect.width) * 4;
    for (int32_t i = 0; i < rect.height; ++i) {
        uint8_t* out = image_view_row(target, static_cast<uint32_t>(rect.y + i)) + static_cast<size_t>(rect.x) * 4;
        std::memcpy(out, image_view_row(source, static_cast<uint32_t>(i)), row_bytes);
    }
}

void sample_rows(const PixelView& target, const PixelRect& rect, const PixelView& source, bool copy,
                 const SampleTap* columns)
{
    uint32_t rect_height = static_cast<uint32_t>(rect.height);
    for (uint32_t i = 0; i < rect_height; ++i) {
        SampleTap row_tap = sample_tap(i, source.height, rect_height);
        const uint8_t* row0 = image_view_row(source, row_tap.first);
        const uint8_t* row1 = image_view_row(source, row_tap.second);
        double fy = row_tap.fraction;
        uint8_t* out = image_view_row(target, static_cast<uint32_t>(rect.y) + i) + static_cast<size_t>(rect.x) * 4;
        for (int32_t j = 0; j < rect.width; ++j, out += 4) {
            const SampleTap& col = columns[j];
            double fx = col.fraction;
            const uint8_t* p[4] = {row0 + col.first * 4, row0 + col.second * 4, row1 + col.first * 4,
                                   row1 + col.second * 4};
            double weight[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
            double alpha = 0.0;
            double sum[3] = {0.0, 0.0, 0.0};
            for (int n = 0; n < 4; ++n) {
                // The weights carry alpha (0..255), so sum is the premultiplied colour. Example:
                // half opaque red, half transparent blue gives alpha 127.5 and red sum 0.5 * 255 *
                // 255. The result is red 255, alpha 128 and no blue.
                double w = weight[n] * p[n][3];
                alpha += w;
                sum[0] += w * p[n][0];
                sum[1] += w * p[n][1];
                sum[2] += w * p[n][2];
            }
            // k is the share of the target that stays visible: 0 replaces it, 1 - alpha/255 lays
            // the source over it. d is the combined alpha, and colours are divided by it to return
            // to straight alpha.
            double k = copy ? 0.0 : 1.0 - alpha / 255.0;
            double target_alpha = out[3];
            double d = target_alpha * k + alpha;
            for (int c = 0; c < 3; ++c)
                out[c] = d > 0.0 ? round_byte((target_alpha * out[c] * k + sum[c]) / d) : 0;
            out[3] = round_byte(d);
        }
    }
}

}  // namespace

bool image_fill_rect(const PixelView& view, const PixelRect& rect, uint32_t value)
{
    if (!image_view_is_valid(view) || !image_view_contains_rect(view, rect))
        return false;
    // Splits 0xAARRGGBB into memory order B, G, R, A: 0xFF336699 becomes 99 66 33 FF.
    uint8_t pixel[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                        static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    for (int32_t i = 0; i < rect.height; ++i) {
        uint8_t* out = image_view_row(view, static_cast<uint32_t>(rect.y + i)) + static_cast<size_t>(rect.x) * 4;
        for (int32_t j = 0; j < rect.width; ++j, out += 4)
            std::memcpy(out, pixel, 4);
    }
    return true;
}

bool image_draw_composite(const PixelView& target, const PixelRect& rect, const PixelView& source,
                          bool copy)
{
    if (!image_view_is_valid(target) || !image_view_is_valid(source) ||
        !image_view_contains_rect(target, rect) || image_views_overlap(target, source))
        return false;
    // Only the exact-size copy skips sampling; without copy, even the same size goes through
    // sample_rows to blend.
    if (copy && source.width == static_cast<uint32_t>(rect.width) &&
        source.height == static_cast<uint32_t>(rect.height)) {
        copy_rows(target, rect, source);
        return true;
    }
    // Column taps are the same for every row, so they are computed once; row taps are computed
    // inside the row loop.
    SampleTap* columns = static_cast<SampleTap*>(image_alloc_array(static_cast<uint32_t>(rect.width), sizeof(SampleTap)));
    if (!columns)
        return false;
    for (int32_t j = 0; j < rect.width; ++j)
        columns[j] = sample_tap(static_cast<uint32_t>(j), source.width, static_cast<uint32_t>(rect.width));
    sample_rows(target, rect, source, copy, columns);
    image_free(columns);
    return true;
}
