// The image information dialog (resource 204) of command 1006: file name
// and path, format, size, colour depth, resolution, zoom, selection, load
// time, file size, memory and modification time of the shown image, and the
// number of distinct colours, counted on a worker over a 32-bit clone while
// the dialog is open.
//
//   InfoCountJob job = {};
//   viewer_info_run(owner, &job);   // the dialog, then the wait for its worker
#pragma once
#include <windows.h>
#include <gdiplus.h>

#include <cstdint>

// The dialog's parameter block, zeroed by the caller. The clone belongs to
// the worker once it runs (it disposes of it); the count and the success
// flag are read only after the worker has ended.
struct InfoCountJob {
    HANDLE thread;
    Gdiplus::GpBitmap* clone;
    int32_t width, height;
    LONG cancel;  // written with InterlockedExchange, read once per row
    uint32_t count;
    int32_t success;
    int32_t close_when_finished;
};

INT_PTR CALLBACK viewer_info_dlg_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

// The worker: counts the distinct RGB colours of job->clone; disposes of the
// clone in every case.
DWORD WINAPI viewer_info_colour_count_thread(void* job);

// When the worker has ended: closes its handle, stops timer 1, shows the
// count (or "Nicht verfügbar") and ends the dialog when close-when-finished
// is set. Does nothing while the worker runs.
void viewer_info_finish_count(HWND dialog, InfoCountJob* job);

// Dialog 204 over `owner` for the shown image (g_viewer), then, when a
// worker is left, cancels it and waits for it. The dialog's result.
INT_PTR viewer_info_run(HWND owner, InfoCountJob* job);
