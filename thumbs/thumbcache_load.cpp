/*
 * Produces one thumbnail bitmap per file and holds the thumbnail settings that workers read.
 * thumbcache_load_thumbnail first takes a CacheTicket, which records cacheability and the file's
 * stamp. It then tries the cache through look_up, followed by the picture sources in a fixed
 * order. It turns the picture upright, fits and draws the cell, and reduces it in 256-colour mode.
 * The encoded entry is stored only when the file's stamp still matches the ticket. The settings
 * are atomics written by thumbs_apply_settings_values and read at the start of each thumbnail. The
 * cache globals are read under g_thumbcache_lock.
 */
#include "thumbs/thumbcache_load.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "core/settings.h"
#include "decode/decode_file.h"
#include "decode/decode_orient.h"
#include "diag/diag.h"
#include "image/image_gdiplus.h"
#include "thumbs/thumbcache.h"
#include "thumbs/thumbcache_bitmap.h"
#include "thumbs/thumbcache_sizes.h"
#include "thumbs/thumbcache_source.h"
#include "video/video_extension.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

// Until settings are applied: videos shown, embedded JPEG off, 256 colours, compression on.
std::atomic<int32_t> g_show_videos{1};
std::atomic<int32_t> g_embedded_jpeg{0};
std::atomic<int32_t> g_colour_mode{THUMBS_COLOUR_256};
std::atomic<int32_t> g_cache_compression{1};

void (*g_produced_hook)(void*, const wchar_t*) = nullptr;
void* g_produced_context = nullptr;

// The file as thumbnail production saw it: cacheable under the cache's root
// at that moment, with its stamp.
struct CacheTicket {
    bool cacheable;
    uint64_t write_time;
    uint64_t size;
    int64_t tool_signature;
};

// The lock is held shared only while the globals are read; the file's stamp is read after it is
// released. cacheable ends false when the cache is inactive or busy, when the path is outside the
// root, or when the stamp cannot be read.
CacheTicket take_ticket(const wchar_t* path)
{
    CacheTicket ticket = {};
    AcquireSRWLockShared(&g_thumbcache_lock);
    ticket.cacheable = g_thumbcache_active && !g_thumbcache_busy && thumbcache_path_under_root(path, g_thumbcache_root);
    ticket.tool_signature = static_cast<int64_t>(g_thumbcache_tool_signature);
    ReleaseSRWLockShared(&g_thumbcache_lock);
    if (ticket.cacheable && !thumbcache_file_stamp(path, &ticket.write_time, &ticket.size))
        ticket.cacheable = false;
    return ticket;
}

// Both the write time and the size must equal the ticket's, and the stamp must still be readable.
bool stamp_unchanged(const wchar_t* path, const CacheTicket& ticket)
{
    uint64_t write_time = 0, size = 0;
    return thumbcache_file_stamp(path, &write_time, &size) && write_time == ticket.write_time &&
           size == ticket.size;
}

enum Lookup { LOOKUP_MISS, LOOKUP_BITMAP, LOOKUP_FAILED_VIDEO };

Lookup look_up(const wchar_t* path, uint32_t kind, const CacheTicket& ticket, HBITMAP* out)
{
    *out = nullptr;
    char* key = static_cast<char*>(malloc(THUMBCACHE_KEY_CAPACITY));
    if (!key)
        return LOOKUP_MISS;
    uint8_t* data = nullptr;
    uint32_t length = 0;
    AcquireSRWLockExclusive(&g_thumbcache_lock);
    // data stays null, and the result is a miss, unless the cache is active and not busy, the
    // store exists, a key can be formed and the read succeeds. The read matches on kind, write
    // time and size, so a file that changed since it was cached misses.
    if (g_thumbcache_active && !g_thumbcache_busy && g_thumbcache_store &&
        thumbcache_record_key(path, g_thumbcache_root, key, THUMBCACHE_KEY_CAPACITY) &&
        !recstore_read(g_thumbcache_store, key, kind, ticket.write_time, ticket.size, &data, &length))
        data = nullptr;
    ReleaseSRWLockExclusive(&g_thumbcache_lock);
    free(key);
    if (!data)
        return LOOKUP_MISS;
    Lookup result = LOOKUP_MISS;
    int64_t signature = 0;
    ThumbCacheEntryView view;
    // A failure marker counts only when it carries the current tool signature; a marker with an
    // older signature falls through as a miss, so the video is tried again.
    if (thumbcache_is_failure_marker(data, length, &signature)) {
        if (signature == ticket.tool_signature)
            result = LOOKUP_FAILED_VIDEO;
    } else if (thumbcache_entry_read(data, length, &view)) {
        *out = thumbcache_dib_from_entry(&view);
        thumbcache_entry_release(&view);
        if (*out)
            result = LOOKUP_BITMAP;
    }
    recstore_free_data(data);
    return result;
}

