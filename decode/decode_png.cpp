#include "decode/decode_png.h"

#include <cstdlib>

#include <lodepng.h>

#include "decode/decode_file.h"
#include "decode/png_chunks.h"
#include "decode/png_pixels.h"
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

// Decoded PNG pixels: tightly packed rows with `channels` samples of `bits`.
struct PngPixels {
    uint8_t* data = nullptr;  // std::free
    uint32_t width = 0, height = 0;
    uint32_t channels = 4;    // 3 RGB, 4 RGBA
    uint32_t bits = 8;        // 8, or 16 big-endian
    double dpi_x = 0, dpi_y = 0;
};

// LodePNG with its default settings (CRCs checked) after the common size
// limit. The output is RGBA (16 bits for 16-bit files, else 8); with
// keep_rgb an RGB file without a transparent colour stays RGB, which spares
// LodePNG's conversion into a second image-sized buffer. True on success.
bool png_decode(const uint8_t* bytes, size_t size, bool keep_rgb, PngPixels* out)
{
    if (!bytes || size == 0)
        return false;
    LodePNGState state;
    lodepng_state_init(&state);
    unsigned w = 0, h = 0;
    unsigned char* pixels = nullptr;
    bool ok = lodepng_inspect(&w, &h, &state, bytes, size) == 0 && image_size_ok(w, h);
    if (ok) {
        // The transparent colour (tRNS) is known only once LodePNG decodes, so
        // its chunk is looked for here: a keyed RGB file needs the RGBA
        // conversion that applies it.
        const LodePNGColorMode& file = state.info_png.color;
        const bool rgb = keep_rgb && file.colortype == LCT_RGB && size > DECODE_PNG_MIN_BYTES &&
                         !lodepng_chunk_find_const(bytes + DECODE_PNG_MIN_BYTES, bytes + size, "tRNS");
        state.info_raw.colortype = rgb ? LCT_RGB : LCT_RGBA;
        state.info_raw.bitdepth = file.bitdepth == 16 ? 16 : 8;
        // A deflate stream that inflates to more than the image can hold is
        // damaged; stopping there keeps a tiny hostile file from allocating
        // gigabytes before LodePNG notices the size mismatch.
        state.decoder.zlibsettings.max_output_size = static_cast<size_t>(scanline_bytes(
            w, h, lodepng_get_bpp(&state.info_png.color), state.info_png.interlace_method != 0));
        ok = lodepng_decode(&pixels, &w, &h, &state, bytes, size) == 0 && pixels && image_size_ok(w, h);
    }
    if (ok) {
        if (state.info_png.phys_defined && state.info_png.phys_unit == 1) {
            const double x = state.info_png.phys_x * 0.0254, y = state.info_png.phys_y * 0.0254;
            if (x >= 1.0 && x <= kImageMaxDpi && y >= 1.0 && y <= kImageMaxDpi) {
                out->dpi_x = x;
                out->dpi_y = y;
            }
        }
        out->data = pixels;
        out->width = w;
        out->height = h;
        out->channels = state.info_raw.colortype == LCT_RGB ? 3 : 4;
        out->bits = state.info_raw.bitdepth;
        pixels = nullptr;
    }
    std::free(pixels);
    lodepng_state_cleanup(&state);
    return ok;
}

// A new 32-bit ARGB bitmap of the decoded rows, every pixel written once
// (so the bitmap is not cleared first).
bool png_to_bitmap(const PngPixels& pixels, GpImage** out)
{
    *out = nullptr;
    GpBitmap* bitmap = nullptr;
    if (GdipCreateBitmapFromScan0(static_cast<INT>(pixels.width), static_cast<INT>(pixels.height), 0,
                                  PixelFormat32bppARGB, nullptr, &bitmap) != Ok)
        return false;
    const uint64_t size = static_cast<uint64_t>(pixels.width) * pixels.height * pixels.channels * (pixels.bits / 8);
    ImageLock lock;
    PixelView view;
    bool ok = image_lock_view(bitmap, kImageLockWrite, &lock, &view);
    if (ok) {
        ok = decode_png_rows_to_bgra(pixels.data, size, pixels.channels, pixels.bits, view);
        ok = image_unlock_view(&lock) && ok;
    }
    if (ok && pixels.dpi_x > 0 && pixels.dpi_y > 0)
        ok = GdipBitmapSetResolution(bitmap, static_cast<REAL>(pixels.dpi_x), static_cast<REAL>(pixels.dpi_y)) == Ok;
    if (ok)
        *out = bitmap;
    else
        GdipDisposeImage(bitmap);
    return ok;
}

}  // namespace

int decode_png_lodepng(const uint8_t* bytes, size_t size, uint8_t** rgba, uint32_t* width, uint32_t* height,
                       uint32_t* bits, double* dpi_x, double* dpi_y)
{
    PngPixels pixels;
    const bool ok = png_decode(bytes, size, false, &pixels);
    *rgba = pixels.data;
    if (ok) {
        *width = pixels.width;
        *height = pixels.height;
        *bits = pixels.bits;
    }
    if (dpi_x)
        *dpi_x = pixels.dpi_x;
    if (dpi_y)
        *dpi_y = pixels.dpi_y;
    return ok ? DECODE_PNG_OK : DECODE_PNG_FAILED;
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
    uint8_t* decoded = nullptr;
    GpImage* image = nullptr;
    if (decode_file_read_head(file, head, sizeof head, &got) && got == sizeof head &&
        decode_png_has_signature(head, got)) {
        result = DECODE_PNG_FAILED;
        PngPixels pixels;
        if (decode_file_size(file, &size) && size >= DECODE_PNG_MIN_BYTES && size <= kDecodePngAvifWebpMaxBytes &&
            (source = image_bytes_create(size)) != nullptr && decode_file_read(file, 0, image_bytes_data(source), size) &&
            decode_png_walk_chunks(image_bytes_data(source), size) == 0 &&
            png_decode(image_bytes_data(source), static_cast<size_t>(size), true, &pixels) &&
            png_to_bitmap(pixels, &image)) {
            *out = image;
            *out_bytes = source;
            image = nullptr;
            source = nullptr;
            result = DECODE_PNG_OK;
        }
        decoded = pixels.data;
    }
    decode_png_free_pixels(decoded);
    image_dispose(image);
    image_bytes_release(source);
    decode_file_close(file);
    return result;
}
