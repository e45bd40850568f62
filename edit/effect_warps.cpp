// Effects on real coordinates around the region's centre (L, M) = ((w - 1) / 2,
// (h - 1) / 2): Zoom Blur, Radial Blur, Twirl, Radial Brighten, Rain Drop.
//
// Where a sample point is a sum of a term in x and a term in y, both terms
// are tabled once per column and row; the sums are formed in the same order
// as the per-pixel expression, so the truncated coordinates are the same.
#include <algorithm>
#include <cmath>

#include "edit/effect_kernel_parts.h"
#include "edit/effect_kernels.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// A real coordinate truncated toward zero and limited to 0..last (NaN and
// values far out of range included).
inline uint32_t trunc_index(double v, uint32_t last)
{
    if (!(v > 0.0))
        return 0;
    if (v >= static_cast<double>(last))
        return last;
    return static_cast<uint32_t>(v);
}

// A block of count doubles (image_free), or null.
double* alloc_doubles(uint64_t count) { return static_cast<double*>(image_alloc_array(count, sizeof(double))); }

inline const uint8_t* pixel_at(const uint8_t* buffer, uint32_t w, uint32_t x, uint32_t y)
{
    return buffer + (static_cast<size_t>(y) * w + x) * 4;
}

}  // namespace

bool effect_zoom_blur(uint8_t* buffer, uint32_t w, uint32_t h, int e)
{
    const double l = (w - 1) / 2.0, m = (h - 1) / 2.0;
    const double a = e / 100.0 * 0.18;
    uint8_t* copy = effect_copy_buffer(buffer, w, h);
    // The eight sample columns of each x and rows of each y.
    uint32_t* columns = static_cast<uint32_t*>(image_alloc_array(uint64_t{w} * 8, sizeof(uint32_t)));
    uint32_t* rows = static_cast<uint32_t*>(image_alloc_array(uint64_t{h} * 8, sizeof(uint32_t)));
    const bool ok = copy && columns && rows;
    if (ok) {
        for (int k = 0; k < 8; ++k) {
            const double t = k / 7.0 * a;
            for (uint32_t x = 0; x < w; ++x)
                columns[size_t{x} * 8 + k] = trunc_index(x + (l - x) * t + 0.5, w - 1);
            for (uint32_t y = 0; y < h; ++y)
                rows[size_t{y} * 8 + k] = trunc_index(y + (m - y) * t + 0.5, h - 1);
        }
        for (uint32_t y = 0; y < h; ++y) {
            const uint32_t* sy = rows + size_t{y} * 8;
            uint8_t* out = buffer + static_cast<size_t>(y) * w * 4;
            for (uint32_t x = 0; x < w; ++x) {
                const uint32_t* sx = columns + size_t{x} * 8;
                uint32_t sum[3] = {4, 4, 4};
                for (int k = 0; k < 8; ++k) {
                    const uint8_t* p = pixel_at(copy, w, sx[k], sy[k]);
                    sum[0] += p[0];
                    sum[1] += p[1];
                    sum[2] += p[2];
                }
                uint8_t* o = out + size_t{x} * 4;
                o[0] = static_cast<uint8_t>(sum[0] / 8);
                o[1] = static_cast<uint8_t>(sum[1] / 8);
                o[2] = static_cast<uint8_t>(sum[2] / 8);
            }
        }
    }
    image_free(rows);
    image_free(columns);
    image_free(copy);
    return ok;
}

