/*
 * Normalises raw stored edit settings and converts the COLORREF fill colour to the opaque ARGB
 * form used when filling.
 */
#include "edit/edit_settings.h"

EditSettings edit_settings_from_values(uint32_t cut_fill_color, uint32_t cut_transparent,
                                       uint32_t paste_append_fit, uint32_t paste_selection_aspect,
                                       uint32_t undo_steps)
{
    EditSettings s;
    s.cut_fill_color = cut_fill_color & 0x00FFFFFFu;
    s.cut_transparent = cut_transparent != 0;
    s.paste_append_fit = paste_append_fit != 0;
    s.paste_selection_aspect = paste_selection_aspect != 0;
    // Zero and values above 20 fall back to 10, e.g. 25 gives 10 while 20 stays.
    s.undo_steps = undo_steps >= 1 && undo_steps <= 20 ? undo_steps : 10;
    return s;
}

uint32_t edit_colorref_to_argb(uint32_t colorref)
{
    // A COLORREF keeps red in the low byte, so 0x00332211 gives 0xFF112233.
    const uint32_t r = colorref & 0xFF, g = (colorref >> 8) & 0xFF, b = (colorref >> 16) & 0xFF;
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

uint32_t edit_fill_argb(const EditSettings& settings)
{
    return settings.cut_transparent ? 0 : edit_colorref_to_argb(settings.cut_fill_color);
}
