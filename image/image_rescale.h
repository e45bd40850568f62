// High-quality scaling of a whole image into a display rectangle, composed
// over the transparency checkerboard: what the viewer's background rescale
// puts on screen below 100 %. No Win32 here; the viewer locks the bitmaps.
//
//   PixelRect display = {left, top, w, h};   // where the whole image lies
//   PixelRect clip = area ∩ display;         // what is rendered
//   if (!image_rescale_over_checker(src_view, dib_view, display, clip, &job->cancel))
//       ...cancelled or out of memory: the target is partly written...
//
// The filter is a bicubic (Catmull-Rom) kernel widened by the reduction
// factor when shrinking, so every source pixel under an output pixel counts
// (no aliasing at 10 %). Filtering runs on alpha-weighted (premultiplied)
// values, so colours of transparent pixels never bleed into their
// neighbours.
#pragma once

#include <atomic>
#include <cstdint>

#include "image/pixel_view.h"

// Scales the whole of src into display (in dst's coordinates; it may reach
// beyond dst) and writes the pixels inside clip ∩ display ∩ dst, each
// composed over the checkerboard of image_checker_grey counted from the
// top-left corner of clip ∩ display, with alpha 255. Pixels of dst outside
// that rectangle are left alone.
//
// True when everything was written, or when nothing lies inside. False for
// an invalid view, an empty display, a failed allocation, or when *cancel
// (may be null) becomes non-zero; it is polled before every output row.
bool image_rescale_over_checker(const PixelView& src, const PixelView& dst, const PixelRect& display,
                                const PixelRect& clip, const std::atomic<int32_t>* cancel);

// The kernel: Catmull-Rom (B = 0, C = 0.5) at a distance in source pixels
// of the output's scale; 0 from 2 on.
double image_rescale_kernel(double distance);
