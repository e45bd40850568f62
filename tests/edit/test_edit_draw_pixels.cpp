// The drawing tools' pixel routines on small images: which pixels a click
// or a stroke paints, the refusals, the flood fill's region rules and the
// blend arithmetic against values worked out by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "edit/edit_draw_pixels.h"

namespace {

constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

struct Canvas {
    std::vector<uint8_t> bytes;
    PixelView view;

    Canvas(uint32_t width, uint32_t height, uint32_t argb = kWhite) : bytes(static_cast<size_t>(width) * height * 4)
    {
        view.width = width;
        view.height = height;
        view.stride = static_cast<int64_t>(width) * 4;
        view.data = bytes.data();
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x)
                set(x, y, argb);
    }
    void set(uint32_t x, uint32_t y, uint32_t argb)
    {
        uint8_t* p = view.data + y * view.stride + x * 4;
        for (int i = 0; i < 4; ++i)
            p[i] = static_cast<uint8_t>(argb >> (8 * i));
    }
    uint32_t get(uint32_t x, uint32_t y) const { return edit_get_pixel(view, x, y); }
    // Pixels of value, and their bounding box.
    int count(uint32_t value, PixelRect* box = nullptr) const
    {
        int n = 0;
        int32_t l = INT32_MAX, t = INT32_MAX, r = -1, b = -1;
        for (uint32_t y = 0; y < view.height; ++y)
            for (uint32_t x = 0; x < view.width; ++x)
                if (get(x, y) == value) {
                    ++n;
                    l = std::min<int32_t>(l, x), t = std::min<int32_t>(t, y);
                    r = std::max<int32_t>(r, x), b = std::max<int32_t>(b, y);
                }
        if (box)
            *box = PixelRect{l, t, r - l + 1, b - t + 1};
        return n;
    }
};

TEST(EditDrawStroke, ClickPaintsTheSquareOfItsWidth)
{
    struct Case {
        int tool;
        uint32_t width;
        int32_t x, y;
        PixelRect box;  // the painted pixels' bounding box
        int painted;
    } cases[] = {
        {EDIT_TOOL_PEN, 1, 7, 7, {7, 7, 1, 1}, 1},
        // All nine pixels lie within 1.5 of the point.
        {EDIT_TOOL_PEN, 3, 7, 7, {6, 6, 3, 3}, 9},
        // Even widths are offset by half a pixel: the click is top-left.
        {EDIT_TOOL_PEN, 2, 7, 7, {7, 7, 2, 2}, 4},
        // A disc: the four corners of the 4 x 4 square lie 2.12 away.
        {EDIT_TOOL_ERASER, 4, 7, 7, {6, 6, 4, 4}, 12},
        {EDIT_TOOL_LINE, 3, 0, 0, {0, 0, 2, 2}, 4},
        // A click with the ellipse is one pixel, not a division by zero.
        {EDIT_TOOL_ELLIPSE, 3, 5, 9, {5, 9, 1, 1}, 1},
        {EDIT_TOOL_RECTANGLE, 3, 5, 9, {5, 9, 1, 1}, 1},
        {EDIT_TOOL_ARROW, 1, 5, 9, {5, 9, 1, 1}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "tool " << c.tool << " width " << c.width);
        Canvas canvas(16, 16);
        EXPECT_EQ(edit_draw_stroke_segment(canvas.view, c.tool, kRed, c.width, false, c.x, c.y, c.x, c.y),
                  EDIT_DRAW_CHANGED);
        PixelRect box;
        EXPECT_EQ(canvas.count(kRed, &box), c.painted);
        EXPECT_EQ(box.x, c.box.x);
        EXPECT_EQ(box.y, c.box.y);
        EXPECT_EQ(box.width, c.box.width);
        EXPECT_EQ(box.height, c.box.height);
        // The same step again finds every pixel already set.
        EXPECT_EQ(edit_draw_stroke_segment(canvas.view, c.tool, kRed, c.width, false, c.x, c.y, c.x, c.y),
                  EDIT_DRAW_UNCHANGED);
    }
}

