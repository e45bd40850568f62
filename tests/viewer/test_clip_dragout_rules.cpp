// Size of the file drop list: the header, each name with its terminator and
// the empty name ending the list, in UTF-16 units; sums that would wrap are
// refused rather than allocated short.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "viewer/clip_dragout_rules.h"

TEST(ClipDropFilesBytes, HeaderNamesAndListEnd)
{
    const struct {
        const char* name;
        std::vector<uint64_t> lengths;
        bool ok;
        uint64_t bytes;
    } cases[] = {
        {"8 and 10 units", {8, 10}, true, 62},
        {"no names", {}, true, 22},
        {"one empty name", {0}, true, 24},
        {"32767-unit long path", {32767}, true, 20 + 2 * (32768 + 1)},
        {"a length that wraps with its terminator", {UINT64_MAX}, false, 0},
        {"a sum past 2^62", {1ull << 61, 1ull << 61}, false, 0},
        {"the largest block, 2^62 bytes", {(1ull << 61) - 12}, true, 1ull << 62},
        {"one unit more", {(1ull << 61) - 11}, false, 0},
    };
    for (const auto& c : cases) {
        uint64_t bytes = 7;
        EXPECT_EQ(clip_dropfiles_bytes(c.lengths.data(), static_cast<uint32_t>(c.lengths.size()), &bytes), c.ok)
            << c.name;
        EXPECT_EQ(bytes, c.ok ? c.bytes : 7u) << c.name;
    }
}
