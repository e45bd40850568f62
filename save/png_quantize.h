// Median-cut colour reduction to at most 256 colours for lossy PNG output.
//
//   uint8_t* reduced = nullptr;
//   if (encode_png_quantize(rgba, width * height, 8, &reduced) == 0) {
//       ... reduced holds RGBA 8-bit pixels of at most 256 colours ...
//       image_free(reduced);
//   }
//
// Colours are counted in 524,288 bins of a 19-bit key (5 bits each of R, G,
// B and a 4-step alpha level); boxes of bins are cut at the population
// median of their widest channel. Translucent and opaque colours never share
// a box; fully transparent pixels all become (0, 0, 0, 0), palette index 0.
// Polls the process-wide cancel flag every 16,384 pixels.
#pragma once

#include <cstdint>

// One histogram bin. Sums and counts reach 64,000,000 x 255 = 1.6e10 at the
// largest image, beyond 32 bits: they are 64-bit.
struct QuantBin {
    uint64_t count;
    uint64_t sum[4];   // R, G, B, A
    uint8_t mean[4];   // rounded channel means
    uint16_t palette;  // palette index assigned
};

// A box: the keys key_list[first .. first + length) and what measuring found.
struct QuantBox {
    uint32_t first;
    uint32_t length;
    uint64_t population;
    int32_t channel;   // split channel 0..3 (R, G, B, A)
    uint8_t minimum;   // of the split channel's bin means
    uint8_t maximum;
    uint64_t priority;  // population x weighted range; 0 for 0 or 1 keys
};

constexpr uint32_t kQuantBins = 524288;

// The bin key of an RGBA pixel: bits 0-4 R >> 3, 5-9 G >> 3, 10-14 B >> 3,
// 15-18 the alpha level (15 when A = 255, 14 when A > 239, else A >> 4).
uint32_t encode_quant_key(const uint8_t rgba[4]);

// Fills the box's population, split channel, its range and priority from
// the bins of its keys.
void encode_quant_box_measure(QuantBox* box, const uint32_t* key_list, const QuantBin* bins);

// Reduces pixel_count RGBA pixels (depth 8 or 16 bits per channel; of a
// 16-bit sample only its first, high byte counts) to at most 256 colours.
// 0 with a new image_alloc_array block of pixel_count RGBA 8-bit pixels in
// *result; 1 on failure or cancel (*result null).
int32_t encode_png_quantize(const uint8_t* pixels, uint64_t pixel_count, int32_t depth, uint8_t** result);
