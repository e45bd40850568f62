// Zoom, fit, scrolling and window sizing of the main window: the glue that
// reads the live windows and applies the rules of viewer/viewer_sizing.h.
// Rectangles are client coordinates of the main window.
#pragma once
#include <windows.h>

// The layout minus the visible scroll bars.
void viewer_get_image_area(RECT* rect);
// Where the image is drawn (scrolled or centred in the image area).
void viewer_get_image_rect(RECT* rect);
// Fit mode with an image: the zoom that fits the layout.
void viewer_compute_fit_zoom(void);
// Window size and zoom for a newly committed image.
void viewer_fit_window_to_image(void);
// Shows, hides, places and sets the ranges of the two scroll bars.
void viewer_layout_scrollbars(void);
