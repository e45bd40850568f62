// Stand-ins for functions of modules that are being written elsewhere (the
// document and painting, the compact menu bar, the window frame, the
// continuous PDF view, slide show and GIMP lookup). The
// declarations match the real ones; this header and viewwnd_pending.cpp go
// away when those modules arrive, and the includes point at their headers.
#pragma once
#include <windows.h>

#include <cstddef>
#include <cstdint>

// Document and painting.
void viewer_paint(HWND window);  // the WM_PAINT handler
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

// Compact menu bar.
HWND ui_compact_menu_create(HWND owner, HMENU menu);
int ui_compact_menu_height(HWND bar);
int ui_language_glyph_bit(int x, int y);
void viewer_layout_menubar(int width);

// Window frame: insets of the visible frame (empty with the system frame).
void ui_frame_insets(HWND window, RECT* out);

// Continuous PDF view.
void pdf_view_content_size(int zoom_percent, int* width, int* height);
uint32_t pdf_view_page_at(int64_t y);
int64_t pdf_view_page_top(uint32_t page);
int pdf_view_page_width(void);  // widest page at the document resolution, 0 when off
int pdf_view_collect_job(void);
// Stops the view and waits at most wait_ms for its page thread.
void pdf_view_shutdown(DWORD wait_ms);

// GIMP: 1 and its path (32768 units) when found.
int viewer_find_gimp(wchar_t* path);
