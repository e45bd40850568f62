// The settings of one AVIF, WebP, PNG or JPEG encode request, filled by every
// caller of the encoder front ends (Tamsel's live job, the viewer's Save as,
// the save with options, batch conversion), and the pure decisions the AVIF
// and WebP front ends take from them. No Win32 here.
//
//   EncodeOptions options;
//   options.format = kEncodeFormatWebp;
//   options.quality = 80;
//   options.level = 4;
//   options.threads = encode_thread_count(cpu_choice, cpu_count);
//   options.progress = my_progress;          // optional; called from encoder threads
//   options.progress_context = &my_state;
//   encode_webp_image(image, options, stream, nullptr, nullptr);
//
// The record is read only by the encoders; the caller owns it and keeps it
// alive for the whole call (libwebp's progress hook reaches it through the
// picture).
#pragma once

#include <cstdint>

// Format numbers of the encode requests (Tamsel's numbering).
constexpr int32_t kEncodeFormatJpeg = 0;
constexpr int32_t kEncodeFormatWebp = 1;
constexpr int32_t kEncodeFormatPng = 2;
constexpr int32_t kEncodeFormatAvif = 3;

// Stages an encoder publishes through the progress callback.
constexpr uint32_t kEncodeStagePreparing = 0;
constexpr uint32_t kEncodeStageEncoding = 1;
constexpr uint32_t kEncodeStagePngVariant = 2;
constexpr uint32_t kEncodeStageOptimiser = 3;
constexpr uint32_t kEncodeStageVerifying = 4;
constexpr uint32_t kEncodeStagePreview = 5;
constexpr uint32_t kEncodeStageReducing = 6;
constexpr uint32_t kEncodeStageFinalizing = 7;

// Receives the encoder's stage and, when total is not 0, done of total. It is
// called on the encoding thread and, for WebP, possibly on libwebp's worker
// thread, so it must only do thread-safe work (Tamsel exchanges one atomic
// word). It cannot stop an encode: cancelling goes through g_cancel
// (core/cancel_flag.h).
using EncodeProgressFn = void (*)(void* context, uint32_t stage, uint32_t done, uint32_t total);

struct EncodeOptions {
    int32_t format = kEncodeFormatAvif;
    int32_t quality = 100;  // 1..100; the encoders use 100 when lossless is set
    int32_t level = 4;      // 0..6: AVIF effort (speed 10 - level), WebP method, PNG level
    int32_t lossless = 0;   // 0 or 1
    int32_t threads = 1;    // 1..64: AVIF encoder threads; for WebP only "above 1" matters
    uint32_t generation = 0;          // Tamsel only: the job generation of this snapshot
    uint32_t width = 0, height = 0;   // Tamsel only: size of the source snapshot
    EncodeProgressFn progress = nullptr;  // may be null: nothing is published
    void* progress_context = nullptr;     // handed to progress unchanged
};

// Calls the options' progress callback when there is one.
void encode_progress(const EncodeOptions& options, uint32_t stage, uint32_t done, uint32_t total);

// Encoder threads for Tamsel's jobs: the CPU count chosen in its CPU box when
// the choice is not 0 ("Auto"), else the process's CPU count.
uint32_t encode_thread_count(uint32_t cpu_choice, uint32_t cpu_count);

// ---- AVIF ----------------------------------------------------------------

constexpr uint32_t kEncodeAvifMaxSide = 32768;
constexpr uint64_t kEncodeAvifMaxPixels = 64000000;
// Encoded output of either format: 1 byte to 1 GiB.
constexpr uint64_t kEncodeMaxOutput = 0x40000000;

// What the AVIF front end sets on libavif and libaom.
struct AvifEncodeSettings {
    uint32_t matrix_coefficients;      // 0 identity (lossless) or 6 BT.601
    uint32_t colour_primaries;         // 1 BT.709
    uint32_t transfer_characteristics; // 13 sRGB
    int32_t quality;                   // 100 when lossless, else the quality asked for
    int32_t quality_alpha;             // always 100
    int32_t speed;                     // 10 - level
    int32_t max_threads;
    bool auto_tiling;                  // exactly when more than one thread is allowed
};

// The argument checks of encode_avif_from_bgra, in its order: width and
// height 1..32768, at most 64,000,000 pixels, stride at least 4 x width,
// quality 1..100, threads 1..64, level 0..6.
bool encode_avif_args_ok(uint32_t width, uint32_t height, uint64_t stride, int32_t quality, int32_t level,
                         int32_t threads);

// The settings for arguments that passed encode_avif_args_ok. YUV is always
// 4:4:4 and full range; lossless means the identity matrix with quality 100.
AvifEncodeSettings encode_avif_settings(int32_t quality, int32_t level, int32_t lossless, int32_t threads);

// Size of an encoded result the front ends accept: 1 byte to 1 GiB.
bool encode_output_size_ok(uint64_t size);

// ---- WebP ----------------------------------------------------------------

// Each side at most this (libwebp's own limit; 16384 is refused).
constexpr uint32_t kEncodeWebpMaxSide = 16383;

// What the WebP front end changes on libwebp's default configuration; the
// library's own validation then judges the values.
struct WebpEncodeSettings {
    int32_t lossless;
    float quality;         // 100 when lossless, else the quality asked for
    int32_t method;        // the level
    int32_t thread_level;  // 1 when more than one thread is allowed
    int32_t exact;         // always 1: colour under fully transparent pixels is kept
};

WebpEncodeSettings encode_webp_settings(int32_t quality, int32_t level, int32_t lossless, int32_t threads);

// Width and height 1..16383.
bool encode_webp_size_ok(uint32_t width, uint32_t height);

// The two preview outputs are both given or both absent.
bool encode_preview_outputs_ok(bool image_given, bool bitmap_given);
