#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "image/source_bytes.h"

namespace {

// Under AddressSanitizer (native build) a missed free shows as a leak and a
// free too many as a double free; these tests rely on that.

TEST(SourceBytes, RetainAndReleaseCount)
{
    SourceBytes* bytes = image_bytes_create(5);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(bytes->count.load(), 1);
    EXPECT_EQ(bytes->size, 5u);
    std::memcpy(image_bytes_data(bytes), "\x89PNG\r", 5);

    EXPECT_EQ(image_bytes_retain(bytes), bytes);
    EXPECT_EQ(image_bytes_retain(bytes), bytes);
    EXPECT_EQ(bytes->count.load(), 3);
    image_bytes_release(bytes);
    image_bytes_release(bytes);
    EXPECT_EQ(bytes->count.load(), 1);
    EXPECT_EQ(std::memcmp(image_bytes_data(bytes), "\x89PNG\r", 5), 0);
    image_bytes_release(bytes);  // the last reference frees the block
}

TEST(SourceBytes, NoneAndBadSizes)
{
    EXPECT_EQ(image_bytes_retain(nullptr), nullptr);
    image_bytes_release(nullptr);
    EXPECT_EQ(image_bytes_create(0), nullptr);
    EXPECT_EQ(image_bytes_create(UINT64_MAX), nullptr);
    EXPECT_EQ(image_bytes_create(UINT64_MAX - sizeof(SourceBytes) + 1), nullptr);
}

TEST(SourceBytes, ThreadsShareOneBlock)
{
    // The user-interface thread and an encoder each hold references to the
    // same block; whichever drops the last one frees it, exactly once.
    for (int round = 0; round < 20; ++round) {
        SourceBytes* bytes = image_bytes_create(64);
        ASSERT_NE(bytes, nullptr);
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            SourceBytes* mine = image_bytes_retain(bytes);
            threads.emplace_back([mine] {
                for (int i = 0; i < 1000; ++i)
                    image_bytes_release(image_bytes_retain(mine));
                image_bytes_release(mine);
            });
        }
        image_bytes_release(bytes);
        for (std::thread& t : threads)
            t.join();
    }
}

}  // namespace
