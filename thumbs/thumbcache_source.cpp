// The sources of a thumbnail's picture: the header checks before GDI+, the
// EXIF thumbnail of a JPEG, PNG through the worker's WIC factory, and the
// full decoders.
#include "thumbs/thumbcache_source.h"

#include <wincodec.h>

#include <atomic>
#include <cstring>
#include <cwchar>

#include "decode/codec_dlls.h"
#include "decode/decode_avif.h"
#include "decode/decode_bitmaps.h"
#include "decode/decode_by_extension.h"
#include "decode/decode_chain.h"
#include "decode/decode_file.h"
#include "decode/decode_png.h"
#include "decode/decode_webp.h"
#include "decode/ico_format.h"
#include "decode/pdf_winrt.h"
#include "decode/sniff.h"
#include "diag/diag.h"
#include "image/image_alloc.h"
#include "image/image_gdiplus.h"
#include "image/image_limits.h"
#include "thumbs/thumbcache_exif.h"
#include "thumbs/thumbcache_sizes.h"
#include "thumbs/thumbcache_stream.h"
#include "thumbs/thumbs_pool.h"
#include "video/video_extension.h"
#include "video/video_frame_grab.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

// Compares from the last '.' in the path with lstrcmpiW, so the test ignores case. A null path or
// a path with no dot matches nothing, and the list must end with nullptr.
bool extension_is(const wchar_t* path, const wchar_t* const* list)
{
    const wchar_t* dot = path ? wcsrchr(path, L'.') : nullptr;
    if (!dot)
        return false;
    for (; *list; ++list)
        if (lstrcmpiW(dot, *list) == 0)
            return true;
    return false;
}

// Lets an open file handle act as the context of a DecodeByteSource; callers keep it on the stack
// for as long as the source is used.
struct FileSource {
    HANDLE file;
};

bool file_source_read(void* context, uint64_t offset, uint8_t* dst, uint32_t n)
{
    return decode_file_read(static_cast<FileSource*>(context)->file, offset, dst, n);
}

// The source points at the caller's FileSource rather than copying the handle, so it must not
// outlive that struct.
DecodeByteSource file_byte_source(FileSource* file, uint64_t size)
{
    DecodeByteSource source;
    source.context = file;
    source.read = file_source_read;
    source.size = size;
    return source;
}

// Every directory entry of an ICO sound and its image data matching the
// entry (so at most 256 x 256, also for PNG data).
bool ico_entries_sound(HANDLE file, uint64_t size)
{
    // Files outside the ICO size limits fail before anything is allocated, so the whole-file
    // buffer below is bounded by kIcoMaxFileBytes.
    if (size < kIcoMinFileBytes || size > kIcoMaxFileBytes)
        return false;
    uint8_t* bytes = static_cast<uint8_t*>(image_alloc_array(size, 1));
    bool sound = bytes && decode_file_read(file, 0, bytes, size);
    uint32_t count = 0;
    // The entry count is only known once entry 0 has been read, so the condition lets i = 0
    // through and then runs while i < count. The first unsound entry ends the loop with false.
    for (uint32_t i = 0; sound && (i == 0 || i < count); ++i) {
        IcoEntry entry;
        sound = ico_read_directory(bytes, size, i, &entry, &count) &&
                ico_check_image(entry, bytes + entry.offset, entry.bytes) != ICO_IMAGE_INVALID;
    }
    image_free(bytes);
    return sound;
}

}  // namespace

bool thumbcache_use_gdiplus_thumbnail(const wchar_t* path)
{
    static const wchar_t* const kTypes[] = {L".jpg", L".jpeg", L".jpe", L".tif", L".tiff", L".ico", nullptr};
    return extension_is(path, kTypes);
}

bool thumbcache_is_jpeg_name(const wchar_t* path)
{
    static const wchar_t* const kTypes[] = {L".jpg", L".jpeg", L".jpe", nullptr};
    return extension_is(path, kTypes);
}