bool effect_radial_blur(uint8_t* buffer, uint32_t w, uint32_t h, int e)
{
    const double l = (w - 1) / 2.0, m = (h - 1) / 2.0;
    const double a = e / 30.0 * 0.16;
    uint8_t* copy = effect_copy_buffer(buffer, w, h);
    // Per angle k: dx cos, dx sin of each column and dy cos, dy sin of each row.
    double* xt = alloc_doubles(uint64_t{w} * 14);
    double* yt = alloc_doubles(uint64_t{h} * 14);
    const bool ok = copy && xt && yt;
    if (ok) {
        for (int k = 0; k < 7; ++k) {
            const double angle = (k / 6.0 - 0.5) * 2 * a;
            const double c = std::cos(angle), s = std::sin(angle);
            for (uint32_t x = 0; x < w; ++x) {
                const double dx = x - l;
                xt[size_t{x} * 14 + 2 * k] = dx * c;
                xt[size_t{x} * 14 + 2 * k + 1] = dx * s;
            }
            for (uint32_t y = 0; y < h; ++y) {
                const double dy = y - m;
                yt[size_t{y} * 14 + 2 * k] = dy * c;
                yt[size_t{y} * 14 + 2 * k + 1] = dy * s;
            }
        }
        for (uint32_t y = 0; y < h; ++y) {
            const double* ty = yt + size_t{y} * 14;
            uint8_t* out = buffer + static_cast<size_t>(y) * w * 4;
            for (uint32_t x = 0; x < w; ++x) {
                const double* tx = xt + size_t{x} * 14;
                uint32_t sum[3] = {3, 3, 3};
                for (int k = 0; k < 7; ++k) {
                    const uint32_t sx = trunc_index(tx[2 * k] - ty[2 * k + 1] + l + 0.5, w - 1);
                    const uint32_t sy = trunc_index(tx[2 * k + 1] + ty[2 * k] + m + 0.5, h - 1);
                    const uint8_t* p = pixel_at(copy, w, sx, sy);
                    sum[0] += p[0];
                    sum[1] += p[1];
                    sum[2] += p[2];
                }
                uint8_t* o = out + size_t{x} * 4;
                o[0] = static_cast<uint8_t>(sum[0] / 7);
                o[1] = static_cast<uint8_t>(sum[1] / 7);
                o[2] = static_cast<uint8_t>(sum[2] / 7);
            }
        }
    }
    image_free(yt);
    image_free(xt);
    image_free(copy);
    return ok;
}

bool effect_twirl(uint8_t* buffer, uint32_t w, uint32_t h, int e)
{
    const double l = (w - 1) / 2.0, m = (h - 1) / 2.0;
    const double n = std::sqrt(l * l + m * m);
    const double a = e / 100.0 * kPi;
    uint8_t* copy = effect_copy_buffer(buffer, w, h);
    if (!copy)
        return false;
    // The four pixels mirrored about the centre have offsets (±dx, ±dy),
    // exactly, and so the same distance and turn: one sine and cosine
    // serves all four.
    for (uint32_t y = 0; y <= (h - 1) / 2; ++y) {
        const uint32_t ys[2] = {y, h - 1 - y};
        for (uint32_t x = 0; x <= (w - 1) / 2; ++x) {
            const uint32_t xs[2] = {x, w - 1 - x};
            const double d = std::sqrt((x - l) * (x - l) + (y - m) * (y - m));
            if (!(d > 0.0 && d <= n))
                continue;  // the pixel takes its own position
            // The source lies at the pixel's angle atan2(dy, dx) turned by
            // phi, at distance d: the pixel's offset rotated by phi, which
            // needs no atan2.
            const double phi = (1 - d / n) * a;
            const double c = std::cos(phi), s = std::sin(phi);
            for (int j = 0; j < (ys[1] != ys[0] ? 2 : 1); ++j) {
                const double dy = ys[j] - m;
                uint8_t* out = buffer + static_cast<size_t>(ys[j]) * w * 4;
                for (int i = 0; i < (xs[1] != xs[0] ? 2 : 1); ++i) {
                    const double dx = xs[i] - l;
                    const uint32_t sx = trunc_index(dx * c - dy * s + l + 0.5, w - 1);
                    const uint32_t sy = trunc_index(dx * s + dy * c + m + 0.5, h - 1);
                    std::memcpy(out + size_t{xs[i]} * 4, pixel_at(copy, w, sx, sy), 4);
                }
            }
        }
    }
    image_free(copy);
    return true;
}

bool effect_radial_brighten(uint8_t* buffer, uint32_t w, uint32_t h, int e)
{
    const double l = (w - 1) / 2.0, m = (h - 1) / 2.0;
    const double n = std::sqrt(l * l + m * m);
    for (uint32_t y = 0; y < h; ++y) {
        const double dy = y - m;
        uint8_t* out = buffer + static_cast<size_t>(y) * w * 4;
        for (uint32_t x = 0; x < w; ++x) {
            const double dx = x - l;
            // A one-pixel region has no diagonal: its only pixel is the centre.
            double f = n > 0.0 ? 1 - std::sqrt(dx * dx + dy * dy) / n : 1.0;
            if (f < 0)
                f = 0;
            const int64_t add = static_cast<int64_t>(f * e);
            uint8_t* p = out + size_t{x} * 4;
            p[0] = effect_clamp_byte(p[0] + add);
            p[1] = effect_clamp_byte(p[1] + add);
            p[2] = effect_clamp_byte(p[2] + add);
        }
    }
    return true;
}

