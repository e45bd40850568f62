// Tamsel benchmark, with Tamsel's compare window in this process:
//
// 1. The encode job against the bare library calls on the same bitmap, per
//    format at Tamsel's defaults (quality 40; AVIF level 2, the others 6) and
//    AVIF at level 6. The job is timed from its thread's start to the
//    adopted result (encode, decode back, the finished message and its
//    adoption); the bare calls encode the loaded source and decode the bytes
//    back (JPEG: WIC encoder, GDI+ decode; WebP and AVIF: libwebp and libavif
//    both ways; PNG: the PNG writer, then LodePNG). The debounce (change to
//    thread start, without the clone), the clone and the adoption are
//    printed apart.
// 2. The user interface never blocks: during an encode of the source and a
//    slider drag, a second thread pings the main window every 5 ms with
//    SendMessageTimeout(WM_NULL) and the longest answer is printed, for the
//    time between a job's start and end and over everything; the clones and
//    adoptions (on the user-interface thread, outside the jobs) apart.
//
// Prints figures and judges nothing (scripts/bench.sh makes the 24-megapixel
// PNG and runs it under Wine).
//
//   bench_tamsel <png>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <string>
#include <vector>

#include <windows.h>
#include <commctrl.h>
#include <gdiplus.h>
#include <wincodec.h>

#include <avif/avif.h>
#include <webp/decode.h>
#include <webp/encode.h>

#include "decode/decode_png.h"
#include "image/image_gdiplus.h"
#include "save/encode_options.h"
#include "save/png_image.h"
#include "tamsel/tamsel_compare_rules.h"
#include "tamsel/tamsel_job.h"
#include "tamsel/tamsel_main.h"
#include "tamsel/tamsel_startup.h"
#include "tamsel/tamsel_window.h"
#include "tests/bench/bench_clock.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

// ---- what the job does, seen from outside --------------------------------

struct Span {
    // Times in milliseconds from bench_now_ms. An end of 0 means the span is still open: pump
    // fills in a job's end when the finished message is dispatched, and run_pings treats an open
    // job as lasting to the end of the run.
    double start, end;
};

// Guards the three span lists. timed_encode pushes from the job's thread while pump on the
// user-interface thread closes and adds spans, so every read and write goes through this lock.
std::mutex g_lock;
std::vector<Span> g_jobs;    // encode function entry .. thread end (message posted)
std::vector<Span> g_clones;  // WM_TIMER 1 dispatch: clone and thread start
std::vector<Span> g_adopts;  // 0x8001 dispatch: join and adoption

// Installed by wmain through tamsel_set_encode_function before the window opens, so every encode
// Tamsel starts is recorded. It opens a span and passes all arguments and the result straight
// through, so the only work it adds is a lock and a push.
int timed_encode(GpBitmap** image, SourceBytes* bytes, const EncodeOptions& options, IStream* stream,
                 GpImage** preview_image, HBITMAP* preview_bitmap)
{
    const double start = bench_now_ms();
    {
        std::lock_guard<std::mutex> guard(g_lock);
        g_jobs.push_back({start, 0});
    }
    return tamsel_encode_by_format(image, bytes, options, stream, preview_image, preview_bitmap);
}

// One round of the message loop: waits up to `wait_ms` for anything, then
// dispatches all, timing the timer that starts an encode and the finished
// message. Tamsel's keys are not needed here.
void pump(DWORD wait_ms)
{
    // With no handles this waits only on the queue, including sent messages, for at most wait_ms.
    // The loop below then drains everything that is queued.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, wait_ms, QS_ALLINPUT);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // Worked out before dispatch, because the job's state changes during it. Only a timer 1
        // dispatch that finds no job running and leaves one running afterwards (see below) is kept
        // as a clone; timer ticks that start nothing are dropped.
        const bool clone = msg.message == WM_TIMER && msg.hwnd == g_tamsel_main_window && msg.wParam == 1 &&
                           !tamsel_job_running();
        const bool adopt = msg.message == TAMSEL_MSG_ENCODE_DONE && msg.hwnd == g_tamsel_main_window;
        // Each dispatch is timed on its own, and the lock is taken only after it, so the encode
        // thread is never held up by a dispatch.
        const double start = bench_now_ms();
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
        const double end = bench_now_ms();
        std::lock_guard<std::mutex> guard(g_lock);
        if (adopt) {
            g_adopts.push_back({start, end});
            // The thread has ended once the finished message is handled.
            for (Span& job : g_jobs) {
                if (job.end == 0)
                    job.end = start;
            }
        }
        if (clone && tamsel_job_running())
            g_clones.push_back({start, end});
    }
}

