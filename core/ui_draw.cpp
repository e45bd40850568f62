/*
 * GDI helpers that create one solid brush per call and delete it before returning. Pixel art and
 * pixel-font text both reduce each row to a 32-bit mask, bit 0 being the leftmost column, which
 * draw_bit_row turns into one FillRect per run of set bits.
 */
#include "core/ui_draw.h"

#include <cstdint>

#include "core/ui_pixel_font.h"

void ui_draw_rect(HDC dc, int left, int top, int right, int bottom, COLORREF colour, int frame_only)
{
    HBRUSH brush = CreateSolidBrush(colour);
    if (!brush)
        return;
    const RECT rect = {left, top, right, bottom};
    if (frame_only)
        FrameRect(dc, &rect, brush);
    else
        FillRect(dc, &rect, brush);
    DeleteObject(brush);
}

void ui_draw_line(HDC dc, int x1, int y1, int x2, int y2)
{
    MoveToEx(dc, x1, y1, nullptr);
    LineTo(dc, x2, y2);
}

namespace {

// One row of set bits as horizontal runs, each one FillRect.
void draw_bit_row(HDC dc, HBRUSH brush, int x, int y, uint32_t bits)
{
    int column = 0;
    // The loop stops once no set bit remains at or above column; bits 0b0110 give a single run
    // from x + 1 to x + 3, right exclusive.
    while (bits >> column) {
        if (!((bits >> column) & 1u)) {
            ++column;
            continue;
        }
        const int start = column;
        while ((bits >> column) & 1u)
            ++column;
        const RECT run = {x + start, y, x + column, y + 1};
        FillRect(dc, &run, brush);
    }
}

}  // namespace

void ui_draw_pixel_art(HDC dc, int x, int y, const char* const* rows, int row_count, COLORREF colour)
{
    HBRUSH brush = CreateSolidBrush(colour);
    if (!brush)
        return;
    for (int row = 0; row < row_count; ++row) {
        uint32_t bits = 0;
        // Columns beyond 32 are ignored, a short row stops at its NUL, and any character other
        // than '#' stays clear.
        for (int column = 0; column < 32 && rows[row][column]; ++column)
            if (rows[row][column] == '#')
                bits |= 1u << column;
        draw_bit_row(dc, brush, x, y + row, bits);
    }
    DeleteObject(brush);
}

int ui_draw_pixel_text(HDC dc, int x, int y, const wchar_t* text, size_t length, COLORREF colour)
{
    HBRUSH brush = CreateSolidBrush(colour);
    // Without a brush nothing is drawn and the starting x comes back unchanged.
    if (!brush)
        return x;
    for (size_t i = 0; i < length; ++i) {
        // Each UTF-16 code unit is looked up in the font on its own.
        const uint32_t ch = static_cast<uint16_t>(text[i]);
        for (int row = 0; row < UI_PIXEL_FONT_ROWS; ++row)
            draw_bit_row(dc, brush, x, y + row, ui_pixel_font_row(ch, row));
        x += ui_pixel_font_advance(ch);
    }
    DeleteObject(brush);
    return x;
}

int ui_pixel_font_covers_text(const wchar_t* text, size_t length)
{
    for (size_t i = 0; i < length; ++i)
        if (ui_pixel_font_glyph(static_cast<uint16_t>(text[i]), nullptr) < 0)
            return 0;
    return 1;
}
