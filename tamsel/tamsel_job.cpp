/*
 * Runs one encode at a time on a worker thread and keeps its last good result for display and
 * saving. tamsel_schedule_encode bumps the generation, cancels any running encode and arms a
 * debounce timer. The timer starts tamsel_start_encode, which snapshots the options and hands a
 * bitmap and the source bytes to the thread through g_job. The thread encodes into a memory
 * stream, builds a preview, frees its inputs and posts TAMSEL_MSG_ENCODE_DONE.
 * tamsel_on_encode_done then joins the thread and either discards a stale or failed job or moves
 * its stream and preview into the result fields. Saving and the info texts act only on a result
 * whose generation is still current.
 */
#include "tamsel/tamsel_job.h"

#include <commdlg.h>
#include <wincodec.h>

#include <cstdlib>
#include <cwchar>

#include "core/cancel_flag.h"
#include "core/file_io.h"
#include "core/file_path.h"
#include "core/text_format.h"
#include "core/ui_file_dialog.h"
#include "core/ui_modal.h"
#include "decode/decode_png.h"
#include "diag/diag.h"
#include "image/image_gdiplus.h"
#include "save/atomic_write.h"
#include "save/encode_avif.h"
#include "save/encode_webp.h"
#include "save/png_image.h"
#include "tamsel/tamsel_extras.h"
#include "tamsel/tamsel_job_rules.h"
#include "tamsel/tamsel_startup.h"
#include "tamsel/tamsel_window.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

// One timer id serves both the debounce after a settings change and the restart after a stale
// encode. SetTimer with the same id replaces a pending one.
enum : UINT_PTR { kTimerEncode = 1 };

// The job's fields. The UI thread writes the job fields only while no thread
// runs; the thread writes only job fields; the UI thread joins it before it
// reads them.
struct JobState {
    // Bumped by every tamsel_schedule_encode and skips 0. Each encode carries its own copy in
    // options.generation so that its result can be compared against it.
    uint32_t generation = 0;
    HANDLE thread = nullptr;
    EncodeOptions options;
    // Set to 1 before the thread starts. Only the thread clears it, and only after a non-empty
    // output and both preview parts exist.
    int32_t failed = 0;
    GpBitmap* image = nullptr;
    // A reference held for the encode. The thread releases it, or tamsel_free_job does when the
    // start fails.
    SourceBytes* source_bytes = nullptr;
    // The output stream. It is stored before encoding, so tamsel_free_job releases it on any
    // failure; on success it moves to result_stream.
    IStream* stream = nullptr;
    GpImage* preview_image = nullptr;
    HBITMAP preview_bitmap = nullptr;
    uint64_t size = 0;

    IStream* result_stream = nullptr;
    GpImage* result_image = nullptr;
    HBITMAP result_bitmap = nullptr;
    uint64_t result_size = 0;
    // 0 means no result; result_is_current never accepts it.
    uint32_t result_generation = 0;
};
JobState g_job;

// Replaceable through tamsel_set_encode_function. The thread calls it with the same arguments as
// tamsel_encode_by_format.
TamselEncodeFn g_encode = tamsel_encode_by_format;

// Ends the process at once with exit code 0. No destructors and no window teardown run.
void terminate_now(void) { TerminateProcess(GetCurrentProcess(), 0); }
void (*g_terminate)(void) = terminate_now;

void set_text(int place, const wchar_t* text)
{
    if (g_tamsel_controls[place])
        SetWindowTextW(g_tamsel_controls[place], text);
}

void enable_save(bool on)
{
    if (g_tamsel_main_window)
        EnableWindow(GetDlgItem(g_tamsel_main_window, TAMSEL_ID_SAVE), on ? TRUE : FALSE);
}

void show_error_state(void)
{
    // The error flag is reset only by tamsel_schedule_encode.
    g_tamsel.error = 1;
    tamsel_invalidate_panes();
    set_text(TAMSEL_PLACE_INFO_RIGHT, tamsel_slot(11));
    set_text(TAMSEL_PLACE_STATUS, tamsel_slot(18));
}

