// The editing settings that cut, paste and the undo stack read, fresh from
// the main settings key each time a command needs them (the settings
// dialog's edit page writes them). The header needs no Win32; the reader
// (edit_load_settings) lives in the Windows build.
#pragma once

#include <cstdint>

struct EditSettings {
    uint32_t cut_fill_color = 0;          // CutFillColor, COLORREF 0x00BBGGRR, low 24 bits
    int32_t cut_transparent = 0;          // CutTransparent
    int32_t paste_append_fit = 1;         // PasteAppendFit
    int32_t paste_selection_aspect = 0;   // PasteSelectionAspect
    uint32_t undo_steps = 10;             // UndoSteps, 1..20
};

// Reads the five values (see the field comments); missing or odd values give
// the defaults above.
void edit_load_settings(EditSettings* out);

// Applies the rules to raw stored values: only the low 24 bits of the
// colour, any non-zero flag is 1, undo steps outside 1..20 give 10.
EditSettings edit_settings_from_values(uint32_t cut_fill_color, uint32_t cut_transparent,
                                       uint32_t paste_append_fit, uint32_t paste_selection_aspect,
                                       uint32_t undo_steps);

// COLORREF 0x00BBGGRR to the opaque 0xFFRRGGBB.
uint32_t edit_colorref_to_argb(uint32_t colorref);

// Fill colour of cut and paste beside: 0 (transparent) when cut transparent
// is set, else the opaque cut fill colour.
uint32_t edit_fill_argb(const EditSettings& settings);
