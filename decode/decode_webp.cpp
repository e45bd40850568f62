/*
 * Decodes WebP files with libwebp into 32-bit GDI+ bitmaps, for still images and animations alike.
 * decode_load_webp_anim reads the file whole and checks its features. A still image goes to
 * decode_webp_to_bitmap. An animation gets a WebpAnimation record whose decoder works over the
 * record's own copy of the file, and its first frame is drawn by decode_webp_next_frame. Later
 * frames come from further decode_webp_next_frame calls on the same canvas-sized bitmap. The
 * decoder reads from input, so the record keeps input until decode_webp_free releases the decoder,
 * then input, then the record.
 */
#include "decode/decode_webp.h"

#include <cstring>

#include <webp/decode.h>
#include <webp/demux.h>

#include "decode/animation_rules.h"
#include "decode/decode_file.h"
#include "image/image_alloc.h"
#include "image/image_gdiplus.h"
#include "image/image_limits.h"

using namespace Gdiplus;

namespace {

// Once this is set, every later decode_webp_next_frame call answers 0 without touching the
// decoder. It is set both at the natural end of playback and after a decoding error.
void end_with(WebpAnimation* animation) { animation->ended = 1; }

// Reads the whole file into a new block (freed with image_free) when it
// starts like a WebP file and holds 1 byte to 1 GiB.
uint8_t* read_webp_file(const wchar_t* path, uint64_t* size)
{
    HANDLE file = decode_file_open(path, FILE_SHARE_READ);
    uint8_t head[12];
    uint32_t got = 0;
    uint8_t* bytes = nullptr;
    // Only "RIFF" at 0 and "WEBP" at 8 are checked, not the RIFF length between them, so even a
    // 12-byte file is read here and left for WebPGetFeatures to refuse.
    if (file != INVALID_HANDLE_VALUE && decode_file_read_head(file, head, sizeof head, &got) && got == sizeof head &&
        std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WEBP", 4) == 0 && decode_file_size(file, size) &&
        *size >= 1 && *size <= kDecodePngAvifWebpMaxBytes) {
        bytes = static_cast<uint8_t*>(image_alloc_array(*size, 1));
        // A failed allocation or read leaves null, which the caller treats the same as a file that
        // is not WebP.
        if (bytes && !decode_file_read(file, 0, bytes, *size)) {
            image_free(bytes);
            bytes = nullptr;
        }
    }
    decode_file_close(file);
    return bytes;
}

// Takes ownership of input. Null unless the animation decoder accepts it,
// it has frames, and its canvas has the size the features announced.
WebpAnimation* webp_open_animation(uint8_t* input, uint64_t size, const WebPBitstreamFeatures& features)
{
    // Zeroed so that decoder starts null, ended at 0 and last_timestamp at 0: decode_webp_free can
    // then release a half-built record, and the first frame's delay is measured from 0.
    auto* animation = static_cast<WebpAnimation*>(image_alloc_array_zeroed(1, sizeof(WebpAnimation)));
    if (!animation) {
        // Ownership of input passed in with the call, so it is freed here and the caller must not
        // free it again.
        image_free(input);
        return nullptr;
    }
    animation->input = input;
    animation->input_size = size;
    WebPAnimDecoderOptions options;
    bool ok = WebPAnimDecoderOptionsInit(&options) != 0;
    if (ok) {
        // BGRA bytes match the in-memory order of a 32-bit ARGB GDI+ bitmap, so frames are copied
        // without any conversion.
        options.color_mode = MODE_BGRA;
        options.use_threads = 0;
        WebPData data = {input, static_cast<size_t>(size)};
        animation->decoder = WebPAnimDecoderNew(&data, &options);
        WebPAnimInfo info;
        // The canvas must equal the size that the caller already passed through image_size_ok,
        // because the target bitmap is later created from the canvas size.
        ok = animation->decoder != nullptr && WebPAnimDecoderGetInfo(animation->decoder, &info) && info.frame_count > 0 &&
             info.canvas_width == static_cast<uint32_t>(features.width) &&
             info.canvas_height == static_cast<uint32_t>(features.height);
        if (ok) {
            animation->canvas_width = info.canvas_width;
            animation->canvas_height = info.canvas_height;
            animation->loop_count = info.loop_count;
            animation->background = info.bgcolor;
            animation->frame_count = info.frame_count;
        }
    }
    if (!ok) {
        // Frees the decoder if it was made, the input and the record.
        decode_webp_free(animation);
        animation = nullptr;
    }
    return animation;
}

}  // namespace