// True only when no job runs, the result's generation equals the job's generation and a result
// bitmap exists. The generation check keeps an older adopted result from ending a wait for a newer
// job.
bool idle_with_result()
{
    return !tamsel_job_running() && tamsel_result_generation() == tamsel_job_generation() &&
           tamsel_current_result_bitmap() != nullptr;
}

// Pumps in rounds of at most 5 ms until idle_with_result holds, or returns false once timeout_ms
// has passed. It checks after each round, so even a result already adopted costs one pump.
bool wait_result(double timeout_ms)
{
    const double end = bench_now_ms() + timeout_ms;
    while (bench_now_ms() < end) {
        pump(5);
        if (idle_with_result())
            return true;
    }
    return false;
}

// Run before each case, so that back() of each list afterwards belongs to that case alone.
void clear_spans()
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_jobs.clear();
    g_clones.clear();
    g_adopts.clear();
}

// ---- the bare library calls ------------------------------------------------

// The stream's bytes, copied out.
std::vector<uint8_t> stream_bytes(IStream* stream)
{
    // Size comes from Stat and the bytes from the stream's HGLOBAL, so this works only for streams
    // made by CreateStreamOnHGlobal. Any failure gives an empty vector.
    std::vector<uint8_t> bytes;
    HGLOBAL memory = nullptr;
    STATSTG stat = {};
    if (FAILED(stream->Stat(&stat, STATFLAG_NONAME)) || FAILED(GetHGlobalFromStream(stream, &memory)))
        return bytes;
    const void* data = GlobalLock(memory);
    if (data) {
        bytes.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + stat.cbSize.QuadPart);
        GlobalUnlock(memory);
    }
    return bytes;
}

