/*
 * Pure helpers for the encoder front ends: the optional progress call, argument checks, and the
 * mapping from quality, level, lossless and threads to AVIF and WebP library settings. No state is
 * kept.
 */
#include "save/encode_options.h"

void encode_progress(const EncodeOptions& options, uint32_t stage, uint32_t done, uint32_t total)
{
    if (options.progress)
        options.progress(options.progress_context, stage, done, total);
}

uint32_t encode_thread_count(uint32_t cpu_choice, uint32_t cpu_count)
{
    // 0 means Auto: a choice of 0 with 8 CPUs gives 8, while a choice of 3 gives 3.
    return cpu_choice != 0 ? cpu_choice : cpu_count;
}

bool encode_avif_args_ok(uint32_t width, uint32_t height, uint64_t stride, int32_t quality, int32_t level,
                         int32_t threads)
{
    if (width < 1 || width > kEncodeAvifMaxSide || height < 1 || height > kEncodeAvifMaxSide)
        return false;
    if (static_cast<uint64_t>(width) * height > kEncodeAvifMaxPixels)
        return false;
    // Stride is 64-bit and compared with 4ull * width, so width 32768 needs at least 131072 bytes
    // and nothing overflows.
    if (stride < 4ull * width)
        return false;
    if (quality < 1 || quality > 100)
        return false;
    return threads >= 1 && threads <= 64 && level >= 0 && level <= 6;
}

AvifEncodeSettings encode_avif_settings(int32_t quality, int32_t level, int32_t lossless, int32_t threads)
{
    AvifEncodeSettings settings{};
    settings.matrix_coefficients = lossless ? 0 : 6;
    settings.colour_primaries = 1;
    settings.transfer_characteristics = 13;
    settings.quality = lossless ? 100 : quality;
    settings.quality_alpha = 100;
    // Levels 0..6 map to speeds 10..4; for example, level 2 gives speed 8.
    settings.speed = 10 - level;
    settings.max_threads = threads;
    settings.auto_tiling = threads != 1;
    return settings;
}

bool encode_output_size_ok(uint64_t size) { return size >= 1 && size <= kEncodeMaxOutput; }

WebpEncodeSettings encode_webp_settings(int32_t quality, int32_t level, int32_t lossless, int32_t threads)
{
    WebpEncodeSettings settings{};
    settings.lossless = lossless;
    settings.quality = lossless ? 100.0f : static_cast<float>(quality);
    settings.method = level;
    // Only whether more than one thread is allowed reaches libwebp: threads 2 and 64 both give
    // thread_level 1.
    settings.thread_level = threads > 1 ? 1 : 0;
    settings.exact = 1;
    return settings;
}

bool encode_webp_size_ok(uint32_t width, uint32_t height)
{
    return width >= 1 && width <= kEncodeWebpMaxSide && height >= 1 && height <= kEncodeWebpMaxSide;
}

bool encode_preview_outputs_ok(bool image_given, bool bitmap_given) { return image_given == bitmap_given; }
