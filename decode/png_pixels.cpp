/*
 * Copies packed RGB or RGBA rows, 8 or 16 bits per sample, into a BGRA pixel view, after checking
 * that the source holds every row.
 */
#include "decode/png_pixels.h"

#include "image/image_alloc.h"

bool decode_png_rows_to_bgra(const uint8_t* src, uint64_t src_size, uint32_t channels, uint32_t bits,
                             const PixelView& dst)
{
    if (!src || (channels != 3 && channels != 4) || (bits != 8 && bits != 16) || !image_view_is_valid(dst))
        return false;
    const uint64_t pixel_bytes = static_cast<uint64_t>(channels) * (bits / 8);
    uint64_t row_bytes = 0, needed = 0;
    // Overflow-checked products: e.g. width 100 with 16-bit RGB gives 6-byte pixels and 600-byte
    // rows, so height 50 needs 30,000 source bytes.
    if (!image_size_mul(dst.width, pixel_bytes, &row_bytes) || !image_size_mul(row_bytes, dst.height, &needed) ||
        src_size < needed)
        return false;
    const uint32_t step = bits / 8;  // the high byte of a 16-bit sample comes first
    for (uint32_t y = 0; y < dst.height; ++y) {
        const uint8_t* in = src + y * row_bytes;
        uint8_t* out = image_view_row(dst, y);
        if (channels == 3) {
            for (uint32_t x = 0; x < dst.width; ++x, in += 3 * step, out += 4) {
                // Offset 0 of each sample is its high byte; with step 2, an RGB pixel's blue is
                // read from in[4].
                out[0] = in[2 * step];
                out[1] = in[step];
                out[2] = in[0];
                out[3] = 255;
            }
        } else {
            for (uint32_t x = 0; x < dst.width; ++x, in += 4 * step, out += 4) {
                out[0] = in[2 * step];
                out[1] = in[step];
                out[2] = in[0];
                out[3] = in[3 * step];
            }
        }
    }
    return true;
}
