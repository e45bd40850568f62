// The pixel font's glyph table and the language glyph.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "core/ui_pixel_font.h"

namespace {

// Checks the pixel font's lookups against one fixed character set. ui_pixel_font_glyph gives a
// character's index in the glyph table and writes flags, ui_pixel_font_row gives one row of a
// glyph as bits, ui_pixel_font_advance gives its horizontal step, and ui_pixel_font_covers tells
// whether every character of a string can be drawn. font_set lists the set in the order the table
// is expected to hold it, so each index can be compared with its position. Umlauts borrow a base
// glyph with dots added, and a separate bitmap is read through ui_language_glyph_bit.
std::vector<uint32_t> font_set()
{
    std::vector<uint32_t> set;
    for (uint32_t c = 'A'; c <= 'Z'; ++c) set.push_back(c);
    for (uint32_t c = 'a'; c <= 'z'; ++c) set.push_back(c);
    for (uint32_t c = '0'; c <= '9'; ++c) set.push_back(c);
    // The 62 letters and digits come first, so these seven take indices 62 to 68; reordering this
    // list or the table breaks the index check.
    for (uint32_t c : {':', '.', '-', '_', '/', ' ', '?'}) set.push_back(c);
    // U+00DF is the last entry, index 69, and has a glyph of its own.
    set.push_back(0xDF);
    return set;
}

TEST(PixelFont, EveryCharacterOfTheSetHasItsGlyph)
{
    const std::vector<uint32_t> set = font_set();
    ASSERT_EQ(set.size(), 70u);
    std::set<std::vector<uint32_t>> images;
    for (size_t i = 0; i < set.size(); ++i) {
        // Starting at -1 proves that the lookup writes 0 rather than leaving flags alone.
        int flags = -1;
        EXPECT_EQ(ui_pixel_font_glyph(set[i], &flags), static_cast<int>(i)) << "U+" << std::hex << set[i];
        EXPECT_EQ(flags, 0);
        std::vector<uint32_t> image;
        uint32_t any = 0;
        for (int row = 0; row < UI_PIXEL_FONT_ROWS; ++row) {
            const uint32_t bits = ui_pixel_font_row(set[i], row);
            // Any bit at position UI_PIXEL_FONT_WIDTH or higher would fall outside the glyph's
            // columns.
            EXPECT_EQ(bits >> UI_PIXEL_FONT_WIDTH, 0u) << "wider than the grid: U+" << std::hex << set[i];
            image.push_back(bits);
            any |= bits;
        }
        if (set[i] == ' ')
            EXPECT_EQ(any, 0u);
        else
            EXPECT_NE(any, 0u) << "empty glyph U+" << std::hex << set[i];
        // A copied glyph would read as the wrong letter.
        EXPECT_TRUE(images.insert(image).second) << "duplicate glyph U+" << std::hex << set[i];
    }
}

TEST(PixelFont, UmlautsBorrowTheirBaseGlyphs)
{
    const struct {
        uint32_t umlaut, base;
        int flags, shift;
    } rows[] = {
        {0xC4, 'A', 3, 2}, {0xD6, 'O', 3, 2}, {0xDC, 'U', 3, 2},
        {0xE4, 'a', 1, 0}, {0xF6, 'o', 1, 0}, {0xFC, 'u', 1, 0},
    };
    for (const auto& r : rows) {
        int flags = 0;
        EXPECT_EQ(ui_pixel_font_glyph(r.umlaut, &flags), ui_pixel_font_glyph(r.base, nullptr));
        EXPECT_EQ(flags, r.flags);
        // Row 0 must hold the dots at bits 1 and 3. Lower-case umlauts (shift 0) keep the base
        // letter's own row 0 under the dots, while capitals (shift 2) have only the dots. For
        // example, for 0xC4 row 0 is 0b1010, row 1 is empty and row 2 equals row 0 of 'A'.
        EXPECT_EQ(ui_pixel_font_row(r.umlaut, 0), (1u << 1) | (1u << 3) | (r.shift ? 0 : ui_pixel_font_row(r.base, 0)));
        for (int row = 1; row < UI_PIXEL_FONT_ROWS; ++row)
            EXPECT_EQ(ui_pixel_font_row(r.umlaut, row), row - r.shift >= 0 ? ui_pixel_font_row(r.base, row - r.shift) : 0u)
                << "U+" << std::hex << r.umlaut << " row " << std::dec << row;
        EXPECT_EQ(ui_pixel_font_advance(r.umlaut), ui_pixel_font_advance(r.base));
    }
}

TEST(PixelFont, CharactersOutsideTheSet)
{
    const uint32_t outside[] = {0, ',', '(', ']', '!', '&', 0xE9 /* e acute */, 0xC0 /* A grave */, 0x1E9E /* capital sharp s */,
                                0xD7, 0x10041, 0xFFFF, 0xFFFFFFFFu};
    for (uint32_t c : outside) {
        // Starting at 7 shows that the lookup clears flags even when it finds nothing.
        int flags = 7;
        EXPECT_EQ(ui_pixel_font_glyph(c, &flags), -1) << "U+" << std::hex << c;
        EXPECT_EQ(flags, 0);
        EXPECT_EQ(ui_pixel_font_row(c, 3), 0u);
        EXPECT_EQ(ui_pixel_font_advance(c), 0);
    }
    // Row indices outside 0 to UI_PIXEL_FONT_ROWS-1 give 0.
    EXPECT_EQ(ui_pixel_font_row('A', -1), 0u);
    EXPECT_EQ(ui_pixel_font_row('A', UI_PIXEL_FONT_ROWS), 0u);
}

TEST(PixelFont, AdvanceAndCoverage)
{
    EXPECT_EQ(ui_pixel_font_advance(' '), 4);
    EXPECT_EQ(ui_pixel_font_advance('j'), 5);
    EXPECT_EQ(ui_pixel_font_advance('A'), 6);   // five columns wide
    EXPECT_EQ(ui_pixel_font_advance('I'), 4);   // three
    EXPECT_EQ(ui_pixel_font_advance('.'), 2);   // one
    const uint32_t title[] = {'V', 'e', 'l', 'i', 's', 'k', ' ', '-', ' ', 'B', 0xFC, 'h', 'n', 'e', '.', 'p', 'n', 'g'};
    EXPECT_EQ(ui_pixel_font_covers(title, sizeof title / sizeof title[0]), 1);
    const uint32_t bracket[] = {'B', 'i', 'l', 'd', ' ', '('};
    EXPECT_EQ(ui_pixel_font_covers(bracket, 6), 0);
    // An empty string counts as covered, while a single '(' makes the whole string fail.
    EXPECT_EQ(ui_pixel_font_covers(bracket, 0), 1);
}

TEST(PixelFont, LanguageGlyphReadsDeEn)
{
    // Columns: D 0-2, E 4-6, bar 9, E 12-14, N 16-19; the bar stands apart.
    int set = 0;
    for (int y = 0; y < UI_LANGUAGE_GLYPH_HEIGHT; ++y) {
        EXPECT_EQ(ui_language_glyph_bit(0, y), 1) << y;   // D's stem
        EXPECT_EQ(ui_language_glyph_bit(3, y), 0) << y;
        EXPECT_EQ(ui_language_glyph_bit(4, y), 1) << y;   // E's stem
        EXPECT_EQ(ui_language_glyph_bit(9, y), 1) << y;   // the bar
        for (int x : {7, 8, 10, 11, 15})
            EXPECT_EQ(ui_language_glyph_bit(x, y), 0) << x << "," << y;
        EXPECT_EQ(ui_language_glyph_bit(12, y), 1) << y;
        EXPECT_EQ(ui_language_glyph_bit(16, y), 1) << y;  // N's stems
        EXPECT_EQ(ui_language_glyph_bit(19, y), 1) << y;
        for (int x = 0; x < UI_LANGUAGE_GLYPH_WIDTH; ++x)
            set += ui_language_glyph_bit(x, y);
    }
    // The count of 47 lit pixels over the whole bitmap catches strokes that are added or lost
    // where the per-column checks do not look.
    EXPECT_EQ(set, 47);
    // Coordinates outside the bitmap read as 0 on either axis.
    EXPECT_EQ(ui_language_glyph_bit(-1, 0), 0);
    EXPECT_EQ(ui_language_glyph_bit(20, 0), 0);
    EXPECT_EQ(ui_language_glyph_bit(0, 5), 0);
}

}  // namespace