TEST(EditDrawStroke, WidestStrokeAtEveryCornerStaysInside)
{
    const int32_t corners[4][2] = {{0, 0}, {15, 0}, {0, 15}, {15, 15}};
    for (int tool = EDIT_TOOL_PEN; tool <= EDIT_TOOL_ELLIPSE; ++tool) {
        for (const auto& at : corners) {
            Canvas canvas(16, 16);
            EXPECT_NE(edit_draw_stroke_segment(canvas.view, tool, kRed, 200, false, at[0], at[1], 15 - at[0], at[1]),
                      EDIT_DRAW_FAILED);
        }
    }
    Canvas canvas(16, 16);
    edit_draw_stroke_segment(canvas.view, EDIT_TOOL_PEN, kRed, 200, false, 0, 0, 0, 0);
    EXPECT_EQ(canvas.count(kRed), 256);
}

TEST(EditDrawStroke, RefusalsLeaveThePixels)
{
    struct Case {
        int tool;
        uint32_t width;
        int32_t x0, y0, x1, y1;
    } cases[] = {
        {EDIT_TOOL_PEN, 0, 1, 1, 2, 2},       {EDIT_TOOL_PEN, 201, 1, 1, 2, 2},
        {EDIT_TOOL_FILL, 3, 1, 1, 2, 2},      {-1, 3, 1, 1, 2, 2},
        {EDIT_TOOL_LINE, 3, -1, 1, 2, 2},     {EDIT_TOOL_LINE, 3, 1, 1, 16, 2},
        {EDIT_TOOL_ELLIPSE, 3, 1, 16, 2, 2},
    };
    for (const Case& c : cases) {
        Canvas canvas(16, 16);
        EXPECT_EQ(edit_draw_stroke_segment(canvas.view, c.tool, kRed, c.width, true, c.x0, c.y0, c.x1, c.y1),
                  EDIT_DRAW_FAILED);
        EXPECT_EQ(canvas.count(kRed), 0);
    }
}

TEST(EditDrawStroke, ShapesCoverTheirBoxCornersIncluded)
{
    struct Case {
        int tool;
        uint32_t width;
        bool filled;
        int painted;
        int32_t inside_x, inside_y;  // a pixel that must stay white (-1: none)
    } cases[] = {
        // Box (2,3)..(7,8): 6 x 6 pixels.
        {EDIT_TOOL_RECTANGLE, 1, false, 20, 3, 4},
        {EDIT_TOOL_RECTANGLE, 2, false, 32, 4, 5},
        {EDIT_TOOL_RECTANGLE, 1, true, 36, -1, -1},
        {EDIT_TOOL_RECTANGLE, 3, false, 36, -1, -1},
        {EDIT_TOOL_ELLIPSE, 1, false, 20, 4, 5},
        {EDIT_TOOL_ELLIPSE, 1, true, 32, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "tool " << c.tool << " width " << c.width << " filled " << c.filled);
        Canvas canvas(16, 16);
        // The box is the same from either diagonal.
        EXPECT_EQ(edit_draw_stroke_segment(canvas.view, c.tool, kRed, c.width, c.filled, 7, 3, 2, 8),
                  EDIT_DRAW_CHANGED);
        PixelRect box;
        EXPECT_EQ(canvas.count(kRed, &box), c.painted);
        EXPECT_EQ(box.x, 2);
        EXPECT_EQ(box.y, 3);
        EXPECT_EQ(box.width, 6);
        EXPECT_EQ(box.height, 6);
        if (c.inside_x >= 0)
            EXPECT_EQ(canvas.get(c.inside_x, c.inside_y), kWhite);
    }
}

