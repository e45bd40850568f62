// Zoom, fit and window-size decisions of the viewer as pure functions over
// plain rectangles, so the whole rule set is testable without windows. The
// window code gathers the rectangles, calls these, and applies the results.
#pragma once

#include <cstdint>

struct ViewRect {
    int left, top, right, bottom;
};

inline int view_rect_width(const ViewRect& r) { return r.right - r.left; }
inline int view_rect_height(const ViewRect& r) { return r.bottom - r.top; }

enum { VIEWER_ZOOM_MIN = 1, VIEWER_ZOOM_MAX = 3200 };

int viewer_clamp_zoom(int percent);

// n × numerator / denominator rounded to nearest (MulDiv), saturating at the
// 32-bit range; 0 for a zero denominator.
int viewer_mul_div(int64_t n, int64_t numerator, int64_t denominator);

// Fits an image into the available size without enlarging it. Each available
// side counts as at least 1; each result is at least 1.
void viewer_fit_size_keep_aspect(int image_w, int image_h, int avail_w, int avail_h, int* out_w, int* out_h);

// Zoom that a fitted width stands for: (fit_w × 100 + w / 2) / w, clamped to 1..100.
int viewer_fit_zoom(int fit_w, int image_w);

// Display rectangle of the image inside the image area: the zoomed (or fitted)
// size, scrolled when larger than the area, else centred (halves rounded down).
ViewRect viewer_display_rect(const ViewRect& area, int image_w, int image_h, int zoom, int fit_w, int fit_h,
                             int scroll_x, int scroll_y);

// Placement of a new window size inside the work area: keeps left/top unless
// the window would end beyond the work area (then moved left/up), and never
// starts before the work area's left/top.
ViewRect viewer_place_in_work_area(const ViewRect& window, int width, int height, const ViewRect& work);

struct NewImageSizing {
    // In: the window and work area (already enlarged by the frame insets), the
    // current image-area size, the image, the scaled minimums.
    ViewRect window;
    ViewRect work;
    int image_area_w, image_area_h;
    int image_w, image_h;
    int min_window_w;  // 780 scaled
    int min_window_h;  // 240 scaled
    int panel_h;       // drawing panel's image-area height, 0 when closed
};

struct NewImageLayout {
    ViewRect window;  // new window rectangle
    int fit;          // 1: fit mode with fit_w × fit_h at `zoom`
    int zoom;
    int fit_w, fit_h;
};

// Window size and zoom for a newly committed image in a normal (restored)
// window. When the image fits at 100 % the result is zoom 100 without fit.
NewImageLayout viewer_size_for_new_image(const NewImageSizing* in);

struct ZoomSizing {
    ViewRect window;
    ViewRect work;  // enlarged by the frame insets
    int layout_w, layout_h;
    int display_w, display_h;  // content size at the zoom
    int min_client_w;
    int min_area_h;            // max(80 scaled, panel height)
    int vscroll_w, hscroll_h;  // SM_CXVSCROLL, SM_CYHSCROLL
};

// Window rectangle for the current zoom (not fit, not full screen, restored).
ViewRect viewer_size_for_zoom(const ZoomSizing* in);

struct ScrollbarNeed {
    int horizontal, vertical;
    int view_w, view_h;  // what remains visible after the bars, each at least 1
};

// Which scroll bars a layout of w × h needs for content cw × ch; a bar that
// takes room can make the other one necessary too.
ScrollbarNeed viewer_scrollbar_need(int w, int h, int content_w, int content_h, int vscroll_w, int hscroll_h);

// Maps a point (already in client coordinates) inside the display rectangle to
// an image pixel: x = (px − left) × width / display width, limited to 0..width.
// With clamp the point is first limited to the rectangle; without it a point
// outside fails. Computed in 64 bits: at 3200 % a 65535-wide image spans two
// million pixels.
int viewer_point_to_pixel(const ViewRect& display, int image_w, int image_h, int px, int py, int clamp, int* out_x,
                          int* out_y);
