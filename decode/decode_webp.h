// WebP through libwebp: still images (lossy, lossless, alpha) and
// animations through the demuxer's animation decoder.
//
//   GpImage* image; WebpAnimation* animation; uint32_t delay;
//   if (decode_load_webp_anim(path, &image, &animation, &delay) == 0) {
//       ... show image; while animation: wait delay ms,
//           decode_webp_next_frame(animation, image, &delay) == 1 ...
//       decode_webp_free(animation);
//   }
#pragma once

#include <cstdint>

#include <windows.h>
#include <gdiplus.h>

struct WebPAnimDecoder;

// One heap block, owned by its loader and then by the viewer's document.
struct WebpAnimation {
    uint8_t* input;            // the system's own copy of the whole file
    uint64_t input_size;
    WebPAnimDecoder* decoder;  // over a demuxer of input, output BGRA
    uint32_t canvas_width, canvas_height;
    uint32_t loop_count;       // 0 endless
    uint32_t background;       // background colour as libwebp reports it
    uint32_t frame_count;
    uint32_t frames_shown;     // frames delivered since the last restart
    uint32_t loops_played;
    int32_t last_timestamp;    // end time of the previous frame in ms, 0 after a restart
    uint32_t ended;
};

// 0 with a new 32-bit ARGB bitmap of the (first) frame in *out, its delay in
// *first_delay and, for an animation of more than one frame, the record in
// *out_animation (else null); 1 on any failure, also for a file that is not
// WebP ("RIFF" at 0 and "WEBP" at 8, 1 byte to 1 GiB). out_animation may be
// null to decode the first frame only.
int decode_load_webp_anim(const wchar_t* path, Gdiplus::GpImage** out, WebpAnimation** out_animation,
                          uint32_t* first_delay);

// The first frame only; 0 or 1.
int decode_load_webp(const wchar_t* path, Gdiplus::GpImage** out);

// A still WebP image held in memory as a new 32-bit ARGB bitmap (each side
// at most 32768, at most 64,000,000 pixels); animated files are refused.
// 0 or 1.
int decode_webp_to_bitmap(const uint8_t* bytes, uint64_t size, Gdiplus::GpImage** out);

// Renders the next composed frame into target, which must be a 32-bit bitmap
// of the canvas size: 1 with its delay (at least 10 ms) in *delay_ms; 0 when
// playback has ended (a loop count of n plays exactly n times, 0 forever);
// -1 on an error. A target of another size answers -1 before any frame is
// consumed; a decoding error ends the record.
int decode_webp_next_frame(WebpAnimation* animation, Gdiplus::GpImage* target, uint32_t* delay_ms);

// Frees the decoder, the input copy and the record. Null is allowed.
void decode_webp_free(WebpAnimation* animation);
