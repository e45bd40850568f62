/*
 * Loads AVIF stills and image sequences through libavif and turns each frame into 32-bit BGRA
 * pixels. decode_load_avif_anim reads the whole file into a buffer that the AvifAnimation record
 * then owns. avif_open_owned configures and parses a decoder over that buffer, and
 * decode_avif_render_next_frame or decode_avif_next_frame then take one frame at a time. The
 * record carries the state between calls: the first image's size that every later frame must
 * match, the loop count, the lazily made frame buffer and the ended flag. Calls go open, frames,
 * then decode_avif_free.
 */
#include "decode/decode_avif.h"

#include <cstring>

#include <avif/avif.h>

#include "decode/animation_rules.h"
#include "decode/decode_file.h"
#include "image/image_alloc.h"
#include "image/image_gdiplus.h"
#include "image/image_limits.h"

using namespace Gdiplus;

namespace {

// Given to libavif as imageCountLimit and checked again on imageCount after parsing, so
// frame_count always stays within 1..100,000.
constexpr uint32_t kMaxImages = 100000;
// Below a million pixels thread start-up costs more than it saves.
constexpr uint64_t kThreadedPixels = 1000000;

// Once ended is set, avif_advance and decode_avif_render_next_frame answer 0, so a failure shows
// as -1 once and as "ended" afterwards.
void end_with(AvifAnimation* animation) { animation->ended = 1; }

// Takes ownership of input (freed with image_free on every path).
AvifAnimation* avif_open_owned(uint8_t* input, uint64_t size)
{
    // Zeroed, so frame and decoder start null and decode_avif_free can release a half-built record
    // on any failure path below.
    auto* animation = static_cast<AvifAnimation*>(image_alloc_array_zeroed(1, sizeof(AvifAnimation)));
    if (!animation) {
        image_free(input);
        return nullptr;
    }
    // Stored before anything can fail, so the decode_avif_free call below also releases the input
    // this function took ownership of.
    animation->input = input;
    animation->input_size = size;
    avifDecoder* decoder = avifDecoderCreate();
    animation->decoder = decoder;
    bool ok = decoder != nullptr && size >= 1 && size <= kDecodePngAvifWebpMaxBytes;
    if (ok) {
        decoder->codecChoice = AVIF_CODEC_CHOICE_DAV1D;
        // Starts at the processor count and drops to 1 below for small images.
        decoder->maxThreads = static_cast<int>(decode_thread_count());
        decoder->ignoreExif = AVIF_TRUE;
        decoder->ignoreXMP = AVIF_TRUE;
        decoder->imageSizeLimit = static_cast<uint32_t>(kImageMaxPixels);
        decoder->imageDimensionLimit = kImageMaxSide;
        decoder->imageCountLimit = kMaxImages;
        // The decoder reads straight from input and keeps no copy, so input must outlive it;
        // decode_avif_free destroys the decoder first. Only the first image is checked here; every
        // later frame is checked in avif_advance.
        ok = avifDecoderSetIOMemory(decoder, input, static_cast<size_t>(size)) == AVIF_RESULT_OK &&
             avifDecoderParse(decoder) == AVIF_RESULT_OK && decoder->imageCount >= 1 &&
             static_cast<uint32_t>(decoder->imageCount) <= kMaxImages && decode_avif_image_acceptable(decoder->image);
    }
    if (ok) {
        animation->width = decoder->image->width;
        animation->height = decoder->image->height;
        animation->frame_count = static_cast<uint32_t>(decoder->imageCount);
        // For example, 800 x 600 = 480,000 pixels decodes on one thread, while 1920 x 1080 =
        // 2,073,600 keeps the full count.
        if (static_cast<uint64_t>(animation->width) * animation->height < kThreadedPixels)
            decoder->maxThreads = 1;
    } else {
        decode_avif_free(animation);
        animation = nullptr;
    }
    return animation;
}

// Steps 1-3 and 5 of a frame: the next decoded image in decoder->image, its
// delay in *delay_ms. 1, 0 (ended) or -1 (error, record ended).
int avif_advance(AvifAnimation* animation, uint32_t* delay_ms)
{
    if (animation->ended)
        return 0;
    avifDecoder* decoder = animation->decoder;
    // Before the first frame libavif holds imageIndex at -1. With imageCount 3, the call after
    // frame 2 finds 2 >= 2 and asks decode_avif_should_restart, which counts loops in
    // loops_played. A reset places the decoder before frame 0 again.
    if (decoder->imageIndex >= decoder->imageCount - 1) {
        if (!decode_avif_should_restart(animation->frame_count, decoder->repetitionCount, &animation->loops_played)) {
            end_with(animation);
            return 0;
        }
        if (avifDecoderReset(decoder) != AVIF_RESULT_OK) {
            end_with(animation);
            return -1;
        }
    }
    const avifImage* image = nullptr;
    // Each frame is checked again, and its size must equal the first image's, because the frame
    // buffer and the target bitmap were both sized from it. The delay conversion can also refuse a
    // duration.
    bool ok = avifDecoderNextImage(decoder) == AVIF_RESULT_OK && (image = decoder->image) != nullptr &&
              decode_avif_image_acceptable(image) && image->width == animation->width &&
              image->height == animation->height && image->yuvPlanes[AVIF_CHAN_Y] != nullptr &&
              decode_avif_delay_ms(decoder->imageTiming.duration, delay_ms);
    if (!ok) {
        end_with(animation);
        return -1;
    }
    return 1;
}

// Converts the current frame into BGRA rows at pixels with row_bytes each.
bool avif_convert(AvifAnimation* animation, uint8_t* pixels, uint32_t row_bytes)
{
    // Writes 8-bit BGRA with straight alpha, the byte order of a 32-bit ARGB bitmap in memory.
    // rowBytes lets it write either into the tight frame buffer or into a locked bitmap with its
    // own stride.
    const avifImage* image = animation->decoder->image;
    avifRGBImage rgb;
    avifRGBImageSetDefaults(&rgb, image);
    rgb.width = image->width;
    rgb.height = image->height;
    rgb.depth = 8;
    rgb.format = AVIF_RGB_FORMAT_BGRA;
    rgb.chromaUpsampling = AVIF_CHROMA_UPSAMPLING_AUTOMATIC;
    rgb.alphaPremultiplied = AVIF_FALSE;
    rgb.maxThreads = animation->decoder->maxThreads;
    rgb.pixels = pixels;
    rgb.rowBytes = row_bytes;
    return avifImageYUVToRGB(image, &rgb) == AVIF_RESULT_OK;
}

// Converts the current frame into the record's frame buffer, made on first use.
bool avif_convert_to_frame(AvifAnimation* animation)
{
    // Allocated once and reused by every later frame; width x height is multiplied in 64 bits
    // before the 4-byte element size is applied.
    if (!animation->frame)
        animation->frame = static_cast<uint8_t*>(
            image_alloc_array(static_cast<uint64_t>(animation->width) * animation->height, 4));
    return animation->frame && avif_convert(animation, animation->frame, 4 * animation->width);
}

}  // namespace

