// Crop, cut and rotate: the edits of the shown image that need no dialog.
// The builders make a new 32-bit ARGB bitmap and leave their input alone;
// the viewer's command handlers install the result with one undo step
// (edit_replace_image) and show the messages. edit_rotate does both itself.
//
//   GpImage* result = nullptr;
//   uint32_t w = 0, h = 0;
//   if (edit_crop_image(image, width, height, selection, &result, &w, &h))
//       edit_replace_image(result, w, h, 0, 0);    // the old resolution carries over
//
// User-interface thread only (edit_rotate reads the viewer's document).
#pragma once
#include <windows.h>
#include <gdiplus.h>

#include <cstdint>

// A copy of image as a 32-bit ARGB bitmap that holds no file open, with the
// image's resolution. False, *out null, on failure.
bool edit_detached_clone(Gdiplus::GpImage* image, Gdiplus::GpImage** out);

// The area rect (right and bottom exclusive) of image (width x height) as a
// new bitmap of rect's size. False, *out null, when rect is empty, not inside
// the image or above the common limit, or GDI+ fails.
bool edit_crop_image(Gdiplus::GpImage* image, uint32_t width, uint32_t height, const RECT& rect,
                     Gdiplus::GpImage** out, uint32_t* out_width, uint32_t* out_height);

// A full-size copy of image (width x height) with rect (right and bottom
// exclusive, inside the image) filled with fill (0xAARRGGBB; 0 for
// transparent). False, *out null, on failure.
bool edit_cut_image(Gdiplus::GpImage* image, uint32_t width, uint32_t height, const RECT& rect, uint32_t fill,
                    Gdiplus::GpImage** out);

// A copy of image turned by 90 degrees, direction 0 counter-clockwise, 1
// clockwise, with the horizontal and vertical resolution swapped; its size
// in *out_width x *out_height. False, *out null, on failure.
bool edit_rotate_image(Gdiplus::GpImage* image, int direction, Gdiplus::GpImage** out, uint32_t* out_width,
                       uint32_t* out_height);

// Commands 1039 (direction 0, left) and 1040 (1, right): the shown image
// turned and installed with one undo step and its own resolution. Nothing
// without an image; a failure changes nothing and says nothing.
void edit_rotate(int direction);
