// WebP output through libwebp (lossy or lossless, with alpha).
//
//   EncodeOptions options;            // save/encode_options.h
//   options.quality = 80; options.level = 4; options.lossless = 0;
//   ui_cancel_clear();
//   if (encode_webp_image(image, options, stream, &preview, &preview_bitmap) != 0)
//       ... discard the stream ...
//
// Runs on any thread. A raised g_cancel (core/cancel_flag.h) stops the
// encode at libwebp's next progress point, or right after the pixels are
// copied, or after encoding; the call then fails. The colour under fully
// transparent pixels is kept (libwebp's exact mode).
#pragma once

#include <cstdint>

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include "save/encode_options.h"

struct WebPPicture;

// Encodes a GDI+ bitmap of each side 1..16383 and writes the bytes into
// stream at its current position. The preview outputs follow the rules of
// encode_avif_image (save/encode_avif.h). 0 on success, 1 on any failure or
// cancel.
int encode_webp_image(Gdiplus::GpImage* image, const EncodeOptions& options, IStream* stream,
                      Gdiplus::GpImage** preview_image_out, HBITMAP* preview_bitmap_out);

// libwebp's progress hook: publishes stage 1 with percent of 100 through the
// EncodeOptions that picture->user_data points to (null: nothing is
// published), then answers 0 (abort) when g_cancel is raised, else 1.
int encode_webp_progress(int percent, const WebPPicture* picture);
