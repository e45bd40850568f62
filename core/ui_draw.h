// Small drawing helpers of the frame and the menu bar.
#pragma once
#include <windows.h>

#include <cstddef>

// Fills the rectangle, or with frame_only draws its 1-pixel outline, with a
// temporary solid brush of `colour`.
void ui_draw_rect(HDC dc, int left, int top, int right, int bottom, COLORREF colour, int frame_only);
// MoveToEx and LineTo with the current pen (the end point is not drawn).
void ui_draw_line(HDC dc, int x1, int y1, int x2, int y2);

// Pixel art given as rows of '#' (set) and '.' (clear), drawn at (x, y).
void ui_draw_pixel_art(HDC dc, int x, int y, const char* const* rows, int row_count, COLORREF colour);

// Draws `text` in the built-in pixel font (core/ui_pixel_font.h) with the
// glyph rows starting at y; characters outside the font are skipped.
// Returns the x after the last glyph.
int ui_draw_pixel_text(HDC dc, int x, int y, const wchar_t* text, size_t length, COLORREF colour);
// 1 when every character of the text is in the pixel font.
int ui_pixel_font_covers_text(const wchar_t* text, size_t length);