// Releases only the job's own inputs and outputs; the result fields stay untouched. Each pointer
// is nulled, so a second call does nothing.
void tamsel_free_job(void)
{
    image_bytes_release(g_job.source_bytes);
    g_job.source_bytes = nullptr;
    image_dispose(g_job.image);
    g_job.image = nullptr;
    image_dispose(g_job.preview_image);
    g_job.preview_image = nullptr;
    if (g_job.preview_bitmap)
        DeleteObject(g_job.preview_bitmap);
    g_job.preview_bitmap = nullptr;
    if (g_job.stream)
        g_job.stream->Release();
    g_job.stream = nullptr;
    g_job.size = 0;
}

// Seeks to the end to learn the size, then back to the start.
bool stream_size(IStream* stream, uint64_t* size)
{
    LARGE_INTEGER zero = {};
    ULARGE_INTEGER end = {};
    if (FAILED(stream->Seek(zero, STREAM_SEEK_END, &end)))
        return false;
    *size = end.QuadPart;
    // Leaves the stream at its start, where the decoders that follow begin to read.
    return SUCCEEDED(stream->Seek(zero, STREAM_SEEK_SET, nullptr));
}

// JPEG's result decoded back through GDI+, over white.
bool decode_through_gdiplus(IStream* stream, GpImage** image_out, HBITMAP* bitmap_out)
{
    GpImage* image = nullptr;
    if (GdipLoadImageFromStream(stream, &image) != Ok || !image)
        return false;
    HBITMAP bitmap = nullptr;
    // 0xFFFFFFFF is opaque white in ARGB, the background for any transparent pixels.
    if (GdipCreateHBITMAPFromBitmap(static_cast<GpBitmap*>(image), &bitmap, 0xFFFFFFFF) != Ok || !bitmap) {
        image_dispose(image);
        return false;
    }
    *image_out = image;
    *bitmap_out = bitmap;
    return true;
}

DWORD WINAPI tamsel_encode_thread(void*)
{
    // WIC's JPEG encoder is created on this thread, so COM is set up here. CoUninitialize below
    // runs only when this call succeeded, which keeps the two balanced.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    IStream* stream = nullptr;
    // TRUE makes the stream free its memory when it is released.
    if (CreateStreamOnHGlobal(nullptr, TRUE, &stream) == S_OK && stream) {
        g_job.stream = stream;
        GpImage* preview = nullptr;
        HBITMAP preview_bitmap = nullptr;
        const int encoded =
            g_encode(&g_job.image, g_job.source_bytes, g_job.options, stream, &preview, &preview_bitmap);
        uint64_t size = 0;
        // An output of 0 bytes or one above kEncodeMaxOutput counts as failure. In that case no
        // preview is decoded and size stays 0.
        if (encoded == 0 && stream_size(stream, &size) && size >= 1 && size <= kEncodeMaxOutput) {
            g_job.size = size;
            // A preview is decoded only when the encoder supplied none. PNG goes through lodepng,
            // which keeps its bit depth and DPI; every other format goes through GDI+.
            if (!preview && !preview_bitmap) {
                encode_progress(g_job.options, kEncodeStagePreview, 0, 0);
                if (g_job.options.format == kEncodeFormatPng)
                    tamsel_decode_result_stream(stream, &preview, &preview_bitmap);
                else
                    decode_through_gdiplus(stream, &preview, &preview_bitmap);
            }
        }
        // Stored even on failure, so tamsel_free_job can release a partial preview.
        g_job.preview_image = preview;
        g_job.preview_bitmap = preview_bitmap;
        if (encoded == 0 && g_job.size > 0 && preview && preview_bitmap)
            g_job.failed = 0;
    }
    // The inputs are freed here, before the done message is posted, so the UI thread finds only
    // outputs left to handle.
    image_bytes_release(g_job.source_bytes);
    g_job.source_bytes = nullptr;
    image_dispose(g_job.image);
    g_job.image = nullptr;
    if (SUCCEEDED(com))
        CoUninitialize();
    // Posted even when the stream could not be created. That way the UI thread always joins the
    // thread and clears the busy indicator.
    if (g_tamsel_main_window)
        PostMessageW(g_tamsel_main_window, TAMSEL_MSG_ENCODE_DONE, 0, 0);
    return 0;
}

