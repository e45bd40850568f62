/*
 * Wraps stb_image_resize2's extended API as the reference resampler: one resize is set up over
 * BGRA buffers, given either Mitchell or a Lanczos-3 kernel through callbacks, and then run; a
 * failure in setup or in the run gives false.
 */
#include "stb_reference.h"

#include <cmath>

#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb_image_resize2.h>

namespace {

// Windowed sinc sin(πd)·sin(πd/3)/(π²d²/3): 1 at zero and 0 from |x| ≥ 3; at d = 1 the sin(π)
// factor makes it 0.
float lanczos3(float x, float, void*)
{
    const double d = std::fabs(static_cast<double>(x));
    if (d < 1e-12)
        return 1.0f;
    if (d >= 3.0)
        return 0.0f;
    const double pi = 3.14159265358979323846;
    return static_cast<float>(std::sin(pi * d) * std::sin(pi * d / 3.0) / (pi * pi * d * d / 3.0));
}

float support3(float, void*) { return 3.0f; }

}  // namespace

bool stb_reference_resize(const uint8_t* src, uint32_t width, uint32_t height, uint8_t* out, uint32_t out_width,
                          uint32_t out_height, int filter, bool linear_light)
{
    STBIR_RESIZE resize;
    // Strides of 0 mean tightly packed rows.
    stbir_resize_init(&resize, src, static_cast<int>(width), static_cast<int>(height), 0, out,
                      static_cast<int>(out_width), static_cast<int>(out_height), 0, STBIR_BGRA,
                      linear_light ? STBIR_TYPE_UINT8_SRGB : STBIR_TYPE_UINT8);
    // Every filter value other than 3 takes the Mitchell branch.
    if (filter == 3) {
        if (!stbir_set_filter_callbacks(&resize, lanczos3, support3, lanczos3, support3))
            return false;
    } else if (!stbir_set_filters(&resize, STBIR_FILTER_MITCHELL, STBIR_FILTER_MITCHELL)) {
        return false;
    }
    return stbir_resize_extended(&resize) != 0;
}
