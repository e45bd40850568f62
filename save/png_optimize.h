// The lossless PNG optimiser: rewrites a PNG held in memory smaller without
// changing one pixel.
//
//   uint8_t* smaller = nullptr; size_t smaller_size = 0;
//   if (tamsel_png_optimize(png, png_size, level, &smaller, &smaller_size) == 0) {
//       ... use smaller_size bytes, strictly fewer than png_size ...
//       tamsel_png_optimize_free(smaller, smaller_size);
//   }
//
// What it changes: the colour mode (bit depth, grey, palette, a tRNS colour
// key, an alpha channel that is opaque everywhere dropped), the scanline
// filters (the five fixed ones and the adaptive choices) and the DEFLATE
// stream (libdeflate, up to its level 12). What it keeps: every ancillary
// chunk byte for byte near its place, the interlace method, the pixels.
// The one exception is bKGD, whose colour is written again in the new mode
// (a palette without that colour gets it as an extra entry; modes that
// cannot say it exactly are not tried). Files whose sBIT or hIST tie them
// to their colour mode keep that mode and are only refiltered and
// recompressed.
//
// Presets run from 0 (one guess, fast) to 6 (every colour mode with every
// filter at the strongest compression). The work stops at the time limit;
// what was found by then counts.
#pragma once

#include <cstddef>
#include <cstdint>

// 1 when png, bytes_out or size_out is null (outputs untouched). Otherwise
// clears both outputs and optimises at preset `level` (below 0 acts as 0,
// above 6 as 6) within 30 seconds: 0 with a new buffer of *size_out bytes,
// strictly smaller than png_size and decoding to the same pixels; 1 on any
// error and when nothing smaller was found. Free the buffer only with
// tamsel_png_optimize_free.
int32_t tamsel_png_optimize(const uint8_t* png, size_t png_size, int32_t level, uint8_t** bytes_out,
                            size_t* size_out);

// Frees a buffer of tamsel_png_optimize; nothing when pointer or length is 0.
void tamsel_png_optimize_free(uint8_t* pointer, size_t length);

// tamsel_png_optimize with the time limit in milliseconds (tests shorten it).
int32_t png_optimize_with_limit(const uint8_t* png, size_t png_size, int32_t level, uint32_t limit_ms,
                                uint8_t** bytes_out, size_t* size_out);