bool effect_rain_drop(uint8_t* buffer, uint32_t w, uint32_t h)
{
    if (w <= 7 || h <= 7)
        return true;
    uint8_t* copy = effect_copy_buffer(buffer, w, h);
    if (!copy)
        return false;
    const int64_t count = std::clamp<int64_t>(static_cast<int64_t>(uint64_t{w} * h / 34000), 8, 200);
    for (int64_t drop = 0; drop < count; ++drop) {
        const uint32_t h1 = effect_hash_mix(static_cast<uint32_t>(drop) * 0x9E3779B9u + 0x31415926u);
        const int64_t rx = h1 % 14 + 8;
        const uint32_t h2 = effect_hash_mix(h1);
        const int64_t cx = h2 % w;
        const uint32_t h3 = effect_hash_mix(h2);
        const int64_t cy = h3 % h;
        const uint32_t h4 = effect_hash_mix(h3);
        // A real division: the factor runs from 0.82 to 1.18.
        const int64_t ry = std::max<int64_t>(static_cast<int64_t>(((h4 % 37) / 100.0 + 0.82) * rx + 0.5), 4);
        const int64_t y_from = std::max<int64_t>(cy - ry - 1, 0), y_to = std::min<int64_t>(cy + ry + 1, h - 1);
        const int64_t x_from = std::max<int64_t>(cx - rx - 1, 0), x_to = std::min<int64_t>(cx + rx + 1, w - 1);
        for (int64_t y = y_from; y <= y_to; ++y) {
            const double v = static_cast<double>(y - cy) / static_cast<double>(ry);
            for (int64_t x = x_from; x <= x_to; ++x) {
                const double u = static_cast<double>(x - cx) / static_cast<double>(rx);
                const double q = u * u + v * v;
                if (q > 1)
                    continue;
                const double r = std::sqrt(q);
                // Lens: sample the copy nearer the centre.
                const double k = 1 - 0.58 * (1 - r) * (1 - r);
                const double sx = std::clamp((x - cx) * k + cx, 0.0, static_cast<double>(w - 1));
                const double sy = std::clamp((y - cy) * k + cy, 0.0, static_cast<double>(h - 1));
                const uint32_t x0 = static_cast<uint32_t>(sx), y0 = static_cast<uint32_t>(sy);
                const uint32_t x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
                const double fx = sx - x0, fy = sy - y0;
                const uint8_t* p00 = pixel_at(copy, w, x0, y0);
                const uint8_t* p10 = pixel_at(copy, w, x1, y0);
                const uint8_t* p01 = pixel_at(copy, w, x0, y1);
                const uint8_t* p11 = pixel_at(copy, w, x1, y1);
                // Shading: a rim darkened toward the lower right, a highlight
                // at the upper left and a soft shadow at the lower right.
                const double f = r > 0.58 ? (r - 0.58) / 0.42 : 0.0;
                const double s = f * f * (3 - 2 * f);
                int64_t add = static_cast<int64_t>((u + v) * -0.7071067811865475 * s * 52);
                const double g = (u + 0.34) * (u + 0.34) + (v + 0.34) * (v + 0.34);
                if (g < 0.08)
                    add += static_cast<int64_t>((1 - g / 0.08) * 54);
                const double t = (u - 0.3) * (u - 0.3) + (v - 0.3) * (v - 0.3);
                if (t < 0.115 && r > 0.4)
                    add -= static_cast<int64_t>((1 - t / 0.115) * 30);
                uint8_t* o = buffer + (static_cast<size_t>(y) * w + static_cast<size_t>(x)) * 4;
                for (int c = 0; c < 3; ++c) {
                    const double lens = (p00[c] * (1 - fx) + p10[c] * fx) * (1 - fy) + (p01[c] * (1 - fx) + p11[c] * fx) * fy;
                    o[c] = effect_clamp_byte(static_cast<int64_t>(effect_clamp_byte(static_cast<int64_t>(lens + 0.5))) + add);
                }
                o[3] = pixel_at(copy, w, static_cast<uint32_t>(x), static_cast<uint32_t>(y))[3];
            }
        }
    }
    image_free(copy);
    return true;
}