void tamsel_start_encode(void)
{
    // A second encode never starts while a thread exists. The timer handler retries instead.
    if (!g_tamsel.source_image || g_job.thread)
        return;
    // Clears a cancel request left by an earlier tamsel_schedule_encode. Without this, the new
    // encode would stop at its first check.
    ui_cancel_clear();
    EncodeOptions options;
    options.format = g_tamsel.format;
    options.level = g_tamsel.levels.level;
    options.lossless = g_tamsel.lossless;
    options.quality = g_tamsel.quality;
    options.threads = static_cast<int32_t>(
        encode_thread_count(g_tamsel_cpu_choice, static_cast<uint32_t>(tamsel_cpu_count())));
    // The generation at the start. If the user changes settings during the encode,
    // tamsel_on_encode_done finds a mismatch and discards the result.
    options.generation = g_job.generation;
    options.width = g_tamsel.view.source_width;
    options.height = g_tamsel.view.source_height;
    options.progress = tamsel_progress_callback;
    g_job.options = options;
    g_job.failed = 1;
    // Started before the clone, so the failure path below must stop it again.
    tamsel_busy_start(g_tamsel_controls[TAMSEL_PLACE_PANE_RIGHT], options.format);

    GpBitmap* clone = nullptr;
    // The thread works on this 32 bpp ARGB bitmap and not on g_tamsel.source_image. The JPEG path
    // replaces it with a flattened one.
    bool ok = GdipCloneBitmapAreaI(0, 0, static_cast<INT>(options.width), static_cast<INT>(options.height),
                                   PixelFormat32bppARGB, g_tamsel.source_image, &clone) == Ok &&
              clone;
    g_job.image = clone;
    g_job.source_bytes = g_tamsel.source_bytes ? image_bytes_retain(g_tamsel.source_bytes) : nullptr;
    if (ok) {
        g_job.thread = CreateThread(nullptr, 0, tamsel_encode_thread, nullptr, 0, nullptr);
        ok = g_job.thread != nullptr;
    }
    // A failed clone or thread start leaves no thread. The inputs are freed here, because no done
    // message will come.
    if (!ok) {
        tamsel_free_job();
        tamsel_busy_stop();
        show_error_state();
    }
}

void tamsel_on_encode_done(void)
{
    // Runs first, so that even a done message with no thread behind it clears the indicator.
    tamsel_busy_stop();
    if (!g_job.thread)
        return;
    // The thread posts its message as its last step, so this wait ends promptly.
    WaitForSingleObject(g_job.thread, INFINITE);
    CloseHandle(g_job.thread);
    g_job.thread = nullptr;
    // Settings changed during the encode. The output is dropped and a new encode follows after
    // TAMSEL_RESTART_MS.
    if (g_job.options.generation != g_job.generation) {
        tamsel_free_job();
        if (g_tamsel_main_window)
            SetTimer(g_tamsel_main_window, kTimerEncode, TAMSEL_RESTART_MS, nullptr);
        return;
    }
    if (g_job.failed) {
        tamsel_free_job();
        show_error_state();
        return;
    }
    // The ownership of the stream and the preview moves to the result fields. The job pointers are
    // nulled first, so tamsel_free_job does not release what the result now holds.
    tamsel_free_result();
    g_job.result_stream = g_job.stream;
    g_job.result_image = g_job.preview_image;
    g_job.result_bitmap = g_job.preview_bitmap;
    g_job.result_size = g_job.size;
    g_job.result_generation = g_job.options.generation;
    g_job.stream = nullptr;
    g_job.preview_image = nullptr;
    g_job.preview_bitmap = nullptr;
    tamsel_free_job();
    tamsel_show_result_info();
}

bool result_is_current(void)
{
    // True only for the output of the latest scheduled settings. Any later tamsel_schedule_encode
    // makes the result stale until a new one arrives.
    return g_job.result_generation != 0 && g_job.result_generation == g_job.generation && g_job.result_stream;
}

