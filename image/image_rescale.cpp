/*
 * Scales a source view into a display rectangle and composes it over the checkerboard, one output
 * row at a time. Weight tables are built per axis, and only for the outputs that are both shown
 * and inside dst. Each source row that is needed is filtered horizontally once into a ring of
 * premultiplied float rows. Each output row is then the vertical weighted sum of ring rows,
 * clamped to a valid colour, laid over the checker grey and stored opaque. The ring, its row tags
 * and both tables are allocated per call and freed on every exit.
 */
#include "image/image_rescale.h"

#include <algorithm>
#include <cmath>

#include "image/image_alloc.h"
#include "image/pixel_convert.h"

namespace {

// Half-width of the Catmull-Rom kernel at output scale; image_rescale_kernel is 0 from here on, so
// a tap farther away would add nothing.
constexpr double kSupport = 2.0;

struct Span {
    int64_t begin, end;  // half-open
};

// The outputs [out_begin, out_begin + count) of one axis on which n source
// samples are spread over m outputs: per output the first source index, the
// number of taps and their normalised weights (max_taps per output, unused
// slots zero).
struct AxisWeights {
    // Index k of these arrays stands for output out_begin + k; weights holds max_taps floats per
    // output, of which only the first taps[k] are read.
    uint32_t* first = nullptr;
    uint32_t* taps = nullptr;
    float* weights = nullptr;
    uint32_t max_taps = 0;
};

void axis_weights_free(AxisWeights* w)
{
    image_free(w->first);
    image_free(w->taps);
    image_free(w->weights);
    *w = AxisWeights{};
}

// When shrinking, the kernel is stretched by the ratio so its reach covers every source pixel
// under an output. Example n = 1000, m = 100: ratio 10, reach 20, max_taps min(1000, 42) = 42;
// output 0 has centre 4.5 and taps 0..24, after lo is clamped up from -15. On false, whatever was
// allocated stays in w for axis_weights_free, which both callers run.
bool axis_weights_build(AxisWeights* w, uint32_t n, int64_t m, int64_t out_begin, uint32_t count)
{
    const double ratio = static_cast<double>(n) / static_cast<double>(m);
    const double scale = ratio > 1.0 ? ratio : 1.0;
    const double reach = kSupport * scale;
    const double bound = std::min<double>(n, std::ceil(2.0 * reach) + 2.0);
    // ceil(2 reach) + 2 is more than the widest span an output can have, so the cut to max_taps
    // below only guards the table's row width.
    w->max_taps = static_cast<uint32_t>(bound);
    w->first = static_cast<uint32_t*>(image_alloc_array(count, sizeof(uint32_t)));
    w->taps = static_cast<uint32_t*>(image_alloc_array(count, sizeof(uint32_t)));
    uint64_t cells = 0;
    if (!image_size_mul(count, w->max_taps, &cells))
        return false;
    w->weights = static_cast<float*>(image_alloc_array_zeroed(cells, sizeof(float)));
    if (!w->first || !w->taps || !w->weights)
        return false;
    for (uint32_t k = 0; k < count; ++k) {
        // Maps the output pixel's centre into source coordinates: when enlarging 2x (ratio 0.5),
        // output 3 lands at 3.5 * 0.5 - 0.5 = 1.25.
        const double centre = (static_cast<double>(out_begin + k) + 0.5) * ratio - 0.5;
        int64_t lo = static_cast<int64_t>(std::ceil(centre - reach));
        int64_t hi = static_cast<int64_t>(std::floor(centre + reach));
        lo = std::max<int64_t>(lo, 0);
        hi = std::min<int64_t>(hi, static_cast<int64_t>(n) - 1);
        if (hi - lo + 1 > static_cast<int64_t>(w->max_taps))
            hi = lo + w->max_taps - 1;
        float* out = w->weights + static_cast<uint64_t>(k) * w->max_taps;
        double sum = 0.0;
        if (hi >= lo) {
            for (int64_t j = lo; j <= hi; ++j) {
                // Dividing by scale keeps the kernel's shape while its width grows with the
                // reduction; the raw weights are normalised below, so each output's taps sum to 1.
                const double weight = image_rescale_kernel((static_cast<double>(j) - centre) / scale);
                out[j - lo] = static_cast<float>(weight);
                sum += weight;
            }
        }
        if (hi < lo || std::fabs(sum) < 1e-12) {
            // No usable tap (only at the far edges of extreme reductions):
            // the nearest sample alone.
            lo = std::clamp<int64_t>(static_cast<int64_t>(std::floor(centre + 0.5)), 0, static_cast<int64_t>(n) - 1);
            hi = lo;
            out[0] = 1.0f;
            sum = 1.0;
        }
        // Normalising keeps flat areas flat: a constant source gives the same constant even where
        // edge clamping has cut taps off.
        for (int64_t j = 0; j <= hi - lo; ++j)
            out[j] = static_cast<float>(out[j] / sum);
        w->first[k] = static_cast<uint32_t>(lo);
        w->taps[k] = static_cast<uint32_t>(hi - lo + 1);
    }
    return true;
}

// The result may be empty or inverted; callers test end <= begin before using it.
Span span_intersect(Span a, Span b) { return {std::max(a.begin, b.begin), std::min(a.end, b.end)}; }

// One source row filtered horizontally: four premultiplied floats (blue,
// green, red times alpha, then alpha) per output column.
void filter_row(const uint8_t* row, const AxisWeights& hw, uint32_t columns, const float* unit, float* out)
{
    for (uint32_t x = 0; x < columns; ++x, out += 4) {
        const float* weight = hw.weights + static_cast<uint64_t>(x) * hw.max_taps;
        const uint8_t* px = row + static_cast<uint64_t>(hw.first[x]) * 4;
        float b = 0, g = 0, r = 0, a = 0;
        for (uint32_t t = 0; t < hw.taps[x]; ++t, px += 4) {
            // unit maps a byte to 0..1. Multiplying by the pixel's alpha first makes the sums
            // premultiplied, so a fully transparent pixel adds nothing to colour or alpha.
            const float wa = weight[t] * unit[px[3]];
            b += wa * unit[px[0]];
            g += wa * unit[px[1]];
            r += wa * unit[px[2]];
            a += wa;
        }
        out[0] = b;
        out[1] = g;
        out[2] = r;
        out[3] = a;
    }
}

// Clamps to 0..1 and rounds half up: 0.7167 gives 182.75 + 0.5, stored as 183.
uint8_t to_byte(float value)
{
    return static_cast<uint8_t>(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f);
}

}  // namespace