// WIC's JPEG encoder from the 24-bit rows, then GDI+'s decode into a bitmap.
uint64_t bare_jpeg(GpBitmap* source, uint32_t width, uint32_t height, int quality)
{
    // The && chain stops at the first failing step and leaves the later pointers null, so the
    // releases below touch only what was created.
    IStream* stream = nullptr;
    IWICBitmapEncoder* encoder = nullptr;
    IWICBitmapFrameEncode* frame = nullptr;
    IPropertyBag2* bag = nullptr;
    BitmapData data = {};
    GpRect rect(0, 0, static_cast<INT>(width), static_cast<INT>(height));
    bool ok = SUCCEEDED(CreateStreamOnHGlobal(nullptr, TRUE, &stream)) &&
              SUCCEEDED(CoCreateInstance(CLSID_WICJpegEncoder, nullptr, CLSCTX_INPROC_SERVER, IID_IWICBitmapEncoder,
                                         reinterpret_cast<void**>(&encoder))) &&
              SUCCEEDED(encoder->Initialize(stream, WICBitmapEncoderNoCache)) &&
              SUCCEEDED(encoder->CreateNewFrame(&frame, &bag));
    // WIC takes quality as a float from 0 to 1, so quality 40 becomes 0.4. The Write result is not
    // checked.
    if (ok && bag) {
        PROPBAG2 option = {};
        option.pstrName = const_cast<LPOLESTR>(L"ImageQuality");
        VARIANT value;
        VariantInit(&value);
        value.vt = VT_R4;
        value.fltVal = quality / 100.0f;
        bag->Write(1, &option, &value);
    }
    // GDI+'s PixelFormat24bppRGB keeps bytes in blue, green, red order in memory, which matches
    // WIC's 24bppBGR, so the locked rows go to WritePixels unchanged.
    WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
    ok = ok && SUCCEEDED(frame->Initialize(bag)) && SUCCEEDED(frame->SetSize(width, height)) &&
         SUCCEEDED(frame->SetPixelFormat(&format));
    // Kept apart from ok so that the bits are unlocked exactly when the lock succeeded, whatever
    // fails afterwards.
    const bool locked = ok && GdipBitmapLockBits(source, &rect, ImageLockModeRead, PixelFormat24bppRGB, &data) == Ok;
    // WritePixels takes an unsigned stride, so a bottom-up (negative) stride is refused here
    // rather than passed through. The buffer size is stride times height.
    ok = locked && data.Stride > 0 &&
         SUCCEEDED(frame->WritePixels(height, static_cast<UINT>(data.Stride),
                                      static_cast<UINT>(data.Stride) * height, static_cast<BYTE*>(data.Scan0))) &&
         SUCCEEDED(frame->Commit()) && SUCCEEDED(encoder->Commit());
    if (locked)
        GdipBitmapUnlockBits(source, &data);
    if (bag)
        bag->Release();
    if (frame)
        frame->Release();
    if (encoder)
        encoder->Release();
    // The size is read after both commits. The stream is rewound because the encoder leaves its
    // position at the end. Converting the decoded image to an HBITMAP puts the decode's pixel work
    // inside the timing.
    uint64_t size = 0;
    GpImage* decoded = nullptr;
    HBITMAP bitmap = nullptr;
    if (ok) {
        STATSTG stat = {};
        LARGE_INTEGER zero = {};
        stream->Stat(&stat, STATFLAG_NONAME);
        size = stat.cbSize.QuadPart;
        ok = SUCCEEDED(stream->Seek(zero, STREAM_SEEK_SET, nullptr)) &&
             GdipLoadImageFromStream(stream, &decoded) == Ok &&
             GdipCreateHBITMAPFromBitmap(static_cast<GpBitmap*>(decoded), &bitmap, 0xFFFFFFFF) == Ok;
    }
    if (bitmap)
        DeleteObject(bitmap);
    image_dispose(decoded);
    if (stream)
        stream->Release();
    return ok ? size : 0;
}

// libwebp with the job's settings, then WebPDecodeBGRA.
uint64_t bare_webp(const PixelView& view, const EncodeOptions& options)
{
    // Config fields come from encode_webp_settings with the same options the job gets. use_argb
    // with ImportBGRA takes the locked 32-bit rows at their own stride, and the output is
    // collected in a memory writer.
    WebPConfig config;
    WebPPicture picture{};
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    bool ok = WebPConfigInit(&config) && WebPPictureInit(&picture);
    if (ok) {
        const WebpEncodeSettings s =
            encode_webp_settings(options.quality, options.level, options.lossless, options.threads);
        config.lossless = s.lossless;
        config.quality = s.quality;
        config.method = s.method;
        config.thread_level = s.thread_level;
        config.exact = s.exact;
        picture.use_argb = 1;
        picture.width = static_cast<int>(view.width);
        picture.height = static_cast<int>(view.height);
        picture.writer = WebPMemoryWrite;
        picture.custom_ptr = &writer;
        ok = WebPValidateConfig(&config) &&
             WebPPictureImportBGRA(&picture, view.data, static_cast<int>(view.stride)) && WebPEncode(&config, &picture);
    }
    // The size is read before the decode. The decoded pointer then only signals success: the
    // pixels are freed unread, and the size is returned only if WebPDecodeBGRA produced pixels.
    const uint64_t size = ok ? writer.size : 0;
    int w = 0, h = 0;
    uint8_t* decoded = ok ? WebPDecodeBGRA(writer.mem, writer.size, &w, &h) : nullptr;
    WebPFree(decoded);
    WebPPictureFree(&picture);
    WebPMemoryWriterClear(&writer);
    return decoded ? size : 0;
}

