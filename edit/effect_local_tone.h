// LocalTone: local, contrast-limited equalisation of the luma at three tile
// scales, applied to each pixel as a brightness gain. Works in place on a
// tightly packed BGRA buffer (width x 4 bytes per row).
#pragma once
#include <cstdint>

// False only when memory for the work planes is missing (buffer unchanged).
bool effect_local_tone_apply(uint8_t* buffer, uint32_t w, uint32_t h, int strength, int shadow_detail,
                             int naturalness, int colour_protection);
