/*
 * Checks the pure size, resolution, memory and allocation rules with tables of boundary cases, so
 * no image is needed and only one small block is allocated. Each rule is probed just below and
 * just above its limit, and with inputs whose 32-bit or 64-bit products or sums would wrap.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "image/image_alloc.h"
#include "image/image_limits.h"

namespace {

TEST(ImageLimits, CommonSizeLimit)
{
    // Sides run from 1 to 32768 and the product may be at most 64,000,000; 8000 x 8000 hits it
    // exactly and 5213 x 12277 is one over.
    struct Case {
        uint32_t width, height;
        bool ok;
    } cases[] = {
        {1, 1, true},
        {32768, 1953, true},    // 63,995,904 pixels
        {32768, 1954, false},   // 64,028,672
        {1953, 32768, true},
        {8000, 8000, true},     // exactly 64,000,000
        {5213, 12277, false},   // 64,000,001
        {32768, 1, true},
        {32769, 1, false},
        {1, 32769, false},
        {0, 10, false},
        {10, 0, false},
        {65536, 65536, false},  // the 32-bit product wraps to 0
        {65537, 65537, false},  // the 32-bit product wraps to 131,073
        {0xFFFFFFFFu, 0xFFFFFFFFu, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(image_size_ok(c.width, c.height), c.ok) << c.width << " x " << c.height;
}

TEST(ImageLimits, ViewerSizeLimit)
{
    // The viewer limits are wider: sides up to 65535 and at most 512,000,000 pixels, with 32000 x
    // 16000 exactly on the bound.
    struct Case {
        uint32_t width, height;
        bool ok;
    } cases[] = {
        {65535, 1, true},
        {65536, 1, false},
        {1, 65536, false},
        {32000, 16000, true},   // exactly 512,000,000
        {65535, 7812, true},    // 511,959,420
        {65535, 7813, false},   // 512,024,955
        {22628, 22627, false},  // 512,003,756
        {0, 1, false},
        {65537, 65537, false},  // wraps in 32 bits
    };
    for (const Case& c : cases)
        EXPECT_EQ(image_viewer_size_ok(c.width, c.height), c.ok) << c.width << " x " << c.height;
}

TEST(ImageLimits, ResolutionRule)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Both axes must be finite, above zero and at most 100000; one bad axis fails the pair.
    struct Case {
        double x, y;
        bool ok;
    } cases[] = {
        {96, 96, true},   {100000, 100000, true}, {100000.5, 72, false}, {0, 72, false}, {72, -1, false},
        {inf, 72, false}, {72, nan, false},       {0.001, 0.001, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(image_resolution_ok(c.x, c.y), c.ok) << c.x << ", " << c.y;
}

TEST(ImageLimits, MemoryRule)
{
    const uint64_t MiB = 1024ull * 1024;
    const uint64_t GiB = 1024 * MiB;
    // The reserve is a tenth of total memory, held between 256 MiB and 1 GiB: 1 GiB gives 102.4
    // MiB, raised to 256 MiB; 4 GiB gives 409.6 MiB; 32 GiB gives 3.2 GiB, capped at 1 GiB.
    EXPECT_EQ(image_memory_reserve(1 * GiB), 256 * MiB);
    EXPECT_EQ(image_memory_reserve(4 * GiB), 4 * GiB / 10);
    EXPECT_EQ(image_memory_reserve(32 * GiB), 1 * GiB);
    EXPECT_EQ(image_memory_reserve(0), 256 * MiB);

    // A request passes only when free physical memory and the page file each cover reserve plus
    // needed; at 32 GiB, 5 GiB physical just holds the 1 GiB reserve plus 4 GiB.
    struct Case {
        uint64_t total, physical, page_file, needed;
        bool ok;
    } cases[] = {
        // 1 GiB machine: 256 MiB reserve.
        {1 * GiB, 512 * MiB, 2 * GiB, 256 * MiB, true},
        {1 * GiB, 512 * MiB, 2 * GiB, 256 * MiB + 1, false},
        {1 * GiB, 2 * GiB, 512 * MiB, 256 * MiB + 1, false},  // the page file is short
        {1 * GiB, 256 * MiB, 2 * GiB, 0, true},
        {1 * GiB, 256 * MiB - 1, 2 * GiB, 0, false},          // below the reserve: no wrap-around
        // 32 GiB machine: 1 GiB reserve.
        {32 * GiB, 5 * GiB, 9 * GiB, 4 * GiB, true},
        {32 * GiB, 5 * GiB, 9 * GiB, 4 * GiB + 1, false},
        // A huge request must not wrap reserve + needed to a small sum.
        {32 * GiB, 64 * GiB, 64 * GiB, UINT64_MAX, false},
        {32 * GiB, UINT64_MAX, UINT64_MAX, UINT64_MAX - 1 * GiB, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(image_memory_allows(c.total, c.physical, c.page_file, c.needed), c.ok)
            << c.total << " " << c.physical << " " << c.page_file << " " << c.needed;
}

TEST(ImageAlloc, CheckedProducts)
{
    // The product is written only on success: 2^32 x (2^32 - 1) fits in 64 bits, 2^32 x 2^32 does
    // not and leaves the 7 in place.
    uint64_t product = 7;
    EXPECT_TRUE(image_size_mul(1ull << 32, (1ull << 32) - 1, &product));
    EXPECT_EQ(product, UINT64_MAX - (1ull << 32) + 1);  // 2^64 - 2^32
    product = 7;
    EXPECT_FALSE(image_size_mul(1ull << 32, 1ull << 32, &product));
    EXPECT_EQ(product, 7u);

    // Zero counts, a 64-bit overflow and a total of 2^63 bytes all return null instead of
    // allocating.
    EXPECT_EQ(image_alloc_array(0, 4), nullptr);
    EXPECT_EQ(image_alloc_array(4, 0), nullptr);
    EXPECT_EQ(image_alloc_array(1ull << 32, 1ull << 32), nullptr);  // overflows 64 bits
    EXPECT_EQ(image_alloc_array(1ull << 62, 2), nullptr);          // beyond one object's span
    EXPECT_EQ(image_alloc_array_zeroed(UINT64_MAX, 2), nullptr);

    uint8_t* block = static_cast<uint8_t*>(image_alloc_array_zeroed(3, 5));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(block[i], 0);
    image_free(block);
    image_free(nullptr);
}

}  // namespace
