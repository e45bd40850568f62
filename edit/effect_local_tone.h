// LocalTone: local, contrast-limited equalisation of the luma at three tile
// scales, applied to each pixel as a brightness gain. Works in place on a
// tightly packed BGRA buffer (width x 4 bytes per row). No Win32 here.
//
//   if (!effect_local_tone_apply(work, w, h, 55, 30, 50, 35))
//       ...out of memory: work is unchanged...
//
// The planes (luma Y, target T) hold one float per pixel, row-major, w wide.
#pragma once
#include <cstdint>

// Tiles per side of the finest scale.
constexpr uint32_t kLocalToneMaxTiles = 12;
// Entries of one tile table: the luma 0..255 mapped onto 256 steps, both ends.
constexpr uint32_t kLocalToneTableSize = 257;

// Strength at or below 0 changes nothing. Strength above 100 counts as 100;
// shadow detail, naturalness and colour protection are clamped to 0..100.
// Black and fully transparent pixels are never changed; alpha never changes.
// False only when memory for the work planes is missing (buffer unchanged).
bool effect_local_tone_apply(uint8_t* buffer, uint32_t w, uint32_t h, int strength, int shadow_detail,
                             int naturalness, int colour_protection);

// Adds one scale of `tiles` per side (at most kLocalToneMaxTiles), times
// weight, to every pixel of T. `tables` holds at least min(h, tiles) x
// min(w, tiles) tables of kLocalToneTableSize floats.
void effect_local_tone_scale(const uint8_t* buffer, const float* Y, float* T, uint32_t w, uint32_t h, uint32_t tiles,
                             float weight, float clip, float* tables);

// Builds the equalisation table of the tile of columns x0..x1-1 and rows
// y0..y1-1 (pixels with alpha 0 do not count) with the clip factor `clip`.
void effect_local_tone_tile_table(const uint8_t* buffer, const float* Y, uint32_t w, uint32_t x0, uint32_t x1,
                                  uint32_t y0, uint32_t y1, float clip, float* table);

// The table's value at luma v (0..255), interpolated between its entries.
float effect_local_tone_lookup(const float* table, float v);

// Test seam: the allocation with this index (0 = luma plane, 1 = tile
// tables and histograms, 2 = column positions) fails in every later call;
// -1 (the default) fails none.
void effect_local_tone_fail_allocation(int index);