void store(const wchar_t* path, uint32_t kind, const CacheTicket& ticket, const uint8_t* entry, uint32_t length)
{
    char* key = static_cast<char*>(malloc(THUMBCACHE_KEY_CAPACITY));
    if (!key)
        return;
    AcquireSRWLockExclusive(&g_thumbcache_lock);
    // Unlike the read, a write also needs g_thumbcache_writable; the result of the append is
    // ignored.
    if (g_thumbcache_active && !g_thumbcache_busy && g_thumbcache_store && g_thumbcache_writable &&
        thumbcache_record_key(path, g_thumbcache_root, key, THUMBCACHE_KEY_CAPACITY))
        recstore_append(g_thumbcache_store, key, kind, ticket.write_time, ticket.size, entry, length);
    ReleaseSRWLockExclusive(&g_thumbcache_lock);
    free(key);
}

// The EXIF orientation of a loaded picture. Wine's GDI+ exposes no EXIF of
// JPEG files: then the file's own EXIF decides, as for the viewer.
int picture_orientation(GpImage* image, const wchar_t* path)
{
    int orientation = 1;
    // Query order: GDI+'s EXIF first, then the file's own EXIF for JPEG and TIFF only, else 1.
    if (decode_query_exif_orientation(image, &orientation))
        return orientation;
    GUID format = {};
    if (GdipGetImageRawFormat(image, &format) == Ok &&
        (IsEqualGUID(format, ImageFormatJPEG) || IsEqualGUID(format, ImageFormatTIFF))) {
        const int from_file = decode_file_exif_orientation(path, 0);
        if (from_file >= 1 && from_file <= 8)
            return from_file;
    }
    return 1;
}

bool image_size(GpImage* image, uint32_t* width, uint32_t* height)
{
    UINT w = 0, h = 0;
    // A width or height of 0 counts as failure.
    if (!image || GdipGetImageWidth(image, &w) != Ok || GdipGetImageHeight(image, &h) != Ok || !w || !h)
        return false;
    *width = w;
    *height = h;
    return true;
}

// Adapts the worker's cancel flag to the gate's callback, which ignores its context.
bool worker_superseded(void*) { return thumbs_worker_cancelled(); }

// Turns an image upright in place; a GDI+ image that cannot be turned (a
// metafile) is first made a bitmap.
void make_upright(GpImage** image, int orientation)
{
    // 1 and values outside 1..8 leave the image as it is.
    if (orientation <= 1 || orientation > 8)
        return;
    // The second attempt runs only when the first fails and the ARGB conversion succeeds; its
    // result is not checked.
    if (!decode_orient_image(*image, orientation) && image_to_argb32(image))
        decode_orient_image(*image, orientation);
}

}  // namespace

