// The effects of effect_apply by file, for the dispatcher in
// effect_kernels.cpp. Each takes a valid buffer (w, h at least 1) and the
// effect's value; false only when memory is missing.
#pragma once
#include <cstdint>
#include <cstring>

#include "image/image_alloc.h"

// Neighbourhood filters (effect_filters.cpp).
bool effect_blur(uint8_t* buffer, uint32_t w, uint32_t h, int e);
bool effect_sharpen(uint8_t* buffer, uint32_t w, uint32_t h, int e);
bool effect_unsharp(uint8_t* buffer, uint32_t w, uint32_t h, int e);
bool effect_emboss(uint8_t* buffer, uint32_t w, uint32_t h, int e);
bool effect_relief(uint8_t* buffer, uint32_t w, uint32_t h);
bool effect_rock(uint8_t* buffer, uint32_t w, uint32_t h, int e);
bool effect_fragment(uint8_t* buffer, uint32_t w, uint32_t h, int e);

// Per-pixel and block effects (effect_tones.cpp).
bool effect_explosion(uint8_t* buffer, uint32_t w, uint32_t h, int e, uint32_t seed);
bool effect_pixelize(uint8_t* buffer, uint32_t w, uint32_t h, int e);
bool effect_sepia(uint8_t* buffer, uint32_t w, uint32_t h);
bool effect_solarize(uint8_t* buffer, uint32_t w, uint32_t h);
bool effect_noise(uint8_t* buffer, uint32_t w, uint32_t h, int e);
bool effect_hshift(uint8_t* buffer, uint32_t w, uint32_t h, int e);
bool effect_vshift(uint8_t* buffer, uint32_t w, uint32_t h, int e);
bool effect_button_3d(uint8_t* buffer, uint32_t w, uint32_t h, int e);

// Effects on real coordinates around the region's centre (effect_warps.cpp).
bool effect_zoom_blur(uint8_t* buffer, uint32_t w, uint32_t h, int e);
bool effect_radial_blur(uint8_t* buffer, uint32_t w, uint32_t h, int e);
bool effect_twirl(uint8_t* buffer, uint32_t w, uint32_t h, int e);
bool effect_radial_brighten(uint8_t* buffer, uint32_t w, uint32_t h, int e);
bool effect_rain_drop(uint8_t* buffer, uint32_t w, uint32_t h);

// K = max(1, e).
inline int64_t effect_k(int e) { return e < 1 ? 1 : e; }

// A whole copy of the buffer from the C heap (image_free), or null.
inline uint8_t* effect_copy_buffer(const uint8_t* buffer, uint32_t w, uint32_t h)
{
    uint8_t* copy = static_cast<uint8_t*>(image_alloc_array(static_cast<uint64_t>(w) * h, 4));
    if (copy)
        std::memcpy(copy, buffer, static_cast<size_t>(w) * h * 4);
    return copy;
}
