// Per-pixel, block and shift effects: Explosion, Pixelize, Sepia, Solarize,
// Noise, Horizontal and Vertical Shift, 3D Button.
#include <algorithm>

#include "edit/effect_kernel_parts.h"
#include "edit/effect_kernels.h"

namespace {

inline uint32_t load_pixel(const uint8_t* p)
{
    uint32_t v;
    // memcpy reads four bytes without assuming the byte buffer is aligned for uint32_t.
    std::memcpy(&v, p, 4);
    return v;
}

inline void store_pixel(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// a mod n in 0..n-1 for any sign of a.
inline int64_t wrap(int64_t a, int64_t n)
{
    // C++ % keeps the dividend's sign, so a negative remainder is moved up by n. For example,
    // wrap(-3, 10) gives 7.
    const int64_t r = a % n;
    return r < 0 ? r + n : r;
}

// (hash mod P) - K of the shift effects.
inline int64_t shift_of(uint32_t hash, int64_t k) { return static_cast<int64_t>(hash % static_cast<uint64_t>(2 * k + 1)) - k; }

}  // namespace

bool effect_explosion(uint8_t* buffer, uint32_t w, uint32_t h, int e, uint32_t seed)
{
    const int64_t k = effect_k(e);
    // p = 2k + 1 values, so step() % p - k falls in -k..k.
    const uint64_t p = static_cast<uint64_t>(2 * k + 1);
    uint32_t state = seed;
    auto step = [&state]() {
        state ^= state << 13;
        state ^= state >> 17;
        uint32_t t = state ^ (state << 5);
        // A zero state would stay zero under these shifts, so a zero result is replaced by a fixed
        // nonzero value. The same seed always gives the same sequence.
        if (t == 0)
            t = 0x6D2B79F5u;
        state = t;
        return t;
    };
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            // Two draws per pixel, x first and then y. Changing that order changes the result for
            // a given seed.
            const int64_t dx = static_cast<int64_t>(step() % p) - k;
            const int64_t dy = static_cast<int64_t>(step() % p) - k;
            const int64_t nx = int64_t{x} + dx, ny = int64_t{y} + dy;
            // Targets outside the image are skipped. Swaps happen in place during the scan, so a
            // pixel moved forward can be moved again later.
            if (nx < 0 || ny < 0 || nx >= w || ny >= h)
                continue;
            uint8_t* a = buffer + (static_cast<size_t>(y) * w + x) * 4;
            uint8_t* b = buffer + (static_cast<size_t>(ny) * w + static_cast<size_t>(nx)) * 4;
            const uint32_t va = load_pixel(a);
            store_pixel(a, load_pixel(b));
            store_pixel(b, va);
        }
    }
    return true;
}

bool effect_pixelize(uint8_t* buffer, uint32_t w, uint32_t h, int e)
{
    const uint32_t b = static_cast<uint32_t>(std::max(e, 2));
    // Stepping by min(b, h - y0) ends the last partial block exactly at h. For example, h 10 with
    // b 4 gives rows 0, 4 and 8 with heights 4, 4 and 2.
    for (uint32_t y0 = 0; y0 < h; y0 += std::min(b, h - y0)) {
        const uint32_t bh = std::min(b, h - y0);
        for (uint32_t x0 = 0; x0 < w; x0 += std::min(b, w - x0)) {
            const uint32_t bw = std::min(b, w - x0);
            // The whole block, alpha included, takes the value of its centre pixel.
            const uint32_t value = load_pixel(buffer + (static_cast<size_t>(y0 + bh / 2) * w + x0 + bw / 2) * 4);
            for (uint32_t y = y0; y < y0 + bh; ++y) {
                uint8_t* row = buffer + (static_cast<size_t>(y) * w + x0) * 4;
                for (uint32_t x = 0; x < bw; ++x)
                    store_pixel(row + size_t{x} * 4, value);
            }
        }
    }
    return true;
}

bool effect_sepia(uint8_t* buffer, uint32_t w, uint32_t h)
{
    const size_t bytes = static_cast<size_t>(w) * h * 4;
    for (size_t i = 0; i < bytes; i += 4) {
        uint8_t* p = buffer + i;
        // In BGRA order p[2] is red and p[0] is blue; adding 500 rounds. For example, white gives
        // l = 255, which stays 255 for red and green and becomes 235 for blue.
        const int l = (587 * p[1] + 299 * p[2] + 114 * p[0] + 500) / 1000;
        p[2] = effect_clamp_byte(l + 40);
        p[1] = effect_clamp_byte(l + 15);
        p[0] = effect_clamp_byte(l - 20);
    }
    return true;
}

bool effect_solarize(uint8_t* buffer, uint32_t w, uint32_t h)
{
    const size_t bytes = static_cast<size_t>(w) * h * 4;
    for (size_t i = 0; i < bytes; ++i) {
        // Byte 3 of each pixel is alpha and is skipped. Channels below 128 are inverted, so 100
        // becomes 155.
        if ((i & 3) != 3 && buffer[i] < 128)
            buffer[i] = static_cast<uint8_t>(255 - buffer[i]);
    }
    return true;
}