// Catmull-Rom as two cubic pieces in Horner form: 1 at 0, 0.5625 at 0.5, 0 at 1 and at 2, and
// slightly negative between them (-0.0625 at 1.5).
double image_rescale_kernel(double distance)
{
    const double x = std::fabs(distance);
    if (x < 1.0)
        return (1.5 * x - 2.5) * x * x + 1.0;
    if (x < 2.0)
        return ((-0.5 * x + 2.5) * x - 4.0) * x + 2.0;
    return 0.0;
}

bool image_rescale_over_checker(const PixelView& src, const PixelView& dst, const PixelRect& display,
                                const PixelRect& clip, const std::atomic<int32_t>* cancel)
{
    if (!image_view_is_valid(src) || !image_view_is_valid(dst) || display.width < 1 || display.height < 1)
        return false;
    const Span display_x = {display.x, static_cast<int64_t>(display.x) + display.width};
    const Span display_y = {display.y, static_cast<int64_t>(display.y) + display.height};
    const Span shown_x = span_intersect({clip.x, static_cast<int64_t>(clip.x) + clip.width}, display_x);
    const Span shown_y = span_intersect({clip.y, static_cast<int64_t>(clip.y) + clip.height}, display_y);
    if (shown_x.end <= shown_x.begin || shown_y.end <= shown_y.begin)
        return true;
    // The checkerboard counts from the corner of what is shown, also when
    // part of it lies outside the target.
    const int64_t checker_x = shown_x.begin, checker_y = shown_y.begin;
    // Only the part inside dst is computed; the tables start at that part's offset into the
    // display, so outputs left of or above dst cost nothing.
    const Span out_x = span_intersect(shown_x, {0, dst.width});
    const Span out_y = span_intersect(shown_y, {0, dst.height});
    if (out_x.end <= out_x.begin || out_y.end <= out_y.begin)
        return true;
    const uint32_t columns = static_cast<uint32_t>(out_x.end - out_x.begin);
    const uint32_t rows = static_cast<uint32_t>(out_y.end - out_y.begin);

    // Byte-to-unit table shared by filter_row and the checker lookup.
    float unit[256];
    for (int i = 0; i < 256; ++i)
        unit[i] = static_cast<float>(i) / 255.0f;

    bool ok = false;
    AxisWeights hw, vw;
    float* ring = nullptr;
    int64_t* ring_row = nullptr;
    uint64_t ring_floats = 0;
    // The ring holds max_taps filtered rows of columns x 4 floats, enough for every source row one
    // output row reads.
    if (axis_weights_build(&hw, src.width, display.width, out_x.begin - display_x.begin, columns) &&
        axis_weights_build(&vw, src.height, display.height, out_y.begin - display_y.begin, rows) &&
        image_size_mul(static_cast<uint64_t>(vw.max_taps) * columns, 4, &ring_floats)) {
        ring = static_cast<float*>(image_alloc_array(ring_floats, sizeof(float)));
        ring_row = static_cast<int64_t*>(image_alloc_array(vw.max_taps, sizeof(int64_t)));
    }
    if (ring && ring_row) {
        // -1 marks a slot that holds no source row yet.
        std::fill(ring_row, ring_row + vw.max_taps, -1);
        ok = true;
        for (uint32_t y = 0; y < rows && ok; ++y) {
            if (cancel && cancel->load()) {
                ok = false;
                break;
            }
            const float* weight = vw.weights + static_cast<uint64_t>(y) * vw.max_taps;
            const uint32_t first = vw.first[y], taps = vw.taps[y];
            for (uint32_t t = 0; t < taps; ++t) {
                const uint32_t j = first + t;
                // Source row j lives in slot j % max_taps. The taps of one output are at most
                // max_taps consecutive rows, so they never share a slot; a row already in its slot
                // is reused, otherwise it is filtered again.
                const uint32_t slot = j % vw.max_taps;
                if (ring_row[slot] != j) {
                    filter_row(image_view_row(src, j), hw, columns, unit,
                               ring + static_cast<uint64_t>(slot) * columns * 4);
                    ring_row[slot] = j;
                }
            }
            const int64_t out_row = out_y.begin + y;
            uint8_t* out = image_view_row(dst, static_cast<uint32_t>(out_row)) + out_x.begin * 4;
            const uint32_t checker_row = static_cast<uint32_t>(out_row - checker_y);
            for (uint32_t x = 0; x < columns; ++x, out += 4) {
                float b = 0, g = 0, r = 0, a = 0;
                for (uint32_t t = 0; t < taps; ++t) {
                    const float* cell = ring + (static_cast<uint64_t>((first + t) % vw.max_taps) * columns + x) * 4;
                    b += weight[t] * cell[0];
                    g += weight[t] * cell[1];
                    r += weight[t] * cell[2];
                    a += weight[t] * cell[3];
                }
                // The kernel's negative lobes can overshoot: keep the result a
                // valid premultiplied colour before composing.
                a = std::clamp(a, 0.0f, 1.0f);
                b = std::clamp(b, 0.0f, a);
                g = std::clamp(g, 0.0f, a);
                r = std::clamp(r, 0.0f, a);
                const uint32_t column = static_cast<uint32_t>(out_x.begin + x - checker_x);
                // Premultiplied over: the grey shows through by 1 - a. Example a = 0.5, b = 0.25
                // over light grey 238 (0.933): 0.25 + 0.467 = 0.717, byte 183.
                const float under = (1.0f - a) * unit[image_checker_grey(column, checker_row)];
                out[0] = to_byte(b + under);
                out[1] = to_byte(g + under);
                out[2] = to_byte(r + under);
                out[3] = 255;
            }
        }
    }
    // Reached on success, cancel and failure alike, so every buffer is released on each path.
    image_free(ring);
    image_free(ring_row);
    axis_weights_free(&hw);
    axis_weights_free(&vw);
    return ok;
}
