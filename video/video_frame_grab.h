// Video frames for thumbnails: through the external tools, and through the
// video-preview child. Both run on thumbnail worker threads and give up when
// the worker's batch is superseded.
#pragma once

#include <cstdint>

#include <windows.h>
#include <gdiplus.h>

// False while this build cannot take video frames at all: the thumbnail
// producer then neither tries nor records a failure (a failure marker would
// keep the video without a preview once frames can be taken).
bool video_frame_grabs_available(void);

// True with a new bitmap whose longer side is 196 (*out null first).
bool video_ffmpeg_grab_frame(const wchar_t* path, Gdiplus::GpImage** out);

// True with a new bitmap whose longer side is `box` (*out null first).
bool video_preview_via_child(const wchar_t* path, Gdiplus::GpImage** out, uint32_t box);
