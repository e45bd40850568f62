// Layer and group compositing of the XCF reader. The canvas holds linear
// light as floats so that many blended layers keep their precision;
// perceptual blending goes through the sRGB curve and back.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "decode/xcf_internal.h"

namespace {

uint32_t channels_of(uint32_t type)
{
    static const uint32_t kChannels[] = {3, 4, 1, 2, 1, 2};
    return kChannels[type];
}

bool has_alpha(uint32_t type)
{
    return type == XCF_RGBA || type == XCF_GREY_ALPHA || type == XCF_INDEXED_ALPHA;
}

// Over-blends a colour with coverage c into one canvas pixel: `colour` is
// linear light, `encoded` the same colour on the sRGB curve (used only
// when blending in perceptual space).
void blend_over(float* dst, const float* colour, const float* encoded, float c, bool perceptual)
{
    if (c >= 1.0f) {
        // Full coverage replaces the pixel in either space.
        std::memcpy(dst, colour, 3 * sizeof(float));
        dst[3] = 1.0f;
        return;
    }
    const float a = dst[3];
    const float alpha = a * (1.0f - c) + c;
    for (int k = 0; k < 3; ++k) {
        if (perceptual) {
            const float mixed = (xcf_linear_to_srgb_fast(dst[k]) * a * (1.0f - c) + encoded[k] * c) / alpha;
            dst[k] = xcf_srgb_to_linear_fast(mixed);
        } else {
            dst[k] = (dst[k] * a * (1.0f - c) + colour[k] * c) / alpha;
        }
    }
    dst[3] = alpha;
}

bool add_pixels(XcfReader* reader, uint64_t pixels)
{
    reader->pixel_total += pixels;
    return reader->pixel_total <= kXcfMaxPixelTotal || xcf_fail(reader, XCF_LIMIT);
}

// A layer mask: a channel of the layer's size in the image's sample format
// (sample i at i x *step, as xcf_read_tiles gives it).
uint8_t* read_mask(XcfReader* reader, const XcfLayer& layer, uint64_t* step)
{
    uint64_t pos = layer.mask;
    uint32_t width = 0;
    uint32_t height = 0;
    const uint8_t* name = nullptr;
    uint32_t name_length = 0;
    uint64_t hierarchy = 0;
    if (!xcf_read_u32(reader, &pos, &width) || !xcf_read_u32(reader, &pos, &height))
        return nullptr;
    if (width != layer.width || height != layer.height) {
        xcf_fail(reader, XCF_DAMAGED);
        return nullptr;
    }
    if (!xcf_read_string(reader, &pos, &name, &name_length) || !xcf_read_properties(reader, &pos, nullptr) ||
        !xcf_read_offset(reader, &pos, &hierarchy))
        return nullptr;
    return xcf_read_tiles(reader, hierarchy, width, height, reader->bytes_per_channel, step);
}

float sample(const XcfReader* reader, const uint8_t* p)
{
    return reader->bytes_per_channel == 1 ? reader->byte_to_unit[p[0]]
                                          : xcf_channel_to_float(reader->precision, reader->bytes_per_channel, p);
}

// The colour of one layer pixel in linear light, and when the blend needs
// it the same colour on the sRGB curve. With a non-linear precision the
// stored values are already on the curve; 8-bit values go through tables.
bool layer_colour(XcfReader* reader, const XcfLayer& layer, const uint8_t* pixel, bool perceptual, float* colour,
                  float* encoded)
{
    const uint32_t bpc = reader->bytes_per_channel;
    const bool curve = reader->precision % 100 != 0;
    const bool grey = layer.type == XCF_GREY || layer.type == XCF_GREY_ALPHA;
    const float* to_linear = curve ? reader->byte_to_linear : reader->byte_to_unit;
    const float* to_encoded = curve ? reader->byte_to_unit : reader->byte_to_srgb;
    if (layer.type == XCF_INDEXED || layer.type == XCF_INDEXED_ALPHA) {
        if (pixel[0] >= reader->colormap_count)
            return xcf_fail(reader, XCF_DAMAGED);
        for (int k = 0; k < 3; ++k) {
            const uint8_t v = reader->colormap[pixel[0] * 3 + k];
            colour[k] = to_linear[v];
            encoded[k] = to_encoded[v];
        }
    } else if (bpc == 1) {
        for (int k = 0; k < 3; ++k) {
            const uint8_t v = pixel[grey ? 0 : k];
            colour[k] = to_linear[v];
            encoded[k] = to_encoded[v];
        }
    } else {
        for (int k = 0; k < 3; ++k) {
            const float v = xcf_channel_to_float(reader->precision, bpc, pixel + (grey ? 0 : k * bpc));
            colour[k] = curve ? xcf_srgb_to_linear_fast(v) : v;
            encoded[k] = curve || !perceptual ? v : xcf_linear_to_srgb_fast(v);
        }
    }
    return true;
}

bool composite_raster(XcfReader* reader, const XcfLayer& layer, float* canvas, uint32_t width, uint32_t height)
{
    const uint32_t bpc = reader->bytes_per_channel;
    const bool indexed = layer.type == XCF_INDEXED || layer.type == XCF_INDEXED_ALPHA;
    if (indexed && bpc != 1)
        return xcf_fail(reader, XCF_REFUSED);
    if (!add_pixels(reader, uint64_t(layer.width) * layer.height))
        return false;
    const uint32_t channels = channels_of(layer.type);
    const uint32_t bpp = channels * bpc;
    uint64_t pixel_step = 0;
    uint64_t mask_step = 0;
    uint8_t* pixels = xcf_read_tiles(reader, layer.hierarchy, layer.width, layer.height, bpp, &pixel_step);
    uint8_t* mask = nullptr;
    bool ok = pixels != nullptr;
    if (ok && layer.mask != 0 && layer.apply_mask) {
        mask = read_mask(reader, layer, &mask_step);
        ok = mask != nullptr;
    }
    const bool perceptual = layer.mode == kXcfModeLegacyNormal || layer.composite_space == kXcfSpacePerceptual;
    // Only the part of the layer that lies on the canvas is visited.
    const int64_t x0 = layer.x < 0 ? -int64_t(layer.x) : 0;
    const int64_t y0 = layer.y < 0 ? -int64_t(layer.y) : 0;
    const int64_t x1 = std::min<int64_t>(layer.width, int64_t(width) - layer.x);
    const int64_t y1 = std::min<int64_t>(layer.height, int64_t(height) - layer.y);
    const bool alpha = has_alpha(layer.type);
    // An empty level with alpha, or an empty mask, covers no pixel at all;
    // an empty level without alpha has one colour, found at its first
    // covered pixel.
    const bool covers = !(pixel_step == 0 && alpha) && !(mask && mask_step == 0);
    bool have_colour = false;
    float colour[3] = {};
    float encoded[3] = {};
    for (int64_t ly = y0; ok && covers && ly < y1; ++ly) {
        for (int64_t lx = x0; ok && lx < x1; ++lx) {
            const uint64_t index = uint64_t(ly) * layer.width + uint64_t(lx);
            const uint8_t* pixel = pixels + index * pixel_step;
            float c = layer.opacity;
            if (alpha)
                c *= sample(reader, pixel + (channels - 1) * bpc);
            if (mask)
                c *= sample(reader, mask + index * mask_step);
            if (c <= 0.0f)
                continue;
            if (pixel_step != 0 || !have_colour) {
                ok = layer_colour(reader, layer, pixel, perceptual, colour, encoded);
                have_colour = true;
            }
            if (ok) {
                const uint64_t at = (uint64_t(ly + layer.y) * width + uint64_t(lx + layer.x)) * 4;
                blend_over(canvas + at, colour, encoded, c, perceptual);
            }
        }
    }
    std::free(mask);
    std::free(pixels);
    return ok;
}

// Puts a finished group canvas onto the canvas below it. The mask's sample
// i lies at i x mask_step.
void merge_group(const XcfLayer& group, const uint8_t* mask, uint64_t mask_step, uint32_t bpc, uint32_t precision,
                 const float* inside, float* canvas, uint32_t width, uint32_t height)
{
    const bool pass_through = group.mode == kXcfModePassThrough;
    const bool perceptual = (!pass_through && group.mode != kXcfModeNormal) ||
                            group.composite_space == kXcfSpacePerceptual;
    for (uint32_t cy = 0; cy < height; ++cy) {
        for (uint32_t cx = 0; cx < width; ++cx) {
            float u = group.opacity;
            if (mask) {
                const int64_t mx = int64_t(cx) - group.x;
                const int64_t my = int64_t(cy) - group.y;
                if (mx < 0 || my < 0 || mx >= int64_t(group.width) || my >= int64_t(group.height))
                    continue;
                u *= xcf_channel_to_float(precision, bpc,
                                          mask + (uint64_t(my) * group.width + uint64_t(mx)) * mask_step);
            }
            if (u <= 0.0f)
                continue;
            const uint64_t at = (uint64_t(cy) * width + cx) * 4;
            const float* g = inside + at;
            float* dst = canvas + at;
            const float v = g[3] * u;
            // Where the group's canvas is transparent a normal group leaves
            // the canvas below as it is (w is then the canvas alpha itself).
            if (!pass_through && !(v > 0.0f))
                continue;
            const float w = pass_through ? dst[3] * (1.0f - u) : dst[3] * (1.0f - v);
            const float sum = v + w;
            for (int k = 0; k < 3; ++k) {
                if (!(sum > 0.0f))
                    dst[k] = 0.0f;
                else if (perceptual)
                    dst[k] = xcf_srgb_to_linear_fast(
                        (xcf_linear_to_srgb_fast(g[k]) * v + xcf_linear_to_srgb_fast(dst[k]) * w) / sum);
                else
                    dst[k] = (g[k] * v + dst[k] * w) / sum;
            }
            dst[3] = sum;
        }
    }
}

bool composite_group(XcfReader* reader, const XcfLayer* layers, const XcfLayer& group, float* canvas,
                     uint32_t width, uint32_t height)
{
    const uint64_t canvas_bytes = uint64_t(width) * height * 16;
    if (reader->group_bytes + canvas_bytes > kXcfMaxGroupBytes)
        return xcf_fail(reader, XCF_LIMIT);
    if (!add_pixels(reader, uint64_t(width) * height))
        return false;
    float* inside = static_cast<float*>(xcf_alloc(reader, uint64_t(width) * height, 16));
    if (!inside)
        return false;
    reader->group_bytes += canvas_bytes;
    if (group.mode == kXcfModePassThrough)
        std::memcpy(inside, canvas, canvas_bytes);
    uint8_t* mask = nullptr;
    uint64_t mask_step = 0;
    bool ok = xcf_composite(reader, layers, group.first_child, inside, width, height);
    if (ok && group.mask != 0 && group.apply_mask) {
        mask = read_mask(reader, group, &mask_step);
        ok = mask != nullptr;
    }
    // An empty mask hides the whole group.
    if (ok && !(mask && mask_step == 0))
        merge_group(group, mask, mask_step, reader->bytes_per_channel, reader->precision, inside, canvas, width,
                    height);
    std::free(mask);
    std::free(inside);
    reader->group_bytes -= canvas_bytes;
    return ok;
}

}  // namespace

bool xcf_composite(XcfReader* reader, const XcfLayer* layers, int32_t first, float* canvas, uint32_t width,
                   uint32_t height)
{
    bool ok = true;
    for (int32_t index = first; ok && index >= 0; index = layers[index].next_sibling) {
        const XcfLayer& layer = layers[index];
        if (!layer.visible || layer.opacity <= 0.0f)
            continue;
        const bool known_mode = layer.mode == kXcfModeLegacyNormal || layer.mode == kXcfModeNormal ||
                                (layer.group && layer.mode == kXcfModePassThrough);
        if (!known_mode)
            ok = xcf_fail(reader, XCF_REFUSED);
        else if (layer.group)
            ok = layer.first_child < 0 || composite_group(reader, layers, layer, canvas, width, height);
        else
            ok = composite_raster(reader, layer, canvas, width, height);
    }
    return ok;
}
