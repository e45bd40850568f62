/*
 * Runs the save paths' encodes: lossless WebP or AVIF, WebP or AVIF with the dialog's options, and
 * HEIC through a table of function pointers. The WebP and AVIF paths only fill an EncodeOptions,
 * hand the image to the front ends and dispose of any preview they return. The HEIC path checks
 * quality and size, copies the image into a tightly packed BGRA block and passes it to the table's
 * encode call. It then writes the answer into the stream and returns the answer's buffer through
 * the table's release call. The table is process-wide state that encode_set_heic_calls swaps.
 */
#include "save/encode_library.h"

#include <cstring>

#include "decode/codec_dlls.h"
#include "decode/decode_avif.h"
#include "image/image_alloc.h"
#include "image/image_gdiplus.h"
#include "save/encode_avif.h"
#include "save/encode_output.h"
#include "save/encode_webp.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

// These limits are checked on the GDI+ size before any pixels are copied. A 32768 x 32768 image
// passes the side test but exceeds the pixel test, so both tests are needed.
constexpr uint32_t kHeicMaxSide = 32768;
constexpr uint64_t kHeicMaxPixels = 64000000;
constexpr uint64_t kHeicMaxBytes = 0x20000000;  // 512 MiB

int dll_encode(const uint8_t* bgra, uint32_t width, uint32_t height, uint32_t stride, int32_t quality,
               HeicEncodedData* out)
{
    // Fits the DLL call to the table's signature by pointing its two outputs at the data and size
    // fields.
    return decode_heic_encode(bgra, width, height, stride, quality, &out->data, &out->size);
}

const HeicEncoderCalls kDllCalls = {decode_heic_dll_state, dll_encode, decode_heic_free};
// This is the table that encode_library_heic reads. encode_set_heic_calls replaces it, and null
// points it back at kDllCalls.
const HeicEncoderCalls* g_heic_calls = &kDllCalls;

EncodeOptions save_options(int32_t format, int32_t quality, int32_t level, int32_t lossless, int32_t threads)
{
    EncodeOptions options;
    options.format = format;
    options.quality = quality;
    options.level = level;
    options.lossless = lossless;
    options.threads = threads;
    return options;
}

// Packed BGRA rows of the image (stride 4 x width) in a block of its own.
uint8_t* packed_pixels(GpImage* image, uint32_t* width, uint32_t* height)
{
    ImageLock lock;
    PixelView view;
    if (!image_lock_view(image, kImageLockRead, &lock, &view))
        return nullptr;
    // Row size and stride are formed in 64 bits. A bottom-up view has a negative stride, so its
    // magnitude is compared. A stride shorter than 4 x width leaves packed null and the call
    // fails.
    const int64_t row_bytes = 4 * static_cast<int64_t>(view.width);
    const int64_t stride = view.stride < 0 ? -view.stride : view.stride;
    uint8_t* packed = nullptr;
    if (stride >= row_bytes)
        packed = static_cast<uint8_t*>(image_alloc_array(view.height, static_cast<uint64_t>(row_bytes)));
    if (packed) {
        for (uint32_t y = 0; y < view.height; ++y)
            std::memcpy(packed + static_cast<uint64_t>(y) * row_bytes, image_view_row(view, y),
                        static_cast<size_t>(row_bytes));
        *width = view.width;
        *height = view.height;
    }
    // The lock is released on every path once it has been taken, whether or not the copy happened.
    image_unlock_view(&lock);
    return packed;
}

}  // namespace

void encode_set_heic_calls(const HeicEncoderCalls* calls) { g_heic_calls = calls ? calls : &kDllCalls; }

const HeicEncoderCalls* encode_heic_calls() { return g_heic_calls; }

bool encode_library_lossless(GpImage* image, bool avif, IStream* stream)
{
    if (avif) {
        const EncodeOptions options =
            save_options(kEncodeFormatAvif, 100, 2, 1, static_cast<int32_t>(decode_thread_count()));
        // Both preview outputs are null, which encode_preview_outputs_ok accepts, so no
        // decode-again step runs here.
        return encode_avif_image(image, options, stream, nullptr, nullptr) == 0;
    }
    const EncodeOptions options = save_options(kEncodeFormatWebp, 100, 4, 1, 1);
    return encode_webp_image(image, options, stream, nullptr, nullptr) == 0;
}

bool encode_library_with_options(GpImage* image, const SaveOptions& options, IStream* stream)
{
    const bool avif = options.kind == ENCODE_KIND_AVIF;
    // Any kind other than ENCODE_KIND_AVIF is encoded as WebP here.
    const EncodeOptions encode =
        save_options(avif ? kEncodeFormatAvif : kEncodeFormatWebp, options.quality, 4, options.lossless, 1);
    GpImage* preview = nullptr;
    HBITMAP preview_bitmap = nullptr;
    // Asking for the preview makes the front end decode its own output, so an undecodable result
    // fails. The preview image and bitmap are dropped right after.
    const int result = avif ? encode_avif_image(image, encode, stream, &preview, &preview_bitmap)
                            : encode_webp_image(image, encode, stream, &preview, &preview_bitmap);
    image_dispose(preview);
    if (preview_bitmap)
        DeleteObject(preview_bitmap);
    return result == 0;
}

bool encode_library_heic(GpImage* image, int32_t quality, IStream* stream)
{
    const HeicEncoderCalls* calls = g_heic_calls;
    // The codec state is asked only after the cheap argument checks pass.
    if (!image || !stream || quality < 1 || quality > 100 || calls->state() != DECODE_CODEC_READY)
        return false;
    UINT w = 0, h = 0;
    if (GdipGetImageWidth(image, &w) != Ok || GdipGetImageHeight(image, &h) != Ok || w < 1 || h < 1 ||
        w > kHeicMaxSide || h > kHeicMaxSide || static_cast<uint64_t>(w) * h > kHeicMaxPixels)
        return false;
    uint32_t width = 0, height = 0;
    uint8_t* pixels = packed_pixels(image, &width, &height);
    if (!pixels)
        return false;
    HeicEncodedData encoded = {};
    // The stride 4 x width matches the packing. The packed pixels are freed right after, whatever
    // the answer.
    const int answer = calls->encode(pixels, width, height, 4 * width, quality, &encoded);
    image_free(pixels);
    // The result is accepted only when encode returned 0 with a non-null buffer of 1 byte to 512
    // MiB and the stream took every byte. encode_write_stream allows up to 1 GiB, so the tighter
    // HEIC bound is tested first.
    const bool ok = answer == 0 && encoded.data && encoded.size >= 1 && encoded.size <= kHeicMaxBytes &&
                    encode_write_stream(stream, static_cast<const uint8_t*>(encoded.data), encoded.size);
    // The buffer goes back to the table whenever one was returned, even when the save fails.
    if (encoded.data)
        calls->release(encoded.data, encoded.size);
    return ok;
}
