// Zoom, fit, scrolling and window sizing of the main window: the glue that
// reads the live windows, asks the rules of viewer/viewer_sizing.h and
// applies their answers. User-interface thread only; every function reads
// and writes the view fields of g_viewer.
//
// Rectangles are client coordinates of the main window:
//   layout      the client area minus the compact menu bar, the tool bar,
//               the status bar and the drawing panel;
//   image area  the layout minus the visible scroll bars;
//   image rect  where the image is drawn (scrolled or centred in the area).
#pragma once
#include <windows.h>

#include "viewer/viewer_sizing.h"

// A Win32 RECT as the plain rectangle of the sizing and paint rules, and back.
inline ViewRect viewer_view_rect(const RECT& r) { return ViewRect{r.left, r.top, r.right, r.bottom}; }
inline RECT viewer_win_rect(const ViewRect& r) { return RECT{r.left, r.top, r.right, r.bottom}; }

void viewer_get_layout(RECT* rect);
void viewer_get_image_area(RECT* rect);
void viewer_get_image_rect(RECT* rect);

// The shown image fitted into avail_w × avail_h without enlargement.
void viewer_fit_size_keep_aspect(int avail_w, int avail_h, int* w, int* h);

// Fit mode with an image: the zoom that fits the layout (1..100), scroll
// bars laid out, status bar refreshed.
void viewer_compute_fit_zoom(void);

// Sets the zoom (clamped to 1..3200) or fit mode, resizes the window as the
// zoom asks, lays out the scroll bars, refreshes the status bar, repaints.
void viewer_set_zoom(int percent, int fit);

// Window size and zoom for a newly committed image.
void viewer_fit_window_to_image(void);

// Window size for the current zoom (not in fit mode, full screen, maximised
// or minimised).
void viewer_fit_window_to_zoom(void);

// The narrowest client area that keeps the tool bar whole.
int viewer_min_client_width(void);

// Image-area height the drawing panel needs: 465 pixels at `dpi`, 0 while closed.
int viewer_paint_panel_height(int dpi);

// Shows, hides, places and sets the ranges of the two scroll bars.
void viewer_layout_scrollbars(void);

// Hides both scroll bars and the corner square between them; scrolls to 0, 0.
void viewer_hide_scrollbars(void);

// One scroll-bar action (SB_* code) on one of the viewer's bars.
void viewer_scroll(HWND bar, int horizontal, int code);

// Scrolls both visible bars to x, y (the bars clamp) and repaints when
// something moved.
void viewer_set_scroll_pos(int x, int y);

// A client point to an image pixel through the image rect; 1 when mapped.
// Without clamp the point must lie inside the image rect. A point on the
// right or bottom edge maps to width or height.
int viewer_point_to_image(POINT point, POINT* pixel, int clamp);

// A client point inside the image area to a pixel of the image, limited to
// width − 1 and height − 1; 1 when mapped.
int viewer_window_to_image_point(POINT point, POINT* pixel, int clamp);

// The window's own WS_VISIBLE bit (also while its parent is hidden).
int viewer_is_window_visible(HWND window);
