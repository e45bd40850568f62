// The decisions of the viewer's painting as pure functions over plain
// rectangles: when a cached frame may be blitted as it is, when a pan can
// move the back buffer and which strips it then exposes, what one paint
// renders, and how image rectangles map to the screen. The window code
// (viewer/viewer_paint.cpp) gathers the facts and carries out the plan.
#pragma once

#include <cstdint>

#include "viewer/viewer_sizing.h"

// GDI+ interpolation modes the viewer paints with.
enum { VIEWER_MODE_NEAREST = 5, VIEWER_MODE_BICUBIC = 7 };

// What one frame shows; two frames with equal keys have equal pixels.
struct PaintKey {
    const void* image;    // the bitmap painted (identity only, never read)
    uint64_t generation;  // ViewerState generation at paint time
    ViewRect area;        // image area in client coordinates
    ViewRect display;     // where the whole image (or PDF content) lies
    int mode;             // VIEWER_MODE_NEAREST or VIEWER_MODE_BICUBIC
};

bool viewer_paint_key_equal(const PaintKey& a, const PaintKey& b);

ViewRect view_rect_intersect(const ViewRect& a, const ViewRect& b);
bool view_rect_is_empty(const ViewRect& r);
bool view_rect_equal(const ViewRect& a, const ViewRect& b);
// a lies entirely inside b (an empty a lies inside anything).
bool view_rect_inside(const ViewRect& a, const ViewRect& b);

// Nearest neighbour at and above 100 % or when the user chose it (resample
// mode 1); high-quality bicubic below.
int viewer_paint_mode(int zoom_percent, int resample_mode);

// 0 only when a valid buffer holds exactly this frame and nothing forces a
// render (drawing panel open, an animation running).
int viewer_backbuffer_needs_full_paint_rule(int buffer_valid, const PaintKey& cached, const PaintKey& key,
                                           int force);

// A pure pan of a valid cached frame: the part of the old frame that stays
// visible moves inside the buffer, and only the exposed strips are drawn.
struct BackBufferScroll {
    ViewRect moved;     // destination of the self-copy inside the buffer
    int dx, dy;         // the copy's source is `moved` shifted by (-dx, -dy)
    int count;          // exposed strips, 0..4
    ViewRect strips[4]; // top, bottom, left, right, each only when non-empty
};

// Fills plan and returns the number of strips: only for a valid buffer
// whose frame shows the same image and generation in nearest-neighbour mode
// (both keys), the same area, a display of the same size and a moved
// corner. 0 means a full render (also when nothing of the old frame stays).
int viewer_backbuffer_scroll_plan(int buffer_valid, const PaintKey& cached, const PaintKey& key,
                                  BackBufferScroll* plan);

// The zoom preview: the old frame stretched onto the new display rectangle
// at once, while the new frame renders. Only for a scaled (not 1:1) and
// unforced frame of the same image and generation, both displays non-empty,
// the old display inside the old area, and the display or area changed.
int viewer_zoom_preview_wanted(int buffer_valid, const PaintKey& cached, const PaintKey& key, int one_to_one,
                               int force);

// The background rescale serves this paint: smooth display mode (2), an
// image, nothing forcing a render, and below 100 %.
int viewer_hq_eligible(int resample_mode, int force, int has_image, int zoom_percent);

enum ViewerPaintAction {
    VIEWER_PAINT_BLIT_ONLY = 0,   // the buffer already holds the frame
    VIEWER_PAINT_SCROLL = 1,      // move the buffer, render the strips
    VIEWER_PAINT_HQ_RESULT = 2,   // copy the finished rescale 1:1
    VIEWER_PAINT_RENDER_AREA = 3, // render the whole image area
};

struct ViewerPaintFacts {
    int has_buffer;    // a back buffer of the client size exists
    int buffer_valid;
    PaintKey cached;   // the buffer's frame
    PaintKey key;      // this frame
    int force;
    int one_to_one;    // display size equals image size
    int opaque;        // no pixel needs the checkerboard
    int hq_wanted;     // the background rescale serves this paint
    int hq_finished;   // and its bitmap is ready
};

struct ViewerPaintPlan {
    int action;              // ViewerPaintAction
    BackBufferScroll scroll; // for VIEWER_PAINT_SCROLL
};

// What one paint does with the back buffer. A failed self-copy or result
// blit falls back to VIEWER_PAINT_RENDER_AREA in the window code.
ViewerPaintPlan viewer_paint_plan(const ViewerPaintFacts& facts);

// Maps a rectangle of image pixels onto the display rectangle of a
// width x height image: left and top rounded down, right and bottom rounded
// up, so the outline encloses every pixel it marks. Computed in 64 bits.
ViewRect viewer_map_image_rect(const ViewRect& pixels, const ViewRect& display, uint32_t width, uint32_t height);

// Smooth panning keeps its caches only while memory allows.
// Whether the memory is to be looked at now: the state is unknown (-1), or
// it is allowed (1) and the last look lies more than 2000 ms back.
int viewer_smooth_pan_check_due(int state, uint32_t now_ms, uint32_t last_check_ms);
// Bytes the caches need: the client-size buffer plus a 4 MiB reserve, plus
// a 32-bit copy of the image when it has fewer than 32 bits per pixel and
// smooth panning was not yet allowed.
uint64_t viewer_smooth_pan_bytes_needed(int client_width, int client_height, uint32_t image_width,
                                        uint32_t image_height, uint32_t pixel_format, int state);