TEST(EditDrawStroke, ArrowBarbsEndWhereTheRuleSays)
{
    Canvas canvas(16, 16);
    // Length 15, width 1: barbs of min(9, 8) = 8 back and 4 to each side.
    EXPECT_EQ(edit_draw_stroke_segment(canvas.view, EDIT_TOOL_ARROW, kRed, 1, false, 0, 8, 15, 8), EDIT_DRAW_CHANGED);
    EXPECT_EQ(canvas.get(7, 4), kRed);
    EXPECT_EQ(canvas.get(7, 12), kRed);
    EXPECT_EQ(canvas.get(7, 3), kWhite);
    EXPECT_EQ(canvas.get(6, 4), kWhite);
    EXPECT_EQ(canvas.get(11, 6), kRed);

    // Barbs that would reach beyond the image are clamped into it.
    Canvas edge(16, 16);
    EXPECT_EQ(edit_draw_stroke_segment(edge.view, EDIT_TOOL_ARROW, kRed, 5, false, 15, 2, 15, 15), EDIT_DRAW_CHANGED);
}

TEST(EditDrawStroke, DirtyRectangleCoversTheMarginAndIsClipped)
{
    struct Case {
        uint32_t width;
        int32_t ax, ay, bx, by;
        PixelRect expected;
    } cases[] = {
        {1, 100, 100, 120, 90, {80, 70, 61, 51}},
        {3, 5, 5, 6, 6, {0, 0, 35, 35}},
        {200, 10, 10, 20, 20, {0, 0, 300, 200}},
    };
    for (const Case& c : cases) {
        const PixelRect r = edit_dirty_rect(300, 200, c.width, c.ax, c.ay, c.bx, c.by);
        EXPECT_EQ(r.x, c.expected.x);
        EXPECT_EQ(r.y, c.expected.y);
        EXPECT_EQ(r.width, c.expected.width);
        EXPECT_EQ(r.height, c.expected.height);
    }
}

TEST(EditFloodFill, RegionRules)
{
    // Tolerance 0 on a pixel that already has the colour: nothing to do.
    Canvas same(16, 16, kRed);
    EXPECT_EQ(edit_flood_fill(same.view, 3, 3, kRed, 0), EDIT_DRAW_UNCHANGED);
    EXPECT_EQ(edit_flood_fill(same.view, 3, 3, kWhite, 256), EDIT_DRAW_FAILED);
    EXPECT_EQ(same.count(kRed), 256);
    EXPECT_EQ(edit_flood_fill(same.view, 16, 3, kWhite, 0), EDIT_DRAW_FAILED);

    // Diagonal neighbours are not connected.
    Canvas diagonal(4, 4, kWhite);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            if ((x + y) % 2)
                diagonal.set(x, y, 0xFF000000u);
    EXPECT_EQ(edit_flood_fill(diagonal.view, 1, 1, kRed, 0), EDIT_DRAW_CHANGED);
    EXPECT_EQ(diagonal.count(kRed), 1);

    // Alpha is one of the four bytes the tolerance measures.
    struct Case {
        uint32_t other;
        uint32_t tolerance;
        int filled;
    } cases[] = {
        {0x80FFFFFFu, 0, 8},    {0x80FFFFFFu, 126, 8}, {0x80FFFFFFu, 127, 16},
        {0xFFFFFFF0u, 15, 16},  {0xFFFFFFF0u, 14, 8},
    };
    for (const Case& c : cases) {
        Canvas half(4, 4, kWhite);
        for (uint32_t y = 2; y < 4; ++y)
            for (uint32_t x = 0; x < 4; ++x)
                half.set(x, y, c.other);
        EXPECT_EQ(edit_flood_fill(half.view, 0, 0, kRed, c.tolerance), EDIT_DRAW_CHANGED);
        EXPECT_EQ(half.count(kRed), c.filled) << std::hex << c.other << std::dec << " tolerance " << c.tolerance;
    }
}

