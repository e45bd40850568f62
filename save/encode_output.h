// Steps the AVIF and WebP front ends share: the image's size as GDI+ reports
// it, writing the encoded bytes into the caller's stream, and the preview
// HBITMAP. Any thread; GDI+ must be started.
#pragma once

#include <cstdint>

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

// Width and height as GDI+ reports them (no limit applied); false when GDI+
// fails or image is null.
bool encode_image_size(Gdiplus::GpImage* image, uint32_t* width, uint32_t* height);

// Writes all size bytes (at most 1 GiB) at the stream's position; false on an
// error or a short write.
bool encode_write_stream(IStream* stream, const uint8_t* bytes, uint64_t size);

// The preview's HBITMAP, transparent areas over opaque white. False, *out
// null, on failure.
bool encode_preview_hbitmap(Gdiplus::GpImage* image, HBITMAP* out);
