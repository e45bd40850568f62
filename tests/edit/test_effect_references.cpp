// The neighbourhood effects against ImageMagick's results on the same
// pixels (tests/edit/make_effect_fixtures.sh): Blur, Sharpen, Relief and
// Rock on the inner pixels, the box blur on every pixel. ImageMagick rounds
// where the effects truncate; the tolerances are what that difference
// allows, so a wrong tap, sign or weight shows at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "edit/effect_kernels.h"

namespace {

constexpr uint32_t kW = 64, kH = 48;

std::vector<uint8_t> read_fixture(const char* name)
{
    const char* dir = std::getenv("VELISK_EFFECT_FIXTURES");
    std::ifstream in(std::string(dir ? dir : "") + "/" + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(EffectReferences, AgreeWithImageMagick)
{
    struct Case {
        const char* file;
        int effect, e, tolerance;
        bool inner_only;
    } cases[] = {
        {"blur50.bgr", EFFECT_BLUR, 50, 1, true},          {"sharpen20.bgr", EFFECT_SHARPEN, 20, 2, true},
        {"relief.bgr", EFFECT_RELIEF, 0, 1, true},         {"rock3.bgr", EFFECT_ROCK, 3, 1, true},
        {"box2.bgr", EFFECT_GAUSSIAN_BLUR, 2, 1, false},
    };
    const std::vector<uint8_t> input = read_fixture("input.bgra");
    ASSERT_EQ(input.size(), size_t{kW} * kH * 4) << "fixtures missing";
    for (const Case& c : cases) {
        const std::vector<uint8_t> reference = read_fixture(c.file);
        ASSERT_EQ(reference.size(), size_t{kW} * kH * 3) << c.file;
        std::vector<uint8_t> ours = input;
        ASSERT_TRUE(effect_apply(c.effect, ours.data(), kW, kH, c.e, 0)) << c.file;
        int worst = 0, changed = 0;
        for (uint32_t y = 0; y < kH; ++y)
            for (uint32_t x = 0; x < kW; ++x) {
                const bool border = x == 0 || y == 0 || x + 1 == kW || y + 1 == kH;
                const size_t at = (size_t{y} * kW + x) * 4;
                for (size_t ch = 0; ch < 3; ++ch) {
                    if (c.inner_only && border) {
                        ASSERT_EQ(ours[at + ch], input[at + ch]) << c.file << " border " << x << "," << y;
                        continue;
                    }
                    worst = std::max(worst, std::abs(ours[at + ch] - reference[at / 4 * 3 + ch]));
                    changed += ours[at + ch] != input[at + ch];
                }
            }
        EXPECT_LE(worst, c.tolerance) << c.file;
        EXPECT_GT(changed, 1000) << c.file << ": the effect must change the image to be compared";
    }
}

}  // namespace
