// Saving an image into a file in one of the save formats: the image is
// cloned, encoded into memory on the wait dialog's work thread, checked, and
// written with an atomic replacement, so a failure never touches the old
// file.
//
//   int result = encode_save_image(owner, instance, path, image, ENCODE_FORMAT_PNG);
//   // 1 saved, -1 cancelled, 0 failed (the old file is unchanged)
#pragma once
#include <windows.h>
#include <gdiplus.h>

#include <cstdint>

#include "core/cancel_flag.h"
#include "save/save_options_dialog.h"

// Work of the formats 1..7 (see save/encode_formats.h).
struct SaveJob {
    Gdiplus::GpImage* image;  // detached 32-bit ARGB clone, owned by encode_save_image
    const wchar_t* path;
    int32_t format;           // 1..7
    uint32_t background;      // 0xFFRRGGBB: JPEG, BMP and GIF are flattened over it
    CancelFlag cancel;
    int32_t result;           // 1 saved
};

// Work of the save with options (WebP, AVIF, HEIC).
struct OptionSaveJob {
    Gdiplus::GpImage* image;
    const wchar_t* path;
    SaveOptions options;
    CancelFlag cancel;
    int32_t result;         // 1 saved
    int32_t keep_existing;  // 1: never overwrite
};

// Saves a clone of image into path in format 1..8: behind the wait dialog
// "Bild speichern" owned by owner (dialog 209 in instance); HEIC after the
// options dialog 211. 1 saved; -1 cancelled (in a dialog, or HEIC not
// available: then a message says so); 0 failed, also for a format outside
// 1..8. The image stays the caller's. User-interface thread.
// GDI+ may report success for a stream nothing can read (Wine's GIF encoder
// with a 32-bit source writes a bare header): true when the stream, from its
// start, decodes again to an image of this size.
bool encode_stream_decodes_to(IStream* stream, UINT width, UINT height);

int encode_save_image(HWND owner, HINSTANCE instance, const wchar_t* path, Gdiplus::GpImage* image, int format);

// Work functions of the wait dialog; each leaves its result in the job.
DWORD encode_save_thread(void* save_job);
DWORD encode_save_options_thread(void* option_save_job);

// Background colour of JPEG, BMP and GIF saves from a COLORREF (0x00BBGGRR,
// the CutFillColor setting): opaque 0xFFRRGGBB.
uint32_t encode_background_from_colorref(uint32_t colorref);
