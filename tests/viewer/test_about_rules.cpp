// The viewer's own share in the code-size overview.
#include <gtest/gtest.h>

#include "viewer/viewer_about_rules.h"

TEST(AboutRules, OwnShareRoundsTheDifferenceToTheNearestKibAndNeverGoesNegative)
{
    const struct {
        int64_t bytes;
        int64_t kib;
    } cases[] = {
        {-1, 760},                           // size unknown
        {kAboutBaseExeBytes, 760},
        {kAboutBaseExeBytes + 1536, 762},    // 1536 + 512 = 2 KiB
        {kAboutBaseExeBytes - 1536, 758},
        {kAboutBaseExeBytes + 511, 760},     // below half a KiB: down
        {kAboutBaseExeBytes + 512, 761},     // half a KiB: up
        {kAboutBaseExeBytes - 511, 760},
        {kAboutBaseExeBytes - 512, 759},
        {kAboutBaseExeBytes - 759 * 1024, 1},
        {kAboutBaseExeBytes - 760 * 1024, 0},
        {kAboutBaseExeBytes - 761 * 1024, 0},  // would be -1: shown as 0
        {0, 0},
        {int64_t{1} << 40, 760 + (((int64_t{1} << 40) - kAboutBaseExeBytes + 512) / 1024)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(about_own_size_kib(c.bytes), c.kib) << c.bytes;
}