int decode_webp_to_bitmap(const uint8_t* bytes, uint64_t size, GpImage** out)
{
    *out = nullptr;
    WebPBitstreamFeatures features;
    // Animated files are refused here because they must go through the animation decoder. The size
    // limit is checked before any bitmap is allocated.
    if (!bytes || size == 0 || WebPGetFeatures(bytes, static_cast<size_t>(size), &features) != VP8_STATUS_OK ||
        features.has_animation || features.width <= 0 || features.height <= 0 ||
        !image_size_ok(static_cast<uint32_t>(features.width), static_cast<uint32_t>(features.height)))
        return 1;
    const uint32_t width = static_cast<uint32_t>(features.width), height = static_cast<uint32_t>(features.height);
    GpImage* image = nullptr;
    if (!image_create_argb32(width, height, &image))
        return 1;
    ImageLock lock;
    PixelView view;
    bool ok = image_lock_view(image, kImageLockWrite, &lock, &view);
    if (ok) {
        WebPDecoderConfig config;
        ok = WebPInitDecoderConfig(&config) != 0;
        // With a positive stride libwebp writes the locked rows directly. For example, a width of
        // 100 (stride 400) and a height of 50 give an output size of 20,000 bytes.
        if (ok && view.stride > 0 && view.stride <= INT32_MAX) {
            // Straight into the locked bitmap: no second image-sized buffer.
            config.output.colorspace = MODE_BGRA;
            config.output.is_external_memory = 1;
            config.output.u.RGBA.rgba = view.data;
            config.output.u.RGBA.stride = static_cast<int>(view.stride);
            config.output.u.RGBA.size = static_cast<size_t>(view.stride) * height;
            ok = WebPDecode(bytes, static_cast<size_t>(size), &config) == VP8_STATUS_OK;
            // The memory is external here, so this releases nothing of the bitmap itself.
            WebPFreeDecBuffer(&config.output);
        } else if (ok) {
            // A bottom-up lock: decode into libwebp's own buffer and copy the rows.
            config.output.colorspace = MODE_BGRA;
            // The size check guards the copy below, which reads height rows of 4 × width bytes
            // from libwebp's buffer.
            ok = WebPDecode(bytes, static_cast<size_t>(size), &config) == VP8_STATUS_OK &&
                 config.output.width == features.width && config.output.height == features.height;
            for (uint32_t y = 0; ok && y < height; ++y)
                std::memcpy(image_view_row(view, y),
                            config.output.u.RGBA.rgba + static_cast<size_t>(y) * config.output.u.RGBA.stride,
                            4ull * width);
            WebPFreeDecBuffer(&config.output);
        }
        // The view is unlocked on every path, and a failed unlock fails the load even after a good
        // decode.
        ok = image_unlock_view(&lock) && ok;
    }
    if (ok)
        *out = image;
    else
        image_dispose(image);
    return ok ? 0 : 1;
}

