// The quiet loader of printing, the PDF/TIFF export and batch conversion. (The viewer's own
// way into loading, with its messages and the commit, is viewer/viewer_load.h.)
//
//   GpImage* image; if (decode_load_for_output(path, &job->cancel, &image)) ...
#pragma once

#include <atomic>
#include <cstdint>

#include <windows.h>
#include <gdiplus.h>

// A detached 32-bit ARGB bitmap of the file's first page, frame or icon
// (common size limit, no EXIF orientation), or false. No messages. Tests
// *cancel (null for none) before and after decoding. Any thread.
bool decode_load_for_output(const wchar_t* path, const std::atomic<int32_t>* cancel, Gdiplus::GpImage** out);

// The loader of printing, the PDF/TIFF export and batch conversion: a file
// whose header announces more than the common limit is refused before any
// decoder sees it, then decode_load_for_output, then the file's EXIF
// orientation (a JPEG, or a TIFF's first page) is applied, so the picture
// comes out as the viewer shows it. False, *out null, on failure or cancel.
bool decode_load_upright_for_output(const wchar_t* path, const std::atomic<int32_t>* cancel,
                                    Gdiplus::GpImage** out);
