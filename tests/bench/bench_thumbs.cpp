// Thumbnail benchmark: prints figures, judges nothing (scripts/bench.sh makes
// the files and runs it under Wine).
//
//   bench_thumbs <folder>   with photo-1.jpg ... photo-N.jpg (24 megapixels,
//                           each with an EXIF thumbnail) and small.jpg
//
//  1. Warm cache: 100 thumbnails that the cache already holds, produced one
//     after another on this thread, per colour mode.
//  2. The same 100 through the pool: from publishing the batch to the last
//     bitmap collected on drain-timer ticks, beside the floor the drain sets
//     (32 items per 30 ms tick).
//  3. Cold 24-megapixel JPEGs: thumbnails per second against bare WIC decodes
//     of the same files, as a ratio, with the EXIF thumbnail mode off and on.
//  4. The pool with 1, 2, 4 and 8 workers on the cold JPEGs: the speed-up
//     over one worker (the product runs two).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <windows.h>
#include <gdiplus.h>
#include <wincodec.h>

#include "core/settings.h"
#include "tests/bench/bench_clock.h"
#include "thumbs/thumbcache.h"
#include "thumbs/thumbcache_load.h"
#include "thumbs/thumbs_pool.h"

using namespace Gdiplus;

namespace {

bool exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void settings(int mode, int embedded)
{
    ThumbSettings s = {1, embedded, mode, 1};
    thumbs_apply_settings_values(&s);
}

// A full decode through WIC to 32-bit BGRA, as the viewer's large-JPEG path
// and any image viewer would start.
bool wic_decode(IWICImagingFactory* factory, const std::wstring& path)
{
    IWICBitmapDecoder* decoder = nullptr;
    IWICBitmapFrameDecode* frame = nullptr;
    IWICFormatConverter* converter = nullptr;
    UINT w = 0, h = 0;
    bool ok = SUCCEEDED(factory->CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ,
                                                           WICDecodeMetadataCacheOnDemand, &decoder)) &&
              SUCCEEDED(decoder->GetFrame(0, &frame)) && SUCCEEDED(frame->GetSize(&w, &h)) &&
              SUCCEEDED(factory->CreateFormatConverter(&converter)) &&
              SUCCEEDED(converter->Initialize(frame, GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr,
                                              0.0, WICBitmapPaletteTypeCustom));
    if (ok) {
        std::vector<BYTE> pixels(static_cast<size_t>(w) * h * 4);
        ok = SUCCEEDED(converter->CopyPixels(nullptr, w * 4, static_cast<UINT>(pixels.size()), pixels.data()));
    }
    if (converter)
        converter->Release();
    if (frame)
        frame->Release();
    if (decoder)
        decoder->Release();
    return ok;
}

struct Collector {
    int taken = 0;
};

void sink(void* context, int32_t, HBITMAP bitmap)
{
    ++static_cast<Collector*>(context)->taken;
    if (bitmap)
        DeleteObject(bitmap);
}

// Runs one batch through the started pool, collecting on a 30 ms timer of
// a message-only window as the browser does. Milliseconds from publishing
// to the last bitmap; -1 on failure.
double pool_run(const std::vector<std::wstring>& files, int32_t generation)
{
    HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    std::vector<const wchar_t*> paths;
    for (const std::wstring& f : files)
        paths.push_back(f.c_str());
    Collector collected;
    const double start = bench_now_ms();
    if (!window ||
        thumbs_publish_batch(window, generation, paths.data(), static_cast<int32_t>(paths.size())) !=
            THUMBS_PUBLISHED_TO_WORKERS) {
        if (window)
            DestroyWindow(window);
        return -1;
    }
    double end = -1;
    MSG msg;
    while (end < 0 && GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == WM_TIMER && msg.hwnd == window && msg.wParam == THUMBS_TIMER_DRAIN) {
            ThumbDrainResult result = {};
            thumbs_drain_results(generation, sink, &collected, &result);
            if (result.all_collected) {
                end = bench_now_ms();
                KillTimer(window, THUMBS_TIMER_DRAIN);
            }
            continue;
        }
        DispatchMessageW(&msg);
    }
    thumbs_drop_pending_batch();
    DestroyWindow(window);
    return end < 0 ? -1 : end - start;
}

