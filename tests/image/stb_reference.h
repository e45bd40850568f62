// stb_image_resize2 from the dependency prefix as the reference resampler
// of the resize tests and the resize benchmark: BGRA, not premultiplied
// (it weights by alpha itself), edges clamped.
#pragma once

#include <cstdint>

// Resizes tightly packed BGRA rows with filter 2 (Mitchell, stb's own) or 3
// (Lanczos-3 through stb's filter callbacks); linear_light uses stb's sRGB
// type (colour through the sRGB curve, alpha linear). True on success.
bool stb_reference_resize(const uint8_t* src, uint32_t width, uint32_t height, uint8_t* out, uint32_t out_width,
                          uint32_t out_height, int filter, bool linear_light);
