// Geometry of the two ways a pasted image is composited with the shown one:
// into the selection, or appended at one side. Plain numbers in and out, no
// Win32, so the rules are tested directly.
#pragma once

#include <cstdint>

#include "image/pixel_view.h"

// Sides of paste beside, as the paste commands number them.
enum EditPasteSide : int32_t {
    EDIT_PASTE_RIGHT = 0,
    EDIT_PASTE_LEFT = 1,
    EDIT_PASTE_BELOW = 2,
    EDIT_PASTE_ABOVE = 3,
};

// Where the pasted image goes inside the selection (x, y, width, height):
// the whole selection, or with keep_aspect the pasted image's aspect fitted
// and centred inside it. False when the selection is empty or either image
// fails image_size_ok.
bool edit_paste_selection_target(const PixelRect& selection, uint32_t pasted_width, uint32_t pasted_height,
                                 bool keep_aspect, PixelRect* target);

// The result of paste beside: its size and where both images lie in it.
struct EditBesideLayout {
    uint32_t width = 0;
    uint32_t height = 0;
    PixelRect shown;   // the shown image, at its own size
    PixelRect pasted;  // the pasted part, scaled when fit is set
};

// Lays out shown (width x height) and pasted (pw x ph) on side 0..3. With fit
// a right or left paste is scaled to the shown height, a paste below or
// above to the shown width. False when either input fails image_size_ok, a
// side of the pasted part exceeds 32768, or the result fails image_size_ok.
bool edit_paste_beside_layout(uint32_t width, uint32_t height, uint32_t pw, uint32_t ph, int32_t side, bool fit,
                              EditBesideLayout* layout);
