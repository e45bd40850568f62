// Painting the image area of the main window through a back buffer of the
// client size. The buffer's frame is described by a PaintKey: an unchanged
// frame costs one BitBlt, a pan at 100 % moves the buffer and renders only
// the exposed strips, and below 100 % in the smooth display mode the
// background rescale (viewer/viewer_hq_scale.h) replaces a fast first frame.
//
//   WM_PAINT:
//       PAINTSTRUCT ps;
//       HDC dc = BeginPaint(window, &ps);
//       ViewerPaintResult r = {};
//       if (dc)
//           viewer_paint_frame(window, dc, &ps.rcPaint, &r);
//       viewer_paint_finish(window, &r, EndPaint(window, &ps));
//   WM_PRINTCLIENT: viewer_paint_frame(window, dc, &client, nullptr);
//
// Everything here draws into a device context it is given and never begins
// or ends painting itself. User-interface thread only.
#pragma once
#include <windows.h>

#include <cstdint>

#include "viewer/viewer_paint_rules.h"

// Colours of the image area (COLORREF).
#define VIEWER_HINT_TEXT_COLOR RGB(0xE1, 0xE6, 0xF0)

// Back buffers and rescale targets are made only up to this many pixels.
constexpr uint64_t kViewerBackBufferMaxPixels = 16777216;

// The back buffer (ViewerState `back_buffer`).
struct DisplayBackBuffer {
    HDC dc;               // memory DC, null when there is no buffer
    HBITMAP bitmap;       // compatible bitmap selected into dc
    HGDIOBJ old_bitmap;   // what dc held before
    int width, height;    // client size
    int valid;            // `key` describes the content
    PaintKey key;
};

// What one paint did, for the load-time measurement, the rescale timer and
// the pan benchmark.
struct ViewerPaintResult {
    int painted;            // the image area met the update rectangle
    int drew_image;         // an image was drawn and every draw succeeded
    int blits_ok;           // every copy to the window succeeded
    int hq_wanted;          // the background rescale serves this frame
    int action;             // ViewerPaintAction carried out
    uint64_t pixels_rendered;  // pixels drawn from the image (areas or strips)
    uint64_t pixels_moved;     // pixels moved inside the buffer by a pan
    uint64_t pixels_blitted;   // pixels copied from the buffer to the window
};

// After EndPaint (its result in end_ok): takes the load time of a new
// image at its first complete paint and, while a rescale is wanted and not
// finished, sets timer 9135.
void viewer_paint_finish(HWND window, const ViewerPaintResult* result, BOOL end_ok);

// Paints the part of the image area inside `update` (client coordinates)
// onto dc, the window's DC or any DC of the client's size. `result` may be
// null.
void viewer_paint_frame(HWND window, HDC dc, const RECT* update, ViewerPaintResult* result);

// Fills r with the window's background colour.
void viewer_fill_background(HDC dc, const RECT& r);

// Fills target with the background and draws the image part inside it:
// 1:1 (one_to_one) with the display copy when smooth panning is allowed, or
// through GDI+ in `mode` (5 nearest, 7 bicubic) over the 12-pixel
// checkerboard counted from the corner of target ∩ display. 1 when the
// drawing succeeded (also when there was nothing to draw).
int viewer_paint_image_area(HDC dc, const RECT* display, const RECT* target, int mode, int one_to_one, int opaque);

// The centred hint "Bild hierher ziehen oder mit Strg+O öffnen" over an
// empty image area.
void viewer_paint_hint(HDC dc, const RECT* area);

// The selection outline (a 2-pixel white rectangle and a dotted focus
// rectangle) and the drawing tool's canvas outline, mapped from image
// pixels onto `display` and clipped to `area`. Nothing without an image.
void viewer_paint_overlays(HDC dc, const RECT* area, const RECT* display);

// The back buffer for a client of width x height: null for a non-positive
// size or above kViewerBackBufferMaxPixels (the buffer is then freed);
// the existing buffer when its size matches, else a new one (content
// invalid).
HDC viewer_backbuffer_get(HDC dc, int width, int height);
int viewer_backbuffer_needs_full_paint(const PaintKey* key, int force);
// Moves the buffer for a pure pan (viewer_backbuffer_scroll_plan) and
// returns the number of exposed strips written to `strips`; 0 means render
// everything (no pan, nothing stays, or the self-copy failed).
int viewer_backbuffer_scroll(const PaintKey* key, RECT strips[4]);
void viewer_backbuffer_free(void);
// The content stays but is no longer trusted (colours or language changed).
void viewer_backbuffer_mark_invalid(void);

// 1 while smooth panning may keep its caches (checked against the memory
// status at most every 2 s); frees the caches when memory is short.
int viewer_smooth_pan_memory_ok(uint32_t pixel_format, int client_width, int client_height);
// After the settings dialog: re-reads SmoothPan and DisplayResampleMode and
// drops what depends on a changed value.
void viewer_reload_display_settings(void);
