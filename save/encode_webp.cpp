/*
 * Encodes a GDI+ bitmap to WebP with libwebp. The options become a validated WebPConfig, the
 * locked BGRA rows are copied into an ARGB WebPPicture, and libwebp writes into a memory writer
 * whose bytes then go into the caller's stream. When preview outputs are given, the written bytes
 * are decoded again into a GDI+ image and an HBITMAP, so a file that does not decode fails the
 * call. Progress flows from libwebp's hook through the EncodeOptions stored in the picture's
 * user_data, and the same hook aborts the encode on cancel.
 */
#include "save/encode_webp.h"

#include <cstring>

#include <webp/encode.h>

#include "core/cancel_flag.h"
#include "decode/decode_webp.h"
#include "image/image_gdiplus.h"
#include "save/encode_output.h"

using namespace Gdiplus;

namespace {

bool configure(const EncodeOptions& options, WebPConfig* config)
{
    // The defaults come from WebPConfigInit. Only the fields from encode_webp_settings are
    // changed, and WebPValidateConfig then judges the result.
    if (!WebPConfigInit(config))
        return false;
    const WebpEncodeSettings settings =
        encode_webp_settings(options.quality, options.level, options.lossless, options.threads);
    config->lossless = settings.lossless;
    config->quality = settings.quality;
    config->method = settings.method;
    config->thread_level = settings.thread_level;
    config->exact = settings.exact;
    return WebPValidateConfig(config) != 0;
}

// Copies the locked rows unchanged into the picture's ARGB plane: a 32-bit
// ARGB word in memory is exactly the bytes B, G, R, A of a GDI+ row.
bool fill_picture(GpImage* image, WebPPicture* picture)
{
    ImageLock lock;
    PixelView view;
    if (!image_lock_view(image, kImageLockRead, &lock, &view))
        return false;
    // WebPPictureAlloc runs only when the locked size matches the picture's, and the copy stops at
    // the first failure. Unlocking still happens, and an unlock failure also fails the fill.
    bool ok = view.width == static_cast<uint32_t>(picture->width) &&
              view.height == static_cast<uint32_t>(picture->height) && WebPPictureAlloc(picture);
    for (uint32_t y = 0; ok && y < view.height; ++y)
        std::memcpy(picture->argb + static_cast<size_t>(y) * picture->argb_stride, image_view_row(view, y),
                    4ull * view.width);
    return image_unlock_view(&lock) && ok;
}

bool make_preview(const uint8_t* bytes, uint64_t size, GpImage** image_out, HBITMAP* bitmap_out)
{
    GpImage* image = nullptr;
    HBITMAP bitmap = nullptr;
    // On failure any decoded image is disposed and neither output is written; the caller has
    // already set both to null.
    if (decode_webp_to_bitmap(bytes, size, &image) != 0 || !encode_preview_hbitmap(image, &bitmap)) {
        image_dispose(image);
        return false;
    }
    *image_out = image;
    *bitmap_out = bitmap;
    return true;
}

}  // namespace

int encode_webp_progress(int percent, const WebPPicture* picture)
{
    const auto* options = picture ? static_cast<const EncodeOptions*>(picture->user_data) : nullptr;
    if (options)
        encode_progress(*options, kEncodeStageEncoding, percent < 0 ? 0u : static_cast<uint32_t>(percent), 100);
    return ui_cancel_requested() ? 0 : 1;
}

int encode_webp_image(GpImage* image, const EncodeOptions& options, IStream* stream, GpImage** preview_image_out,
                      HBITMAP* preview_bitmap_out)
{
    // Exactly one preview output given is rejected before any output is touched.
    if (!encode_preview_outputs_ok(preview_image_out != nullptr, preview_bitmap_out != nullptr))
        return 1;
    const bool previews = preview_image_out != nullptr;
    if (previews) {
        *preview_image_out = nullptr;
        *preview_bitmap_out = nullptr;
    }
    WebPConfig config;
    uint32_t width = 0, height = 0;
    if (!stream || !configure(options, &config) || !encode_image_size(image, &width, &height) ||
        !encode_webp_size_ok(width, height))
        return 1;

    // Zeroed, so that freeing after a failed init is harmless.
    WebPPicture picture{};
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    bool ok = WebPPictureInit(&picture) != 0;
    if (ok) {
        picture.use_argb = 1;
        picture.width = static_cast<int>(width);
        picture.height = static_cast<int>(height);
        picture.writer = WebPMemoryWrite;
        picture.custom_ptr = &writer;
        picture.progress_hook = encode_webp_progress;
        picture.user_data = const_cast<EncodeOptions*>(&options);  // read back as const by the hook
        ok = fill_picture(image, &picture);
    }
    // Cancel is checked between the copy and the encode, and again after WebPEncode before any
    // byte reaches the stream.
    ok = ok && !ui_cancel_requested();
    if (ok) {
        // Stage 1 is published at 0 before libwebp's own hook reports further percentages.
        encode_progress(options, kEncodeStageEncoding, 0, 100);
        ok = WebPEncode(&config, &picture) != 0;
    }
    ok = ok && !ui_cancel_requested() && encode_write_stream(stream, writer.mem, writer.size);
    if (ok && previews) {
        encode_progress(options, kEncodeStagePreview, 0, 0);
        ok = make_preview(writer.mem, writer.size, preview_image_out, preview_bitmap_out);
    }
    // The picture and the writer are freed on every path after their init, on success or failure.
    WebPPictureFree(&picture);
    WebPMemoryWriterClear(&writer);
    return ok ? 0 : 1;
}
