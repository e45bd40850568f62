// Video frames as small bitmaps: for thumbnails (box 196) through the
// external tools or the video-preview child, and for the player probe
// (box 1) through the child. Both run on thumbnail worker threads (the probe
// on the UI thread) and give up when the worker's batch is superseded.
//
//   Gdiplus::GpImage* frame = nullptr;
//   if (video_ffmpeg_grab_frame(path, &frame) || video_preview_via_child(path, &frame, 196))
//       use(frame);
//   if (frame) Gdiplus::DllExports::GdipDisposeImage(frame);
//
// Every bitmap handed out is a new 32-bit RGB bitmap owned by the caller.
// Seek times, the BMP parser and the other arithmetic: video_frame_rules.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include <windows.h>
#include <gdiplus.h>

// True with a new bitmap whose longer side is 196 (*out null first): ffprobe
// beside the verified ffmpeg gives the duration, ffmpeg then grabs up to
// three frames within 8000 ms, a black one only when nothing better came.
bool video_ffmpeg_grab_frame(const wchar_t* path, Gdiplus::GpImage** out);

// True with a new bitmap whose longer side is `box` (*out null first):
// starts this program as the preview child (5000 ms at most).
bool video_preview_via_child(const wchar_t* path, Gdiplus::GpImage** out, uint32_t box);

// A nearly black frame (see video_pixels_are_black); false for a missing
// bitmap or one that cannot be locked.
bool video_frame_is_black(Gdiplus::GpImage* image);

// Parses a BMP of ffmpeg or the child (video_bmp_parse) and scales it to
// the box. *out null first.
bool video_bmp_to_image(const uint8_t* bytes, size_t length, uint32_t box, Gdiplus::GpImage** out);

// Scales rows of 32-bit pixels (stride negative: the rows run upwards from
// `first_row`) with high-quality bicubic interpolation into a new bitmap
// whose longer side is `box`. False, *out null, when the rows fail
// video_frame_source_ok.
bool video_frame_to_bitmap(const uint8_t* first_row, int32_t stride, uint32_t width, uint32_t height,
                           uint32_t box, Gdiplus::GpImage** out);
