// AVIF through libavif with dav1d: still images and image sequences.
//
// An animation record owns a copy of the file and the decoder; the loader
// renders the first frame, and the viewer's animation timer renders each
// next frame into the shown bitmap:
//
//   GpImage* image; AvifAnimation* animation; uint32_t delay;
//   if (decode_load_avif_anim(path, &image, &animation, &delay) == 0) {
//       ... show image; while animation: wait delay ms,
//           decode_avif_render_next_frame(animation, image, &delay) == 1 ...
//       decode_avif_free(animation);
//   }
#pragma once

#include <cstdint>

#include <windows.h>
#include <gdiplus.h>

struct avifDecoder;
struct avifImage;

// One heap block, owned by its loader and then by the viewer's document.
struct AvifAnimation {
    uint8_t* input;          // the system's own copy of the whole file (1 byte to 1 GiB)
    uint64_t input_size;
    uint8_t* frame;          // width x height x 4 bytes of BGRA; made on first use by decode_avif_next_frame
    avifDecoder* decoder;    // reads from input
    uint32_t width, height;  // the first image's size; every frame must have it
    uint32_t frame_count;    // 1..100,000
    uint32_t loops_played;
    uint32_t ended;          // set when playback ended or failed; later requests answer "ended"
};

// 0 with a new 32-bit ARGB bitmap of the first frame in *out, the frame's
// delay in *first_delay and, when the file has more than one frame, the
// animation record in *out_animation (else null); 1 on any failure (also a
// file that is not AVIF: bytes 4-7 must be "ftyp" and the file 12 bytes to
// 1 GiB). out_animation may be null to decode the first frame only.
int decode_load_avif_anim(const wchar_t* path, Gdiplus::GpImage** out, AvifAnimation** out_animation,
                          uint32_t* first_delay);

// The first frame only; 0 or 1.
int decode_load_avif(const wchar_t* path, Gdiplus::GpImage** out);

// A record over a copy of the bytes (1 byte to 1 GiB), parsed and positioned
// before the first frame; null when libavif refuses the file, it has no
// frame or more than 100,000, or its first image fails
// decode_avif_image_acceptable.
AvifAnimation* decode_avif_open(const uint8_t* bytes, uint64_t size);

// Decodes the next frame into the record's frame buffer: 1 with *frame
// pointing to it (width x height BGRA, 4 x width bytes per row) and the
// frame's delay in *delay_ms; 0 when playback has ended (the repetition
// count is honoured: a count of n plays n + 1 times, a negative one loops
// forever); -1 on an error, which ends the record.
int decode_avif_next_frame(AvifAnimation* animation, const uint8_t** frame, uint32_t* delay_ms);

// Decodes the next frame straight into target, which must be a 32-bit
// bitmap of the record's size: 1, 0 or -1 as above. A target of another size
// answers -1 without touching the record.
int decode_avif_render_next_frame(AvifAnimation* animation, Gdiplus::GpImage* target, uint32_t* delay_ms);

// True when the system shows this decoded image (decode/animation_rules.h).
bool decode_avif_image_acceptable(const avifImage* image);

// Frees the decoder, frame buffer, input copy and record. Null is allowed.
void decode_avif_free(AvifAnimation* animation);

// Processors of the process's affinity mask (or of the system when the mask
// cannot be read), 1 to 8.
uint32_t decode_thread_count(void);
