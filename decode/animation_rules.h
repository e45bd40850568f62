// The decisions of the AVIF and WebP front ends that need no library: which
// decoded AVIF images the system shows, frame delays, and when a sequence
// restarts or ends. The front ends (decode/decode_avif.cpp,
// decode/decode_webp.cpp) gather the values from libavif and libwebp.
#pragma once

#include <cstdint>

// What decode_avif_image_acceptable looks at, copied from an avifImage.
enum {
    DECODE_AVIF_TRANSFORM_PASP = 1u << 0,  // pixel aspect ratio box
    DECODE_AVIF_TRANSFORM_CLAP = 1u << 1,  // clean aperture
    DECODE_AVIF_TRANSFORM_IROT = 1u << 2,  // rotation
    DECODE_AVIF_TRANSFORM_IMIR = 1u << 3,  // mirror
};

struct DecodeAvifTraits {
    uint32_t width, height;
    uint32_t depth;             // bits per sample
    uint32_t icc_size;          // bytes of an ICC profile, 0 when none
    uint32_t color_primaries;   // CICP
    uint32_t transfer;          // CICP transfer characteristics
    uint32_t transform_flags;   // DECODE_AVIF_TRANSFORM_*
    uint32_t pasp_h, pasp_v;    // spacing of the pixel aspect ratio box
};

// Shown only when: each side 1..32768 and at most 64,000,000 pixels; 8 bits
// per sample; no ICC profile; primaries 1 (BT.709) or 2 (unspecified);
// transfer 1 (BT.709), 2 (unspecified) or 13 (sRGB); no transform, or only
// a pixel-aspect box with equal non-zero spacings.
bool decode_avif_traits_acceptable(const DecodeAvifTraits& traits);

// Delay of an AVIF frame from its duration in seconds: false for a negative
// or undefined (NaN) duration; else 1000 x seconds rounded to the nearest
// millisecond, at least 10 and at most 2,147,483,647.
bool decode_avif_delay_ms(double seconds, uint32_t* delay_ms);

// At the end of an AVIF sequence: true to restart, false to end. One frame
// always ends; a negative repetition count (endless or unknown) restarts;
// otherwise *loops_played grows by one and the sequence restarts while the
// plays before were below the count, so a count of n plays n + 1 times.
bool decode_avif_should_restart(uint32_t frame_count, int32_t repetition_count, uint32_t* loops_played);

// At the end of an animated WebP: true to restart, false to end. Loop count
// 0 plays endlessly; n > 0 plays exactly n times (*loops_played counts them).
bool decode_webp_should_restart(uint32_t loop_count, uint32_t* loops_played);

// Delay of a WebP frame from its end time and the previous frame's: false
// when the time went backwards, else the difference, at least 10 ms.
bool decode_webp_delay_ms(int32_t timestamp, int32_t last_timestamp, uint32_t* delay_ms);
