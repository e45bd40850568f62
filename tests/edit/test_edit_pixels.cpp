// The scaled drawing that paste, paste beside and composing share: copy
// against blend, bilinear scaling in both directions, and the refusals that
// must leave the target untouched.
#include <gtest/gtest.h>

#include <vector>

#include "edit/edit_pixels.h"

namespace {

// A BGRA image in a buffer of its own; bottom_up stores the rows reversed.
struct Bgra {
    std::vector<uint8_t> bytes;
    PixelView view;

    Bgra(uint32_t width, uint32_t height, uint32_t argb, bool bottom_up = false)
        : bytes(static_cast<size_t>(width) * height * 4)
    {
        view.width = width;
        view.height = height;
        view.stride = static_cast<int64_t>(width) * 4;
        view.data = bytes.data();
        if (bottom_up) {
            view.data += (height - 1) * static_cast<size_t>(width) * 4;
            view.stride = -view.stride;
        }
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x)
                set(x, y, argb);
    }
    uint8_t* at(uint32_t x, uint32_t y) { return image_view_row(view, y) + x * 4; }
    void set(uint32_t x, uint32_t y, uint32_t argb)
    {
        uint8_t* p = at(x, y);
        for (int i = 0; i < 4; ++i)
            p[i] = static_cast<uint8_t>(argb >> (8 * i));
    }
    uint32_t get(uint32_t x, uint32_t y)
    {
        uint8_t* p = at(x, y);
        return static_cast<uint32_t>(p[3]) << 24 | p[2] << 16 | p[1] << 8 | p[0];
    }
};

TEST(EditPasteComposite, CopyAgainstBlendOfAHalfTransparentPixel)
{
    struct Case {
        uint32_t target, source;
        bool copy;
        uint32_t expected;
    } cases[] = {
        // Copy keeps the straight-alpha pixel as it is.
        {0xFF0000FFu, 0x80FF0000u, true, 0x80FF0000u},
        // Blend over opaque blue: alpha 255 x 127/255 + 128 = 255, red
        // 128 x 255 / 255, blue 255 x 255 x 127/255 / 255.
        {0xFF0000FFu, 0x80FF0000u, false, 0xFF80007Fu},
        // Blend over transparent: the source's own colour and alpha.
        {0x00000000u, 0x80FF0000u, false, 0x80FF0000u},
        {0xFF123456u, 0x00FFFFFFu, false, 0xFF123456u},
    };
    for (const Case& c : cases) {
        Bgra target(1, 1, c.target), source(1, 1, c.source);
        ASSERT_TRUE(edit_paste_composite(target.view, {0, 0, 1, 1}, source.view, c.copy));
        EXPECT_EQ(target.get(0, 0), c.expected) << std::hex << c.target << " " << c.source << " " << c.copy;
    }
}

TEST(EditPasteComposite, ScalesTwiceInBothDirections)
{
    // A 2 x 2 checkerboard into a bottom-up 4 x 4 target: sample positions
    // 0, 0.25, 0.75, 1 on each axis.
    Bgra source(2, 2, 0xFF000000u);
    source.set(1, 0, 0xFFFFFFFFu);
    source.set(0, 1, 0xFFFFFFFFu);
    Bgra target(4, 4, 0xFF00FF00u, true);
    ASSERT_TRUE(edit_paste_composite(target.view, {0, 0, 4, 4}, source.view, true));
    struct Probe {
        uint32_t x, y, grey;
    } probes[] = {{0, 0, 0}, {1, 0, 64}, {3, 0, 255}, {1, 1, 96}, {2, 1, 159}, {3, 3, 0}, {0, 3, 255}};
    for (const Probe& p : probes)
        EXPECT_EQ(target.get(p.x, p.y), 0xFF000000u | p.grey * 0x010101u) << p.x << "," << p.y;

    // Half-transparent white blended over black, enlarged 2 x into the
    // middle of a 4 x 4 target: 50 % grey there, black around it.
    Bgra black(4, 4, 0xFF000000u);
    Bgra half(1, 1, 0x80FFFFFFu);
    ASSERT_TRUE(edit_paste_composite(black.view, {1, 1, 2, 2}, half.view, false));
    EXPECT_EQ(black.get(1, 1), 0xFF808080u);
    EXPECT_EQ(black.get(2, 2), 0xFF808080u);
    EXPECT_EQ(black.get(0, 0), 0xFF000000u);
    EXPECT_EQ(black.get(3, 2), 0xFF000000u);
}

TEST(EditPasteComposite, RefusalsLeaveTheTargetAlone)
{
    Bgra target(4, 4, 0x11223344u);
    Bgra source(2, 2, 0xFFFFFFFFu);
    PixelView inner = target.view;  // the target's own pixels, another corner
    inner.data += 2 * 4;
    inner.width = 2;
    inner.height = 2;
    PixelView empty;
    struct Case {
        const char* what;
        PixelRect rect;
        PixelView source;
    } cases[] = {
        {"rect past the right edge", {3, 0, 2, 2}, source.view},
        {"rect above the top", {0, -1, 2, 2}, source.view},
        {"empty rect", {0, 0, 0, 2}, source.view},
        {"same memory", {0, 0, 4, 4}, target.view},
        {"overlapping memory", {0, 2, 2, 2}, inner},
        {"no source", {0, 0, 2, 2}, empty},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(edit_paste_composite(target.view, c.rect, c.source, true)) << c.what;
        EXPECT_FALSE(edit_paste_composite(target.view, c.rect, c.source, false)) << c.what;
    }
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            ASSERT_EQ(target.get(x, y), 0x11223344u);
}

}  // namespace
