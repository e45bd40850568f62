// AVIF output through libavif with the libaom AV1 encoder.
//
//   EncodeOptions options;            // save/encode_options.h
//   options.quality = 80; options.level = 4; options.threads = 4;
//   IStream* stream = nullptr;
//   CreateStreamOnHGlobal(nullptr, TRUE, &stream);
//   if (encode_avif_image(image, options, stream, nullptr, nullptr) != 0)
//       ... discard the stream: it may hold part of the bytes ...
//
// Both functions run on any thread and touch no shared state except the
// options' progress callback. An AVIF encode cannot be cancelled: once
// libaom runs it runs to its end, whatever g_cancel says.
#pragma once

#include <cstdint>

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include "save/encode_options.h"

// Encodes a GDI+ bitmap (any size GDI+ reports; the limits are those of
// encode_avif_from_bgra) with the options' quality, level, lossless and
// threads, and writes the bytes into stream at its current position.
// preview_image_out and preview_bitmap_out are both null or both given (one
// without the other fails before anything is done); when given they are set
// to null first and, on success, receive the result decoded back (a new
// 32-bit ARGB bitmap and an HBITMAP over opaque white) that the caller owns
// (image_dispose, DeleteObject). 0 on success, 1 on any failure, when no
// preview is left behind.
int encode_avif_image(Gdiplus::GpImage* image, const EncodeOptions& options, IStream* stream,
                      Gdiplus::GpImage** preview_image_out, HBITMAP* preview_bitmap_out);

// Encodes rows of 8-bit B, G, R, A pixels, stride bytes apart, as one still
// AVIF image: YUV 4:4:4, full range, BT.709 primaries, sRGB transfer, the
// identity matrix when lossless (then quality 100) and BT.601 otherwise.
// Every argument check (encode_avif_args_ok) is done before anything is
// allocated. On success (0) *bytes_out is a block of *size_out bytes that the
// caller frees with image_free; on failure (1) they are null and 0.
int encode_avif_from_bgra(const uint8_t* pixels, uint32_t width, uint32_t height, uint32_t stride,
                          const EncodeOptions& options, uint8_t** bytes_out, uint64_t* size_out);
