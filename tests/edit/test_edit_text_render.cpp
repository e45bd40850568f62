// The text tool's rendering with both renderers: the layer geometry (margin,
// place around the click), the shadow, and the refusals of layers that
// would be too large.
#include <windows.h>
#include <gdiplus.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cwchar>

#include "edit/edit_text_render.h"
#include "tests/image/gdiplus_fixture.h"

namespace {

TextRequest request(const wchar_t* text, LONG height, bool shadow)
{
    TextRequest r = {};
    wcscpy_s(r.text, kEditTextCapacity, text);
    r.font.lfHeight = height;
    r.font.lfWeight = FW_BOLD;
    wcscpy_s(r.font.lfFaceName, LF_FACESIZE, L"DejaVu Sans");
    r.colour = RGB(255, 0, 0);
    r.shadow = shadow;
    r.offset_x = 2;
    r.offset_y = 2;
    r.blur = 4;
    r.shadow_colour = 0xFF0000FFu;
    return r;
}

uint32_t at(const TextLayer& layer, uint32_t x, uint32_t y)
{
    const uint8_t* p = layer.pixels + (static_cast<size_t>(y) * layer.width + x) * 4;
    return static_cast<uint32_t>(p[3]) << 24 | p[2] << 16 | p[1] << 8 | p[0];
}

struct Census {
    int text = 0, shadow = 0, other = 0;
    int64_t min_x = INT64_MAX, min_y = INT64_MAX;
};

Census count(const TextLayer& layer)
{
    Census c;
    for (uint32_t y = 0; y < layer.height; ++y)
        for (uint32_t x = 0; x < layer.width; ++x) {
            const uint32_t v = at(layer, x, y);
            if (v >> 24 == 0)
                continue;
            if ((v & 0xFFFFFF) == 0xFF0000 && v >> 24 == 255)
                ++c.text;
            else if ((v & 0xFFFFFF) == 0x0000FF)
                ++c.shadow;
            else
                ++c.other;
            c.min_x = std::min<int64_t>(c.min_x, x);
            c.min_y = std::min<int64_t>(c.min_y, y);
        }
    return c;
}

class EditTextRender : public ::testing::TestWithParam<int> {};

TEST_P(EditTextRender, LayerSitsAroundTheClickWithItsMargin)
{
    const POINT click = {300, 200};
    struct Case {
        bool shadow;
        int64_t margin;
    } cases[] = {{false, 40 + 8}, {true, 40 + 20}};
    for (const Case& c : cases) {
        const TextRequest r = request(L"Ab\nCd", -40, c.shadow);
        EXPECT_EQ(edit_text_margin(r), c.margin);
        TextLayer layer;
        ASSERT_TRUE(edit_text_render(r, GetParam(), click, &layer));
        EXPECT_EQ(layer.x, click.x - c.margin);
        EXPECT_EQ(layer.y, click.y - c.margin);
        // Two lines of 40-pixel text plus the margin on every side.
        EXPECT_GE(static_cast<int64_t>(layer.height), 2 * c.margin + 80);
        EXPECT_LE(static_cast<int64_t>(layer.height), 2 * c.margin + 120);
        const Census census = count(layer);
        EXPECT_GT(census.text, 100);
        // Nothing is drawn into the margin left and above the text.
        EXPECT_GE(census.min_x, c.shadow ? c.margin - 3 * 4 : c.margin - 4);
        EXPECT_GE(census.min_y, c.shadow ? c.margin - 3 * 4 : c.margin - 4);
        if (c.shadow)
            EXPECT_GT(census.shadow, 0);
        else
            EXPECT_EQ(census.shadow, 0);
        edit_text_layer_free(&layer);
    }
}

TEST_P(EditTextRender, HardShadowIsTheTextMovedByTheOffsets)
{
    TextRequest plain = request(L"IH", -60, false);
    TextRequest shadowed = plain;
    shadowed.shadow = true;
    shadowed.blur = 0;
    shadowed.offset_x = 5;
    shadowed.offset_y = 7;
    TextLayer text, both;
    ASSERT_TRUE(edit_text_render(plain, GetParam(), POINT{0, 0}, &text));
    ASSERT_TRUE(edit_text_render(shadowed, GetParam(), POINT{0, 0}, &both));
    // The shadow's margin is larger by |5| + |7|.
    const uint32_t shift = 12;
    ASSERT_EQ(both.width, text.width + 2 * shift);
    // Wherever the text is fully opaque, the spot it casts its shadow on
    // (when no text covers it) is the shadow colour exactly; the text itself
    // is the same in both layers.
    int checked = 0, wrong = 0;
    for (uint32_t y = 0; y + 7 < text.height; ++y)
        for (uint32_t x = 0; x + 5 < text.width; ++x) {
            const uint32_t v = at(text, x, y);
            if (v >> 24 == 255)
                wrong += at(both, x + shift, y + shift) != v;
            if (v >> 24 != 255 || at(text, x + 5, y + 7) >> 24 != 0)
                continue;
            ++checked;
            wrong += at(both, x + 5 + shift, y + 7 + shift) != 0xFF0000FFu;
        }
    EXPECT_GT(checked, 20);
    EXPECT_EQ(wrong, 0);
    edit_text_layer_free(&text);
    edit_text_layer_free(&both);
}

TEST_P(EditTextRender, RefusesEmptyTextBadSizesAndHugeLayers)
{
    TextLayer layer;
    EXPECT_FALSE(edit_text_render(request(L"", -20, false), GetParam(), POINT{0, 0}, &layer));
    EXPECT_FALSE(edit_text_render(request(L"x", 0, false), GetParam(), POINT{0, 0}, &layer));
    EXPECT_FALSE(edit_text_render(request(L"x", -4097, false), GetParam(), POINT{0, 0}, &layer));
    // Each side below 32768, but together far over 64 megapixels: refused
    // before any layer is allocated.
    EXPECT_FALSE(edit_text_render(request(L"WWWWWWWW\nWWWWWWWW", -4000, false), GetParam(), POINT{0, 0}, &layer));
    EXPECT_EQ(layer.pixels, nullptr);
    // Over 32768 down.
    EXPECT_FALSE(edit_text_render(request(L"i\ni\ni\ni\ni\ni\ni\ni\ni", -4000, false), GetParam(), POINT{0, 0}, &layer));
}

INSTANTIATE_TEST_SUITE_P(BothRenderers, EditTextRender, ::testing::Values(EDIT_TEXT_GDIPLUS, EDIT_TEXT_GDI));

TEST(EditTextLayerSize, SidesAndPixelLimitInSixtyFourBits)
{
    struct Case {
        int64_t w, h;
        bool ok;
    } cases[] = {{1, 1, true},        {32768, 1953, true}, {32768, 1954, false}, {32769, 1, false},
                 {0, 5, false},       {8000, 8000, true},  {8001, 8000, false},  {65536, 65536, false},
                 {-1, -1, false}};
    for (const Case& c : cases)
        EXPECT_EQ(edit_text_layer_size_ok(c.w, c.h), c.ok) << c.w << " x " << c.h;
}

}  // namespace
