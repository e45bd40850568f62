/*
 * Decides from a GDI+ pixel format word whether every pixel is fully opaque, and reads the palette
 * only for an indexed format.
 */
#include "image/image_opacity.h"

bool image_format_opaque(uint32_t pixel_format, const uint32_t* palette, uint32_t count, uint32_t palette_flags)
{
    if (pixel_format == 0 || (pixel_format & (kImageFormatAlpha | kImageFormatPremultiplied)))
        return false;
    if (!(pixel_format & kImageFormatIndexed))
        return true;
    if (!palette || count == 0 || (palette_flags & kImagePaletteHasAlpha))
        return false;
    for (uint32_t i = 0; i < count; ++i)
        if (palette[i] >> 24 != 0xFF)
            return false;
    return true;
}