// libavif with the job's settings, then libavif's decode into BGRA.
uint64_t bare_avif(const PixelView& view, const EncodeOptions& options)
{
    // 8-bit full-range YUV 4:4:4 with colour primaries, transfer and matrix taken from
    // encode_avif_settings. rgb points straight at the locked view, so the RGB-to-YUV step reads
    // the source without a copy.
    const AvifEncodeSettings s = encode_avif_settings(options.quality, options.level, options.lossless, options.threads);
    avifImage* image = avifImageCreate(view.width, view.height, 8, AVIF_PIXEL_FORMAT_YUV444);
    image->yuvRange = AVIF_RANGE_FULL;
    image->colorPrimaries = static_cast<avifColorPrimaries>(s.colour_primaries);
    image->transferCharacteristics = static_cast<avifTransferCharacteristics>(s.transfer_characteristics);
    image->matrixCoefficients = static_cast<avifMatrixCoefficients>(s.matrix_coefficients);
    avifRGBImage rgb;
    avifRGBImageSetDefaults(&rgb, image);
    rgb.depth = 8;
    rgb.format = AVIF_RGB_FORMAT_BGRA;
    rgb.pixels = view.data;
    rgb.rowBytes = static_cast<uint32_t>(view.stride);
    avifEncoder* encoder = avifEncoderCreate();
    encoder->codecChoice = AVIF_CODEC_CHOICE_AOM;
    encoder->maxThreads = s.max_threads;
    encoder->autoTiling = s.auto_tiling ? AVIF_TRUE : AVIF_FALSE;
    encoder->qualityAlpha = s.quality_alpha;
    encoder->quality = s.quality;
    encoder->speed = s.speed;
    avifRWData output = AVIF_DATA_EMPTY;
    // Row multithreading is switched on for the AOM encoder. Each step runs only if the one before
    // returned AVIF_RESULT_OK.
    bool ok = avifEncoderSetCodecSpecificOption(encoder, "row-mt", "1") == AVIF_RESULT_OK &&
              avifImageRGBToYUV(image, &rgb) == AVIF_RESULT_OK &&
              avifEncoderWrite(encoder, image, &output) == AVIF_RESULT_OK;
    // The encoder and source image are freed before the decode, but output stays alive because the
    // decoder reads from it.
    const uint64_t size = ok ? output.size : 0;
    avifEncoderDestroy(encoder);
    avifImageDestroy(image);
    if (ok) {
        // Decodes with the encoder's thread count, then converts to 8-bit BGRA in freshly
        // allocated pixels that are freed unread. Only success counts.
        avifDecoder* decoder = avifDecoderCreate();
        decoder->maxThreads = s.max_threads;
        avifImage* back = avifImageCreateEmpty();
        avifRGBImage out;
        ok = avifDecoderReadMemory(decoder, back, output.data, output.size) == AVIF_RESULT_OK;
        if (ok) {
            avifRGBImageSetDefaults(&out, back);
            out.format = AVIF_RGB_FORMAT_BGRA;
            out.depth = 8;
            ok = avifRGBImageAllocatePixels(&out) == AVIF_RESULT_OK && avifImageYUVToRGB(back, &out) == AVIF_RESULT_OK;
            avifRGBImageFreePixels(&out);
        }
        avifImageDestroy(back);
        avifDecoderDestroy(decoder);
    }
    avifRWDataFree(&output);
    return ok ? size : 0;
}

// The PNG writer (the library under Tamsel's PNG: trials, quantiser,
// optimiser), then LodePNG's decode.
uint64_t bare_png(GpBitmap* source, SourceBytes* bytes, const EncodeOptions& options)
{
    // Encodes into a memory stream, copies the bytes out, then decodes them with LodePNG. Success
    // is a 0 from encode_png_image and DECODE_PNG_OK from the decode. The result is the encoded
    // size.
    IStream* stream = nullptr;
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream)))
        return 0;
    bool ok = encode_png_image(source, bytes, options.level, stream, options.lossless != 0) == 0;
    const std::vector<uint8_t> encoded = ok ? stream_bytes(stream) : std::vector<uint8_t>();
    stream->Release();
    uint8_t* rgba = nullptr;
    uint32_t w = 0, h = 0, bits = 0;
    ok = ok && !encoded.empty() &&
         decode_png_lodepng(encoded.data(), encoded.size(), &rgba, &w, &h, &bits, nullptr, nullptr) == DECODE_PNG_OK;
    decode_png_free_pixels(rgba);
    return ok ? encoded.size() : 0;
}

