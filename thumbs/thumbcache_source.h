// The picture sources of thumbnail production (thumbs/thumbcache_load.h
// has the public ones). Any thread; GDI+ must be started.
#pragma once
#include <windows.h>
#include <gdiplus.h>

#include "thumbs/thumbcache_load.h"
#include "thumbs/thumbcache_stream.h"

// ".jpg", ".jpeg", ".jpe" (last '.', any case).
bool thumbcache_is_jpeg_name(const wchar_t* path);

// The EXIF thumbnail of a JPEG file, decoded (at most 4,000,000 pixels),
// with the orientation it was stored with (IFD1, else IFD0, else 1).
bool thumbcache_load_exif_thumbnail(const wchar_t* path, Gdiplus::GpImage** out, int* orientation);

// Frame 0 of a PNG file through the worker's WIC factory, as a 32-bit ARGB
// bitmap within the common size limit.
bool thumbcache_load_png_wic(const wchar_t* path, IWICImagingFactory* factory, Gdiplus::GpImage** out);

// GDI+'s own load of the file (kept as GDI+ gives it, so that its thumbnail
// extraction can work), after thumbcache_gdiplus_may_open. The file is read
// through the gate (thumbs/thumbcache_stream.h), which must outlive *out.
bool thumbcache_load_gdiplus_checked(const wchar_t* path, Gdiplus::GpImage** out, ThumbReadGate* gate);

enum VideoFrameResult {
    VIDEO_FRAME_TAKEN,
    VIDEO_FRAME_FAILED,     // tried with the tools set now: remembered as a failure
    VIDEO_FRAME_CANCELLED,  // the worker's batch was superseded
};
VideoFrameResult thumbcache_load_video_frame(const wchar_t* path, Gdiplus::GpImage** out);
