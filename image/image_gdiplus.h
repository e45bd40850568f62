// GDI+ side of the image core. Every image in the system is a GDI+ image
// handle (Gdiplus::GpImage*); everything the system builds itself is a 32-bit
// ARGB bitmap (straight alpha). An image has one owner at a time, who
// disposes it with image_dispose.
//
// GDI+ must be started (GdiplusStartup) before any call here; the process
// entry does that, test programs do it in their own setup.
//
//   ImageLock lock;
//   PixelView view;
//   if (image_lock_view(image, kImageLockRead, &lock, &view)) {
//       ... read view ...
//       image_unlock_view(&lock);
//   }
//
// All functions may run on any thread. None shows a message.
#pragma once

#include <cstdint>

#include <windows.h>
#include <gdiplus.h>

#include "image/pixel_view.h"

constexpr uint32_t kImageLockRead = 1;
constexpr uint32_t kImageLockWrite = 2;
constexpr uint32_t kImageLockReadWrite = 3;

// A lock taken by image_lock_view. bitmap is null while nothing is locked.
struct ImageLock {
    Gdiplus::GpBitmap* bitmap = nullptr;
    Gdiplus::BitmapData data{};
};

// The image's size; false when GDI+ cannot give it or it fails image_size_ok
// (out-values are then not valid).
bool image_get_size_checked(Gdiplus::GpImage* image, uint32_t* width, uint32_t* height);

// Locks the whole image as 32-bit ARGB (mode kImageLockRead, kImageLockWrite
// or kImageLockReadWrite) and fills the view (stride from the lock, sign
// kept). False on any failure (no bitmap, size outside the common limit,
// GDI+ refusal, a lock that does not give a valid view) with nothing locked.
bool image_lock_view(Gdiplus::GpImage* image, uint32_t mode, ImageLock* lock, PixelView* view);

// Ends a lock of image_lock_view and clears the record. An unlocked (or
// zero-initialised) record is accepted and answers true.
bool image_unlock_view(ImageLock* lock);

// A new 32-bit ARGB bitmap, all pixels zero. False, *out null, when the size
// fails image_size_ok or GDI+ fails.
bool image_create_argb32(uint32_t width, uint32_t height, Gdiplus::GpImage** out);

// Replaces *image by a detached 32-bit ARGB copy (rows copied when GDI+ can
// lock the source as 32-bit ARGB, else drawn) with the source's resolution,
// and disposes the old image. Also releases a file that GDI+ keeps open for
// an image loaded from it. On failure *image is unchanged and still owned by
// the caller.
bool image_to_argb32(Gdiplus::GpImage** image);

// A new bitmap holding a copy of tightly packed BGRA rows (4 x width bytes
// each, height rows). The resolution is set when both values pass
// image_resolution_ok. False, *out null, on failure.
bool image_from_pixels(const uint8_t* rows, uint32_t width, uint32_t height, float dpi_x, float dpi_y,
                       Gdiplus::GpImage** out);

// A new 32-bit ARGB bitmap from tightly packed RGBA rows with 8 or 16 bits
// per channel (16-bit samples big-endian; only the high byte is kept).
// 0 on success, 1 on failure (*out null).
int image_from_rgba_depth(const uint8_t* rgba, uint32_t width, uint32_t height, uint32_t bits,
                          Gdiplus::GpImage** out);

// Copies source's resolution onto target when it passes the resolution rule.
// Does nothing (answers true) when either image is missing or the source's
// resolution cannot be read or fails the rule; false only when a valid
// resolution could not be set.
bool image_copy_dpi(Gdiplus::GpImage* source, Gdiplus::GpImage* target);

// A new canvas of canvas_width x canvas_height filled with fill (0xAARRGGBB);
// first (when present) is drawn into first_rect, then second (when present)
// into second_rect, by image_draw_composite (image/pixel_compose.h): blended
// over the canvas when blend is set, else replacing it. False, *out null, on
// any failure.
bool image_compose(Gdiplus::GpImage* first, Gdiplus::GpImage* second, uint32_t canvas_width,
                   uint32_t canvas_height, const PixelRect& first_rect, const PixelRect& second_rect,
                   uint32_t fill, bool blend, Gdiplus::GpImage** out);

// A copy of image composited over the opaque colour 0xRRGGBB (the top byte
// is ignored). False, *out null, on failure.
bool image_flatten_on_colour(Gdiplus::GpImage* image, uint32_t colour, Gdiplus::GpImage** out);

// True when no pixel of image can need the checkerboard: image_format_opaque
// (image/image_opacity.h) with the image's pixel format and, for an indexed
// format, its palette. *pixel_format receives the format, 0 when GDI+ cannot
// tell (a null image included); the answer is then false, as it is when an
// indexed image's palette cannot be read.
bool image_is_opaque(Gdiplus::GpImage* image, uint32_t* pixel_format);

// Disposes an image. Null answers true.
bool image_dispose(Gdiplus::GpImage* image);

// image_memory_allows with the system's current memory status; false when
// the status cannot be read.
bool image_memory_status_allows(uint64_t bytes_needed);