int decode_webp_next_frame(WebpAnimation* animation, GpImage* target, uint32_t* delay_ms)
{
    if (!animation || !target)
        return -1;
    // An ended record answers 0 before the target is even locked.
    if (animation->ended)
        return 0;
    ImageLock lock;
    PixelView view;
    if (!image_lock_view(target, kImageLockWrite, &lock, &view))
        return -1;
    int result = -1;
    // The decoder hands out canvas-sized rows: a bitmap of any other size
    // would be written past its end (or left half-filled).
    if (view.width == animation->canvas_width && view.height == animation->canvas_height) {
        result = 1;
        // Once the last frame has been shown, decode_webp_should_restart updates loops_played and
        // decides between ending and rewinding. A rewind resets last_timestamp so that the first
        // frame's delay is measured from 0 again.
        if (!WebPAnimDecoderHasMoreFrames(animation->decoder)) {
            if (!decode_webp_should_restart(animation->loop_count, &animation->loops_played)) {
                end_with(animation);
                result = 0;
            } else {
                WebPAnimDecoderReset(animation->decoder);
                animation->last_timestamp = 0;
                animation->frames_shown = 0;
            }
        }
        uint8_t* canvas = nullptr;
        int timestamp = 0;
        uint32_t delay = 0;
        // libwebp gives each frame's end timestamp, and decode_webp_delay_ms derives the delay
        // from it and the previous frame's timestamp.
        if (result == 1 &&
            (!WebPAnimDecoderGetNext(animation->decoder, &canvas, &timestamp) || !canvas ||
             !decode_webp_delay_ms(timestamp, animation->last_timestamp, &delay))) {
            end_with(animation);
            result = -1;
        }
        if (result == 1) {
            animation->last_timestamp = timestamp;
            animation->frames_shown += 1;
            // The decoder's canvas rows are packed tightly; for example, a canvas 300 wide gives
            // 1,200 bytes per row, and image_view_row places each one in the bitmap.
            const uint64_t row_bytes = 4ull * animation->canvas_width;
            for (uint32_t y = 0; y < view.height; ++y)
                std::memcpy(image_view_row(view, y), canvas + y * row_bytes, row_bytes);
            *delay_ms = delay;
        }
    }
    // A failed unlock turns even a delivered frame into -1.
    if (!image_unlock_view(&lock))
        result = -1;
    return result;
}

void decode_webp_free(WebpAnimation* animation)
{
    if (!animation)
        return;
    if (animation->decoder)
        WebPAnimDecoderDelete(animation->decoder);
    image_free(animation->input);
    image_free(animation);
}

int decode_load_webp_anim(const wchar_t* path, GpImage** out, WebpAnimation** out_animation, uint32_t* first_delay)
{
    *out = nullptr;
    if (out_animation)
        *out_animation = nullptr;
    uint64_t size = 0;
    uint8_t* bytes = read_webp_file(path, &size);
    WebPBitstreamFeatures features;
    // Null bytes covers every case of a file that cannot be opened, lacks the WebP head, has a
    // size out of range or fails to read.
    if (!bytes || WebPGetFeatures(bytes, static_cast<size_t>(size), &features) != VP8_STATUS_OK) {
        image_free(bytes);
        return 1;
    }
    // A still image is decoded from the buffer, which is then freed; its first delay is 0.
    if (!features.has_animation) {
        const int result = decode_webp_to_bitmap(bytes, size, out);
        image_free(bytes);
        if (result == 0 && first_delay)
            *first_delay = 0;
        return result;
    }
    // The canvas size is checked before the animation decoder is built.
    if (features.width <= 0 || features.height <= 0 ||
        !image_size_ok(static_cast<uint32_t>(features.width), static_cast<uint32_t>(features.height))) {
        image_free(bytes);
        return 1;
    }
    // From here on, webp_open_animation owns bytes and frees them itself on failure.
    WebpAnimation* animation = webp_open_animation(bytes, size, features);
    GpImage* image = nullptr;
    uint32_t delay = 0;
    bool ok = animation && image_create_argb32(animation->canvas_width, animation->canvas_height, &image) &&
              decode_webp_next_frame(animation, image, &delay) == 1;
    if (ok) {
        *out = image;
        image = nullptr;
        if (first_delay)
            *first_delay = delay;
        // A record is handed out only for more than one frame; a single-frame record, or any
        // record when out_animation is null, is freed below.
        if (out_animation && animation->frame_count > 1) {
            *out_animation = animation;
            animation = nullptr;
        }
    }
    image_dispose(image);
    decode_webp_free(animation);
    return ok ? 0 : 1;
}

int decode_load_webp(const wchar_t* path, GpImage** out)
{
    return decode_load_webp_anim(path, out, nullptr, nullptr);
}
