// Thumbnail production: one file into one bitmap of at most 200 x 200, from
// the cheapest source its type allows (the cache, a JPEG's EXIF thumbnail,
// WIC for PNG, GDI+'s own thumbnails for JPEG, TIFF and ICO, the full
// decoders, page 1 of a PDF, a video frame), upright, in the colour mode of
// the settings, and written to the cache when the file did not change
// meanwhile. Runs on the pool's workers and, as a fallback, on the UI thread.
//
//   thumbs_load_settings();                                // browser: open (after a change: thumbs_apply_settings)
//   ThumbPoolHooks hooks = {thumbcache_pool_work};
//   thumbs_pool_start(&hooks);
//   HBITMAP b = thumbcache_load_thumbnail(path, nullptr);  // UI-thread fallback
//
// A file that yields no picture gives a 200 x 200 bitmap of RGB(192,192,192)
// that is never cached; a video without a frame gives no bitmap at all, and
// neither does a pool worker whose batch was superseded meanwhile (it stops
// early, also in the middle of GDI+'s decode, and caches nothing partial).
// The caller owns (DeleteObject) every bitmap returned.
#pragma once
#include <windows.h>
#include <gdiplus.h>

#include <cstdint>

#include "image/source_bytes.h"
#include "thumbs/thumbs_pool.h"

enum : int32_t {
    THUMBS_COLOUR_NORMAL = 0,   // a screen-compatible 200 x 200 bitmap, picture centred
    THUMBS_COLOUR_COMPACT = 1,  // a 32-bit top-down DIB of the picture's size
    THUMBS_COLOUR_256 = 2,      // an 8-bit top-down DIB of the picture's size, median cut
};

// The background of a cell and of a file without a picture.
#define THUMBCACHE_BACKGROUND RGB(192, 192, 192)

// The thumbnail settings, read by workers at the start of each thumbnail.
// thumbs_load_settings reads them from the settings store (the browser, on
// opening; after the settings changed through thumbs_apply_settings of
// thumbs_browser.h, which also refreshes the open browser).
struct ThumbSettings {
    int32_t show_videos;       // ThumbnailShowVideos
    int32_t embedded_jpeg;     // JpegEmbeddedThumbnail
    int32_t colour_mode;       // 2 Thumbnail256Colors, else 1 ThumbnailCompact, else 0
    int32_t cache_compression; // ThumbnailCacheCompression
};
// True when show videos, the embedded-JPEG mode or the colour mode - what
// the shown thumbnails depend on - differs from the values in effect before.
bool thumbs_load_settings(void);
void thumbs_apply_settings_values(const ThumbSettings* settings);
ThumbSettings thumbs_current_settings(void);
int32_t thumbs_colour_mode(void);

// One thumbnail (see the top). context: the worker's WIC factory, or null
// on the UI thread (the PNG step through WIC is then skipped).
HBITMAP thumbcache_load_thumbnail(const wchar_t* path, const ThumbWorkerContext* context);

// The pool's work function: thumbcache_load_thumbnail with the worker's context.
HBITMAP thumbcache_pool_work(void* hook_context, const wchar_t* path, void* worker_context);

// The full picture of a file: a video frame, page 1 of a PDF, or the
// decoders in turn (PNG, AVIF, WebP, RAW preview first, by extension, GDI+
// after its header check). True with *out (and for PNG *out_bytes, else
// null) owned by the caller.
bool thumbcache_load_source_image(const wchar_t* path, Gdiplus::GpImage** out, SourceBytes** out_bytes);

// ".jpg", ".jpeg", ".jpe", ".tif", ".tiff", ".ico" (last '.', any case).
bool thumbcache_use_gdiplus_thumbnail(const wchar_t* path);

// False when the file's header announces a picture over the viewer limits
// (JPEG frame, PNG IHDR, GIF screen, BMP header, the first TIFF IFD, an ICO
// entry that fails its checks) or is a JPEG whose frame cannot be read:
// such a file never reaches GDI+.
bool thumbcache_gdiplus_may_open(const wchar_t* path);

// Tests only: called after the bitmap is made, before the file's stamp is
// compared again for the cache write. Null: none.
void thumbcache_set_produced_hook(void (*hook)(void* context, const wchar_t* path), void* context);