TEST(EditFloodFill, SerpentineMazeOfAMegapixelFillsCompletely)
{
    // Walls on every odd row with one gap, alternating sides: one corridor
    // that turns 512 times, so the scan-line stack must grow.
    const uint32_t n = 1024;
    Canvas maze(n, n, kWhite);
    int walls = 0;
    for (uint32_t y = 1; y < n; y += 2) {
        const uint32_t gap = (y / 2) % 2 ? 0 : n - 1;
        for (uint32_t x = 0; x < n; ++x)
            if (x != gap) {
                maze.set(x, y, 0xFF000000u);
                ++walls;
            }
    }
    EXPECT_EQ(edit_flood_fill(maze.view, 5, 0, kRed, 0), EDIT_DRAW_CHANGED);
    EXPECT_EQ(maze.count(kRed), static_cast<int>(n * n) - walls);

    // A comb: many short runs below one long row, each its own seed.
    Canvas comb(n, 64, kWhite);
    for (uint32_t y = 1; y < 64; ++y)
        for (uint32_t x = 1; x < n; x += 2)
            comb.set(x, y, 0xFF000000u);
    EXPECT_EQ(edit_flood_fill(comb.view, 0, 0, kRed, 0), EDIT_DRAW_CHANGED);
    EXPECT_EQ(comb.count(kRed), static_cast<int>(n + 63 * n / 2));
}

TEST(EditDrawBlend, LayerOverTargetMatchesHandValues)
{
    struct Case {
        uint32_t target, layer;
        bool replace;
        uint32_t expected;
        int result;
    } cases[] = {
        // t = 255 x 128 + 127 x 255 = 65025: red (8323200 + 32512) / t,
        // blue (32512 + 255 x 127 x 255) / t.
        {0xFF0000FFu, 0x80FF0000u, false, 0xFF80007Fu, EDIT_DRAW_CHANGED},
        // Over transparent: the layer's own colour and alpha.
        {0x00000000u, 0x80FF0000u, false, 0x80FF0000u, EDIT_DRAW_CHANGED},
        // Half over half: t = 48896, red 8347648 / t, blue 4169728 / t,
        // alpha (48896 + 127) / 255.
        {0x800000FFu, 0x80FF0000u, false, 0xC0AA0055u, EDIT_DRAW_CHANGED},
        {0xFF123456u, 0xFFABCDEFu, false, 0xFFABCDEFu, EDIT_DRAW_CHANGED},
        {0xFF123456u, 0x00ABCDEFu, false, 0xFF123456u, EDIT_DRAW_UNCHANGED},
        {0xFF123456u, 0x01ABCDEFu, true, 0xFF00FF00u, EDIT_DRAW_CHANGED},
        {0xFF00FF00u, 0x01ABCDEFu, true, 0xFF00FF00u, EDIT_DRAW_UNCHANGED},
    };
    for (const Case& c : cases) {
        Canvas target(1, 1, c.target), layer(1, 1, c.layer);
        EXPECT_EQ(edit_draw_blend_layer(target.view, layer.view, 0, 0, c.replace, 0xFF00FF00u), c.result);
        EXPECT_EQ(target.get(0, 0), c.expected) << std::hex << c.target << " " << c.layer;
    }
}

TEST(EditDrawBlend, LayerAndOverlayClipAtEveryEdgeAndRefuseFarPositions)
{
    Canvas layer(4, 4, kRed);
    const int32_t spots[][3] = {{-2, -2, 4}, {14, 14, 4}, {-4, 0, 0}, {16, 3, 0}, {6, 6, 16}};
    for (const auto& s : spots) {
        Canvas target(16, 16, kWhite);
        EXPECT_NE(edit_draw_blend_layer(target.view, layer.view, s[0], s[1], false, 0), EDIT_DRAW_FAILED);
        EXPECT_EQ(target.count(kRed), s[2]);
    }
    Canvas target(16, 16, kWhite);
    EXPECT_EQ(edit_draw_blend_layer(target.view, layer.view, 32769, 0, false, 0), EDIT_DRAW_FAILED);
    EXPECT_EQ(edit_draw_blend_layer(target.view, layer.view, 0, -32769, false, 0), EDIT_DRAW_FAILED);
    EXPECT_EQ(edit_draw_blend_layer(target.view, layer.view, -32768, 0, false, 0), EDIT_DRAW_UNCHANGED);

    // The overlay restores the source under every marked mask pixel only.
    Canvas source(16, 16, 0xFF0000FFu), mask(3, 3, 0);
    mask.set(0, 0, kWhite);
    mask.set(2, 2, 0x01000000u);
    EXPECT_EQ(edit_draw_blend_overlay(target.view, source.view, mask.view, 14, 14), EDIT_DRAW_CHANGED);
    EXPECT_EQ(target.count(0xFF0000FFu), 1);
    EXPECT_EQ(target.get(14, 14), 0xFF0000FFu);
    EXPECT_EQ(edit_draw_blend_overlay(target.view, source.view, mask.view, 14, 14), EDIT_DRAW_UNCHANGED);
    EXPECT_EQ(edit_draw_blend_overlay(target.view, source.view, mask.view, 0, 0), EDIT_DRAW_CHANGED);
    EXPECT_EQ(target.get(2, 2), 0xFF0000FFu);
    Canvas smaller(15, 16, 0);
    EXPECT_EQ(edit_draw_blend_overlay(target.view, smaller.view, mask.view, 0, 0), EDIT_DRAW_FAILED);
}