// Copies the image's properties into a DecodeAvifTraits so that decode_avif_traits_acceptable,
// which needs no libavif types, makes the decision.
bool decode_avif_image_acceptable(const avifImage* image)
{
    if (!image)
        return false;
    DecodeAvifTraits traits{};
    traits.width = image->width;
    traits.height = image->height;
    traits.depth = image->depth;
    // Only whether an ICC profile exists is passed on, as 1 or 0, not its size.
    traits.icc_size = image->icc.size > 0 ? 1 : 0;
    traits.color_primaries = image->colorPrimaries;
    traits.transfer = image->transferCharacteristics;
    if (image->transformFlags & AVIF_TRANSFORM_PASP)
        traits.transform_flags |= DECODE_AVIF_TRANSFORM_PASP;
    if (image->transformFlags & AVIF_TRANSFORM_CLAP)
        traits.transform_flags |= DECODE_AVIF_TRANSFORM_CLAP;
    if (image->transformFlags & AVIF_TRANSFORM_IROT)
        traits.transform_flags |= DECODE_AVIF_TRANSFORM_IROT;
    if (image->transformFlags & AVIF_TRANSFORM_IMIR)
        traits.transform_flags |= DECODE_AVIF_TRANSFORM_IMIR;
    if (image->transformFlags & ~static_cast<avifTransformFlags>(AVIF_TRANSFORM_PASP | AVIF_TRANSFORM_CLAP |
                                                                 AVIF_TRANSFORM_IROT | AVIF_TRANSFORM_IMIR))
        traits.transform_flags |= DECODE_AVIF_TRANSFORM_CLAP;  // any transform not known here is refused
    traits.pasp_h = image->pasp.hSpacing;
    traits.pasp_v = image->pasp.vSpacing;
    return decode_avif_traits_acceptable(traits);
}

// The bytes are copied, so the caller's buffer may be freed as soon as this returns.
AvifAnimation* decode_avif_open(const uint8_t* bytes, uint64_t size)
{
    if (!bytes || size < 1 || size > kDecodePngAvifWebpMaxBytes)
        return nullptr;
    auto* input = static_cast<uint8_t*>(image_alloc_array(size, 1));
    if (!input)
        return nullptr;
    std::memcpy(input, bytes, static_cast<size_t>(size));
    return avif_open_owned(input, size);
}

int decode_avif_next_frame(AvifAnimation* animation, const uint8_t** frame, uint32_t* delay_ms)
{
    if (!animation)
        return -1;
    // *frame is written only when a frame was really produced.
    const int step = avif_advance(animation, delay_ms);
    if (step != 1)
        return step;
    if (!avif_convert_to_frame(animation)) {
        end_with(animation);
        return -1;
    }
    *frame = animation->frame;
    return 1;
}

