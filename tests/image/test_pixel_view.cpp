/*
 * Checks the PixelView helpers against tables of cases: image_view_is_valid and
 * image_view_validate must agree on every view, image_view_contains_rect on every rectangle,
 * image_view_row must step backwards through memory for a negative stride, and image_views_overlap
 * must compare the bytes two views span rather than their start pointers.
 */
#include <gtest/gtest.h>

#include <vector>

#include "image/pixel_view.h"

namespace {

uint8_t g_pixels[64];  // views below are only checked, never read through

// Builds a view over g_pixels with the given size and stride, so each case differs only in those
// three values.
PixelView view_of(uint32_t width, uint32_t height, int64_t stride)
{
    PixelView v;
    v.data = g_pixels;
    v.width = width;
    v.height = height;
    v.stride = stride;
    return v;
}

TEST(PixelView, Validity)
{
    struct Case {
        const char* what;
        PixelView view;
        bool valid;
    } cases[] = {
        {"top-down", view_of(10, 5, 40), true},
        {"bottom-up", view_of(10, 5, -40), true},
        {"padded rows", view_of(10, 5, 48), true},
        {"row one byte short", view_of(10, 5, 39), false},
        {"bottom-up row one byte short", view_of(10, 5, -39), false},
        {"zero stride", view_of(10, 5, 0), false},
        {"most negative stride", view_of(10, 5, INT64_MIN), false},
        {"no data", PixelView{nullptr, 10, 5, 40}, false},
        {"zero width", view_of(0, 5, 40), false},
        {"zero height", view_of(10, 0, 40), false},
        {"too wide", view_of(32769, 1, 4 * 32769), false},
        {"too many pixels", view_of(32768, 1954, 4 * 32768), false},
        // Every row address must be representable in 64 bits.
        {"one row, largest stride", view_of(1, 1, INT64_MAX), true},
        {"two rows, largest stride", view_of(1, 2, INT64_MAX), true},
        {"two rows, most negative allowed", view_of(1, 2, -INT64_MAX), true},
        {"three rows, stride at the bound", view_of(1, 3, INT64_MAX / 2), true},
        {"three rows, stride past the bound", view_of(1, 3, INT64_MAX / 2 + 1), false},
        {"three rows, negative past the bound", view_of(1, 3, -(INT64_MAX / 2 + 1)), false},
    };
    // Ten pixels need 40 bytes a row, so a stride of 39 either way fails; the largest-stride cases
    // pass only while (height - 1) x stride fits in int64: 2 x (INT64_MAX / 2) fits, 2 x
    // (INT64_MAX / 2 + 1) does not, and INT64_MIN fails even for its own row.
    for (const Case& c : cases) {
        EXPECT_EQ(image_view_is_valid(c.view), c.valid) << c.what;
        EXPECT_EQ(image_view_validate(c.view), c.valid) << c.what;
    }
}

TEST(PixelView, ContainsRect)
{
    // Ten pixels wide and eight rows high, tightly packed.
    PixelView v = view_of(10, 8, 40);
    struct Case {
        PixelRect rect;
        bool inside;
    } cases[] = {
        {{0, 0, 10, 8}, true},   // the whole view
        {{9, 7, 1, 1}, true},    // the last pixel
        {{0, 0, 0, 8}, false},   // no width
        {{0, 0, 10, 0}, false},  // no height
        {{1, 0, 10, 8}, false},  // one pixel past the right edge
        {{0, 1, 10, 8}, false},  // one row past the bottom
        {{10, 0, 1, 1}, false},  // starts at the right edge
        {{-1, 0, 2, 2}, false},
        {{0, -1, 2, 2}, false},
        {{INT32_MAX, 0, INT32_MAX, 1}, false},  // no wrap-around in x + width
        {{2, 2, INT32_MAX, 1}, false},
        {{0, 0, -5, 3}, false},
    };
    // A rectangle passes only with positive width and height, a non-negative origin and its far
    // edges within 10 x 8, so a sum such as INT32_MAX + INT32_MAX must not wrap back into range.
    for (const Case& c : cases)
        EXPECT_EQ(image_view_contains_rect(v, c.rect), c.inside)
            << c.rect.x << "," << c.rect.y << " " << c.rect.width << "x" << c.rect.height;
}

TEST(PixelView, RowsOfBottomUpStorage)
{
    // A bottom-up bitmap: the top row is stored last, data points at it.
    std::vector<uint8_t> storage(3 * 8);
    PixelView v;
    // 24 bytes hold three rows of 8 bytes (2 pixels x 4); data points at offset 16, the last row
    // in memory, which is row 0.
    v.data = storage.data() + 2 * 8;
    v.width = 2;
    v.height = 3;
    v.stride = -8;
    ASSERT_TRUE(image_view_is_valid(v));
    EXPECT_EQ(image_view_row(v, 0), storage.data() + 16);
    // Row 2 is data + 2 x (-8) = offset 0, the first row in memory.
    EXPECT_EQ(image_view_row(v, 2), storage.data());
}

TEST(PixelView, Overlap)
{
    std::vector<uint8_t> storage(4 * 16);
    PixelView whole{storage.data(), 4, 4, 16};
    // Covers the same 64 bytes as whole, starting at the last row and walking back.
    PixelView bottom_up{storage.data() + 48, 4, 4, -16};
    PixelView last_row{storage.data() + 48, 4, 1, 16};
    PixelView first_row{storage.data(), 4, 1, 16};
    std::vector<uint8_t> other(16);
    PixelView elsewhere{other.data(), 4, 1, 16};
    EXPECT_TRUE(image_views_overlap(whole, bottom_up));
    EXPECT_TRUE(image_views_overlap(whole, last_row));
    // Bytes 0 to 15 and 48 to 63 do not meet, though both views are part of the same storage.
    EXPECT_FALSE(image_views_overlap(first_row, last_row));
    EXPECT_FALSE(image_views_overlap(whole, elsewhere));
}

}  // namespace
