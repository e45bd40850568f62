/*
 * Encodes a GDI+ bitmap to AVIF. copy_packed_bgra copies its pixels into a packed BGRA block.
 * encode_avif_from_bgra converts that block to YUV 4:4:4 with libavif and encodes it with libaom
 * into a block the caller frees. encode_avif_image writes that block to the stream. When previews
 * are requested, make_preview decodes the written bytes back into a bitmap, so the preview shows
 * what the file holds rather than the source. Each step's ok gates the next, and cleanup runs once
 * at the end.
 */
#include "save/encode_avif.h"

#include <cstring>

#include <avif/avif.h>

#include "decode/decode_avif.h"
#include "image/image_alloc.h"
#include "image/image_gdiplus.h"
#include "save/encode_output.h"

using namespace Gdiplus;

namespace {

// Copies the whole image into a tightly packed BGRA block (4 x width bytes a
// row); null on failure.
uint8_t* copy_packed_bgra(GpImage* image, uint32_t width, uint32_t height)
{
    // The pixel count is formed in 64 bits; 70000 x 70000 would wrap in 32 bits.
    uint8_t* pixels = static_cast<uint8_t*>(image_alloc_array(static_cast<uint64_t>(width) * height, 4));
    if (!pixels)
        return nullptr;
    ImageLock lock;
    PixelView view;
    // The locked view must match the reported size, so rows are never read past what the view
    // holds.
    bool ok = image_lock_view(image, kImageLockRead, &lock, &view) && view.width == width && view.height == height;
    for (uint32_t y = 0; ok && y < height; ++y)
        std::memcpy(pixels + static_cast<size_t>(y) * width * 4, image_view_row(view, y), 4ull * width);
    // Unlock runs even after a failed copy, and a failed unlock also fails the copy.
    ok = image_unlock_view(&lock) && ok;
    if (!ok) {
        image_free(pixels);
        pixels = nullptr;
    }
    return pixels;
}

// Decodes the bytes just produced back into a new bitmap and its HBITMAP.
bool make_preview(const uint8_t* bytes, uint64_t size, GpImage** image_out, HBITMAP* bitmap_out)
{
    AvifAnimation* decoded = decode_avif_open(bytes, size);
    const uint8_t* frame = nullptr;
    uint32_t delay = 0;
    GpImage* image = nullptr;
    HBITMAP bitmap = nullptr;
    // The first frame of the decoded bytes becomes a new image and then an HBITMAP; any failing
    // step stops the chain.
    bool ok = decoded && decode_avif_next_frame(decoded, &frame, &delay) == 1 &&
              image_from_pixels(frame, decoded->width, decoded->height, 0.0f, 0.0f, &image) &&
              encode_preview_hbitmap(image, &bitmap);
    decode_avif_free(decoded);
    if (!ok) {
        image_dispose(image);
        return false;
    }
    *image_out = image;
    *bitmap_out = bitmap;
    return true;
}

}  // namespace

