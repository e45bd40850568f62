// Stand-ins for functions of modules that are being written elsewhere (the
// document and painting, slide show and GIMP lookup). The declarations
// match the real ones; this header and viewwnd_pending.cpp go away when
// those modules arrive, and the includes point at their headers.
#pragma once
#include <windows.h>

#include <cstdint>

// Document and painting.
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
void viewer_paint_frame(HWND window, HDC dc, const RECT* update, ViewerPaintResult* result);
void viewer_paint_finish(HWND window, const ViewerPaintResult* result, BOOL end_ok);
void viewer_close_image(void);
void viewer_clear_display(void);
void viewer_step_file(int direction);
void viewer_step_page(int direction);
int viewer_reopen(void);
int viewer_reload_continuous_pdf(void);
void viewer_backbuffer_free(void);
void viewer_backbuffer_mark_invalid(void);
void viewer_free_display_cache(void);
// Timer 9135: the high-quality rescale poll.
void viewer_hq_on_timer(HWND window);
// Window destruction: kills timer 9135, drops the rescale state and waits at
// most wait_ms for a running worker, which otherwise frees its own job.
int viewer_hq_stop(DWORD wait_ms);

// Slide show.
void viewer_stop_slideshow(void);

// GIMP: 1 and its path (32768 units) when found.
int viewer_find_gimp(wchar_t* path);
