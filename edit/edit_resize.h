// The resize command (1036) and its dialog 214, which batch conversion
// also uses in its batch mode to edit the resize options.
//
//   GpImage* result = nullptr;
//   uint32_t w = 0, h = 0;
//   if (edit_resize_image(window, instance, image, width, height, &result, &w, &h))
//       edit_replace_image(result, w, h, 0, 1);   // with its own resolution
//
// User-interface thread, except edit_resize_worker (the wait dialog's
// worker). Dialog 214 must be in the instance's resources
// (resources/dialogs/resize.rc), and dialog 209 for the wait dialog.
#pragma once
#include <windows.h>
#include <gdiplus.h>

#include <cstdint>

#include "core/cancel_flag.h"
#include "image/image_resample.h"

// The dialog's record: the options it edits, then what it shows by.
struct ResizeDialogRecord {
    ResizeOptions options;
    uint32_t current_width;   // both 0 in batch mode
    uint32_t current_height;
    uint32_t batch;
    uint32_t busy;            // set while the dialog changes its own fields
    const wchar_t* title;     // program literal or null
};

// One resize on the wait dialog's worker.
struct ResizeJob {
    CancelFlag cancel;
    Gdiplus::GpImage* image;   // the detached clone
    Gdiplus::GpImage* result;  // set on status 1
    ResizeOptions options;
    uint32_t width, height;    // of the result
    int status;                // image_resize's answer
};

// Runs dialog 214 modally. True with *options updated on OK; false with
// *options untouched on Cancel or when the dialog cannot be shown.
bool edit_resize_dialog(HWND owner, HINSTANCE instance, uint32_t current_width, uint32_t current_height,
                        const wchar_t* title, int batch, ResizeOptions* options);

// The work function of the wait dialog: image_resize on the job.
DWORD edit_resize_worker(void* job);

// The command: the dialog, then the resize of a detached copy behind the
// wait dialog. True with *out (a new bitmap with its own resolution) and
// its size; false when cancelled (silently) or failed (after the message).
// The image is not changed.
bool edit_resize_image(HWND owner, HINSTANCE instance, Gdiplus::GpImage* image, uint32_t width, uint32_t height,
                       Gdiplus::GpImage** out, uint32_t* out_width, uint32_t* out_height);

INT_PTR CALLBACK edit_resize_dlg_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
