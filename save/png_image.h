// PNG output of the web-export tool: a GDI+ image or the source file's own
// PNG bytes, optionally reduced to 256 colours, written through
// encode_png_write into a stream.
//
//   if (encode_png_image(image, source_bytes, level, stream, lossless) != 0)
//       ... the caller words the failure ...
//
// Runs on a worker thread; shows no messages.
#pragma once

#include <cstdint>

#include <windows.h>
#include <gdiplus.h>
#include <objidl.h>

#include "image/source_bytes.h"

// Exactly one pixel source is used: source_bytes (the retained bytes of a
// source PNG; may be null) when given, decoded as PNG at its own depth,
// else the GDI+ image (then 8 bits per channel). Lossless output carries
// the source file's chunks and is never larger than it; lossy output
// (lossless false) is quantised to at most 256 colours, 8 bits per channel,
// without any of the source's chunks. Level 0..6 as for encode_png_write.
// The PNG (at most 1 GiB) is written into stream at its current position.
// 0 on success, 1 on any failure, a short write and a cancel included.
int32_t encode_png_image(Gdiplus::GpImage* image, SourceBytes* source_bytes, int32_t level, IStream* stream,
                         bool lossless);