bool thumbcache_gdiplus_may_open(const wchar_t* path)
{
    // All sharing modes are allowed, so a file that another program has open for writing or
    // deletion can still be checked.
    HANDLE file = decode_file_open(path, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    uint8_t head[DECODE_SNIFF_BYTES];
    uint32_t got = 0, width = 0, height = 0;
    uint64_t size = 0;
    bool may = decode_file_size(file, &size) && decode_file_read_head(file, head, sizeof head, &got);
    if (may) {
        FileSource context = {file};
        const DecodeByteSource source = file_byte_source(&context, size);
        const wchar_t* type = decode_sniff_extension(head, got);
        // A TIFF is recognised by its byte order mark followed by 42 in that order: "II" 42 0 or
        // "MM" 0 42.
        const bool tiff = got >= 4 && ((head[0] == 'I' && head[1] == 'I' && head[2] == 42 && head[3] == 0) ||
                                       (head[0] == 'M' && head[1] == 'M' && head[2] == 0 && head[3] == 42));
        // An ICO is recognised either by the sniffer or by the leading reserved 0 and type 1
        // fields of an icon directory.
        const bool ico = (type && wcscmp(type, L".ico") == 0) ||
                         (got >= 4 && head[0] == 0 && head[1] == 0 && head[2] == 1 && head[3] == 0);
        // Every file must pass the general header check first. TIFF then also needs its first
        // IFD's size within image_viewer_size_ok, and ICO needs every directory entry sound. Any
        // other type passes on the general check alone.
        may = decode_header_allows(source, image_viewer_size_ok);
        if (may && tiff)
            may = thumbcache_tiff_announced_size(&source, &width, &height) && image_viewer_size_ok(width, height);
        else if (may && ico)
            may = ico_entries_sound(file, size);
    }
    // The handle is closed on every path once the open has succeeded, whatever the checks decided.
    decode_file_close(file);
    return may;
}

// On any failure *out stays null and *orientation stays 1 (unrotated).
bool thumbcache_load_exif_thumbnail(const wchar_t* path, GpImage** out, int* orientation)
{
    *out = nullptr;
    *orientation = 1;
    HANDLE file = decode_file_open(path, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    uint64_t size = 0;
    bool done = false;
    if (decode_file_size(file, &size)) {
        FileSource context = {file};
        const DecodeByteSource source = file_byte_source(&context, size);
        ThumbCacheExifThumb thumb;
        // The worker's cancel test is passed in so that reading a large JPEG can stop when the
        // batch is superseded.
        if (thumbcache_read_exif_thumbnail(&source, thumbs_worker_cancelled, &thumb)) {
            // The header of the thumbnail is checked before GDI+ sees it: a
            // frame that cannot be read or has over 4,000,000 pixels is not
            // decoded.
            done = decode_bitmap_from_memory(thumb.segment + thumb.offset, thumb.length, out);
            *orientation = thumb.orientation;
        }
        thumbcache_exif_thumb_free(&thumb);
    }
    decode_file_close(file);
    return done;
}

bool thumbcache_load_png_wic(const wchar_t* path, IWICImagingFactory* factory, GpImage** out)
{
    *out = nullptr;
    if (!factory)
        return false;
    IWICBitmapDecoder* decoder = nullptr;
    IWICBitmapFrameDecode* frame = nullptr;
    IWICFormatConverter* converter = nullptr;
    GpBitmap* bitmap = nullptr;
    UINT width = 0, height = 0;
    // done stays false unless every WIC step succeeds and the pixels reach the GDI+ bitmap; only
    // then is the bitmap handed to the caller.
    bool done = false;
    // WIC chooses its decoder by the content: a JPEG named .png is checked
    // like any JPEG.
    if (decode_file_header_allows(path, image_size_ok) &&
        SUCCEEDED(factory->CreateDecoderFromFilename(path, nullptr, GENERIC_READ, WICDecodeMetadataCacheOnDemand,
                                                     &decoder)) &&
        SUCCEEDED(decoder->GetFrame(0, &frame)) && SUCCEEDED(frame->GetSize(&width, &height)) &&
        image_size_ok(width, height) && SUCCEEDED(factory->CreateFormatConverter(&converter)) &&
        SUCCEEDED(converter->Initialize(frame, GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                        WICBitmapPaletteTypeCustom)) &&
        GdipCreateBitmapFromScan0(static_cast<INT>(width), static_cast<INT>(height), 0, PixelFormat32bppARGB,
                                  nullptr, &bitmap) == Ok) {
        const GpRect rect(0, 0, static_cast<INT>(width), static_cast<INT>(height));
        BitmapData data = {};
        // The bitmap is locked for writing in 32bpp ARGB. WIC's BGRA and GDI+'s ARGB lay out the
        // same bytes in memory, so CopyPixels can write straight into the lock.
        if (GdipBitmapLockBits(bitmap, &rect, ImageLockModeWrite, PixelFormat32bppARGB, &data) == Ok) {
            // One call needs a positive stride and a total that fits in UINT. For example, width
            // 1000 gives a stride of 4000, and at height 750 that is 3,000,000 bytes.
            const uint64_t total = static_cast<uint64_t>(data.Stride > 0 ? data.Stride : 0) * height;
            if (data.Stride > 0 && total <= 0xFFFFFFFFull) {
                done = SUCCEEDED(converter->CopyPixels(nullptr, static_cast<UINT>(data.Stride),
                                                       static_cast<UINT>(total), static_cast<BYTE*>(data.Scan0)));
            } else {
                // A bottom-up lock (negative stride) or more than 4 GiB in
                // one call: a row at a time.
                done = true;
                for (UINT y = 0; y < height && done; ++y) {
                    const WICRect row = {0, static_cast<INT>(y), static_cast<INT>(width), 1};
                    // Row y starts y strides from Scan0. With a negative stride this walks upward
                    // through memory.
                    BYTE* to = static_cast<BYTE*>(data.Scan0) + static_cast<INT_PTR>(y) * data.Stride;
                    done = SUCCEEDED(converter->CopyPixels(&row, width * 4, width * 4, to));
                }
            }
            // The lock is released whether or not the copy succeeded, so the bitmap can still be
            // disposed below.
            GdipBitmapUnlockBits(bitmap, &data);
        }
    }
    // On success the caller owns the bitmap. On failure it is disposed here. The WIC objects are
    // released in the reverse order of their creation in either case.
    if (done)
        *out = bitmap;
    else if (bitmap)
        GdipDisposeImage(bitmap);
    if (converter)
        converter->Release();
    if (frame)
        frame->Release();
    if (decoder)
        decoder->Release();
    return done;
}

bool thumbcache_load_gdiplus_checked(const wchar_t* path, GpImage** out, ThumbReadGate* gate)
{
    *out = nullptr;
    // The header checks run before GDI+ reads any byte of the file, so a file that announces a
    // huge picture is never handed to it.
    if (!thumbcache_gdiplus_may_open(path))
        return false;
    // Through a stream rather than by name: its reads ask the gate, so a
    // superseded job stops in the middle of a large decode.
    IStream* stream = nullptr;
    if (FAILED(thumbcache_open_gated_stream(path, gate, &stream)))
        return false;
    GpImage* image = nullptr;
    const GpStatus status = GdipLoadImageFromStreamICM(stream, &image);
    stream->Release();  // the image holds its own reference while it needs one
    // A failed status can still come with an image, which is disposed so nothing leaks.
    if (status != Ok || !image) {
        if (image)
            GdipDisposeImage(image);
        return false;
    }
    *out = image;
    return true;
}

VideoFrameResult thumbcache_load_video_frame(const wchar_t* path, GpImage** out)
{
    *out = nullptr;
    // The request is logged with the picture size before any attempt.
    diag_log_action("video-thumbnail-request", path, THUMBCACHE_PICTURE);
    // Cancellation is checked before each of the two attempts, so a superseded batch gives
    // CANCELLED rather than a FAILED that would be remembered.
    if (thumbs_worker_cancelled())
        return VIDEO_FRAME_CANCELLED;
    // video_ffmpeg_grab_frame is tried first; video_preview_via_child is only tried when it gives
    // no frame.
    if (video_ffmpeg_grab_frame(path, out))
        return VIDEO_FRAME_TAKEN;
    if (thumbs_worker_cancelled())
        return VIDEO_FRAME_CANCELLED;
    return video_preview_via_child(path, out, THUMBCACHE_PICTURE) ? VIDEO_FRAME_TAKEN : VIDEO_FRAME_FAILED;
}

// Sources are tried in a fixed order: video and PDF by extension, then PNG, then the AVIF, WebP,
// raw and by-extension decoders. GDI+ is the last resort, and only after its header checks.
bool thumbcache_load_source_image(const wchar_t* path, GpImage** out, SourceBytes** out_bytes)
{
    *out = nullptr;
    *out_bytes = nullptr;
    if (!path)
        return false;
    if (video_has_video_extension(path))
        return thumbcache_load_video_frame(path, out) == VIDEO_FRAME_TAKEN;
    static const wchar_t* const kPdf[] = {L".pdf", nullptr};
    if (extension_is(path, kPdf)) {
        // PDF pages are only rendered on Windows 10 or later; elsewhere a PDF simply has no
        // thumbnail.
        if (!decode_is_windows10_or_later())
            return false;
        PdfJob job = {};
        job.path = path;
        job.page = 0;
        job.dpi = 96;
        // The page is rendered at 96 dpi with its longer side at most one cell (200), and the
        // render is given 5000 ms. result starts as E_FAIL, so a render that never sets it counts
        // as a failure.
        job.max_side = THUMBCACHE_CELL;
        job.mode = kPdfModeRender;
        job.time_out_ms = 5000;
        job.result = E_FAIL;
        pdf_winrt_render(&job);
        if (FAILED(job.result)) {
            // Any image left behind by a failed render is disposed, not returned.
            image_dispose(job.image);
            return false;
        }
        *out = job.image;
        return *out != nullptr;
    }
    // DECODE_PNG_OK and DECODE_PNG_FAILED both end the search; any other result falls through to
    // the remaining decoders.
    switch (decode_load_png(path, out, out_bytes)) {
    case DECODE_PNG_OK:
        return true;
    case DECODE_PNG_FAILED:
        return false;
    default:
        break;
    }
    // A zero from any decoder ends the chain without trying the ones after it. The answer is then
    // whether that decoder left an image in *out.
    if (decode_load_avif(path, out) == 0 || decode_load_webp(path, out) == 0 || decode_load_raw(path, true, out) == 0 ||
        decode_load_by_extension(path, out) == 0)
        return *out != nullptr;
    return thumbcache_gdiplus_may_open(path) && decode_gdiplus_load_file(path, out);
}