// JPEG and PNG work from the loaded GDI+ bitmap. WebP and AVIF need a read-locked view with a
// positive stride, and the view is unlocked on both the failing and the succeeding path.
uint64_t bare(const EncodeOptions& options)
{
    GpBitmap* source = g_tamsel.source_image;
    if (options.format == kEncodeFormatJpeg)
        return bare_jpeg(source, options.width, options.height, options.quality);
    if (options.format == kEncodeFormatPng)
        return bare_png(source, g_tamsel.source_bytes, options);
    ImageLock lock;
    PixelView view;
    if (!image_lock_view(source, kImageLockRead, &lock, &view) || view.stride <= 0) {
        image_unlock_view(&lock);
        return 0;
    }
    const uint64_t size = options.format == kEncodeFormatAvif ? bare_avif(view, options) : bare_webp(view, options);
    image_unlock_view(&lock);
    return size;
}

// ---- the cases ---------------------------------------------------------------

struct Case {
    // Label printed in the first column of each row.
    const char* name;
    int format, level;
};
// Five cases, run in this order by run_job_against_bare.
const Case kCases[] = {
    {"jpeg q40", TAMSEL_FORMAT_JPEG, 6},       {"webp q40 level 6", TAMSEL_FORMAT_WEBP, 6},
    {"png 256 level 6", TAMSEL_FORMAT_PNG, 6}, {"avif q40 level 2", TAMSEL_FORMAT_AVIF, 2},
    {"avif q40 level 6", TAMSEL_FORMAT_AVIF, 6},
};

// Sets Tamsel's globals for the next scheduled encode. The format is stored both in format and in
// levels.format, quality is fixed at 40 and lossless is off.
void choose(int format, int level)
{
    g_tamsel.format = format;
    g_tamsel.levels.format = format;
    g_tamsel.levels.level = level;
    g_tamsel.quality = 40;
    g_tamsel.lossless = 0;
}

// For each case the bare calls run first, blocking the message loop, then the job is scheduled and
// waited on. It returns 1 if any case failed, while every row is still printed.
int run_job_against_bare(void)
{
    std::printf("== job against the bare library calls (encode and decode back), quality 40, %d threads\n",
                static_cast<int>(encode_thread_count(0, static_cast<uint32_t>(tamsel_cpu_count()))));
    std::printf("%-18s %10s %10s %7s %10s %9s %9s %9s %12s  %s\n", "case", "bare ms", "job ms", "ratio",
                "thread ms", "clone ms", "adopt ms", "debounce", "bare bytes", "job's info line");
    int result = 0;
    for (const Case& c : kCases) {
        choose(c.format, c.level);
        EncodeOptions options;
        options.format = c.format;
        options.quality = 40;
        options.level = c.level;
        // The same count printed in the heading: encode_thread_count with 0 requested and the CPU
        // count.
        options.threads = static_cast<int32_t>(encode_thread_count(0, static_cast<uint32_t>(tamsel_cpu_count())));
        options.width = g_tamsel.view.source_width;
        options.height = g_tamsel.view.source_height;
        double t = bench_now_ms();
        const uint64_t bare_size = bare(options);
        const double bare_ms = bench_now_ms() - t;

        clear_spans();
        const double scheduled = bench_now_ms();
        tamsel_schedule_encode();
        // Waits up to 600000 ms, ten minutes, for the job's result to be adopted.
        const bool done = wait_result(600000);
        Span job = {0, 0}, clone = {0, 0}, adopt = {0, 0};
        {
            std::lock_guard<std::mutex> guard(g_lock);
            if (!g_jobs.empty())
                job = g_jobs.back();
            if (!g_clones.empty())
                clone = g_clones.back();
            if (!g_adopts.empty())
                adopt = g_adopts.back();
        }
        // The job's own info line, read from the window's control and printed at the end of the
        // row.
        wchar_t info[256] = L"";
        GetWindowTextW(g_tamsel_controls[TAMSEL_PLACE_INFO_RIGHT], info, 256);
        // A case fails if the wait timed out, the bare path returned 0 or no job span was
        // recorded.
        if (!done || bare_size == 0 || job.start == 0)
            result = 1;
        // From encode function entry to the end of the adoption. Debounce is the wait from
        // scheduling to job start minus the clone: scheduled at 0, clone dispatched from 100 to
        // 130 and job started at 131 gives 131 − 0 − 30 = 101 ms.
        const double job_ms = adopt.end - job.start;
        std::printf("%-18s %10.0f %10.0f %7.3f %10.0f %9.1f %9.1f %9.1f %12llu  %ls\n", c.name, bare_ms, job_ms,
                    job_ms / bare_ms, job.end - job.start, clone.end - clone.start, adopt.end - adopt.start,
                    job.start - scheduled - (clone.end - clone.start), static_cast<unsigned long long>(bare_size),
                    info);
        // Each row appears before the next, possibly long, case starts.
        std::fflush(stdout);
    }
    return result;
}