bool thumbs_load_settings(void)
{
    const ThumbSettings before = thumbs_current_settings();
    ThumbSettings s;
    s.show_videos = settings_read_catalog(SETTING_THUMBNAIL_SHOW_VIDEOS) != 0;
    s.embedded_jpeg = settings_read_catalog(SETTING_JPEG_EMBEDDED_THUMBNAIL) != 0;
    // 256 colours takes precedence over compact when both settings are on.
    s.colour_mode = settings_read_catalog(SETTING_THUMBNAIL_256_COLORS)  ? THUMBS_COLOUR_256
                    : settings_read_catalog(SETTING_THUMBNAIL_COMPACT) ? THUMBS_COLOUR_COMPACT
                                                                        : THUMBS_COLOUR_NORMAL;
    s.cache_compression = settings_read_catalog(SETTING_THUMBNAIL_CACHE_COMPRESSION) != 0;
    thumbs_apply_settings_values(&s);
    const ThumbSettings after = thumbs_current_settings();
    // cache_compression is left out because the shown thumbnails do not depend on it.
    return after.show_videos != before.show_videos || after.embedded_jpeg != before.embedded_jpeg ||
           after.colour_mode != before.colour_mode;
}

void thumbs_apply_settings_values(const ThumbSettings* settings)
{
    g_show_videos.store(settings->show_videos);
    g_embedded_jpeg.store(settings->embedded_jpeg);
    // Any colour mode outside 0..2 is stored as 256 colours.
    g_colour_mode.store(settings->colour_mode >= THUMBS_COLOUR_NORMAL && settings->colour_mode <= THUMBS_COLOUR_256
                            ? settings->colour_mode
                            : THUMBS_COLOUR_256);
    g_cache_compression.store(settings->cache_compression);
}

ThumbSettings thumbs_current_settings(void)
{
    ThumbSettings s;
    s.show_videos = g_show_videos.load();
    s.embedded_jpeg = g_embedded_jpeg.load();
    s.colour_mode = g_colour_mode.load();
    s.cache_compression = g_cache_compression.load();
    return s;
}

int32_t thumbs_colour_mode(void) { return g_colour_mode.load(); }

void thumbcache_set_produced_hook(void (*hook)(void* context, const wchar_t* path), void* context)
{
    g_produced_hook = hook;
    g_produced_context = context;
}

HBITMAP thumbcache_pool_work(void*, const wchar_t* path, void* worker_context)
{
    return thumbcache_load_thumbnail(path, static_cast<const ThumbWorkerContext*>(worker_context));
}

