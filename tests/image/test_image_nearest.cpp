#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "image/image_nearest.h"

namespace {

TEST(ImageNearest, SourceUnderEachOutputCentre)
{
    struct Case {
        uint64_t k;
        uint32_t n;
        uint64_t m;
        uint32_t expected;
    } cases[] = {
        // Doubling: every source pixel twice.
        {0, 3, 6, 0}, {1, 3, 6, 0}, {2, 3, 6, 1}, {5, 3, 6, 2},
        // Halving: the second of each pair (the centre of output 0 lies at 1.0).
        {0, 6, 3, 1}, {1, 6, 3, 3}, {2, 6, 3, 5},
        // One to one, and a third.
        {4, 5, 5, 4}, {0, 7, 3, 1}, {2, 7, 3, 5},
        // Outside the scaled image, and empty sides.
        {6, 3, 6, 2}, {100, 3, 6, 2}, {0, 0, 6, 0}, {0, 3, 0, 0},
        // The widest display and a huge source: no overflow on the way.
        {2147483646, 4000000000u, 2147483647, 3999999999u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(image_nearest_source(c.k, c.n, c.m), c.expected) << c.k << " of " << c.m << " from " << c.n;
}

TEST(ImageNearest, GatherPicksWholePixels)
{
    const std::vector<uint32_t> row = {0x11111111u, 0x22222222u, 0x33333333u, 0x44444444u};
    const uint32_t columns[] = {3, 3, 0, 2};
    std::vector<uint32_t> out(5, 0xDEADBEEFu);
    image_nearest_gather(reinterpret_cast<const uint8_t*>(row.data()), columns, 4,
                         reinterpret_cast<uint8_t*>(out.data()));
    EXPECT_EQ(out, (std::vector<uint32_t>{0x44444444u, 0x44444444u, 0x11111111u, 0x33333333u, 0xDEADBEEFu}));
}

}  // namespace