// ---- pings -----------------------------------------------------------------

struct Ping {
    // When the send began and how long it took to return, in milliseconds.
    double start, took;
};
// Read by run_pings only after it has waited for the thread to end, so the list needs no lock.
std::vector<Ping> g_pings;  // written by the ping thread only while it runs
std::atomic<int> g_pinging{0};

// A message sent to another thread's window is handled only while that thread retrieves messages,
// so took measures how long the main thread went without pumping. A timed-out send counts as about
// 5000 ms. Then it sleeps to the next 5 ms slot, at least 1 ms: start 100 and took 1.5 give
// Sleep(3), while took 7 gives Sleep(1).
DWORD WINAPI ping_thread(void*)
{
    while (g_pinging.load()) {
        const double start = bench_now_ms();
        DWORD_PTR answer = 0;
        SendMessageTimeoutW(g_tamsel_main_window, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &answer);
        const double took = bench_now_ms() - start;
        g_pings.push_back({start, took});
        const double next = start + 5;
        const double left = next - bench_now_ms();
        Sleep(left > 1 ? static_cast<DWORD>(left) : 1);
    }
    return 0;
}

// Schedules a WebP level 6 encode, then pumps until timed_encode records a job, for at most 10 s.
// It then drags the slider while pumping, waits for the last result, stops the pinger and reports.
int run_pings(void)
{
    std::printf("== pings of the main window every 5 ms during a WebP encode (quality 40, level 6) and a quality "
                "slider drag\n");
    choose(TAMSEL_FORMAT_WEBP, 6);
    clear_spans();
    g_pings.clear();
    g_pinging = 1;
    HANDLE pinger = CreateThread(nullptr, 0, ping_thread, nullptr, 0, nullptr);
    if (!pinger)
        return 1;
    const double begin = bench_now_ms();
    tamsel_schedule_encode();
    // Wait for the encode to run, then drag the slider: 30 steps, 40 ms apart.
    for (bool started = false; !started && bench_now_ms() - begin < 10000;) {
        pump(5);
        std::lock_guard<std::mutex> guard(g_lock);
        started = !g_jobs.empty();
    }
    HWND slider = g_tamsel_controls[TAMSEL_PLACE_QUALITY_SLIDER];
    for (int step = 0; step < 30; ++step) {
        // Step 0 gives 40, step 9 gives 67 and step 10 gives 40 again, so the thumb sweeps 40 to
        // 67 three times.
        const int position = 40 + (step % 10) * 3;
        // Moves the thumb first, then sends WM_HSCROLL to the main window with TB_THUMBTRACK, as a
        // drag on the trackbar would, so Tamsel reacts as it does to the user.
        SendMessageW(slider, TBM_SETPOS, TRUE, position);
        SendMessageW(g_tamsel_main_window, WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, position),
                     reinterpret_cast<LPARAM>(slider));
        const double until = bench_now_ms() + 40;
        while (bench_now_ms() < until)
            pump(2);
    }
    const bool done = wait_result(600000);
    const double end = bench_now_ms();
    // The flag is cleared before the join, and after the join g_pings can be read without the
    // lock.
    g_pinging = 0;
    WaitForSingleObject(pinger, INFINITE);
    CloseHandle(pinger);

    // Copied under the lock so the figures below work on a fixed snapshot.
    std::vector<Span> jobs, clones, adopts;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        jobs = g_jobs;
        clones = g_clones;
        adopts = g_adopts;
    }
    // A ping counts toward longest_in_jobs only if it both began and returned inside a job's span.
    // An open job runs to the end of the run: a ping sent at 500 taking 12 ms counts for a job
    // spanning 490 to 520.
    double longest_in_jobs = 0, longest = 0;
    for (const Ping& p : g_pings) {
        longest = std::max(longest, p.took);
        for (const Span& j : jobs) {
            if (p.start >= j.start && p.start + p.took <= (j.end ? j.end : end))
                longest_in_jobs = std::max(longest_in_jobs, p.took);
        }
    }
    double longest_clone = 0, longest_adopt = 0;
    for (const Span& s : clones)
        longest_clone = std::max(longest_clone, s.end - s.start);
    for (const Span& s : adopts)
        longest_adopt = std::max(longest_adopt, s.end - s.start);
    std::printf("jobs %zu, pings %zu over %.0f ms\n", jobs.size(), g_pings.size(), end - begin);
    std::printf("longest answer between a job's start and end: %.1f ms\n", longest_in_jobs);
    std::printf("longest answer over everything:               %.1f ms\n", longest);
    std::printf("clones (UI thread, before each job):           %zu, longest %.1f ms\n", clones.size(),
                longest_clone);
    std::printf("adoptions (UI thread, after each job):         %zu, longest %.1f ms\n", adopts.size(),
                longest_adopt);
    std::fflush(stdout);
    // Nonzero when the last result was not adopted within the timeout.
    return done ? 0 : 1;
}

}  // namespace

