/*
 * Turns either a source PNG's retained bytes or a GDI+ image into PNG bytes and writes them into a
 * COM stream. The source bytes are decoded by lodepng at their own depth; the GDI+ image is locked
 * and copied out as 8-bit RGBA. Lossless output passes the source bytes on to encode_png_write.
 * Lossy output is first quantised, and the full pixels are freed before the write. A result over 1
 * GiB, or a short stream write, counts as failure.
 */
#include "save/png_image.h"

#include <cstring>

#include "decode/decode_png.h"
#include "image/image_alloc.h"
#include "image/image_gdiplus.h"
#include "image/image_limits.h"
#include "save/encode_progress.h"
#include "save/png_quantize.h"
#include "save/png_write.h"

namespace {

constexpr uint64_t kMaxOutput = 0x40000000ull;  // 1 GiB

// The GDI+ image as tightly packed RGBA 8-bit rows; null on failure.
uint8_t* image_rgba(Gdiplus::GpImage* image, uint32_t* width, uint32_t* height)
{
    uint32_t w = 0, h = 0;
    if (!image || !image_get_size_checked(image, &w, &h))
        return nullptr;
    ImageLock lock;
    PixelView view;
    if (!image_lock_view(image, kImageLockRead, &lock, &view))
        return nullptr;
    uint8_t* rgba = nullptr;
    // A locked view whose size differs from the checked image size leaves rgba null, so the
    // function returns null after unlocking.
    if (view.width == w && view.height == h)
        rgba = static_cast<uint8_t*>(image_alloc_array(static_cast<uint64_t>(w) * h, 4));
    if (rgba) {
        for (uint32_t y = 0; y < h; ++y) {
            // The row offset is computed in 64-bit signed arithmetic, so large rows cannot
            // overflow 32 bits.
            const uint8_t* in = view.data + static_cast<int64_t>(y) * view.stride;
            uint8_t* out = rgba + static_cast<uint64_t>(y) * w * 4;
            for (uint32_t x = 0; x < w; ++x, in += 4, out += 4) {
                // Source pixels are laid out B, G, R, A; swapping bytes 0 and 2 yields R, G, B, A.
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
                out[3] = in[3];
            }
        }
        *width = w;
        *height = h;
    }
    image_unlock_view(&lock);
    return rgba;
}

bool write_all(IStream* stream, const uint8_t* bytes, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const size_t left = size - done;
        // IStream::Write takes a ULONG count, so output goes out in pieces of at most 0x10000000
        // bytes; a 600 MiB PNG takes three writes.
        const ULONG chunk = left > 0x10000000u ? 0x10000000u : static_cast<ULONG>(left);
        ULONG written = 0;
        if (FAILED(stream->Write(bytes + done, chunk, &written)) || written != chunk)
            return false;
        done += chunk;
    }
    return true;
}

}  // namespace

int32_t encode_png_image(Gdiplus::GpImage* image, SourceBytes* source_bytes, int32_t level, IStream* stream,
                         bool lossless)
{
    if (!stream)
        return 1;
    uint8_t* decoded = nullptr;  // from decode_png_lodepng
    uint8_t* converted = nullptr;  // from the GDI+ image
    uint8_t* quantised = nullptr;
    uint8_t* png = nullptr;
    size_t png_size = 0;
    uint32_t width = 0, height = 0, bits = 8;
    const uint8_t* source_png = nullptr;
    size_t source_size = 0;
    bool ok = true;

    if (source_bytes) {
        // On builds where size_t is narrower than the stored size, a too-large source fails here
        // instead of being truncated.
        ok = source_bytes->size <= SIZE_MAX;
        if (ok) {
            source_png = image_bytes_data(source_bytes);
            source_size = static_cast<size_t>(source_bytes->size);
            // decode_png_lodepng answers false on success.
            ok = !decode_png_lodepng(source_png, source_size, &decoded, &width, &height, &bits, nullptr, nullptr);
        }
    } else {
        converted = image_rgba(image, &width, &height);
        ok = converted != nullptr;
    }
    const uint8_t* pixels = decoded ? decoded : converted;

    if (ok && lossless) {
        ok = encode_png_write(pixels, width, height, static_cast<int32_t>(bits), source_png, source_size, level, &png,
                              &png_size) == 0;
    } else if (ok) {
        // Nothing of the source file survives in lossy output: no source bytes.
        encode_progress_publish(kEncodeStageReducing, 0, 0);
        // The pixel count is widened first: 70000 × 70000 overflows 32 bits.
        ok = encode_png_quantize(pixels, static_cast<uint64_t>(width) * height, static_cast<int32_t>(bits),
                                 &quantised) == 0;
        // The full-depth pixels are released before the write, so only the quantised copy and the
        // PNG remain held.
        decode_png_free_pixels(decoded);
        decoded = nullptr;
        image_free(converted);
        converted = nullptr;
        if (ok)
            ok = encode_png_write(quantised, width, height, 8, nullptr, 0, level, &png, &png_size) == 0;
    }
    if (ok)
        ok = png_size <= kMaxOutput && write_all(stream, png, png_size);

    image_free(png);
    image_free(quantised);
    image_free(converted);
    decode_png_free_pixels(decoded);
    return ok ? 0 : 1;
}