bool effect_noise(uint8_t* buffer, uint32_t w, uint32_t h, int e)
{
    if (e == 0)
        return true;
    // n takes values 0..|e| with e's sign, and all three colour channels get the same n. The seed
    // depends only on w and h, so two images of the same size get the same noise.
    const uint64_t range = static_cast<uint64_t>(e < 0 ? -int64_t{e} : int64_t{e}) + 1;
    uint32_t hash = (w * 31337u) ^ (h * 7331u) ^ 0x91E10DA5u;
    const size_t count = static_cast<size_t>(w) * h;
    for (size_t i = 0; i < count; ++i) {
        hash = effect_hash_mix(hash + static_cast<uint32_t>(i) - 0x61C88647u);
        const int64_t n = e < 0 ? -static_cast<int64_t>(hash % range) : static_cast<int64_t>(hash % range);
        uint8_t* p = buffer + i * 4;
        p[0] = effect_clamp_byte(p[0] + n);
        p[1] = effect_clamp_byte(p[1] + n);
        p[2] = effect_clamp_byte(p[2] + n);
    }
    return true;
}

bool effect_hshift(uint8_t* buffer, uint32_t w, uint32_t h, int e)
{
    const size_t row_bytes = static_cast<size_t>(w) * 4;
    uint8_t* row_copy = static_cast<uint8_t*>(image_alloc_array(w, 4));
    // If the row allocation fails, the function returns false before touching the buffer.
    if (!row_copy)
        return false;
    const int64_t k = effect_k(e);
    for (uint32_t y = 0; y < h; ++y) {
        const int64_t shift = shift_of(effect_hash_mix(y * 0x9E3779B9u + 0x1234u), k);
        // Pixel x takes the copy's pixel x - shift: the row turned right by
        // shift (mod w), done as two moves.
        const size_t first = static_cast<size_t>(wrap(-shift, w));  // the copy's column for x = 0
        uint8_t* row = buffer + y * row_bytes;
        std::memcpy(row_copy, row, row_bytes);
        // For example, with w 5 and shift 2, first is 3: the row receives copy pixels 3..4 and
        // then 0..2, so x = 0 holds copy pixel (0 - 2) mod 5.
        std::memcpy(row, row_copy + first * 4, row_bytes - first * 4);
        std::memcpy(row + row_bytes - first * 4, row_copy, first * 4);
    }
    image_free(row_copy);
    return true;
}

bool effect_vshift(uint8_t* buffer, uint32_t w, uint32_t h, int e)
{
    uint8_t* copy = effect_copy_buffer(buffer, w, h);
    uint32_t* first_row = static_cast<uint32_t*>(image_alloc_array(w, sizeof(uint32_t)));
    // Both work buffers are needed. If either is missing, the buffer is left untouched and false
    // is returned.
    const bool ok = copy && first_row;
    if (ok) {
        const int64_t k = effect_k(e);
        for (uint32_t x = 0; x < w; ++x)
            first_row[x] = static_cast<uint32_t>(wrap(-shift_of(effect_hash_mix(x * 0x85EBCA6Bu + 0x4321u), k), h));
        for (uint32_t y = 0; y < h; ++y) {
            uint8_t* out = buffer + static_cast<size_t>(y) * w * 4;
            for (uint32_t x = 0; x < w; ++x) {
                // first_row[x] is below h and so is y, so the sum is below 2h and one subtraction
                // wraps it.
                uint32_t sy = first_row[x] + y;
                if (sy >= h)
                    sy -= h;
                std::memcpy(out + size_t{x} * 4, copy + (static_cast<size_t>(sy) * w + x) * 4, 4);
            }
        }
    }
    image_free(first_row);
    image_free(copy);
    return ok;
}

bool effect_button_3d(uint8_t* buffer, uint32_t w, uint32_t h, int e)
{
    // The band is at most a third of each side. A band of 0 (e.g. a small image) leaves the buffer
    // unchanged.
    const int64_t border = std::min<int64_t>({effect_k(e), w / 3, h / 3});
    if (border <= 0)
        return true;
    // Lighten toward 255 by a / 255 (top 96, left 64), darken toward 0
    // (bottom 88, right 48), as tables per edge: 0 top, 1 left, 2 bottom, 3 right.
    uint8_t table[4][256];
    for (int c = 0; c < 256; ++c) {
        // For example, channel 0 on the top edge becomes 0 + (255 × 96 + 127) / 255 = 96, while
        // 255 stays 255.
        table[0][c] = static_cast<uint8_t>(c + ((255 - c) * 96 + 127) / 255);
        table[1][c] = static_cast<uint8_t>(c + ((255 - c) * 64 + 127) / 255);
        table[2][c] = static_cast<uint8_t>(c - (c * 88 + 127) / 255);
        table[3][c] = static_cast<uint8_t>(c - (c * 48 + 127) / 255);
    }
    for (uint32_t y = 0; y < h; ++y) {
        const int64_t top = y, bottom = int64_t{h} - 1 - y;
        const bool band_row = top < border || bottom < border;
        uint8_t* row = buffer + static_cast<size_t>(y) * w * 4;
        for (uint32_t x = 0; x < w; ++x) {
            const int64_t left = x, right = int64_t{w} - 1 - x;
            if (!band_row && left >= border && right >= border) {
                // After the loop's ++, x is w - border, the first column whose distance to the
                // right edge is below border.
                x = static_cast<uint32_t>(int64_t{w} - 1 - border);  // skip to the right band
                continue;
            }
            if (std::min({top, bottom, left, right}) >= border)
                continue;
            int edge;
            // The nearest edge decides. Ties prefer top, then left, then bottom over right, so a
            // corner pixel at distance 1 from both top and right uses the top table.
            if (top <= std::min({left, right, bottom}))
                edge = 0;
            else if (left <= std::min(bottom, right))
                edge = 1;
            else if (bottom < right)
                edge = 2;
            else
                edge = 3;
            uint8_t* p = row + size_t{x} * 4;
            // Only the blue, green and red bytes pass through the table; alpha is not changed.
            p[0] = table[edge][p[0]];
            p[1] = table[edge][p[1]];
            p[2] = table[edge][p[2]];
        }
    }
    return true;
}
