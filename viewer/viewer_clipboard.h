// Copy and paste of images through the Windows clipboard.
//
// Copy puts two packed DIBs on the clipboard: CF_DIBV5 with straight alpha
// and sRGB colour space, and CF_DIB composited over white for programs that
// ignore alpha. Paste reads the first image that decodes from "PNG",
// "image/png", CF_DIBV5 and CF_DIB (those two in the clipboard's own order)
// and CF_BITMAP last; the bytes are copied out and the clipboard closed
// before anything is decoded, and every decoder checks sizes before it
// allocates (clipboard data is written by any program).
//
// The viewer's commands call these with its document:
//   copy (1004) and cut (1024):  clip_copy_command()
//   paste (1025):                clip_paste(-1)
//   paste beside (1026-1029):    clip_paste(0..3)
// clip_copy_command and clip_paste read the viewer's state; the functions
// below them take everything as arguments, so tests and the EXIF thumbnail
// dialog use them without a viewer.
//
// User-interface thread only.
#pragma once
#include <windows.h>
#include <gdiplus.h>

#include <cstdint>

#include "edit/edit_settings.h"
#include "image/pixel_view.h"

constexpr uint64_t kClipMaxDataBytes = 0x40000000;  // larger clipboard blocks are skipped

// A movable global block holding a copy of size bytes; null on failure.
HGLOBAL clip_global_copy(const void* bytes, uint64_t size);

// Copies image, or rect of it (right and bottom exclusive; must lie inside
// the image and be non-empty), to the clipboard for window as CF_DIBV5 then
// CF_DIB. 1 when the clipboard accepted CF_DIBV5, else 0. Blocks the
// clipboard did not take are freed; the clipboard is held only while the
// blocks are set. Shows no message.
int clip_copy_image(HWND window, Gdiplus::GpImage* image, const RECT* rect);

// Copy with the viewer's wording: clip_copy_image and, when it fails, the
// error box "Das Bild konnte nicht in die Zwischenablage kopiert werden. ..."
// owned by window. Nothing (0) without an image.
int clip_copy_with(HWND window, Gdiplus::GpImage* image, const RECT* selection);

// Decodes PNG bytes into a 32-bit ARGB bitmap after checking the header
// (clip_png_header), through the program's PNG decoder (LodePNG, size
// limit and bounded inflate): the resolution from a pHYs chunk in metres,
// else 96 dpi. False, *out null, on any failure.
bool clip_decode_png(const uint8_t* bytes, uint64_t size, Gdiplus::GpImage** out);

// Decodes the bytes of one clipboard format: "PNG"/"image/png" (is_png) or a
// packed DIB. False, *out null, when they do not decode.
bool clip_decode_format_bytes(const uint8_t* bytes, uint64_t size, bool is_png, Gdiplus::GpImage** out);

// Reads the first image that decodes, in paste order, opening the
// clipboard for window only while data is copied out. False, *out null,
// when nothing readable is there or the clipboard stays busy.
bool clip_read_image(HWND window, Gdiplus::GpImage** out);

// Composites pasted with the shown image (width x height). mode -1 pastes
// into selection (required then), blended, over a full-size copy of the
// shown image; modes 0..3 append it at the right, left, bottom or top on a
// canvas of the fill colour, scaled with paste_append_fit. Neither input is
// consumed. False, *out null, when sizes or memory do not allow it.
bool clip_paste_compose(Gdiplus::GpImage* shown, uint32_t width, uint32_t height, const RECT* selection,
                        int mode, Gdiplus::GpImage* pasted, const EditSettings& settings,
                        Gdiplus::GpImage** out, uint32_t* out_width, uint32_t* out_height);

// What a paste hands to the document: install image (owned by the receiver)
// at width x height, as a new unsaved document when new_document is set.
struct ClipPasteResult {
    Gdiplus::GpImage* image = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
    int new_document = 0;
};

// The paste command without the viewer: mode -1 paste, 0..3 paste beside.
// shown may be null (nothing shown; the side modes then do nothing);
// selection is the active selection or null. Reads the clipboard, then
// either hands the pasted image over as a new document (mode -1 without
// image or selection) or composites it (reading the editing settings). 1
// with *result filled; 0 when nothing is to change, after the message box
// (owned by window) that says why.
int clip_paste_with(HWND window, int mode, Gdiplus::GpImage* shown, uint32_t width, uint32_t height,
                    const RECT* selection, ClipPasteResult* result);

// The viewer's commands (see the top of this header).
int clip_copy_command(void);
void clip_paste(int mode);
