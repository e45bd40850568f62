// Nearest-neighbour scaling for the viewer's fast frame: which source pixel
// each output pixel shows, and gathering those pixels from a row. No Win32
// here; the viewer locks the rows it needs (viewer/viewer_paint_area.cpp).
//
//   for (k = 0; k < out_count; ++k)
//       columns[k] = image_nearest_source(first_out + k, width, display_width);
//   image_nearest_gather(row + 4 * columns[0]..., ...);
#pragma once

#include <cstdint>

// The source index shown by output k when n source pixels are spread over m
// outputs (k counted from the edge of the whole scaled image): the pixel
// whose centre lies nearest the output pixel's centre,
// floor((2k + 1) x n / (2m)), never above n - 1 (also for k >= m). 0 when
// n or m is 0. m must stay below 2^31 (display sizes are 32-bit signed).
uint32_t image_nearest_source(uint64_t k, uint32_t n, uint64_t m);

// Copies count 32-bit pixels: pixel i of dst is pixel columns[i] of src.
void image_nearest_gather(const uint8_t* src, const uint32_t* columns, uint32_t count, uint8_t* dst);