int decode_avif_render_next_frame(AvifAnimation* animation, GpImage* target, uint32_t* delay_ms)
{
    if (!animation || !target)
        return -1;
    // Answers before locking, so an ended record leaves the bitmap untouched.
    if (animation->ended)
        return 0;
    ImageLock lock;
    PixelView view;
    if (!image_lock_view(target, kImageLockWrite, &lock, &view))
        return -1;
    int result = -1;
    // A size mismatch keeps result at -1 without advancing the decoder.
    if (view.width == animation->width && view.height == animation->height) {
        result = avif_advance(animation, delay_ms);
        if (result == 1) {
            // The very first frame goes straight into the (fresh) bitmap, so a
            // still image never needs a second frame-sized buffer. Later frames
            // pass through the frame buffer: a frame that fails to convert then
            // leaves the last good one on screen.
            const bool first = animation->decoder->imageIndex == 0 && animation->loops_played == 0;
            bool ok;
            // A stride that is negative or does not fit rowBytes falls back to the frame buffer,
            // which is then copied row by row.
            if (first && view.stride > 0 && view.stride <= UINT32_MAX) {
                ok = avif_convert(animation, view.data, static_cast<uint32_t>(view.stride));
            } else {
                ok = avif_convert_to_frame(animation);
                // The frame buffer rows are tight: with width 100, row y starts at byte 400 x y.
                for (uint32_t y = 0; ok && y < view.height; ++y)
                    std::memcpy(image_view_row(view, y), animation->frame + static_cast<uint64_t>(y) * 4 * view.width,
                                4ull * view.width);
            }
            if (!ok) {
                end_with(animation);
                result = -1;
            }
        }
    }
    // A failed unlock turns even a decoded frame into -1, although the decoder has already moved
    // on.
    if (!image_unlock_view(&lock))
        result = -1;
    return result;
}

// The decoder is destroyed before input is freed, because it reads from input.
void decode_avif_free(AvifAnimation* animation)
{
    if (!animation)
        return;
    if (animation->decoder)
        avifDecoderDestroy(animation->decoder);
    image_free(animation->frame);
    image_free(animation->input);
    image_free(animation);
}

int decode_load_avif_anim(const wchar_t* path, GpImage** out, AvifAnimation** out_animation, uint32_t* first_delay)
{
    *out = nullptr;
    if (out_animation)
        *out_animation = nullptr;
    HANDLE file = decode_file_open(path, FILE_SHARE_READ);
    uint8_t head[12];
    uint32_t got = 0;
    uint64_t size = 0;
    uint8_t* input = nullptr;
    AvifAnimation* animation = nullptr;
    GpImage* image = nullptr;
    uint32_t delay = 0;
    // The 12-byte head and the "ftyp" box type at bytes 4-7 reject files that are not AVIF before
    // the whole file is read.
    bool ok = file != INVALID_HANDLE_VALUE && decode_file_read_head(file, head, sizeof head, &got) &&
              got == sizeof head && std::memcmp(head + 4, "ftyp", 4) == 0 && decode_file_size(file, &size) &&
              size >= 12 && size <= kDecodePngAvifWebpMaxBytes &&
              (input = static_cast<uint8_t*>(image_alloc_array(size, 1))) != nullptr &&
              decode_file_read(file, 0, input, size);
    decode_file_close(file);
    if (ok) {
        // avif_open_owned takes input on every path, so input is cleared at once to keep the
        // image_free below from freeing it a second time.
        animation = avif_open_owned(input, size);
        input = nullptr;
        ok = animation != nullptr && image_create_argb32(animation->width, animation->height, &image) &&
             decode_avif_render_next_frame(animation, image, &delay) == 1;
    }
    if (ok) {
        *out = image;
        image = nullptr;
        if (first_delay)
            *first_delay = delay;
        // A single-frame file hands out no record, and the cleanup below frees it.
        if (out_animation && animation->frame_count > 1) {
            *out_animation = animation;
            animation = nullptr;
        }
    }
    // Success has cleared every pointer the caller now owns, so only leftovers are released here.
    image_dispose(image);
    decode_avif_free(animation);
    image_free(input);
    return ok ? 0 : 1;
}

int decode_load_avif(const wchar_t* path, GpImage** out)
{
    return decode_load_avif_anim(path, out, nullptr, nullptr);
}

uint32_t decode_thread_count(void)
{
    DWORD_PTR process_mask = 0, system_mask = 0;
    uint32_t count = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask) && process_mask != 0) {
        // m &= m - 1 clears the lowest set bit on each pass: mask 1011 in binary takes three
        // passes, giving 3.
        for (DWORD_PTR m = process_mask; m; m &= m - 1)
            ++count;
    } else {
        SYSTEM_INFO info = {};
        GetSystemInfo(&info);
        count = info.dwNumberOfProcessors;
    }
    if (count == 0)
        count = 1;
    return count > 8 ? 8 : count;
}