void delete_root_record(const std::wstring& root)
{
    wchar_t digits[17];
    if (thumbcache_root_key(root.c_str(), digits))
        RegDeleteTreeW(HKEY_CURRENT_USER, (std::wstring(SETTINGS_KEY_THUMBNAIL_CACHES) + L"\\" + digits).c_str());
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: bench_thumbs <folder>\n");
        return 2;
    }
    std::wstring folder = argv[1];
    if (folder.back() != L'\\')
        folder += L'\\';
    std::vector<std::wstring> photos;
    for (int i = 1; exists(folder + L"photo-" + std::to_wstring(i) + L".jpg"); ++i)
        photos.push_back(folder + L"photo-" + std::to_wstring(i) + L".jpg");
    if (photos.empty() || !exists(folder + L"small.jpg")) {
        fprintf(stderr, "bench_thumbs: photo-1.jpg and small.jpg are missing in the folder\n");
        return 2;
    }
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    GdiplusStartupInput input;
    ULONG_PTR token = 0;
    if (GdiplusStartup(&token, &input, nullptr) != Ok)
        return 1;
    IWICImagingFactory* factory = nullptr;
    CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory));
    ThumbWorkerContext worker = {0, factory};

    // 1. Warm cache.
    const std::wstring warm = folder + L"warm";
    CreateDirectoryW(warm.c_str(), nullptr);
    std::vector<std::wstring> small;
    for (int i = 0; i < 100; ++i) {
        small.push_back(warm + L"\\small-" + std::to_wstring(i) + L".jpg");
        if (!exists(small.back()))
            CopyFileW((folder + L"small.jpg").c_str(), small.back().c_str(), FALSE);
    }
    thumbcache_write_root(warm.c_str(), 1, 1);
    thumbcache_open_for_folder(warm.c_str());
    printf("== warm cache: 100 cached thumbnails of a 1600 x 1200 JPEG (goal <= 100 ms)\n");
    for (int mode = 0; mode <= 2; ++mode) {
        settings(mode, 0);
        double start = bench_now_ms();
        for (const std::wstring& p : small)
            DeleteObject(thumbcache_load_thumbnail(p.c_str(), &worker));
        const double cold = bench_now_ms() - start;
        double best = 1e9;
        for (int rep = 0; rep < 3; ++rep) {
            start = bench_now_ms();
            for (const std::wstring& p : small)
                DeleteObject(thumbcache_load_thumbnail(p.c_str(), &worker));
            const double t = bench_now_ms() - start;
            best = t < best ? t : best;
        }
        printf("mode %d: %7.1f ms from the cache (first pass, decoding: %7.1f ms)\n", mode, best, cold);
    }

    // 2. Through the pool.
    settings(THUMBS_COLOUR_256, 0);
    ThumbPoolHooks hooks = {};
    hooks.work = thumbcache_pool_work;
    thumbs_pool_start(&hooks);
    const double floor_ms = ((100 + THUMBS_DRAIN_MAX_ITEMS - 1) / THUMBS_DRAIN_MAX_ITEMS) * 30.0;
    double best = 1e9;
    for (int rep = 0; rep < 3; ++rep) {
        const double t = pool_run(small, 100 + rep);
        best = t >= 0 && t < best ? t : best;
    }
    printf("pool (%d workers), 100 cached: publish to last bitmap %7.1f ms; drain floor %d ticks x 30 ms = %.0f ms\n",
           thumbs_pool_thread_count(), best, (100 + THUMBS_DRAIN_MAX_ITEMS - 1) / THUMBS_DRAIN_MAX_ITEMS, floor_ms);
    thumbs_pool_stop(30000);
    thumbcache_shutdown();
    delete_root_record(warm);

    // 3. Cold 24-megapixel JPEGs (no cache covers their folder).
    printf("== cold: %zu JPEGs of 6000 x 4000, no cache, 256-colour mode\n", photos.size());
    if (factory)
        wic_decode(factory, photos[0]);  // the codec loaded once
    double decode_ms = 0;
    for (const std::wstring& p : photos) {
        const double start = bench_now_ms();
        wic_decode(factory, p);
        decode_ms += bench_now_ms() - start;
    }
    const double decodes_per_s = 1000.0 * static_cast<double>(photos.size()) / decode_ms;
    printf("bare WIC decode to 32 bits: %6.2f files/s (%7.1f ms each)\n", decodes_per_s,
           decode_ms / static_cast<double>(photos.size()));
    for (int embedded = 0; embedded <= 1; ++embedded) {
        settings(THUMBS_COLOUR_256, embedded);
        const double start = bench_now_ms();
        for (const std::wstring& p : photos)
            DeleteObject(thumbcache_load_thumbnail(p.c_str(), &worker));
        const double t = bench_now_ms() - start;
        const double per_s = 1000.0 * static_cast<double>(photos.size()) / t;
        printf("thumbnails, EXIF thumbnail mode %s: %7.2f /s (%7.1f ms each), %6.2f x the bare decode\n",
               embedded ? "on " : "off", per_s, t / static_cast<double>(photos.size()), per_s / decodes_per_s);
    }

    // 4. Workers: the same pool with 1, 2, 4 and 8 threads on the cold files.
    settings(THUMBS_COLOUR_256, 0);
    std::vector<std::wstring> cold;
    for (int round = 0; round < 2; ++round)
        cold.insert(cold.end(), photos.begin(), photos.end());
    printf("== pool on %zu cold 24-megapixel thumbnails (EXIF thumbnail mode off)\n", cold.size());
    double one = 0;
    for (int threads : {1, 2, 4, 8}) {
        ThumbPoolHooks h = {};
        h.work = thumbcache_pool_work;
        h.processor_count = 8;
        h.thread_limit = threads;
        if (threads == 1)
            h.processor_count = 1;
        if (!thumbs_pool_start(&h)) {
            printf("%d workers: the pool did not start\n", threads);
            continue;
        }
        const double t = pool_run(cold, 1000 + threads);
        if (threads == 1)
            one = t;
        printf("%d workers (%d started): %8.1f ms, speed-up over one %5.2f\n", threads, thumbs_pool_thread_count(), t,
               one > 0 && t > 0 ? one / t : 0.0);
        thumbs_pool_stop(60000);
    }

    if (factory)
        factory->Release();
    GdiplusShutdown(token);
    CoUninitialize();
    return 0;
}
