// The drawing tools' process-wide state (user-interface thread only), shared
// by the stroke logic (edit_draw_state.cpp), the panel (edit_paint_panel.cpp)
// and the text tool. The viewer sees only edit/edit_draw.h.
//
// Pixel buffers here are packed (4 x width bytes per row), from
// image_alloc_array, and freed with image_free.
#pragma once
#include <windows.h>
#include <gdiplus.h>

#include <cstdint>

#include "image/image_gdiplus.h"
#include "image/pixel_view.h"

struct DrawToolState {
    // Panel settings; they outlive the panel for the process.
    int tool = 0;
    uint32_t stroke_width = 3;
    uint32_t tolerance = 0;
    bool filled = false;
    int eraser_mode = 0;  // 0 remove drawing, 1 transparent, 2 background colour
    uint32_t foreground = 0xFFFF0000u;
    uint32_t background = 0xFFFFFFFFu;
    COLORREF custom_colours[16] = {};

    // Working bitmap: the image as the stroke draws it.
    Gdiplus::GpImage* working = nullptr;
    uint32_t working_width = 0, working_height = 0;

    // The working bitmap before the current element, while it is movable.
    uint8_t* backup = nullptr;

    // The current element's pixels.
    uint8_t* layer = nullptr;
    uint32_t layer_width = 0, layer_height = 0;
    int32_t layer_x = 0, layer_y = 0;
    int layer_mode = 0;  // 0 blend over, 1 replace with layer_colour, 2 restore the cached pixels
    uint32_t layer_colour = 0;
    bool layer_placed = false;

    // The image as it was when drawing began.
    uint8_t* cache = nullptr;
    uint32_t cache_width = 0, cache_height = 0;
    uint64_t generation_counter = 0;
    uint64_t cache_generation = 0;

    // The running stroke.
    bool running = false;
    POINT start = {}, last = {};
    PixelRect dirty = {};
    bool changed = false;

    // The layer drag.
    bool dragging = false;
    int32_t drag_layer_x = 0, drag_layer_y = 0;
    POINT drag_point = {};
};

DrawToolState& edit_draw_state(void);

// A view over a packed buffer of width x height pixels.
PixelView edit_packed_view(uint8_t* pixels, uint32_t width, uint32_t height);

// Makes sure the working pixel cache holds the image of this size; a new one
// drops the working copy first and takes a new generation. False when it
// could not be made (the preview is then discarded).
bool edit_cache_working_pixels(Gdiplus::GpImage* image, uint32_t width, uint32_t height);

// A working bitmap holding a copy of image (of exactly width x height, which
// must pass the common size limit); with_backup also copies it into the
// backup. Any failure discards the preview.
bool edit_working_copy_create(Gdiplus::GpImage* image, uint32_t width, uint32_t height, bool with_backup);

// Locks the working bitmap (see image_lock_view).
bool edit_working_lock(ImageLock* lock, PixelView* view, uint32_t mode);

// A zeroed layer of width x height at (x, y), not placed; the old layer is
// freed. False when the size fails the common limit or memory is short.
bool edit_paint_alloc_canvas(int32_t x, int32_t y, uint32_t width, uint32_t height);

// Recomposes the working bitmap: the backup, then the layer at its place in
// its mode. An EditDrawResult (1 changed, 2 unchanged, 0 failed).
int edit_commit_working_pixels(void);

// Frees the layer (and its placement).
void edit_draw_free_points(void);

// Repaints the main window without erasing.
void edit_draw_repaint(void);
