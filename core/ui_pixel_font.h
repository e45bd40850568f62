// The built-in 7 x 11 pixel font of the frame captions, and the "DE|EN"
// glyph of the language toggle. Platform-free: the painters ask for rows of
// pixels and draw them however they like.
//
//   int flags = 0;
//   if (ui_pixel_font_glyph(ch, &flags) >= 0)
//       for (int row = 0; row < UI_PIXEL_FONT_ROWS; ++row) {
//           const uint32_t bits = ui_pixel_font_row(ch, row);   // bit j = column j
//           ...
//       }
//   x += ui_pixel_font_advance(ch);
//
// Characters are Unicode code points. The set: 'A'-'Z', 'a'-'z', '0'-'9',
// ':', '.', '-', '_', '/', space, '?', U+00DF and the six German umlauts,
// which borrow the glyphs of their base letters.
#pragma once
#include <cstddef>
#include <cstdint>

enum {
    UI_PIXEL_FONT_GLYPHS = 70,
    UI_PIXEL_FONT_ROWS = 11,
    UI_PIXEL_FONT_WIDTH = 7,
    UI_LANGUAGE_GLYPH_WIDTH = 20,
    UI_LANGUAGE_GLYPH_HEIGHT = 5,
};

// Flags of ui_pixel_font_glyph.
enum {
    UI_PIXEL_FONT_UMLAUT = 1,        // two dots in row 0 (lower-case umlauts)
    UI_PIXEL_FONT_UMLAUT_UPPER = 3,  // dots, and the base glyph two rows lower
};

// Glyph index 0..69 of `character`, or -1 when it is not in the set. `flags`
// (may be null) gets 1 for a lower-case umlaut, 3 for an upper-case one,
// else 0.
int ui_pixel_font_glyph(uint32_t character, int* flags);

// The pixels of one row (0..10) of a character as drawn, umlaut dots and
// shift included: bit j is column j. 0 for rows outside 0..10 and for
// characters outside the set.
uint32_t ui_pixel_font_row(uint32_t character, int row);

// Horizontal advance in pixels: space 4, 'j' 5, any other glyph its width
// (highest set column over all rows + 1) + 1. 0 outside the set.
int ui_pixel_font_advance(uint32_t character);

// 1 when every one of the `count` characters is in the set (also for an
// empty text), else 0.
int ui_pixel_font_covers(const uint32_t* text, size_t count);

// Pixel (x 0..19, y 0..4) of the "DE|EN" glyph: 1 set, 0 clear or outside.
int ui_language_glyph_bit(int x, int y);
