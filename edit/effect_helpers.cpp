// The effects' shared helpers: hashing, clamped sampling, the three-pass box
// blur and the Sobel edge filter.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "edit/effect_kernels.h"
#include "image/image_alloc.h"

namespace {

// One horizontal box pass of half-width half from src into dst (alpha
// copied). The window's indexes are clamped to the row, so its first sum is
// (half + 1) copies of the first pixel plus the next ones, with the last
// pixel standing in for those past the end.
void box_rows(const uint8_t* src, uint8_t* dst, uint32_t w, uint32_t h, uint32_t half)
{
    const uint64_t recip = effect_reciprocal(2 * half + 1);
    const int64_t last = static_cast<int64_t>(w) - 1;
    for (uint32_t y = 0; y < h; ++y) {
        const uint8_t* s = src + static_cast<size_t>(y) * w * 4;
        uint8_t* d = dst + static_cast<size_t>(y) * w * 4;
        uint32_t sum[3];
        const uint32_t inside = static_cast<uint32_t>(std::min<int64_t>(half, last));
        for (int c = 0; c < 3; ++c) {
            uint32_t total = (half + 1) * s[c];
            for (uint32_t i = 1; i <= inside; ++i)
                total += s[i * 4 + c];
            total += (half - inside) * s[last * 4 + c];
            sum[c] = total;
        }
        // The window leaves the row only near its ends; the middle needs no
        // clamping.
        const int64_t middle_from = std::min<int64_t>(half, last + 1);
        const int64_t middle_to = std::max<int64_t>(middle_from, last - half);  // exclusive
        auto step = [&](int64_t x, const uint8_t* in, const uint8_t* out) {
            uint8_t* p = d + x * 4;
            p[0] = static_cast<uint8_t>(((sum[0] + half) * recip) >> 40);
            p[1] = static_cast<uint8_t>(((sum[1] + half) * recip) >> 40);
            p[2] = static_cast<uint8_t>(((sum[2] + half) * recip) >> 40);
            p[3] = s[x * 4 + 3];
            sum[0] += in[0] - out[0];
            sum[1] += in[1] - out[1];
            sum[2] += in[2] - out[2];
        };
        int64_t x = 0;
        for (; x < middle_from; ++x)
            step(x, s + std::min<int64_t>(x + half + 1, last) * 4, s);
        for (; x < middle_to; ++x)
            step(x, s + (x + half + 1) * 4, s + (x - half) * 4);
        for (; x <= last; ++x)
            step(x, s + last * 4, s + std::max<int64_t>(x - half, 0) * 4);
    }
}

// One vertical box pass, run row by row over a running sum per column so
// that it reads memory in order.
void box_columns(const uint8_t* src, uint8_t* dst, uint32_t w, uint32_t h, uint32_t half, uint32_t* sums)
{
    const uint64_t recip = effect_reciprocal(2 * half + 1);
    const size_t row_bytes = static_cast<size_t>(w) * 4;
    const int64_t last = static_cast<int64_t>(h) - 1;
    const uint32_t inside = static_cast<uint32_t>(std::min<int64_t>(half, last));
    const uint8_t* first = src;
    const uint8_t* bottom = src + last * row_bytes;
    // The first window, summed row by row so that memory is read in order.
    for (uint32_t x = 0; x < w; ++x) {
        for (int c = 0; c < 3; ++c)
            sums[x * 3 + c] = (half + 1) * first[x * 4 + c] + (half - inside) * bottom[x * 4 + c];
    }
    for (uint32_t i = 1; i <= inside; ++i) {
        const uint8_t* row = src + i * row_bytes;
        for (uint32_t x = 0; x < w; ++x) {
            for (int c = 0; c < 3; ++c)
                sums[x * 3 + c] += row[x * 4 + c];
        }
    }
    for (int64_t y = 0; y <= last; ++y) {
        const uint8_t* s = src + y * row_bytes;
        uint8_t* d = dst + y * row_bytes;
        const uint8_t* in = src + std::min<int64_t>(y + half + 1, last) * row_bytes;
        const uint8_t* out = src + std::max<int64_t>(y - half, 0) * row_bytes;
        for (uint32_t x = 0; x < w; ++x) {
            uint32_t* sum = sums + x * 3;
            uint8_t* p = d + x * 4;
            p[0] = static_cast<uint8_t>(((sum[0] + half) * recip) >> 40);
            p[1] = static_cast<uint8_t>(((sum[1] + half) * recip) >> 40);
            p[2] = static_cast<uint8_t>(((sum[2] + half) * recip) >> 40);
            p[3] = s[x * 4 + 3];
            sum[0] += in[x * 4] - out[x * 4];
            sum[1] += in[x * 4 + 1] - out[x * 4 + 1];
            sum[2] += in[x * 4 + 2] - out[x * 4 + 2];
        }
    }
}

// The half-width of a box of width n: (n - 1) / 2 within 0..limit.
uint32_t box_half(int64_t n, uint32_t limit)
{
    const int64_t half = (n - 1) / 2;
    return static_cast<uint32_t>(std::clamp<int64_t>(half, 0, limit));
}

}  // namespace

