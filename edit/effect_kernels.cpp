// Dispatch of the effects by index.
#include "edit/effect_kernels.h"

#include "edit/effect_kernel_parts.h"

bool effect_apply(int index, uint8_t* buffer, uint32_t w, uint32_t h, int e, uint32_t explosion_seed)
{
    // These checks serve every effect at once, so each part function receives the buffer
    // effect_kernel_parts.h requires (w and h at least 1); an unknown index still fails at the
    // default.
    if (!buffer || w == 0 || h == 0)
        return false;
    switch (index) {
    case EFFECT_BLUR:
        return effect_blur(buffer, w, h, e);
    // Gaussian blur is the shared three-pass box blur, with e taken as its radius r.
    case EFFECT_GAUSSIAN_BLUR:
        return effect_box_blur3(buffer, w, h, e);
    case EFFECT_EXPLOSION:
        return effect_explosion(buffer, w, h, e, explosion_seed);
    case EFFECT_PIXELIZE:
        return effect_pixelize(buffer, w, h, e);
    case EFFECT_SHARPEN:
        return effect_sharpen(buffer, w, h, e);
    case EFFECT_UNSHARP:
        return effect_unsharp(buffer, w, h, e);
    case EFFECT_EMBOSS:
        return effect_emboss(buffer, w, h, e);
    // Relief, Sepia, Solarize and Rain Drop take no value, so e is not passed to them.
    case EFFECT_RELIEF:
        return effect_relief(buffer, w, h);
    case EFFECT_SEPIA:
        return effect_sepia(buffer, w, h);
    case EFFECT_SOLARIZE:
        return effect_solarize(buffer, w, h);
    // Both edge effects share the Sobel filter: Neon Edge uses e as the gain and keeps the values,
    // Find Edges uses gain 1 stored inverted (255 - value), so e plays no part.
    case EFFECT_NEON_EDGE:
        return effect_sobel_edges(buffer, w, h, e, false);
    case EFFECT_FIND_EDGES:
        return effect_sobel_edges(buffer, w, h, 1, true);
    case EFFECT_NOISE:
        return effect_noise(buffer, w, h, e);
    case EFFECT_ROCK:
        return effect_rock(buffer, w, h, e);
    case EFFECT_ZOOM_BLUR:
        return effect_zoom_blur(buffer, w, h, e);
    case EFFECT_RADIAL_BLUR:
        return effect_radial_blur(buffer, w, h, e);
    case EFFECT_HSHIFT:
        return effect_hshift(buffer, w, h, e);
    case EFFECT_VSHIFT:
        return effect_vshift(buffer, w, h, e);
    case EFFECT_TWIRL:
        return effect_twirl(buffer, w, h, e);
    case EFFECT_FRAGMENT:
        return effect_fragment(buffer, w, h, e);
    case EFFECT_RADIAL_BRIGHTEN:
        return effect_radial_brighten(buffer, w, h, e);
    case EFFECT_BUTTON_3D:
        return effect_button_3d(buffer, w, h, e);
    case EFFECT_RAIN_DROP:
        return effect_rain_drop(buffer, w, h);
    // EFFECT_LOCAL_TONE (0), EFFECT_COUNT and every other value end here and fail without touching
    // the buffer.
    default:
        return false;
    }
}