void message_box(const wchar_t* text, UINT flags)
{
    ui_modal_message_box(g_tamsel_main_window, text, TAMSEL_TITLE, flags);
}

// A file's identity as the atomic write opens it: a long alias of the
// source in its plain form opens only where the system's long-path setting
// is on, and would otherwise pass for another file and be replaced.
bool identity_as_written(const wchar_t* path, FileIdentity* out)
{
    const EncodeSystemPath system_path(path);
    return file_get_identity(system_path.path, out) != 0;
}

// "AVIF  |  <quality word> <q>  |  <size>" or "AVIF <lossless word>  |  <size>".
void tamsel_avif_info_text(wchar_t* out, size_t capacity, int quality, int lossless, const wchar_t* size_text)
{
    // Slots 5 and 6 supply the quality and lossless words, and an overflowing text leaves an empty
    // line.
    const int written = lossless ? text_format(out, capacity, L"AVIF %s  |  %s", tamsel_text(6), size_text)
                                 : text_format(out, capacity, L"AVIF  |  %s %u  |  %s", tamsel_text(5),
                                               static_cast<unsigned>(quality), size_text);
    if (written < 0 && capacity > 0)
        out[0] = L'\0';
}

// Writes the JPEG through the system's WIC encoder from the 24 bpp rows.
int tamsel_encode_jpeg_wic(GpBitmap* image, const EncodeOptions& options, IStream* stream)
{
    IWICBitmapEncoder* encoder = nullptr;
    IWICBitmapFrameEncode* frame = nullptr;
    IPropertyBag2* bag = nullptr;
    BitmapData data = {};
    bool locked = false;
    bool ok = SUCCEEDED(CoCreateInstance(CLSID_WICJpegEncoder, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IWICBitmapEncoder, reinterpret_cast<void**>(&encoder))) &&
              encoder;
    ok = ok && SUCCEEDED(encoder->Initialize(stream, WICBitmapEncoderNoCache));
    ok = ok && SUCCEEDED(encoder->CreateNewFrame(&frame, &bag)) && frame;
    // A frame without a property bag keeps the encoder's default quality.
    ok = ok && (!bag || SUCCEEDED(tamsel_jpeg_write_quality(bag, options.quality)));
    ok = ok && SUCCEEDED(frame->Initialize(bag));
    ok = ok && SUCCEEDED(frame->SetSize(options.width, options.height));
    WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
    // WIC may answer with another pixel format. Only 24 bpp BGR matches the rows that are locked
    // below.
    ok = ok && SUCCEEDED(frame->SetPixelFormat(&format)) && IsEqualGUID(format, GUID_WICPixelFormat24bppBGR);
    if (ok) {
        GpRect rect(0, 0, static_cast<INT>(options.width), static_cast<INT>(options.height));
        locked = GdipBitmapLockBits(image, &rect, ImageLockModeRead, PixelFormat24bppRGB, &data) == Ok;
        ok = locked;
    }
    const uint32_t height = options.height;
    // A top-down bitmap is written in blocks of up to 64 rows. For example, a height of 150 gives
    // 64, 64 and 22 rows, with progress after each block. A cancel request ends the loop after the
    // current block.
    if (ok && data.Stride > 0) {
        const UINT stride = static_cast<UINT>(data.Stride);
        for (uint32_t row = 0; ok && row < height;) {
            const uint32_t rows = height - row < 64 ? height - row : 64;
            BYTE* first = static_cast<BYTE*>(data.Scan0) + static_cast<size_t>(row) * stride;
            ok = SUCCEEDED(frame->WritePixels(rows, stride, stride * rows, first));
            row += rows;
            encode_progress(options, kEncodeStageEncoding, row, height);
            if (ui_cancel_requested())
                ok = false;
        }
    } else if (ok) {
        // Rows of a bottom-up bitmap are not contiguous from the first row down, so they are
        // written one at a time. Each row is |Stride| bytes long.
        const UINT row_bytes = static_cast<UINT>(-data.Stride);
        for (uint32_t row = 0; ok && row < height; ++row) {
            BYTE* line = static_cast<BYTE*>(data.Scan0) + static_cast<ptrdiff_t>(row) * data.Stride;
            ok = SUCCEEDED(frame->WritePixels(1, row_bytes, row_bytes, line));
            encode_progress(options, kEncodeStageEncoding, row + 1, height);
            if (ui_cancel_requested())
                ok = false;
        }
    }
    // The bits are unlocked before the commit, on success and on failure alike.
    if (locked)
        GdipBitmapUnlockBits(image, &data);
    if (ok) {
        encode_progress(options, kEncodeStageFinalizing, 0, 0);
        // The frame is committed before the encoder, and only then is the stream complete.
        ok = SUCCEEDED(frame->Commit()) && SUCCEEDED(encoder->Commit());
    }
    if (bag)
        bag->Release();
    if (frame)
        frame->Release();
    if (encoder)
        encoder->Release();
    return ok ? 0 : 1;
}

}  // namespace