uint32_t effect_hash_mix(uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

uint32_t effect_explosion_seed(uint32_t tick, uint32_t w, uint32_t h, uint32_t varying)
{
    return tick ^ (w * 65537u + h) ^ varying;
}

uint32_t effect_sample_clamped(const uint8_t* buffer, uint32_t w, uint32_t h, int64_t x, int64_t y)
{
    x = std::clamp<int64_t>(x, 0, static_cast<int64_t>(w) - 1);
    y = std::clamp<int64_t>(y, 0, static_cast<int64_t>(h) - 1);
    uint32_t pixel;
    std::memcpy(&pixel, buffer + (static_cast<size_t>(y) * w + static_cast<size_t>(x)) * 4, 4);
    return pixel;
}

void effect_sample_grid(uint8_t* target, const uint8_t* source, uint32_t w, uint32_t h, uint32_t tx, uint32_t ty,
                        int64_t sx, int64_t sy)
{
    const uint32_t pixel = effect_sample_clamped(source, w, h, sx, sy);
    std::memcpy(target + (static_cast<size_t>(ty) * w + tx) * 4, &pixel, 4);
}

bool effect_box_blur3(uint8_t* buffer, uint32_t w, uint32_t h, int r)
{
    if (!buffer || w == 0 || h == 0)
        return false;
    uint8_t* temp = static_cast<uint8_t*>(image_alloc_array(static_cast<uint64_t>(w) * h, 4));
    uint32_t* sums = static_cast<uint32_t*>(image_alloc_array(w, 3 * sizeof(uint32_t)));
    const bool ok = temp && sums;
    if (ok) {
        const uint32_t limit = std::max(w, h) - 1;
        const int64_t widths[3] = {2 * int64_t{r} - 1, 2 * int64_t{r} - 1, 2 * int64_t{r} + 1};
        for (int64_t n : widths) {
            const uint32_t half = box_half(n, limit);
            box_rows(buffer, temp, w, h, half);
            box_columns(temp, buffer, w, h, half, sums);
        }
    }
    image_free(sums);
    image_free(temp);
    return ok;
}

bool effect_sobel_edges(uint8_t* buffer, uint32_t w, uint32_t h, int gain, bool invert)
{
    if (!buffer || w == 0 || h == 0)
        return false;
    if (w < 3 || h < 3)
        return true;
    const size_t row_bytes = static_cast<size_t>(w) * 4;
    uint8_t* copy = static_cast<uint8_t*>(image_alloc_array(h, row_bytes));
    if (!copy)
        return false;
    std::memcpy(copy, buffer, row_bytes * h);
    // Above 255 every non-zero sum saturates anyway; the cap keeps the
    // product in range.
    const int factor = std::clamp(gain, 1, 255);
    for (uint32_t y = 1; y + 1 < h; ++y) {
        const uint8_t* up = copy + (y - 1) * row_bytes;
        const uint8_t* mid = up + row_bytes;
        const uint8_t* down = mid + row_bytes;
        uint8_t* out = buffer + y * row_bytes;
        for (size_t i = 4; i + 4 < row_bytes; i += 4) {
            for (size_t c = i; c < i + 3; ++c) {
                const int gx = up[c + 4] + 2 * mid[c + 4] + down[c + 4] - up[c - 4] - 2 * mid[c - 4] - down[c - 4];
                const int gy = down[c - 4] + 2 * down[c] + down[c + 4] - up[c - 4] - 2 * up[c] - up[c + 4];
                const int value = std::min(255, factor * ((std::abs(gx) + std::abs(gy)) / 4));
                out[c] = static_cast<uint8_t>(invert ? 255 - value : value);
            }
        }
    }
    image_free(copy);
    return true;
}
