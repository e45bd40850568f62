// The pixel effects 1..23 of the effects dialog and their shared helpers.
// Every effect works in place on one region that the preview copied into a
// tightly packed work buffer: w x h pixels, 4 x w bytes per row, each pixel
// blue, green, red, alpha (straight alpha). "Channel" means blue, green and
// red; no effect computes alpha: it stays or is copied from the same pixel.
//
//   std::vector<uint8_t> rows(4 * w * h);   // filled from the bitmap
//   if (!effect_apply(EFFECT_SHARPEN, rows.data(), w, h, 20, 0)) ... the preview fails ...
//
// All arithmetic is integer unless an effect names real numbers; results
// depend only on the input, except Explosion, whose seed the caller passes
// (effect_explosion_seed). No Win32; any thread, one buffer per call.
// Failure means only that memory for a copy was missing (the buffer may be
// partly changed then) or an unknown index.
#pragma once
#include <cstdint>

enum EffectIndex : int {
    EFFECT_LOCAL_TONE = 0,  // not here: edit/effect_local_tone.h
    EFFECT_BLUR = 1,
    EFFECT_GAUSSIAN_BLUR = 2,
    EFFECT_EXPLOSION = 3,
    EFFECT_PIXELIZE = 4,
    EFFECT_SHARPEN = 5,
    EFFECT_UNSHARP = 6,
    EFFECT_EMBOSS = 7,
    EFFECT_RELIEF = 8,
    EFFECT_SEPIA = 9,
    EFFECT_SOLARIZE = 10,
    EFFECT_NEON_EDGE = 11,
    EFFECT_FIND_EDGES = 12,
    EFFECT_NOISE = 13,
    EFFECT_ROCK = 14,
    EFFECT_ZOOM_BLUR = 15,
    EFFECT_RADIAL_BLUR = 16,
    EFFECT_HSHIFT = 17,
    EFFECT_VSHIFT = 18,
    EFFECT_TWIRL = 19,
    EFFECT_FRAGMENT = 20,
    EFFECT_RADIAL_BRIGHTEN = 21,
    EFFECT_BUTTON_3D = 22,
    EFFECT_RAIN_DROP = 23,
    EFFECT_COUNT = 24,
};

// Runs effect index (1..23) with value e on the buffer. explosion_seed is
// used by Explosion only. False for any other index or when memory for a
// copy is missing; an empty region (w or h 0) or a null buffer fails too.
bool effect_apply(int index, uint8_t* buffer, uint32_t w, uint32_t h, int e, uint32_t explosion_seed);

// Explosion's seed: tick XOR (w x 65537 + h) XOR varying (any value that
// differs between previews, such as the buffer's address).
uint32_t effect_explosion_seed(uint32_t tick, uint32_t w, uint32_t h, uint32_t varying);

// v limited to 0..255.
inline uint8_t effect_clamp_byte(int64_t v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// x ^= x >> 16; x *= 0x7FEB352D; x ^= x >> 15; x *= 0x846CA68B; x ^= x >> 16.
uint32_t effect_hash_mix(uint32_t x);

// The 32-bit pixel (bytes B, G, R, A from low to high) at x, y with x
// clamped into 0..w-1 and y into 0..h-1. w and h at least 1.
uint32_t effect_sample_clamped(const uint8_t* buffer, uint32_t w, uint32_t h, int64_t x, int64_t y);

// Target pixel (tx, ty), all four bytes = effect_sample_clamped(source, w, h, sx, sy).
void effect_sample_grid(uint8_t* target, const uint8_t* source, uint32_t w, uint32_t h, uint32_t tx, uint32_t ty,
                        int64_t sx, int64_t sy);

// Gaussian-like blur of radius r: three box passes of widths 2r - 1, 2r - 1
// and 2r + 1, each horizontal then vertical with a running sum, indexes
// outside the region clamped to the edge, (sum + half) / d per pass. The
// cost does not grow with r. Alpha stays. False when memory is missing.
bool effect_box_blur3(uint8_t* buffer, uint32_t w, uint32_t h, int r);

// Sobel edges of the inner pixels from a copy: min(255, max(gain, 1) x
// ((|Gx| + |Gy|) / 4)) per channel, stored inverted (255 - value) when
// invert is set. Border pixels and alpha stay. False when memory is missing.
bool effect_sobel_edges(uint8_t* buffer, uint32_t w, uint32_t h, int gain, bool invert);

// (x * recip) >> 40 equals x / d for every x < 2^24 and 1 <= d < 2^16, as
// the box blur uses it (so its divisions become multiplications).
inline uint64_t effect_reciprocal(uint32_t d) { return ((uint64_t{1} << 40) + d - 1) / d; }
