// Paste, second half: what the pasted image does to the document.
#include "core/ui_text.h"
#include "edit/edit_paste.h"
#include "image/image_gdiplus.h"
#include "viewer/viewer_clipboard.h"
#include "viewer/viewer_state.h"

using namespace Gdiplus;

namespace {

// Shown after any failure of clip_paste_compose, whatever its cause.
const wchar_t kPasteFailed[] =
    L"Das Bild konnte nicht eingefügt werden. Das Ergebnis darf höchstens 32768 Pixel je Seite und insgesamt 64 "
    L"Millionen Pixel haben; außerdem muss genügend Arbeitsspeicher verfügbar sein.";

}  // namespace

bool clip_paste_compose(GpImage* shown, uint32_t width, uint32_t height, const RECT* selection, int mode,
                        GpImage* pasted, const EditSettings& settings, GpImage** out, uint32_t* out_width,
                        uint32_t* out_height)
{
    *out = nullptr;
    *out_width = *out_height = 0;
    uint32_t sw = 0, sh = 0, pw = 0, ph = 0;
    // The shown image's real size must equal the width and height the caller passed, so stale
    // viewer dimensions make the paste fail instead of compositing at the wrong size.
    if (!shown || !pasted || !image_get_size_checked(shown, &sw, &sh) || sw != width || sh != height ||
        !image_get_size_checked(pasted, &pw, &ph))
        return false;
    // Pasting into the selection keeps the shown image's size; without a selection this mode
    // fails.
    if (mode == -1) {
        if (!selection || !edit_paste_into_selection(shown, width, height, *selection, pasted, settings, out))
            return false;
        *out_width = width;
        *out_height = height;
        return true;
    }
    // For the side modes, edit_paste_beside sets the output size, because the canvas grows by the
    // pasted image.
    return edit_paste_beside(shown, width, height, pasted, mode, settings, out, out_width, out_height);
}

int clip_paste_with(HWND window, int mode, GpImage* shown, uint32_t width, uint32_t height, const RECT* selection,
                    ClipPasteResult* result)
{
    *result = ClipPasteResult{};
    // An out-of-range mode, or a side mode with nothing shown, returns 0 without reading the
    // clipboard and without a message.
    if (mode < -1 || mode > 3 || (mode != -1 && !shown))
        return 0;
    GpImage* pasted = nullptr;
    if (!clip_read_image(window, &pasted)) {
        ui_message_box_tr(window, L"Die Zwischenablage enthält kein lesbares Bild oder ist gerade nicht verfügbar.",
                          viewer_app_title(), MB_OK | MB_ICONINFORMATION);
        return 0;
    }
    // A plain paste with no image or no selection becomes a new document at the pasted image's own
    // size, and pasted passes to the result, so it is not disposed here.
    if (mode == -1 && (!shown || !selection)) {
        uint32_t pw = 0, ph = 0;
        if (!image_get_size_checked(pasted, &pw, &ph)) {
            image_dispose(pasted);
            return 0;
        }
        result->image = pasted;
        result->width = pw;
        result->height = ph;
        result->new_document = 1;
        return 1;
    }
    // The editing settings are loaded only when compositing.
    EditSettings settings;
    edit_load_settings(&settings);
    GpImage* composed = nullptr;
    uint32_t rw = 0, rh = 0;
    const bool ok = clip_paste_compose(shown, width, height, selection, mode, pasted, settings, &composed, &rw, &rh);
    // Compositing consumes neither input, so pasted is disposed whether or not clip_paste_compose
    // succeeded.
    image_dispose(pasted);
    if (!ok) {
        ui_message_box_tr(window, kPasteFailed, viewer_app_title(), MB_OK | MB_ICONERROR);
        return 0;
    }
    result->image = composed;
    result->width = rw;
    result->height = rh;
    return 1;
}
