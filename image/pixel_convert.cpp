/*
 * Converts pixels between views: row copies, and RGBA buffers of 8 or 16 bits per sample into BGRA
 * views. It also composes straight-alpha pixels over a grey checkerboard into opaque output.
 * image_checker_grey defines the pattern, which the display rescale uses too.
 */
#include "image/pixel_convert.h"

#include <cstring>

#include "image/image_alloc.h"

namespace {

// Checker cells are 12 pixels square and alternate between these two greys.
constexpr uint32_t kCheckerCell = 12;
constexpr uint8_t kCheckerDark = 205;
constexpr uint8_t kCheckerLight = 238;

uint8_t mix_over_grey(uint32_t channel, uint32_t alpha, uint32_t grey)
{
    // Straight-alpha over with rounded division: alpha 128, channel 0 over grey 238 gives (127 *
    // 238 + 127) / 255 = 119.
    return static_cast<uint8_t>(((255 - alpha) * grey + channel * alpha + 127) / 255);
}

}  // namespace

bool image_copy_pixels(const PixelView& dst, const PixelView& src)
{
    // Overlapping views are refused, since rows are copied with memcpy.
    if (!image_view_is_valid(dst) || !image_view_is_valid(src) || dst.width != src.width ||
        dst.height != src.height || image_views_overlap(dst, src))
        return false;
    size_t row_bytes = static_cast<size_t>(dst.width) * 4;
    for (uint32_t y = 0; y < dst.height; ++y)
        std::memcpy(image_view_row(dst, y), image_view_row(src, y), row_bytes);
    return true;
}

bool image_rgba_to_bgra(const uint8_t* src, uint64_t src_size, uint32_t bits, const PixelView& dst)
{
    if (!src || (bits != 8 && bits != 16) || !image_view_is_valid(dst))
        return false;
    uint64_t sample_bytes = bits / 8;
    uint64_t needed = 0;
    // The source is read as tightly packed rows; its size is checked in 64 bits before any read.
    if (!image_size_mul(static_cast<uint64_t>(dst.width) * dst.height, 4 * sample_bytes, &needed) ||
        src_size < needed)
        return false;
    uint64_t src_row_bytes = static_cast<uint64_t>(dst.width) * 4 * sample_bytes;
    for (uint32_t y = 0; y < dst.height; ++y) {
        const uint8_t* in = src + y * src_row_bytes;
        uint8_t* out = image_view_row(dst, y);
        if (bits == 8) {
            for (uint32_t x = 0; x < dst.width; ++x, in += 4, out += 4) {
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
                out[3] = in[3];
            }
        } else {
            // Big-endian samples: the first byte of each pair is the high one.
            for (uint32_t x = 0; x < dst.width; ++x, in += 8, out += 4) {
                // Keeps the high byte of each 16-bit sample, reordering R G B A into B G R A.
                out[0] = in[4];
                out[1] = in[2];
                out[2] = in[0];
                out[3] = in[6];
            }
        }
    }
    return true;
}

uint8_t image_checker_grey(uint32_t column, uint32_t row)
{
    // Example column 13, row 0: cells 1 and 0 add up to an odd number, so the pixel is dark 205;
    // column 0, row 0 is light.
    return ((row / kCheckerCell + column / kCheckerCell) & 1) ? kCheckerDark : kCheckerLight;
}

void image_checker_band(const uint8_t* src, int64_t src_stride, uint32_t width, uint32_t rows,
                        uint32_t first_row, bool opaque, uint8_t* dst)
{
    for (uint32_t r = 0; r < rows; ++r) {
        const uint8_t* in = src + static_cast<int64_t>(r) * src_stride;
        uint8_t* out = dst + static_cast<uint64_t>(r) * width * 4;
        // Columns start at 0 in every band while rows continue from first_row, so bands drawn one
        // after another join into one pattern.
        uint32_t row = first_row + r;
        for (uint32_t x = 0; x < width; ++x, in += 4, out += 4) {
            uint32_t alpha = in[3];
            // opaque ignores the alpha channel and copies the colours as they are.
            if (opaque || alpha == 255) {
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
            } else {
                uint32_t grey = image_checker_grey(x, row);
                out[0] = mix_over_grey(in[0], alpha, grey);
                out[1] = mix_over_grey(in[1], alpha, grey);
                out[2] = mix_over_grey(in[2], alpha, grey);
            }
            out[3] = 255;
        }
    }
}