HBITMAP thumbcache_load_thumbnail(const wchar_t* path, const ThumbWorkerContext* context)
{
    if (!path)
        return nullptr;
    diag_log_action("thumbnail-load", path, 0);
    const ThumbSettings settings = thumbs_current_settings();
    const bool video = video_has_video_extension(path);
    // A video is skipped entirely when videos are hidden, before any cache access.
    if (video && !settings.show_videos)
        return nullptr;
    const bool jpeg_flag = settings.embedded_jpeg && thumbcache_is_jpeg_name(path);
    const uint32_t kind = thumbcache_record_kind(static_cast<uint32_t>(settings.colour_mode), settings.embedded_jpeg,
                                                 path);
    const CacheTicket ticket = take_ticket(path);
    if (ticket.cacheable) {
        HBITMAP cached = nullptr;
        // A cached bitmap is returned as it is; a matching failure marker returns null without
        // decoding; a miss goes on to the sources.
        switch (look_up(path, kind, ticket, &cached)) {
        case LOOKUP_BITMAP:
            return cached;
        case LOOKUP_FAILED_VIDEO:
            return nullptr;
        default:
            break;
        }
    }

    // A worker whose batch was superseded gives up here, at every read of a
    // picture GDI+ decodes, and once its picture is loaded: what it made
    // would be thrown away, and the newly shown items wait for the worker.
    if (thumbs_worker_cancelled())
        return nullptr;
    ThumbReadGate gate = {worker_superseded, nullptr, 0};
    GpImage* picture = nullptr;
    SourceBytes* bytes = nullptr;
    int orientation = 1;
    bool oriented = false;  // picture is upright already
    // The EXIF thumbnail is turned at once, and oriented keeps the picture's own EXIF from turning
    // it a second time.
    if (jpeg_flag && thumbcache_load_exif_thumbnail(path, &picture, &orientation)) {
        make_upright(&picture, orientation);
        oriented = true;
    }
    if (!picture && context && context->factory) {
        static const wchar_t* const kPng = L".png";
        const wchar_t* dot = wcsrchr(path, L'.');
        if (dot && lstrcmpiW(dot, kPng) == 0)
            thumbcache_load_png_wic(path, context->factory, &picture);
    }
    const bool gdiplus_type = thumbcache_use_gdiplus_thumbnail(path);
    bool from_gdiplus = false;
    // from_gdiplus marks a picture from the checked GDI+ path, which is later shrunk with
    // GdipGetImageThumbnail before turning.
    if (!picture && gdiplus_type)
        from_gdiplus = thumbcache_load_gdiplus_checked(path, &picture, &gate);
    if (!picture) {
        if (video) {
            const VideoFrameResult frame = thumbcache_load_video_frame(path, &picture);
            // The marker is written only for a frame that failed, in a worker that was not
            // cancelled, with a cacheable ticket and an unchanged stamp. It is stored under
            // THUMBCACHE_KIND_BASE ORed with the colour mode.
            if (frame == VIDEO_FRAME_FAILED && !thumbs_worker_cancelled() && ticket.cacheable &&
                stamp_unchanged(path, ticket)) {
                uint8_t marker[THUMBCACHE_FAILURE_LENGTH];
                thumbcache_failure_marker(ticket.tool_signature, marker);
                store(path, THUMBCACHE_KIND_BASE | static_cast<uint32_t>(settings.colour_mode), ticket, marker,
                      sizeof marker);
            }
            if (!picture)
                return nullptr;
        } else {
            thumbcache_load_source_image(path, &picture, &bytes);
        }
    }

    // Either condition discards the picture and its bytes, so nothing partial is drawn or cached.
    if (thumbs_worker_cancelled() || gate.refused) {
        image_dispose(picture);
        image_bytes_release(bytes);
        return nullptr;
    }

    uint32_t width = 0, height = 0, fit_width = 0, fit_height = 0;
    // A picture without a usable size is dropped, and the cell is drawn without it.
    if (picture && !image_size(picture, &width, &height)) {
        image_dispose(picture);
        picture = nullptr;
    }
    if (picture && !oriented) {
        orientation = picture_orientation(picture, path);
        if (from_gdiplus) {
            thumbcache_fit(width, height, &fit_width, &fit_height);
            GpImage* small = nullptr;
            if (GdipGetImageThumbnail(picture, fit_width, fit_height, &small, nullptr, nullptr) == Ok && small) {
                image_dispose(picture);
                picture = small;
            }
        }
        make_upright(&picture, orientation);
        // The size is read again after turning, since orientations 5 to 8 swap width and height.
        if (!image_size(picture, &width, &height)) {
            image_dispose(picture);
            picture = nullptr;
        }
    }
    // The fit is taken from the upright size, once again for a GDI+ picture that was shrunk first.
    if (picture)
        thumbcache_fit(width, height, &fit_width, &fit_height);

    // A null picture gives the plain background cell.
    HBITMAP bitmap = thumbcache_draw_cell(picture, fit_width, fit_height, settings.colour_mode);
    // A failed reduction leaves the 32-bit bitmap in place.
    if (bitmap && settings.colour_mode == THUMBS_COLOUR_256)
        thumbcache_reduce_bitmap(&bitmap);
    const bool have_picture = picture != nullptr;
    image_dispose(picture);
    image_bytes_release(bytes);

    // The hook runs after the bitmap exists and before the stamp is compared again, so a test can
    // change the file in between.
    if (g_produced_hook)
        g_produced_hook(g_produced_context, path);
    // A cell without a picture, a refused read, or a file changed since the ticket is never
    // cached.
    if (bitmap && have_picture && !gate.refused && ticket.cacheable && stamp_unchanged(path, ticket)) {
        uint32_t length = 0;
        uint8_t* entry = thumbcache_entry_from_bitmap(bitmap, settings.cache_compression, &length);
        if (entry)
            store(path, kind, ticket, entry, length);
        thumbcache_entry_free(entry);
    }
    return bitmap;
}