// Starts GDI+, a single-threaded COM apartment for WIC and the trackbar class, then Tamsel with
// timed_encode swapped in before the window opens. It loads the source, waits for the first encode
// and runs both parts. The exit code is 0 if both parts succeed, 1 if either fails and 2 on bad
// usage or failed startup or load.
int wmain(int argc, wchar_t** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_tamsel <png>\n");
        return 2;
    }
    GdiplusStartupInput input;
    ULONG_PTR token = 0;
    if (GdiplusStartup(&token, &input, nullptr) != Ok)
        return 2;
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    tamsel_startup(tamsel_text_slots());
    g_tamsel_avif_available = 1;
    tamsel_set_encode_function(timed_encode);
    int result = 2;
    if (tamsel_open_window(GetModuleHandleW(nullptr), nullptr)) {
        const double start = bench_now_ms();
        if (tamsel_load_source(argv[1]) && wait_result(600000)) {
            std::printf("source %u x %u (%.1f MP) loaded and first encoded in %.0f ms\n", g_tamsel.view.source_width,
                        g_tamsel.view.source_height,
                        g_tamsel.view.source_width * static_cast<double>(g_tamsel.view.source_height) / 1e6,
                        bench_now_ms() - start);
            result = run_job_against_bare();
            result |= run_pings();
        } else {
            std::fprintf(stderr, "cannot load %ls\n", argv[1]);
        }
        // The window is destroyed, then one pump dispatches the messages its destruction left in
        // the queue before Tamsel is released.
        DestroyWindow(g_tamsel_main_window);
        pump(0);
    }
    tamsel_release();
    CoUninitialize();
    GdiplusShutdown(token);
    return result;
}