TEST(EditDrawBlend, AlphaBoundsAndRectCopy)
{
    Canvas layer(16, 16, 0);
    PixelRect box;
    EXPECT_FALSE(edit_alpha_bounds(layer.view, &box));
    layer.set(3, 9, 0x01000000u);
    layer.set(12, 4, kRed);
    ASSERT_TRUE(edit_alpha_bounds(layer.view, &box));
    EXPECT_EQ(box.x, 3);
    EXPECT_EQ(box.y, 4);
    EXPECT_EQ(box.width, 10);
    EXPECT_EQ(box.height, 6);

    Canvas target(16, 16, kWhite);
    EXPECT_TRUE(edit_copy_rect(target.view, layer.view, PixelRect{12, 4, 4, 1}));
    EXPECT_EQ(target.count(kRed), 1);
    EXPECT_EQ(target.count(0), 3);
    EXPECT_FALSE(edit_copy_rect(target.view, layer.view, PixelRect{13, 4, 4, 1}));
    EXPECT_TRUE(edit_copy_rect(target.view, layer.view, PixelRect{0, 0, 0, 0}));
}

TEST(EditBrushMask, BlurAndColourMatchHandValues)
{
    // Radius 0 keeps the alpha and replaces only the colour.
    Canvas flat(2, 1, 0x40123456u);
    flat.set(1, 0, 0x00FFFFFFu);
    EXPECT_TRUE(edit_draw_brush_mask(flat.view, 0, 0xFF0000FFu));
    EXPECT_EQ(flat.get(0, 0), 0x400000FFu);
    EXPECT_EQ(flat.get(1, 0), 0x000000FFu);

    // Radius 1 over a 3 x 3 opaque block in a 9 x 9 view: three rounds of
    // horizontal, then vertical, (sum + 1) / 3 (worked through by hand; the
    // rounding makes the row and the column through the centre differ).
    Canvas block(9, 9, 0);
    for (uint32_t y = 3; y < 6; ++y)
        for (uint32_t x = 3; x < 6; ++x)
            block.set(x, y, kWhite);
    EXPECT_TRUE(edit_draw_brush_mask(block.view, 1, 0xFF102030u));
    const uint32_t row4[9] = {6, 26, 66, 106, 126, 106, 66, 26, 6};
    const uint32_t column4[9] = {7, 27, 66, 106, 126, 106, 66, 27, 7};
    for (uint32_t i = 0; i < 9; ++i) {
        EXPECT_EQ(block.get(i, 4), row4[i] << 24 | 0x102030u) << "x " << i;
        EXPECT_EQ(block.get(4, i), column4[i] << 24 | 0x102030u) << "y " << i;
    }
    Canvas one(1, 1, kWhite);
    EXPECT_TRUE(edit_draw_brush_mask(one.view, 1, kWhite));
    EXPECT_EQ(one.get(0, 0), 0x00FFFFFFu);

    Canvas far(4, 4, kWhite);
    EXPECT_FALSE(edit_draw_brush_mask(far.view, 21, 0));
    EXPECT_EQ(far.get(0, 0), kWhite);
    EXPECT_TRUE(edit_draw_brush_mask(far.view, 20, 0));
}

}  // namespace
