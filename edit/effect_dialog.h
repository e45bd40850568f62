// The effects dialog (202) and its live preview: the user picks one of 24
// effects and its value; every change recomputes the effect on an untouched
// copy of the image and installs the result in the viewer's image slot, so
// the main window shows it at once. OK keeps the preview, Cancel restores
// the unedited image itself.
//
//   GpImage* unedited = nullptr;
//   uint32_t w = 0, h = 0;
//   if (effect_dialog_open(main, instance, &g_viewer.image, width, height, &unedited, &w, &h,
//                          selection_or_null, &image_area_on_screen))
//       ... g_viewer.image is the result; push unedited as the undo step ...
//
// User-interface thread only. Dialog 202 must be in the instance's resources
// (resources/dialogs/effects.rc).
#pragma once
#include <windows.h>
#include <gdiplus.h>

#include <cstdint>

#include "edit/effect_table.h"

// The dialog's record, owned by effect_dialog_open for the dialog's time.
struct EffectParams {
    HWND main_window;
    HWND dialog;
    RECT image_area;  // screen coordinates, for the placement
    HFONT scaled_font;  // made when the dialog had to shrink; else null
    double scale;
    Gdiplus::GpImage** slot;  // the viewer's image slot: preview while open
    Gdiplus::GpImage** out_unedited;
    uint32_t* out_width;
    uint32_t* out_height;
    int32_t width, height;
    Gdiplus::GpImage* unedited;  // the slot's image when the dialog opened
    Gdiplus::GpImage* backup;    // 32-bit ARGB copy, the source of every preview
    Gdiplus::GpImage* preview;   // owned; null until a preview succeeded
    RECT selection;              // right and bottom exclusive
    int32_t use_selection;
    int32_t effect;
    int32_t value;
    int32_t accepted;
    int32_t preview_valid;
    LocalToneValues local_tone;
};

// Runs the dialog on *slot (width x height). True when the user accepted a
// computed preview: *slot holds the result, *out_unedited the unedited image
// (whatever it held before is disposed) with its size. False (Cancel, or no
// backup copy after the error box): *slot holds the unedited image again.
// The backup is disposed on every path. selection may be null; it is used
// only when left < right and top < bottom.
bool effect_dialog_open(HWND main_window, HINSTANCE instance, Gdiplus::GpImage** slot, uint32_t width,
                        uint32_t height, Gdiplus::GpImage** out_unedited, uint32_t* out_width, uint32_t* out_height,
                        const RECT* selection, const RECT* image_area);

INT_PTR CALLBACK effect_dlg_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

// Shows and fills the controls for params->effect (the value reset to the
// effect's default).
void effect_dlg_setup_controls(HWND dialog, EffectParams* params);

// Stores the four LocalTone values and shows them on the trackbars and labels.
void effect_set_local_tone_sliders(HWND dialog, EffectParams* params, int strength, int shadow_detail,
                                   int naturalness, int colour_protection);

// "-" (step -1) and "+" (+1): a new preview only when the value changed.
void effect_dlg_step_value(HWND dialog, EffectParams* params, int step);

// The value label: "Wert: %d", or "Kein Regler" for effects without a value.
void effect_dlg_value_text(HWND dialog, int effect, int value);

void effect_dlg_show_control(HWND dialog, int id, bool show);

// Computes the current effect on a fresh copy of the backup and installs it
// as the preview; after a failure the error box, the old preview stays and
// OK stays disabled. False on failure.
bool effect_preview_render(HWND dialog, EffectParams* params);
