// The arithmetic of exposure fusion, without Win32: per-pixel weights
// (contrast, saturation, well-exposedness), Gaussian and Laplacian pyramids
// with mirrored borders, the pixel hash that notices a file changed between
// the two passes, and the final collapse into BGRA pixels.
//
//   FusionState state = {};
//   if (!effect_fusion_state_init(&state, w, h, count, cancelled, job)) ...not enough memory...
//   for each shot i (first pass):  effect_fusion_first_pass(&state, i, pixels, stride);
//   for each shot i (second pass): effect_fusion_second_pass(&state, i, pixels, stride);
//   effect_fusion_collapse(&state, out_pixels, out_stride);
//   effect_fusion_state_free(&state);
//
// Pixels are 32-bit BGRA rows of the shot's width; a stride is the signed
// distance in bytes from one row to the next (negative for bottom-up
// locks). Colours in the pyramids are floats 0..1, blue, green, red
// interleaved per pixel. The state belongs to one thread.
#pragma once
#include <cstdint>

constexpr uint32_t kFusionMaxLevels = 16;
constexpr uint32_t kFusionMinShots = 2;
constexpr uint32_t kFusionMaxShots = 32;

// Answers true when the job is cancelled (called from the worker).
typedef bool (*FusionCancelCallback)(void* job);

struct FusionState {
    uint32_t width = 0, height = 0;  // level 0, the shots' size
    uint32_t levels = 0;             // 1..16
    uint32_t level_width[kFusionMaxLevels] = {};
    uint32_t level_height[kFusionMaxLevels] = {};
    uint64_t level_offset[kFusionMaxLevels] = {};  // in pixels from the start of a pyramid
    uint64_t total = 0;                            // T: pixels of all levels

    float* weight_sum = nullptr;  // W: width x height
    float* weights = nullptr;     // T floats
    float* colour = nullptr;      // 3 x T floats
    float* result = nullptr;      // 3 x T floats, zero-filled
    float* scratch = nullptr;     // ((width + 1) / 2) x height x 3 floats
    float exposure[256] = {};     // E[v] = exp(-(v / 255 - 0.5)^2 / 0.08)
    float unit[256] = {};         // v / 255

    uint32_t shot_count = 0;
    uint64_t hash[kFusionMaxShots] = {};
    uint32_t done_first = 0;   // bit i: shot i done in the first pass
    uint32_t done_second = 0;  // bit i: shot i done in the second pass
    bool error = false;
    bool finished = false;
    bool cancelled = false;  // latched answer of the cancel callback

    FusionCancelCallback cancel = nullptr;
    void* job = nullptr;
};

// Bytes the fusion of shots of this size needs: 4 x (5 x w x h + 3 x h x
// ((w + 1) / 2) + 7 x T + 262144), T being the pixels of all pyramid
// levels. 0 when w or h is 0 or above 32768, w x h exceeds 64,000,000, or
// more than 16 levels would be needed.
uint64_t effect_fusion_memory_estimate(uint32_t width, uint32_t height);

// Fills the level sizes and offsets, allocates the five buffers and the
// exposure table for `count` shots of width x height. `cancel` (may be null)
// and `job` answer effect_fusion_progress. False, with nothing allocated,
// for a count outside 2..32, a size the estimate refuses or missing memory.
bool effect_fusion_state_init(FusionState* state, uint32_t width, uint32_t height, uint32_t count,
                              FusionCancelCallback cancel, void* job);

// Frees the buffers (the state may be half-built or already freed) and
// clears the pointers.
void effect_fusion_state_free(FusionState* state);

// i when 0 <= i < n; 0 when n is 1; otherwise reflected at both ends
// without repeating the edge (-1 -> 1, n -> n - 2), periodic beyond.
uint32_t effect_mirror_index(int64_t i, uint32_t n);

// (0.114 B + 0.587 G + 0.299 R) / 255 of a BGRA pixel.
float effect_luma(const uint8_t* pixel);

// The raw weight of pixel (x, y) of a shot of the state's size.
float effect_fusion_weight(const FusionState* state, const uint8_t* pixels, int64_t stride, uint32_t x, uint32_t y);

// Reduces a level of `channels` (1 or 3) interleaved floats, source_width x
// source_height, into target ((w + 1) / 2 x (h + 1) / 2) through the state's
// scratch buffer. False when cancelled (tested per row).
bool effect_fusion_pyramid_reduce(FusionState* state, const float* source, uint32_t source_width,
                                  uint32_t source_height, float* target, uint32_t channels);

// The coarse level (3 channels, level_width x level_height) expanded at
// pixel (x, y) of the level below it, one channel; and the horizontal part
// of that at coarse row `row`.
float effect_fusion_expand_sample(const float* level, uint32_t level_width, uint32_t level_height, uint32_t x,
                                  uint32_t y, uint32_t channel);
float effect_fusion_filter_sample(const float* level, uint32_t level_width, uint32_t row, uint32_t x,
                                  uint32_t channel);

// FNV-1a 64 over blue, green and red of every pixel, row by row, into
// *hash. False when cancelled or the rows are refused (effect_fusion_row_ok
// for shot 0).
bool effect_fusion_hash_rows(FusionState* state, const uint8_t* pixels, int64_t stride, uint64_t* hash);

// False when there is no state, its error or finished flag is set, the shot
// index is not below the count, there are no pixels, |stride| < 4 x width,
// or the job is cancelled.
bool effect_fusion_row_ok(const FusionState* state, uint32_t shot, const uint8_t* pixels, int64_t stride);

// Asks the cancel callback, latches the answer in the state; true when
// cancelled.
bool effect_fusion_progress(FusionState* state);

// True when every pixel has alpha 255 (false also when cancelled: see
// state->cancelled).
bool effect_fusion_opaque(FusionState* state, const uint8_t* pixels, int64_t stride);

// First pass for shot `shot`: hashes it and adds its raw weights to W. A
// shot already done in this pass is skipped (true). False when refused or
// cancelled.
bool effect_fusion_first_pass(FusionState* state, uint32_t shot, const uint8_t* pixels, int64_t stride);

// Second pass for shot `shot` (only after every shot's first pass): checks
// the hash (a different one sets the error flag), builds the shot's weight
// and colour pyramids and adds its weighted Laplacian pyramid to the result.
// A shot already done is skipped (true). False when refused, changed or
// cancelled.
bool effect_fusion_second_pass(FusionState* state, uint32_t shot, const uint8_t* pixels, int64_t stride);

// After every second pass: collapses the result pyramid into BGRA pixels
// (alpha 255) of the state's size and sets the finished flag. False when
// cancelled or a value is not finite (the error flag is then set).
bool effect_fusion_collapse(FusionState* state, uint8_t* pixels, int64_t stride);
