// The resize of a GDI+ image: image_resize_target's size, the pixels of
// image_resample_view (image/image_resample.h) in a new 32-bit ARGB bitmap,
// and the resolution rule for the result. Runs on a worker thread (the
// editor's wait dialog, batch conversion); keeps no state between calls.
//
//   GpImage* out = nullptr;
//   uint32_t w = 0, h = 0;
//   int status = image_resize(clone, &options, &job->cancel, &out, &w, &h);
//   // 1: out is a new bitmap of w x h; 0: failed; -1: cancelled
#pragma once

#include <cstdint>

#include <windows.h>
#include <gdiplus.h>

#include "core/cancel_flag.h"
#include "image/image_resample.h"

// 1 success (*out a new bitmap, *out_width x *out_height), 0 failure, -1
// cancelled (cancel may be null). image is not changed; nothing stays
// allocated unless the answer is 1. The result has set dpi's value with set
// dpi on, else the source's resolution per axis, 96 where that is not in
// (0, 100000].
int image_resize(Gdiplus::GpImage* image, const ResizeOptions* options, const CancelFlag* cancel,
                 Gdiplus::GpImage** out, uint32_t* out_width, uint32_t* out_height);
