// Neighbourhood filters: Blur, Sharpen, Unsharp mask, Emboss, Relief, Rock
// and Fragment.
//
// The inner-pixel filters read their neighbours from the unchanged image. A
// whole copy is not needed for that: row y - 1 and row y are saved before
// row y is written, and row y + 1 is still untouched in the buffer.
#include <algorithm>

#include "edit/effect_kernel_parts.h"
#include "edit/effect_kernels.h"

namespace {

// Calls row(up, mid, down, out) for every inner row with the unchanged
// rows above, at and below y; out is row y of the buffer (mid's bytes
// before it was written). Columns 1..w-2 are the caller's. Nothing for a
// region narrower or lower than 3 pixels.
template <class RowFn>
bool for_inner_rows(uint8_t* buffer, uint32_t w, uint32_t h, RowFn row)
{
    // Below 3 pixels in either direction there is no inner pixel. The call succeeds and leaves the
    // buffer unchanged.
    if (w < 3 || h < 3)
        return true;
    const size_t row_bytes = static_cast<size_t>(w) * 4;
    // Two saved rows are enough. Allocation failure returns false before any row has been written.
    uint8_t* saved = static_cast<uint8_t*>(image_alloc_array(2, row_bytes));
    if (!saved)
        return false;
    uint8_t* up = saved;
    uint8_t* mid = saved + row_bytes;
    // up starts as the original row 0.
    std::memcpy(up, buffer, row_bytes);
    for (uint32_t y = 1; y + 1 < h; ++y) {
        uint8_t* out = buffer + y * row_bytes;
        // Row y is saved before it is overwritten. After the call, the swap makes this saved copy
        // the up row for y + 1, and the old up buffer is reused. For h 5, rows 1..3 are processed.
        std::memcpy(mid, out, row_bytes);
        // down is read straight from the buffer, because row y + 1 has not been written yet.
        row(static_cast<const uint8_t*>(up), static_cast<const uint8_t*>(mid),
            static_cast<const uint8_t*>(out + row_bytes), out, row_bytes);
        std::swap(up, mid);
    }
    image_free(saved);
    return true;
}

// The sum of channel byte c's 8 neighbours.
inline int neighbour_sum(const uint8_t* up, const uint8_t* mid, const uint8_t* down, size_t c)
{
    // c - 4 and c + 4 are the same channel of the left and right pixels. Callers keep c in
    // 4..row_bytes-5, so every index stays inside its row.
    return up[c - 4] + up[c] + up[c + 4] + mid[c - 4] + mid[c + 4] + down[c - 4] + down[c] + down[c + 4];
}

}  // namespace

bool effect_blur(uint8_t* buffer, uint32_t w, uint32_t h, int e)
{
    // e is a percentage blend toward the neighbour mean. With mid 200, mean 100 and e 50, (200*50
    // + 50*100 + 50) / 100 gives 150.
    const int64_t keep = 100 - int64_t{e};
    return for_inner_rows(buffer, w, h, [&](const uint8_t* up, const uint8_t* mid, const uint8_t* down, uint8_t* out,
                                            size_t row_bytes) {
        // c from 4 to row_bytes - 5 covers columns 1..w-2. Byte 3 of each 4-byte pixel is skipped,
        // so alpha is kept.
        for (size_t c = 4; c + 4 < row_bytes; ++c) {
            if ((c & 3) == 3)
                continue;
            // Adding 4 before dividing by 8 rounds to the nearest value.
            const int mean = (neighbour_sum(up, mid, down, c) + 4) / 8;
            out[c] = effect_clamp_byte((mid[c] * keep + e * int64_t{mean} + 50) / 100);
        }
    });
}

bool effect_sharpen(uint8_t* buffer, uint32_t w, uint32_t h, int e)
{
    return for_inner_rows(buffer, w, h, [&](const uint8_t* up, const uint8_t* mid, const uint8_t* down, uint8_t* out,
                                            size_t row_bytes) {
        for (size_t c = 4; c + 4 < row_bytes; ++c) {
            if ((c & 3) == 3)
                continue;
            const int mean = (neighbour_sum(up, mid, down, c) + 4) / 8;
            // The pixel moves away from its neighbour mean by e percent of the difference. With
            // mid 150, mean 100 and e 100, the result is 200.
            out[c] = effect_clamp_byte(mid[c] + ((mid[c] - mean) * int64_t{e} + 50) / 100);
        }
    });
}