int tamsel_encode_by_format(GpBitmap** image, SourceBytes* source_bytes, const EncodeOptions& options,
                            IStream* stream, GpImage** preview_image, HBITMAP* preview_bitmap)
{
    switch (options.format) {
    case kEncodeFormatAvif:
        // AVIF and WebP may return their own preview; PNG and JPEG leave it to the thread.
        return encode_avif_image(*image, options, stream, preview_image, preview_bitmap);
    case kEncodeFormatWebp:
        return encode_webp_image(*image, options, stream, preview_image, preview_bitmap);
    case kEncodeFormatPng:
        // PNG gets the original source bytes and the level, and any nonzero result maps to 1.
        return encode_png_image(*image, source_bytes, options.level, stream, options.lossless != 0) == 0 ? 0 : 1;
    case kEncodeFormatJpeg:
        // The flatten replaces *image, so the thread's g_job.image then holds the flat bitmap and
        // disposes of it later.
        if (tamsel_flatten_for_jpeg(image) != 0)
            return 1;
        // Reports 0 of height, so the indicator shows the encoding stage before the first block is
        // written.
        encode_progress(options, kEncodeStageEncoding, 0, options.height);
        return tamsel_encode_jpeg_wic(*image, options, stream);
    default:
        return 1;
    }
}

// A null argument restores the default for both setters.
void tamsel_set_encode_function(TamselEncodeFn encode) { g_encode = encode ? encode : tamsel_encode_by_format; }

void tamsel_set_terminate_function(void (*terminate)(void)) { g_terminate = terminate ? terminate : terminate_now; }

uint32_t tamsel_job_generation(void) { return g_job.generation; }
uint32_t tamsel_result_generation(void) { return g_job.result_generation; }
bool tamsel_job_running(void) { return g_job.thread != nullptr; }

int tamsel_flatten_for_jpeg(GpBitmap** image)
{
    UINT width = 0, height = 0;
    if (!image || !*image || GdipGetImageWidth(*image, &width) != Ok || GdipGetImageHeight(*image, &height) != Ok)
        return 1;
    GpBitmap* flat = nullptr;
    // 32 bpp RGB carries no alpha. Clearing it to white and drawing the source over it blends any
    // transparency onto white.
    if (GdipCreateBitmapFromScan0(static_cast<INT>(width), static_cast<INT>(height), 0, PixelFormat32bppRGB, nullptr,
                                  &flat) != Ok ||
        !flat)
        return 1;
    GpGraphics* graphics = nullptr;
    bool ok = GdipGetImageGraphicsContext(flat, &graphics) == Ok && graphics;
    ok = ok && GdipGraphicsClear(graphics, 0xFFFFFFFF) == Ok;
    ok = ok && GdipDrawImageRectRectI(graphics, *image, 0, 0, static_cast<INT>(width), static_cast<INT>(height), 0, 0,
                                      static_cast<INT>(width), static_cast<INT>(height), UnitPixel, nullptr, nullptr,
                                      nullptr) == Ok;
    if (graphics)
        GdipDeleteGraphics(graphics);
    // On failure *image is left as it was, and only the new bitmap is disposed of.
    if (!ok) {
        image_dispose(flat);
        return 1;
    }
    image_dispose(*image);
    *image = flat;
    return 0;
}