int encode_avif_from_bgra(const uint8_t* pixels, uint32_t width, uint32_t height, uint32_t stride,
                          const EncodeOptions& options, uint8_t** bytes_out, uint64_t* size_out)
{
    *bytes_out = nullptr;
    *size_out = 0;
    // Outputs are already null and 0, so an argument failure returns with them cleared and nothing
    // allocated.
    if (!pixels || !encode_avif_args_ok(width, height, stride, options.quality, options.level, options.threads))
        return 1;
    const AvifEncodeSettings settings =
        encode_avif_settings(options.quality, options.level, options.lossless, options.threads);

    avifImage* image = avifImageCreate(width, height, 8, AVIF_PIXEL_FORMAT_YUV444);
    avifEncoder* encoder = nullptr;
    avifRWData output = AVIF_DATA_EMPTY;
    bool ok = image != nullptr;
    if (ok) {
        // Full range and the matrix from settings are set before conversion, so avifImageRGBToYUV
        // converts with the same coefficients the file declares.
        image->yuvRange = AVIF_RANGE_FULL;
        image->colorPrimaries = static_cast<avifColorPrimaries>(settings.colour_primaries);
        image->transferCharacteristics = static_cast<avifTransferCharacteristics>(settings.transfer_characteristics);
        image->matrixCoefficients = static_cast<avifMatrixCoefficients>(settings.matrix_coefficients);
        avifRGBImage rgb;
        // The defaults take size and depth from the image; format, depth and rowBytes are then
        // overridden, so rows stride bytes apart are read correctly.
        avifRGBImageSetDefaults(&rgb, image);
        rgb.depth = 8;
        rgb.format = AVIF_RGB_FORMAT_BGRA;
        rgb.pixels = const_cast<uint8_t*>(pixels);  // only read by the conversion
        rgb.rowBytes = stride;
        ok = avifImageRGBToYUV(image, &rgb) == AVIF_RESULT_OK;
    }
    if (ok) {
        encoder = avifEncoderCreate();
        ok = encoder != nullptr;
    }
    if (ok) {
        encoder->codecChoice = AVIF_CODEC_CHOICE_AOM;
        encoder->maxThreads = settings.max_threads;
        encoder->autoTiling = settings.auto_tiling ? AVIF_TRUE : AVIF_FALSE;
        encoder->qualityAlpha = settings.quality_alpha;
        encoder->quality = settings.quality;
        encoder->speed = settings.speed;
        // Row-based multithreading in libaom; if the option is refused, the encode is abandoned.
        ok = avifEncoderSetCodecSpecificOption(encoder, "row-mt", "1") == AVIF_RESULT_OK;
    }
    if (ok) {
        // Progress is reported once, at the start of encoding; nothing reports during the libaom
        // run.
        encode_progress(options, kEncodeStageEncoding, 0, 0);
        // Duration 1 with the SINGLE flag encodes one still image, not a sequence.
        // encode_output_size_ok rejects a result size the caller cannot take.
        ok = avifEncoderAddImage(encoder, image, 1, AVIF_ADD_IMAGE_FLAG_SINGLE) == AVIF_RESULT_OK &&
             avifEncoderFinish(encoder, &output) == AVIF_RESULT_OK && encode_output_size_ok(output.size);
    }
    uint8_t* bytes = nullptr;
    if (ok) {
        // The bytes are copied into image_alloc memory, so the caller releases them with
        // image_free rather than with libavif.
        bytes = static_cast<uint8_t*>(image_alloc_array(output.size, 1));
        ok = bytes != nullptr;
    }
    if (ok) {
        std::memcpy(bytes, output.data, output.size);
        *bytes_out = bytes;
        *size_out = output.size;
    }
    // Output, encoder and image are released on every path, in reverse order of creation.
    avifRWDataFree(&output);
    if (encoder)
        avifEncoderDestroy(encoder);
    if (image)
        avifImageDestroy(image);
    return ok ? 0 : 1;
}

int encode_avif_image(GpImage* image, const EncodeOptions& options, IStream* stream, GpImage** preview_image_out,
                      HBITMAP* preview_bitmap_out)
{
    // Checked before the outputs are cleared, so a mismatched pair fails without writing either.
    if (!encode_preview_outputs_ok(preview_image_out != nullptr, preview_bitmap_out != nullptr))
        return 1;
    const bool previews = preview_image_out != nullptr;
    if (previews) {
        *preview_image_out = nullptr;
        *preview_bitmap_out = nullptr;
    }
    uint32_t width = 0, height = 0;
    if (!stream || !encode_image_size(image, &width, &height) || width == 0 || height == 0 ||
        static_cast<uint64_t>(width) * height > kEncodeAvifMaxPixels)
        return 1;
    uint8_t* pixels = copy_packed_bgra(image, width, height);
    uint8_t* bytes = nullptr;
    uint64_t size = 0;
    // The stride is 4 x width because copy_packed_bgra leaves no gap between rows.
    bool ok = pixels && encode_avif_from_bgra(pixels, width, height, 4 * width, options, &bytes, &size) == 0;
    // The packed copy is released before the stream write and the preview decode.
    image_free(pixels);
    ok = ok && encode_write_stream(stream, bytes, size);
    if (ok && previews) {
        encode_progress(options, kEncodeStagePreview, 0, 0);
        // The preview decodes the written bytes, not the source bitmap.
        ok = make_preview(bytes, size, preview_image_out, preview_bitmap_out);
    }
    image_free(bytes);
    return ok ? 0 : 1;
}
