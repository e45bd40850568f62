// The PNG writer: RGBA pixels in, the smallest PNG of a table of LodePNG
// trials out, passed through the PNG optimiser and kept from it only when it
// is smaller and shows the same pixels.
//
//   uint8_t* png = nullptr; size_t png_size = 0;
//   if (encode_png_write(rgba, w, h, 8, source, source_size, level, &png, &png_size) == 0) {
//       ... write png_size bytes ...
//       image_free(png);
//   }
//
// Runs on a worker thread; polls the process-wide cancel flag
// (core/cancel_flag.h) and publishes its stages (save/encode_progress.h).
// Shows no messages.
#pragma once

#include <cstddef>
#include <cstdint>

struct LodePNGCompressSettings;

// One row of the trial table: zlib's level and strategy (0 default,
// 1 filtered, 3 run-length) and LodePNG's filter strategy (0..4 one fixed
// filter type, 5 minimum sum, 6 entropy) with its filter_palette_zero.
struct PngTrialRow {
    int32_t zlib_level;
    int32_t zlib_strategy;
    int32_t filter_strategy;
    int32_t filter_palette_zero;
};

constexpr int kPngTrialRows = 18;
extern const PngTrialRow kPngTrialTable[kPngTrialRows];

// Trials run at a level 0..6: 1, 2, 4, 7, 10, 14, 18 (the first rows of the
// table); 0 for a level outside 0..6.
int encode_png_trial_count(int32_t level);

// LodePNG's zlib hook: a zlib stream of `data` at the level and strategy of
// the PngTrialRow that settings->custom_context points at, fed in steps of
// 256 KiB with the cancel flag tested before each. 0 with a malloc block
// (LodePNG frees it) and its size; 83 on any failure, cancel included.
unsigned encode_png_deflate(unsigned char** out, size_t* out_size, const unsigned char* data, size_t data_size,
                            const LodePNGCompressSettings* settings);

// Writes RGBA pixels (depth 8 or 16 bits per channel, 16-bit samples
// big-endian, rows packed) as PNG. source_png (may be null), when given, is
// the PNG file these pixels came from: it must decode to exactly these
// pixels; it is the first candidate (so the result is never larger than it)
// and its ancillary chunks and interlace method are written again by every
// trial. Level 0..6 sets the number of trials and the optimiser preset.
// 0 on success with a new block in *bytes_out (free with image_free) and its
// size; 1 on failure or cancel with *bytes_out null and *size_out 0.
int32_t encode_png_write(const uint8_t* pixels, uint32_t width, uint32_t height, int32_t depth,
                         const uint8_t* source_png, size_t source_png_size, int32_t level, uint8_t** bytes_out,
                         size_t* size_out);

// The PNG optimiser as the writer reaches it: its two entry points.
struct PngOptimizer {
    int32_t (*optimize)(const uint8_t* png, size_t png_size, int32_t level, uint8_t** bytes_out, size_t* size_out);
    void (*release)(uint8_t* pointer, size_t length);
};

// encode_png_write with another optimiser (tests hand in stand-ins);
// encode_png_write passes tamsel_png_optimize and tamsel_png_optimize_free.
int32_t encode_png_write_with(const PngOptimizer* optimizer, const uint8_t* pixels, uint32_t width, uint32_t height,
                              int32_t depth, const uint8_t* source_png, size_t source_png_size, int32_t level,
                              uint8_t** bytes_out, size_t* size_out);