HRESULT tamsel_jpeg_write_quality(IPropertyBag2* bag, int32_t quality)
{
    if (!bag)
        return E_POINTER;
    PROPBAG2 option = {};
    option.pstrName = const_cast<LPOLESTR>(L"ImageQuality");
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_R4;
    // Maps quality 0..100 to 0.0..1.0 as a float; for example, 85 becomes 0.85.
    value.fltVal = static_cast<float>(quality / 100.0);
    return bag->Write(1, &option, &value);
}

int tamsel_decode_result_stream(IStream* stream, GpImage** image_out, HBITMAP* bitmap_out)
{
    if (!image_out || !bitmap_out)
        return 1;
    *image_out = nullptr;
    *bitmap_out = nullptr;
    uint64_t size = 0;
    HGLOBAL memory = nullptr;
    // Both the stream size and the HGLOBAL must hold the whole output before the bytes are read in
    // place.
    if (!stream || !stream_size(stream, &size) || size == 0 || size > kEncodeMaxOutput ||
        FAILED(GetHGlobalFromStream(stream, &memory)) || !memory || GlobalSize(memory) < size)
        return 1;
    const uint8_t* bytes = static_cast<const uint8_t*>(GlobalLock(memory));
    if (!bytes)
        return 1;
    uint8_t* rgba = nullptr;
    uint32_t width = 0, height = 0, bits = 0;
    double dpi_x = 0, dpi_y = 0;
    GpImage* image = nullptr;
    bool ok = decode_png_lodepng(bytes, static_cast<size_t>(size), &rgba, &width, &height, &bits, &dpi_x, &dpi_y) ==
              DECODE_PNG_OK;
    // Unlocked right after decoding, because the pixels now live in rgba.
    GlobalUnlock(memory);
    ok = ok && image_from_rgba_depth(rgba, width, height, bits, &image) == 0 && image;
    // Freed on every path, so rgba never outlives this function.
    decode_png_free_pixels(rgba);
    if (ok && dpi_x > 0 && dpi_y > 0)
        GdipBitmapSetResolution(static_cast<GpBitmap*>(image), static_cast<REAL>(dpi_x), static_cast<REAL>(dpi_y));
    HBITMAP bitmap = nullptr;
    ok = ok && GdipCreateHBITMAPFromBitmap(static_cast<GpBitmap*>(image), &bitmap, 0xFFFFFFFF) == Ok && bitmap;
    if (!ok) {
        image_dispose(image);
        return 1;
    }
    *image_out = image;
    *bitmap_out = bitmap;
    return 0;
}

bool tamsel_is_source_file(const wchar_t* chosen, const wchar_t* source_full_path)
{
    if (!chosen || !source_full_path || !source_full_path[0])
        return false;
    // The first test is an ordinal, case-insensitive match of the two names. Other spellings of
    // the same file fall through to the identity test.
    if (CompareStringOrdinal(chosen, -1, source_full_path, -1, TRUE) == CSTR_EQUAL)
        return true;
    FileIdentity a = {}, b = {};
    // A file whose identity cannot be read counts as a different file.
    if (!identity_as_written(chosen, &a) || !identity_as_written(source_full_path, &b))
        return false;
    // The same volume serial, file index and creation time mean the same file.
    return a.volume_serial == b.volume_serial && a.file_index == b.file_index && a.creation_time == b.creation_time;
}

void tamsel_schedule_encode(void)
{
    if (!g_tamsel.source_image)
        return;
    ++g_job.generation;
    if (g_job.generation == 0)  // 0 means "no result"; skip it on wrap-around
        g_job.generation = 1;
    // A running encode is only asked to stop. Its output then arrives with an older generation and
    // is dropped.
    if (g_job.thread)
        ui_cancel_request();
    g_tamsel.error = 0;
    enable_save(false);
    set_text(TAMSEL_PLACE_INFO_RIGHT, tamsel_slot(10));
    set_text(TAMSEL_PLACE_STATUS, tamsel_slot(9));
    tamsel_busy_mark_dirty();
    if (g_tamsel_main_window)
        SetTimer(g_tamsel_main_window, kTimerEncode, TAMSEL_DEBOUNCE_MS, nullptr);
    tamsel_invalidate_panes();
}

