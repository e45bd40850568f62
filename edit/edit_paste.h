// The two ways a pasted image meets the shown one: blended into the
// selection, or appended at one side on a canvas of the fill colour. Both
// build a new 32-bit bitmap and leave their inputs alone; the caller
// installs the result with edit_replace_image and disposes the pasted image.
#pragma once
#include <windows.h>
#include <gdiplus.h>

#include <cstdint>

#include "edit/edit_paste_rules.h"
#include "edit/edit_settings.h"

// A copy of shown (width x height) with pasted blended into selection
// (right and bottom exclusive; inside the image), stretched to it or, with
// paste_selection_aspect, fitted and centred in it. False, *out null, when a
// size fails image_size_ok, the selection is empty or outside, or memory or
// GDI+ fail.
bool edit_paste_into_selection(Gdiplus::GpImage* shown, uint32_t width, uint32_t height, const RECT& selection,
                               Gdiplus::GpImage* pasted, const EditSettings& settings, Gdiplus::GpImage** out);

// shown (width x height) and pasted side by side (EditPasteSide), pasted
// scaled to the shown height or width with paste_append_fit, uncovered areas
// in the fill colour (edit_fill_argb). False, *out null, when the layout
// fails its size rules (edit_paste_beside_layout) or memory or GDI+ fail.
bool edit_paste_beside(Gdiplus::GpImage* shown, uint32_t width, uint32_t height, Gdiplus::GpImage* pasted, int side,
                       const EditSettings& settings, Gdiplus::GpImage** out, uint32_t* out_width,
                       uint32_t* out_height);
