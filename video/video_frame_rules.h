// The arithmetic of video frame grabs, free of Win32 so that it is tested
// natively and fuzzed: seek times, the box size, the black-frame test on
// raw rows, the preview BMP (parsing what ffmpeg or the preview child wrote,
// and writing it in the child), the child's arguments and ffprobe's output.
//
//   VideoBmpView view;
//   if (video_bmp_parse(bytes, length, 196, &view))
//       scale view.first_row / view.stride (negative: bottom-up rows)
//
// All sizes are checked in 64 bits before anything is addressed.
#pragma once

#include <cstddef>
#include <cstdint>

// Box of a video thumbnail.
constexpr uint32_t kVideoThumbBox = 196;
// Largest box the preview child accepts.
constexpr uint32_t kVideoPreviewMaxBox = 256;
// Limits of a decoded frame.
constexpr uint32_t kVideoFrameMaxSide = 16384;
constexpr uint64_t kVideoFrameMaxPixels = 64000000;
// Bytes before the pixels of the preview BMP.
constexpr uint32_t kVideoBmpHeaderSize = 54;

// Seek time in ms of attempt 0, 1 or 2 for a clip of `duration_ms`
// (0 = unknown): 5000/15000/0 when unknown, else the first-attempt base,
// the middle and three quarters, each at most duration - 1.
uint64_t video_frame_grab_time(uint64_t duration_ms, int attempt);

// Size of a width x height frame fitted to the box: the longer side is the
// box, the shorter the rounded-down proportional length, at least 1. False
// for a zero box or side, a side above 16,384 or more than 64,000,000 pixels.
bool video_frame_box_size(uint32_t width, uint32_t height, uint32_t box, uint32_t* out_width,
                          uint32_t* out_height);

// The rows handed to the scaling: first row present, stride not INT32_MIN
// and |stride| >= 4 x width, and the size passes video_frame_box_size.
bool video_frame_source_ok(const void* first_row, int32_t stride, uint32_t width, uint32_t height);

// Black-frame test on 32-bit rows (blue, green, red, x): samples on a grid of
// steps width/32+1 and height/32+1 from (0, 0); black when the mean of
// (b+g+r)/3 is at most 6 and at most 2 % of the samples have b+g+r > 50.
// False for a missing row or a zero side.
bool video_pixels_are_black(const uint8_t* first_row, int64_t stride, uint32_t width, uint32_t height);

// A parsed BMP: rows of 4 x width bytes, `first_row` the top image row,
// `stride` negative for bottom-up storage. Points into the parsed bytes.
struct VideoBmpView {
    const uint8_t* first_row;
    int32_t stride;
    uint32_t width, height;
};

// Parses a 32-bit BMP as ffmpeg (bottom-up, maybe bit fields R-G-B) or the
// child (top-down) writes it. Width and |height| at most `box`, the whole
// pixel area inside `length`. False (view untouched) otherwise.
bool video_bmp_parse(const uint8_t* bytes, size_t length, uint32_t box, VideoBmpView* view);

// Bytes of the preview BMP of a width x height frame: 54 + 4 x w x h.
uint64_t video_bmp_size(uint32_t width, uint32_t height);
// Writes the preview BMP (top-down, 32 bits, no padding) into `out`, which
// holds video_bmp_size bytes; rows are read from `first_row` + y x stride.
void video_bmp_write(uint8_t* out, const uint8_t* first_row, int64_t stride, uint32_t width, uint32_t height);

// The first row of a locked sample buffer of `length` bytes holding `height`
// rows `stride` apart (negative: bottom-up, the first image row is the last
// one in memory). False when the stride is INT32_MIN or shorter than a row,
// or the buffer is shorter than 4 x width + (height - 1) x |stride|.
bool video_frame_buffer_first_row(uint8_t* data, uint64_t length, int32_t stride, uint32_t width,
                                  uint32_t height, uint8_t** first_row);

// The preview child's arguments (argv[0] is the program):
//  -1  not the child: fewer than two arguments or argv[1] is not exactly
//      "--vl-video-preview";
//   1  the child with bad arguments (not exactly four, a box that is not a
//      whole decimal 1..256, a path without a video extension);
//   0  good: *box and *path set.
int video_preview_args(int argc, const wchar_t* const* argv, uint32_t* box, const wchar_t** path);

// ffprobe's duration output ("12.000000\n") in ms, truncated; 0 (unknown)
// unless a decimal number above 0 and below 315,360,000 s was read.
uint64_t video_ffprobe_duration_ms(const char* text, size_t length);