void tamsel_free_result(void)
{
    image_dispose(g_job.result_image);
    g_job.result_image = nullptr;
    if (g_job.result_bitmap)
        DeleteObject(g_job.result_bitmap);
    g_job.result_bitmap = nullptr;
    if (g_job.result_stream)
        g_job.result_stream->Release();
    g_job.result_stream = nullptr;
    g_job.result_size = 0;
    // Resetting the generation to 0 makes result_is_current false until the next result.
    g_job.result_generation = 0;
}

void tamsel_save_result(void)
{
    if (!result_is_current())
        return;
    // The system's long-path capacity, on the heap (64 KiB): the atomic write
    // saves names of MAX_PATH units and more, so the dialog must not cut them.
    wchar_t* file = static_cast<wchar_t*>(std::calloc(FILE_PATH_CAPACITY, sizeof(wchar_t)));
    if (!file) {
        message_box(tamsel_slot(19), MB_OK | MB_ICONERROR);
        return;
    }
    tamsel_save_suggestion(g_tamsel.source_path, g_job.options.format, file, FILE_PATH_CAPACITY);
    // Each filter literal ends with an embedded \0 plus its own terminator, which gives the double
    // NUL the dialog needs.
    static const wchar_t* const kFilter[4] = {L"JPEG\0*.jpg;*.jpeg\0", L"WebP\0*.webp\0", L"PNG\0*.png\0",
                                              L"AVIF\0*.avif\0"};
    static const wchar_t* const kExtension[4] = {L"jpg", L"webp", L"png", L"avif"};
    // Formats outside 0..3 fall back to JPEG's filter and extension.
    const int format = g_job.options.format >= 0 && g_job.options.format <= 3 ? g_job.options.format : 0;
    OPENFILENAMEW dialog = {};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = g_tamsel_main_window;
    dialog.lpstrFilter = kFilter[format];
    dialog.lpstrFile = file;
    dialog.nMaxFile = FILE_PATH_CAPACITY;
    dialog.lpstrDefExt = kExtension[format];
    dialog.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_OVERWRITEPROMPT;
    if (ui_file_dialog(&dialog, 1)) {
        // Forces a NUL at the end, whatever the dialog left in the buffer.
        file[FILE_PATH_CAPACITY - 1] = L'\0';
        // Refuses to replace the open source file and shows slot 20 instead.
        if (tamsel_is_source_file(file, g_tamsel.source_path))
            message_box(tamsel_slot(20), MB_OK | MB_ICONINFORMATION);
        else if (!encode_atomic_write(g_job.result_stream, file, nullptr, 1))
            message_box(tamsel_slot(19), MB_OK | MB_ICONERROR);
        else
            set_text(TAMSEL_PLACE_STATUS, tamsel_slot(15));
    }
    std::free(file);
}

bool tamsel_show_result_info(void)
{
    if (!result_is_current())
        return false;
    wchar_t size_text[128];
    tamsel_format_byte_size(g_job.result_size, size_text, 128);
    wchar_t line[TAMSEL_SLOT_CHARS + 160];
    const size_t capacity = sizeof line / sizeof line[0];
    const EncodeOptions& o = g_job.options;
    const unsigned quality = static_cast<unsigned>(o.quality), level = static_cast<unsigned>(o.level);
    int written = 0;
    // The default branch covers JPEG. The slot texts are format strings that take the quality or
    // level and the size text.
    switch (o.format) {
    case kEncodeFormatAvif:
        tamsel_avif_info_text(line, capacity, o.quality, o.lossless, size_text);
        break;
    case kEncodeFormatPng:
        written = text_format(line, capacity, tamsel_slot(o.lossless ? 23 : 31), level, size_text);
        break;
    case kEncodeFormatWebp:
        written = o.lossless ? text_format(line, capacity, tamsel_slot(25), size_text)
                             : text_format(line, capacity, tamsel_slot(24), quality, size_text);
        break;
    default:
        written = text_format(line, capacity, tamsel_slot(26), quality, size_text);
        break;
    }
    if (written < 0)
        line[0] = L'\0';
    set_text(TAMSEL_PLACE_INFO_RIGHT, line);

    uint32_t percent = 0;
    const int slot = tamsel_savings_slot(g_tamsel.source_file_size, g_job.result_size, &percent);
    wchar_t status[TAMSEL_SLOT_CHARS + 32];
    // Slot 14 takes no number, so it is passed as an argument to "%s" and never read as a format
    // string.
    if (slot == 14)
        text_format(status, sizeof status / sizeof status[0], L"%s", tamsel_slot(14));
    else if (text_format(status, sizeof status / sizeof status[0], tamsel_slot(slot), percent) < 0)
        status[0] = L'\0';
    set_text(TAMSEL_PLACE_STATUS, status);
    enable_save(true);
    tamsel_invalidate_panes();
    return true;
}

