// Pixel routines of the drawing tools, on PixelView (BGRA, straight alpha;
// a colour as one value is 0xAARRGGBB). No Win32 here: the drawing state
// (edit/edit_draw_state.cpp) locks its bitmaps and hands the views in.
//
// Routines that change pixels answer an EditDrawResult: 1 when at least one
// pixel changed, 2 when everything already had its value, 0 on failure
// (invalid view, point outside, width or tolerance out of range, memory).
// A failure may leave the pixels written so far; callers that must not show
// a half-drawn stroke work on a copy.
//
//   int r = edit_draw_stroke_segment(view, EDIT_TOOL_LINE, 0xFFFF0000u, 3, false, 2, 2, 12, 7);
//   if (r == 0) ... failed ...; changed = r == 1;
#pragma once

#include <cstdint>

#include "image/pixel_view.h"

enum EditDrawResult : int { EDIT_DRAW_FAILED = 0, EDIT_DRAW_CHANGED = 1, EDIT_DRAW_UNCHANGED = 2 };

// The panel's tools by number.
enum EditDrawTool : int {
    EDIT_TOOL_PEN = 0,
    EDIT_TOOL_ERASER = 1,
    EDIT_TOOL_LINE = 2,
    EDIT_TOOL_ARROW = 3,
    EDIT_TOOL_RECTANGLE = 4,
    EDIT_TOOL_ELLIPSE = 5,
    EDIT_TOOL_FILL = 6,
    EDIT_TOOL_PICKER = 7,
    EDIT_TOOL_TEXT = 8,
    EDIT_TOOL_SELECTION = 9,
};

constexpr uint32_t kEditStrokeMin = 1;
constexpr uint32_t kEditStrokeMax = 200;
// Layer positions beyond this distance from the origin are refused.
constexpr int32_t kEditLayerReach = 32768;
constexpr uint32_t kEditBrushMaxRadius = 20;

// The pixel at (x, y) of a valid view as 0xAARRGGBB; the caller checks the
// bounds.
uint32_t edit_get_pixel(const PixelView& view, uint32_t x, uint32_t y);

// Sets the pixel to colour when its value differs. 0 when the view is
// invalid or the point lies outside it.
int edit_set_pixel_if_diff(const PixelView& view, int32_t x, int32_t y, uint32_t colour);

// True when each of the four bytes of a and b (alpha included) differs by
// at most tolerance.
bool edit_colour_within_tolerance(uint32_t a, uint32_t b, uint32_t tolerance);

// Sets bit index of a visited mask; true when it was clear before.
bool edit_fill_mask_set(uint8_t* mask, uint64_t index);

// A capsule of the given width around the segment: with p = 1 for an even
// width and 0 for an odd one, pixel (x, y) is painted when the point
// (x - p/2, y - p/2) lies within width / 2 of the segment, so a click of
// width 3 paints the 3 x 3 square around it and one of width 2 the 2 x 2
// square whose top-left pixel is the click. Points may lie outside the view
// (only the part inside is drawn); width 1..200.
int edit_draw_thick_line(const PixelView& view, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t width,
                         uint32_t colour);

// One step of tools 0..5 from (x0, y0) to (x1, y1), both inside the view:
// pen, eraser and line draw edit_draw_thick_line; the arrow adds two barbs at
// (x1, y1); rectangle and ellipse span the box of the two points (both
// corners included), as an outline of the width or, with filled, solid.
int edit_draw_stroke_segment(const PixelView& view, int tool, uint32_t colour, uint32_t width, bool filled,
                             int32_t x0, int32_t y0, int32_t x1, int32_t y1);

// The rectangle a shape preview from a to b of this stroke width can have
// touched, inside an image of image_width x image_height (may be empty).
PixelRect edit_dirty_rect(uint32_t image_width, uint32_t image_height, uint32_t width, int32_t ax, int32_t ay,
                          int32_t bx, int32_t by);

// Copies rect of source into the same rect of target (views of one size).
// False when either view is invalid, the sizes differ or rect is not inside.
// An empty rect copies nothing and answers true.
bool edit_copy_rect(const PixelView& target, const PixelView& source, const PixelRect& rect);

// The 4-connected region of pixels whose bytes lie within tolerance of the
// seed pixel's, painted in colour by a scan-line fill with one visited bit
// per pixel. Tolerance above 255 fails; with tolerance 0 on a seed that
// already has the colour nothing changes (2).
int edit_flood_fill(const PixelView& view, int32_t x, int32_t y, uint32_t colour, uint32_t tolerance);

// Puts layer over target with its top-left pixel at (x, y): each layer pixel
// with alpha above 0 that lands inside the target either sets the target to
// colour (replace) or is blended over it ("over" with straight alpha).
// Positions outside -32768..32768 fail.
int edit_draw_blend_layer(const PixelView& target, const PixelView& layer, int32_t x, int32_t y, bool replace,
                          uint32_t colour);

// Every target pixel under a mask pixel (mask placed at x, y) with alpha
// above 0 takes the source pixel at the same place. Target and source have
// one size.
int edit_draw_blend_overlay(const PixelView& target, const PixelView& source, const PixelView& mask, int32_t x,
                            int32_t y);

// The smallest rectangle holding every pixel with alpha above 0; false when
// there is none (or the view is invalid).
bool edit_alpha_bounds(const PixelView& view, PixelRect* bounds);

// Turns the view into a soft single-colour mask: its alpha, when radius > 0,
// goes three times through a horizontal and then a vertical box blur of that
// radius (neighbours outside count as 0, rounded), then every pixel takes
// colour's blue, green and red with the (blurred) alpha. False for a radius
// above 20, an invalid view or no memory (the view is then unchanged).
bool edit_draw_brush_mask(const PixelView& view, uint32_t radius, uint32_t colour);
