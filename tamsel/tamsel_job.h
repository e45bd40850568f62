// The encode job behind the right pane, as the compare window uses it: every
// change schedules an encode; the adopted result shows only while it belongs
// to the current settings.
//
// One encode thread at most. Every change advances the generation; the
// result of a job is adopted only while its generation is still current, and
// a running job is cancelled through g_cancel (AVIF runs to its end and is
// then dropped). Encoded bytes stay in an HGLOBAL stream: Save writes them
// unchanged.
#pragma once
#include <windows.h>
#include <gdiplus.h>
#include <objidl.h>
#include <ocidl.h>

#include <cstddef>
#include <cstdint>

#include "image/source_bytes.h"
#include "save/encode_options.h"

// Called on every change of the settings or the source; nothing without a
// source.
void tamsel_schedule_encode(void);
// Drops the adopted result (a new source makes it meaningless).
void tamsel_free_result(void);
// Command 101: saves the current result.
void tamsel_save_result(void);
// Shows the current result's info and savings lines; false, nothing
// changed, when there is no current result.
bool tamsel_show_result_info(void);
// The bitmap of the result of the current settings, or null (none yet, or a
// stale one).
HBITMAP tamsel_current_result_bitmap(void);
// A byte count as the info lines write it, into out (`capacity` characters).
void tamsel_format_byte_size(uint64_t count, wchar_t* out, size_t capacity);
// The job's messages of the main window: WM_TIMER, 0x8001, WM_CLOSE and
// WM_DESTROY.
LRESULT tamsel_job_window_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// The private message the encode thread posts when it ends.
enum { TAMSEL_MSG_ENCODE_DONE = 0x8001 };

// Encodes *image (32 bpp ARGB; an encoder may replace it by another bitmap,
// which the job then disposes) into `stream` with `options`. It may set the
// preview outputs (both or none); without them the job decodes the stream
// back itself (PNG by its own reader, anything else through GDI+). 0 on
// success.
using TamselEncodeFn = int (*)(Gdiplus::GpBitmap** image, SourceBytes* source_bytes, const EncodeOptions& options,
                               IStream* stream, Gdiplus::GpImage** preview_image, HBITMAP* preview_bitmap);
// The product's encoder by format: AVIF, WebP, PNG, and JPEG flattened on
// white through WIC.
int tamsel_encode_by_format(Gdiplus::GpBitmap** image, SourceBytes* source_bytes, const EncodeOptions& options,
                            IStream* stream, Gdiplus::GpImage** preview_image, HBITMAP* preview_bitmap);
// Test seam: the encoder the job calls; null restores tamsel_encode_by_format.
void tamsel_set_encode_function(TamselEncodeFn encode);
// Test seam: what a close ends the process with when the encode thread does
// not end in time; null restores TerminateProcess(GetCurrentProcess(), 0).
// The clean exit is marked before it is called.
void tamsel_set_terminate_function(void (*terminate)(void));

uint32_t tamsel_job_generation(void);     // the current generation
uint32_t tamsel_result_generation(void);  // the adopted result's, 0 without one
bool tamsel_job_running(void);            // an encode thread exists

// Replaces *image by a 32 bpp RGB copy drawn over opaque white. 0 on
// success, 1 on failure (the image unchanged).
int tamsel_flatten_for_jpeg(Gdiplus::GpBitmap** image);
// Writes the JPEG encoder's "ImageQuality" (VT_R4 = quality / 100) into the
// frame's option bag.
HRESULT tamsel_jpeg_write_quality(IPropertyBag2* bag, int32_t quality);
// Decodes an encoded PNG stream (at most 1 GiB) back into a 32-bit image and
// an HBITMAP over white; the stream is left at its start. 0 on success, 1 on
// failure (both outputs null).
int tamsel_decode_result_stream(IStream* stream, Gdiplus::GpImage** image_out, HBITMAP* bitmap_out);
// True when `chosen` names the source file: the same text ignoring case, or,
// when both exist, the same file by volume and file index (another case, a
// relative path, a short name; a name of MAX_PATH units or more is looked
// up as the atomic write opens it).
bool tamsel_is_source_file(const wchar_t* chosen, const wchar_t* source_full_path);