// Null while the result is stale, so the pane never draws output from older settings.
HBITMAP tamsel_current_result_bitmap(void) { return result_is_current() ? g_job.result_bitmap : nullptr; }

void tamsel_format_byte_size(uint64_t count, wchar_t* out, size_t capacity)
{
    if (!out || capacity == 0)
        return;
    const LCID locale =
        MAKELCID(static_cast<LANGID>(g_tamsel_languages[tamsel_language_index()].langid & 0xFFFF), SORT_DEFAULT);
    wchar_t decimal[8] = L".", thousand[8] = L",";
    // A length of 1 or less means an empty or failed answer, so the English separators stay.
    if (GetLocaleInfoW(locale, LOCALE_SDECIMAL, decimal, 8) <= 1)
        wcscpy(decimal, L".");
    if (GetLocaleInfoW(locale, LOCALE_STHOUSAND, thousand, 8) <= 1)
        wcscpy(thousand, L",");
    wchar_t digits[32], grouped[64];
    text_format(digits, 32, L"%llu", static_cast<unsigned long long>(count));
    // No decimals, a leading zero and groups of 3. For example, 1234567 becomes "1,234,567" with
    // English separators.
    NUMBERFMTW format = {0, 1, 3, decimal, thousand, 1};
    if (GetNumberFormatW(locale, 0, digits, &format, grouped, 64) <= 0)
        wcscpy(grouped, digits);
    tamsel_compose_byte_size(count, grouped, decimal, tamsel_text(28), out, capacity);
}

LRESULT tamsel_job_window_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_TIMER:
        if (wparam == kTimerEncode) {
            // While a thread still runs, the timer keeps firing and retries every period until
            // that thread is gone.
            if (!g_job.thread) {
                KillTimer(window, kTimerEncode);
                tamsel_start_encode();
            }
            return 0;
        }
        break;
    case TAMSEL_MSG_ENCODE_DONE:
        tamsel_on_encode_done();
        return 0;
    case WM_CLOSE:
        KillTimer(window, kTimerEncode);
        ui_cancel_request();
        // Waits up to TAMSEL_CLOSE_WAIT_MS for the cancelled thread. If it ends in time, the
        // normal teardown in WM_DESTROY follows.
        if (g_job.thread && WaitForSingleObject(g_job.thread, TAMSEL_CLOSE_WAIT_MS) == WAIT_TIMEOUT) {
            // An AVIF encode cannot be stopped: end at once, but as an
            // orderly exit, so that the crash monitor does not report it.
            diag_mark_clean_exit(0);
            g_terminate();
            return 0;
        }
        DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        KillTimer(window, kTimerEncode);
        // The thread is joined before anything it might still touch is freed.
        if (g_job.thread) {
            WaitForSingleObject(g_job.thread, INFINITE);
            CloseHandle(g_job.thread);
            g_job.thread = nullptr;
        }
        tamsel_free_job();
        tamsel_free_result();
        tamsel_release_source();
        // Clearing the pointer turns off the Save button updates and the posts that depend on it.
        if (window == g_tamsel_main_window)
            g_tamsel_main_window = nullptr;
        PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    // Messages not handled above reach DefWindowProcW from here.
    return DefWindowProcW(window, message, wparam, lparam);
}
