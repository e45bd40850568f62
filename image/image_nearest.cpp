/*
 * Maps each output pixel to the source pixel whose centre is nearest its own, then copies the
 * chosen 32-bit pixels of one row into an output row.
 */
#include "image/image_nearest.h"

#include <cstring>

uint32_t image_nearest_source(uint64_t k, uint32_t n, uint64_t m)
{
    if (n == 0 || m == 0)
        return 0;
    if (k >= m)
        return n - 1;
    // With k < m < 2^31, (2k + 1) x n stays below 2^32 x 2^32.
    const uint64_t index = (2 * k + 1) * n / (2 * m);
    return index >= n ? n - 1 : static_cast<uint32_t>(index);
}

void image_nearest_gather(const uint8_t* src, const uint32_t* columns, uint32_t count, uint8_t* dst)
{
    // Each pixel is copied as four bytes, so neither src nor dst needs any alignment.
    for (uint32_t i = 0; i < count; ++i)
        std::memcpy(dst + 4 * static_cast<uint64_t>(i), src + 4 * static_cast<uint64_t>(columns[i]), 4);
}
