// Zoom, fit, scrolling and window sizing of the main window: the window
// side of the rules in viewer/viewer_sizing.h.
#pragma once
#include <windows.h>

// The image area: the layout minus the visible scroll bars (client
// coordinates).
void viewer_get_image_area(RECT* rect);
// Where the whole image lies at the current zoom, fit and scroll offsets.
void viewer_get_image_rect(RECT* rect);
// Window size and zoom for a newly committed image.
void viewer_fit_window_to_image(void);
// Fit mode: the zoom that fits the image (or the PDF pages) into the layout.
void viewer_compute_fit_zoom(void);
// Shows, hides, places and sets the ranges of the two scroll bars.
void viewer_layout_scrollbars(void);
