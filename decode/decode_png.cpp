#include "decode/decode_png.h"

#include <cstdlib>

#include <lodepng.h>

#include "decode/decode_file.h"
#include "decode/png_chunks.h"
#include "image/image_gdiplus.h"
#include "image/image_limits.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

// Bytes of filtered scanlines a PNG of this size holds (one filter byte per
// row), summed over the seven Adam7 passes for an interlaced image.
uint64_t scanline_bytes(uint64_t width, uint64_t height, uint64_t bits_per_pixel, bool interlaced)
{
    auto pass = [&](uint64_t w, uint64_t h) { return w == 0 ? 0 : h * (1 + (w * bits_per_pixel + 7) / 8); };
    if (!interlaced)
        return pass(width, height);
    return pass((width + 7) / 8, (height + 7) / 8) + pass((width + 3) / 8, (height + 7) / 8) +
           pass((width + 3) / 4, (height + 3) / 8) + pass((width + 1) / 4, (height + 3) / 4) +
           pass((width + 1) / 2, (height + 1) / 4) + pass(width / 2, (height + 1) / 2) + pass(width, height / 2);
}

}  // namespace

bool decode_png_lodepng(const uint8_t* bytes, size_t size, uint8_t** rgba, uint32_t* width, uint32_t* height,
                        uint32_t* bits, double* dpi_x, double* dpi_y)
{
    *rgba = nullptr;
    if (dpi_x)
        *dpi_x = 0;
    if (dpi_y)
        *dpi_y = 0;
    if (!bytes || size == 0)
        return true;
    LodePNGState state;
    lodepng_state_init(&state);
    unsigned w = 0, h = 0;
    unsigned char* pixels = nullptr;
    bool failed = lodepng_inspect(&w, &h, &state, bytes, size) != 0 || !image_size_ok(w, h);
    if (!failed) {
        const unsigned file_bits = state.info_png.color.bitdepth;
        state.info_raw.colortype = LCT_RGBA;
        state.info_raw.bitdepth = file_bits == 16 ? 16 : 8;
        // A deflate stream that inflates to more than the image can hold is
        // damaged; stopping there keeps a tiny hostile file from allocating
        // gigabytes before LodePNG notices the size mismatch.
        state.decoder.zlibsettings.max_output_size = static_cast<size_t>(scanline_bytes(
            w, h, lodepng_get_bpp(&state.info_png.color), state.info_png.interlace_method != 0));
        failed = lodepng_decode(&pixels, &w, &h, &state, bytes, size) != 0 || !pixels || !image_size_ok(w, h);
    }
    if (!failed) {
        if (state.info_png.phys_defined && state.info_png.phys_unit == 1 && dpi_x && dpi_y) {
            const double x = state.info_png.phys_x * 0.0254, y = state.info_png.phys_y * 0.0254;
            if (x >= 1.0 && x <= kImageMaxDpi && y >= 1.0 && y <= kImageMaxDpi) {
                *dpi_x = x;
                *dpi_y = y;
            }
        }
        *rgba = pixels;
        *width = w;
        *height = h;
        *bits = state.info_raw.bitdepth;
        pixels = nullptr;
    }
    std::free(pixels);
    lodepng_state_cleanup(&state);
    return failed;
}

void decode_png_free_pixels(uint8_t* rgba) { std::free(rgba); }

int decode_load_png(const wchar_t* path, GpImage** out, SourceBytes** out_bytes)
{
    *out = nullptr;
    *out_bytes = nullptr;
    HANDLE file = decode_file_open(path, FILE_SHARE_READ);
    if (file == INVALID_HANDLE_VALUE)
        return DECODE_PNG_NOT_PNG;

    int result = DECODE_PNG_NOT_PNG;
    uint8_t head[DECODE_PNG_MIN_BYTES];
    uint32_t got = 0;
    uint64_t size = 0;
    SourceBytes* source = nullptr;
    uint8_t* rgba = nullptr;
    GpImage* image = nullptr;
    if (decode_file_read_head(file, head, sizeof head, &got) && got == sizeof head &&
        decode_png_has_signature(head, got)) {
        result = DECODE_PNG_FAILED;
        if (decode_file_size(file, &size) && size >= DECODE_PNG_MIN_BYTES && size <= kDecodeMaxWholeFile &&
            (source = image_bytes_create(size)) != nullptr && decode_file_read(file, 0, image_bytes_data(source), size) &&
            decode_png_walk_chunks(image_bytes_data(source), size) == 0) {
            uint32_t width = 0, height = 0, bits = 0;
            double dpi_x = 0, dpi_y = 0;
            if (!decode_png_lodepng(image_bytes_data(source), static_cast<size_t>(size), &rgba, &width, &height,
                                    &bits, &dpi_x, &dpi_y) &&
                image_from_rgba_depth(rgba, width, height, bits, &image) == 0 &&
                (dpi_x <= 0 || dpi_y <= 0 ||
                 GdipBitmapSetResolution(static_cast<GpBitmap*>(image), static_cast<REAL>(dpi_x),
                                         static_cast<REAL>(dpi_y)) == Ok)) {
                *out = image;
                *out_bytes = source;
                image = nullptr;
                source = nullptr;
                result = DECODE_PNG_OK;
            }
        }
    }
    decode_png_free_pixels(rgba);
    image_dispose(image);
    image_bytes_release(source);
    decode_file_close(file);
    return result;
}