bool effect_unsharp(uint8_t* buffer, uint32_t w, uint32_t h, int e)
{
    uint8_t* blurred = effect_copy_buffer(buffer, w, h);
    // The radius follows e: 0..25 gives 1, 26..50 gives 2, 51..75 gives 3, and 76 or more is
    // capped at 4.
    const int radius = static_cast<int>(std::min<int64_t>((int64_t{e} - 1) / 25 + 1, 4));
    // A failed copy or blur leaves the buffer unchanged and returns false.
    const bool ok = blurred && effect_box_blur3(blurred, w, h, radius);
    if (ok) {
        const size_t bytes = static_cast<size_t>(w) * h * 4;
        for (size_t c = 0; c < bytes; ++c) {
            if ((c & 3) == 3)
                continue;
            // This runs over every byte, edges included. The difference uses the separate blurred
            // copy, so earlier writes do not affect later pixels.
            buffer[c] = effect_clamp_byte(buffer[c] + ((buffer[c] - blurred[c]) * int64_t{e} + 50) / 100);
        }
    }
    image_free(blurred);
    return ok;
}

bool effect_emboss(uint8_t* buffer, uint32_t w, uint32_t h, int e)
{
    // The bias is 128 plus e / 4, clamped, so e 100 gives 153.
    const int bias = effect_clamp_byte(int64_t{e} / 4 + 128);
    return for_inner_rows(buffer, w, h, [&](const uint8_t* up, const uint8_t*, const uint8_t* down, uint8_t* out,
                                            size_t row_bytes) {
        // Per pixel, the lower-right neighbour's mean brightness minus the upper-left's plus the
        // bias gives one grey, written to all three colour bytes; alpha is kept. With means 120
        // and 100 and bias 128, the grey is 148.
        for (size_t i = 4; i + 4 < row_bytes; i += 4) {
            const uint8_t* a = up + i - 4;
            const uint8_t* b = down + i + 4;
            const uint8_t g = effect_clamp_byte(bias + (b[0] + b[1] + b[2]) / 3 - (a[0] + a[1] + a[2]) / 3);
            out[i] = out[i + 1] = out[i + 2] = g;
        }
    });
}

bool effect_relief(uint8_t* buffer, uint32_t w, uint32_t h)
{
    return for_inner_rows(buffer, w, h, [&](const uint8_t* up, const uint8_t*, const uint8_t* down, uint8_t* out,
                                            size_t row_bytes) {
        for (size_t c = 4; c + 4 < row_bytes; ++c) {
            // Per channel, lower-right minus upper-left plus 128, so flat areas turn mid-grey.
            if ((c & 3) != 3)
                out[c] = effect_clamp_byte(down[c + 4] - up[c - 4] + 128);
        }
    });
}

bool effect_rock(uint8_t* buffer, uint32_t w, uint32_t h, int e)
{
    // The strength is held to 1..6.
    const int s = std::clamp(e, 1, 6);
    return for_inner_rows(buffer, w, h, [&](const uint8_t* up, const uint8_t* mid, const uint8_t* down, uint8_t* out,
                                            size_t row_bytes) {
        for (size_t c = 4; c + 4 < row_bytes; ++c) {
            // A diagonal contrast boost. With mid 100, upper-left 80, lower-right 90 and s 2: 100
            // + (30*2) / 2 = 130.
            if ((c & 3) != 3)
                out[c] = effect_clamp_byte(mid[c] + ((2 * mid[c] - up[c - 4] - down[c + 4]) * s) / 2);
        }
    });
}

bool effect_fragment(uint8_t* buffer, uint32_t w, uint32_t h, int e)
{
    // A whole copy is needed here because the neighbours are k pixels away, beyond the three rows
    // that for_inner_rows keeps.
    uint8_t* copy = effect_copy_buffer(buffer, w, h);
    if (!copy)
        return false;
    const int64_t k = effect_k(e);
    const size_t row_bytes = static_cast<size_t>(w) * 4;
    for (uint32_t y = 0; y < h; ++y) {
        // Neighbours past an edge are clamped to the nearest edge row or column.
        const uint8_t* up = copy + static_cast<size_t>(std::max<int64_t>(int64_t{y} - k, 0)) * row_bytes;
        const uint8_t* down =
            copy + static_cast<size_t>(std::min<int64_t>(int64_t{y} + k, int64_t{h} - 1)) * row_bytes;
        const uint8_t* mid = copy + y * row_bytes;
        uint8_t* out = buffer + y * row_bytes;
        for (uint32_t x = 0; x < w; ++x) {
            const size_t left = static_cast<size_t>(std::max<int64_t>(int64_t{x} - k, 0)) * 4;
            const size_t right = static_cast<size_t>(std::min<int64_t>(int64_t{x} + k, int64_t{w} - 1)) * 4;
            const size_t at = size_t{x} * 4;
            // Each colour byte becomes the rounded mean of the four pixels k away to the left,
            // right, up and down. The centre pixel itself is not included, and alpha is left
            // untouched.
            for (size_t c = 0; c < 3; ++c)
                out[at + c] =
                    static_cast<uint8_t>((mid[left + c] + mid[right + c] + up[at + c] + down[at + c] + 2) / 4);
        }
    }
    image_free(copy);
    return true;
}
