// Thumbnail browser benchmark: prints figures, judges nothing (scripts/bench.sh
// makes the photos and runs it under Wine).
//
//   bench_browser <photo folder> <work folder> [files]
//
// The photo folder holds photo-1.jpg ... photo-N.jpg (24 megapixels, EXIF
// thumbnails); the work folder gets a folder of `files` (10,000) hard links
// to them, made once.
//
//  1. Image-list adds of 200 x 200 bitmaps (normal mode's cost per thumbnail)
//     over 500 and over 2,000 items.
//  2. A bare listing of the folder: the floor for the first page.
//  3. Per colour mode, the real browser window on the folder, cold (its cache
//     file deleted; it waits for all of the first 100 thumbnails, so that
//     they are cached) and warm (the cache the cold run filled, its count of
//     the first 100 printed before): the time to the first painted page; until the visible page's and the first 100 items'
//     thumbnails show, from opening and from the moment the items went to
//     the pool (beside the drain's floor, 32 items per 30 ms tick);
//     paint time per scroll step and the longest wait of a message posted to
//     the browser's thread while thumbnails arrive; and the same once all
//     are in, in a third run that takes the JPEGs' EXIF thumbnails (full
//     production of 10,000 would take most of an hour). Then the warm run's
//     first 100 against the cold run's first page (goal at most 1.5).
//  4. After each warm run, the cache reads themselves: the first 100 items
//     produced by thumbcache_load_thumbnail from the filled cache (stamp,
//     lookup, CRC, inflate, DIB) against a bare loop reading the same 100
//     entries from the cache file and inflating them; the two sides
//     alternated round by round, median and range of the rounds' ratios
//     (goal at most 1.5).
//
// VELISK_BENCH_BROWSER_QUICK=1 leaves out the image-list adds and the run
// with all thumbnails in.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>
#include <commctrl.h>
#include <gdiplus.h>
#include <zlib.h>

#include "core/settings.h"
#include "tests/bench/bench_clock.h"
#include "thumbs/thumbcache.h"
#include "thumbs/thumbcache_load.h"
#include "thumbs/thumbcache_rules.h"
#include "thumbs/thumbs_browser.h"
#include "thumbs/thumbs_browser_state.h"
#include "thumbs/thumbs_pool.h"

namespace {

bool exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The probe: a message-only window on the browser's thread. A posted probe
// waits in the same queue as the browser's own messages.
constexpr UINT kProbe = WM_APP + 0x3A0;
double g_probe_sent = 0, g_probe_worst = 0;
int g_probe_pending = 0;

LRESULT CALLBACK probe_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == kProbe) {
        const double waited = bench_now_ms() - g_probe_sent;
        g_probe_worst = waited > g_probe_worst ? waited : g_probe_worst;
        g_probe_pending = 0;
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

// The moment the browser handed its items to the pool (0: not yet), taken
// after every message, so no drain tick can come between it and the clock.
double g_published_at = 0;

void note_published()
{
    if (!g_published_at && g_thumbs_browser && g_thumbs_browser->thumbs_total > 0)
        g_published_at = bench_now_ms();
}

void pump_once()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
        note_published();
    }
}

// Pumps until done() or the limit; posts a probe every 20 ms meanwhile.
bool pump_until(HWND probe, double limit_ms, bool (*done)(void*), void* context)
{
    const double start = bench_now_ms();
    while (!done(context)) {
        if (bench_now_ms() - start > limit_ms)
            return false;
        if (!g_probe_pending && bench_now_ms() - g_probe_sent >= 20) {
            g_probe_pending = 1;
            g_probe_sent = bench_now_ms();
            PostMessageW(probe, kProbe, 0, 0);
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
        pump_once();
    }
    return true;
}

bool has_thumbnail(const ThumbBrowser* b, int32_t position)
{
    if (position < 0 || position >= b->session.item_count || !b->session.order)
        return false;
    const ThumbItem& item = b->session.items[b->session.order[position]];
    return b->colour_mode == THUMBS_COLOUR_NORMAL ? item.image_index > 0 : item.dib != nullptr;
}

struct Range {
    int32_t first, count;
};

bool range_done(void* context)
{
    const Range* r = static_cast<const Range*>(context);
    const ThumbBrowser* b = g_thumbs_browser;
    // The positions must be in the list already: the order of those still
    // to come reads as item 0.
    if (!b || b->session.item_count < r->first + r->count ||
        SendMessageW(b->list, LVM_GETITEMCOUNT, 0, 0) < r->first + r->count)
        return false;
    for (int32_t i = r->first; i < r->first + r->count; ++i)
        if (!has_thumbnail(b, i))
            return false;
    return true;
}

bool listed(void*)
{
    const ThumbBrowser* b = g_thumbs_browser;
    return b && SendMessageW(b->list, LVM_GETITEMCOUNT, 0, 0) > 0;
}

bool all_in(void*)
{
    const ThumbBrowser* b = g_thumbs_browser;
    return b && !b->session.scanning && !b->inserting && b->thumbs_total > 0 && b->thumbs_done >= b->thumbs_total;
}

// Ten one-row scroll steps, each painted at once: the mean paint time.
double scroll_steps(HWND list)
{
    RECT item = {};
    item.left = LVIR_BOUNDS;
    SendMessageW(list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item));
    const int row = item.bottom - item.top > 0 ? item.bottom - item.top : 200;
    double total = 0;
    for (int step = 0; step < 10; ++step) {
        const double start = bench_now_ms();
        SendMessageW(list, LVM_SCROLL, 0, row);
        UpdateWindow(list);
        total += bench_now_ms() - start;
        pump_once();
    }
    return total / 10;
}

void image_list_adds()
{
    HDC screen = GetDC(nullptr);
    for (int count : {500, 2000}) {
        HIMAGELIST images = ImageList_Create(200, 200, ILC_COLOR32 | ILC_MASK, 32, 64);
        double total = 0;
        for (int i = 0; i < count; ++i) {
            HBITMAP bitmap = CreateCompatibleBitmap(screen, 200, 200);
            const double start = bench_now_ms();
            ImageList_Add(images, bitmap, nullptr);
            total += bench_now_ms() - start;
            DeleteObject(bitmap);
        }
        printf("image-list add of a 200 x 200 bitmap: %6.2f ms each over %d items\n", total / count, count);
        ImageList_Destroy(images);
    }
    ReleaseDC(nullptr, screen);
}

double bare_listing(const std::wstring& folder, int* files)
{
    const double start = bench_now_ms();
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                   FIND_FIRST_EX_LARGE_FETCH);
    *files = 0;
    if (find != INVALID_HANDLE_VALUE) {
        do {
            *files += !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
        } while (FindNextFileW(find, &data));
        FindClose(find);
    }
    return bench_now_ms() - start;
}

void delete_cache_files(const std::wstring& folder)
{
    wchar_t file[32768];
    for (int in_folder = 0; in_folder <= 1; ++in_folder)
        if (thumbcache_file_path_for(folder.c_str(), in_folder, file))
            DeleteFileW(file);
}

// The figures of one run that the warm-against-cold line compares.
struct RunFigures {
    double first_page_ms;  // 0: not measured
    double hundred_ms;
    double published_ms;  // when the items went to the pool; 0: never
    bool hundred_in;
};

RunFigures run_browser(HWND probe, const std::wstring& folder, int mode, bool warm)
{
    RunFigures figures = {};
    const double start = bench_now_ms();
    g_probe_worst = 0;
    g_published_at = 0;
    HWND window = thumbs_open_browser(GetModuleHandleW(nullptr), nullptr, folder.c_str());
    if (!window) {
        printf("mode %d: the browser did not open\n", mode);
        return figures;
    }
    const char* run = warm ? "warm" : "cold";
    if (!pump_until(probe, 60000, listed, nullptr)) {
        printf("mode %d %s: nothing listed within 60 s\n", mode, run);
        DestroyWindow(window);
        return figures;
    }
    ThumbBrowser* b = g_thumbs_browser;
    UpdateWindow(b->list);
    const double first_page = bench_now_ms() - start;
    // The visible page: in icon view LVM_GETCOUNTPERPAGE gives the item
    // count, so the items whose rectangles meet the client area are counted.
    RECT client;
    GetClientRect(b->list, &client);
    const int32_t shown = static_cast<int32_t>(SendMessageW(b->list, LVM_GETITEMCOUNT, 0, 0));
    int32_t first_visible = -1, per_page = 0;
    for (int32_t i = 0; i < shown && i < 1000; ++i) {
        RECT box = {};
        box.left = LVIR_BOUNDS;
        RECT meet;
        if (SendMessageW(b->list, LVM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&box)) &&
            IntersectRect(&meet, &box, &client)) {
            first_visible = first_visible < 0 ? i : first_visible;
            per_page = i - first_visible + 1;
        }
    }
    Range page = {first_visible < 0 ? 0 : first_visible, per_page > 0 ? per_page : 1};
    const bool page_in = pump_until(probe, 300000, range_done, &page);
    const double page_ms = bench_now_ms() - start;
    // The first 100 of the folder, not of what the list held when its first
    // page was painted: on a busy machine the first slice of the hand-over
    // inserts fewer, and the cold run would stop waiting after those.
    const int32_t total = b->session.hand_over.total > b->session.item_count ? b->session.hand_over.total
                                                                               : b->session.item_count;
    Range hundred = {0, total < 100 ? total : 100};
    // The cold run fills the cache for the warm one: it waits for all of
    // the first 100 however long full decodes take on a busy machine, or
    // the warm run would make the missing ones and not be warm.
    const bool hundred_in = pump_until(probe, warm ? 300000 : 3600000, range_done, &hundred);
    const double hundred_ms = bench_now_ms() - start;
    // The items go to the pool only when the scan has handed over all of
    // them: the drain's floor counts from there.
    const double published_ms = g_published_at ? g_published_at - start : 0;
    const double arriving_worst = g_probe_worst;
    const double arriving_scroll = scroll_steps(b->list);
    printf("mode %d %s: first page painted %8.1f ms; its %d thumbnails %8.1f ms%s; first 100 %8.1f ms%s\n", mode,
           run, first_page, page.count, page_ms, page_in ? "" : " (not all)", hundred_ms,
           hundred_in ? "" : " (not all)");
    if (g_published_at)
        printf("mode %d %s: all %d items handed to the pool at %8.1f ms; from there the page %8.1f ms, the "
               "first 100 %8.1f ms\n",
               mode, run, b->thumbs_total, published_ms, page_ms - published_ms, hundred_ms - published_ms);
    else
        printf("mode %d %s: the items never went to the pool\n", mode, run);
    printf("mode %d %s: while thumbnails arrive: scroll step %6.2f ms, longest message wait %6.2f ms\n", mode, run,
           arriving_scroll, arriving_worst);
    DestroyWindow(window);
    pump_once();
    figures.first_page_ms = first_page;
    figures.hundred_ms = hundred_ms;
    figures.published_ms = published_ms;
    figures.hundred_in = hundred_in;
    return figures;
}

// The browser once every thumbnail is in. Producing 10,000 thumbnails of
// 24-megapixel JPEGs takes the better part of an hour, so this run reads
// the files' EXIF thumbnails (a few ms each): the state measured, every
// item drawn and no thumbnail work left, is the same.
void run_all_in(HWND probe, const std::wstring& folder, int mode)
{
    settings_write_dword(L"JpegEmbeddedThumbnail", 1);
    const double start = bench_now_ms();
    HWND window = thumbs_open_browser(GetModuleHandleW(nullptr), nullptr, folder.c_str());
    if (!window) {
        printf("mode %d: the browser did not open\n", mode);
        settings_write_dword(L"JpegEmbeddedThumbnail", 0);
        return;
    }
    const bool in = pump_until(probe, 300000, all_in, nullptr);
    const double fill_ms = bench_now_ms() - start;
    ThumbBrowser* b = g_thumbs_browser;
    pump_once();
    g_probe_worst = 0;
    for (int i = 0; i < 20; ++i) {
        g_probe_sent = bench_now_ms();
        PostMessageW(probe, kProbe, 0, 0);
        Sleep(5);
        pump_once();
    }
    const double worst = g_probe_worst;
    if (in)
        printf("mode %d all thumbnails in (EXIF thumbnails, all %d after %.1f s): scroll step %6.2f ms, longest "
               "message wait %6.2f ms\n",
               mode, b->thumbs_total, fill_ms / 1000, scroll_steps(b->list), worst);
    else
        printf("mode %d EXIF thumbnails: not all in after 300 s (%d of %d); scroll step %6.2f ms, longest message "
               "wait %6.2f ms\n",
               mode, b->thumbs_done, b->thumbs_total, scroll_steps(b->list), worst);
    DestroyWindow(window);
    pump_once();
    settings_write_dword(L"JpegEmbeddedThumbnail", 0);
}

// One entry of the cache file as the store indexes it.
struct EntrySpot {
    uint64_t offset;
    uint32_t length;
};

// The bare side: the 100 entries read from the cache file and inflated into
// one buffer, no checks beyond zlib's own. The number inflated or taken raw.
int bare_reads(HANDLE file, const std::vector<EntrySpot>& spots, std::vector<uint8_t>& in, std::vector<uint8_t>& out)
{
    static const uint8_t kMagic[8] = {'V', 'L', 'K', 'Z', '8', '2', '!', 0};
    int good = 0;
    for (const EntrySpot& spot : spots) {
        LARGE_INTEGER at;
        at.QuadPart = static_cast<LONGLONG>(spot.offset);
        DWORD got = 0;
        if (!SetFilePointerEx(file, at, nullptr, FILE_BEGIN) ||
            !ReadFile(file, in.data(), spot.length, &got, nullptr) || got != spot.length)
            continue;
        if (spot.length < THUMBCACHE_COMPRESSED_HEADER || std::memcmp(in.data(), kMagic, 8) != 0) {
            ++good;  // a raw entry: reading is all
            continue;
        }
        uLongf length = static_cast<uLongf>(out.size());
        good += uncompress(out.data(), &length, in.data() + THUMBCACHE_COMPRESSED_HEADER,
                           spot.length - THUMBCACHE_COMPRESSED_HEADER) == Z_OK;
    }
    return good;
}

// The product side: thumbnails of the same files from the cache.
int cache_reads(const std::vector<std::wstring>& paths)
{
    int good = 0;
    for (const std::wstring& path : paths) {
        HBITMAP bitmap = thumbcache_load_thumbnail(path.c_str(), nullptr);
        good += bitmap != nullptr;
        if (bitmap)
            DeleteObject(bitmap);
    }
    return good;
}

// The first 100 items' paths (the browser lists them in name order).
std::vector<std::wstring> first_paths(const std::wstring& folder, int32_t files)
{
    std::vector<std::wstring> paths;
    for (int32_t i = 0; i < 100 && i < files; ++i) {
        wchar_t name[64];
        swprintf(name, 64, L"\\img-%05d.jpg", i);
        paths.push_back(folder + name);
    }
    return paths;
}

// Where the open cache holds an entry of the current kind for each path;
// the cache file's path in *cache_file.
std::vector<EntrySpot> cached_spots(const std::vector<std::wstring>& paths, std::wstring* cache_file)
{
    const ThumbSettings settings = thumbs_current_settings();
    std::vector<EntrySpot> spots;
    char* key = static_cast<char*>(malloc(THUMBCACHE_KEY_CAPACITY));
    AcquireSRWLockExclusive(&g_thumbcache_lock);
    if (key && g_thumbcache_active && g_thumbcache_store) {
        *cache_file = g_thumbcache_file;
        for (const std::wstring& path : paths) {
            const uint32_t kind = thumbcache_record_kind(static_cast<uint32_t>(settings.colour_mode),
                                                         settings.embedded_jpeg, path.c_str());
            if (!thumbcache_record_key(path.c_str(), g_thumbcache_root, key, THUMBCACHE_KEY_CAPACITY))
                continue;
            const RecordStoreEntry* entry = recstore_find(g_thumbcache_store, key);
            if (entry && entry->kind == kind && entry->data_length > 0)
                spots.push_back({entry->data_offset, entry->data_length});
        }
    }
    ReleaseSRWLockExclusive(&g_thumbcache_lock);
    free(key);
    return spots;
}

// The cache reads of the first 100 items against the bare loop (see the top).
void cache_read_ratio(const std::wstring& folder, int mode, int32_t files)
{
    thumbs_apply_settings();
    thumbcache_open_for_folder(folder.c_str());
    const std::vector<std::wstring> paths = first_paths(folder, files);
    std::wstring cache_file;
    const std::vector<EntrySpot> spots = cached_spots(paths, &cache_file);
    if (spots.size() != paths.size()) {
        printf("mode %d cache reads: only %zu of %zu entries in the cache, not measured\n", mode, spots.size(),
               paths.size());
        return;
    }
    HANDLE file = CreateFileW(cache_file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        printf("mode %d cache reads: the cache file does not open (error %lu)\n", mode, GetLastError());
        return;
    }
    std::vector<uint8_t> in(RECSTORE_MAX_DATA), out(THUMBCACHE_MAX_RAW);
    const int warm_cache = cache_reads(paths), warm_bare = bare_reads(file, spots, in, out);
    constexpr int kRounds = 9;
    double cache_ms[kRounds], bare_ms[kRounds], ratios[kRounds];
    int cache_good = warm_cache, bare_good = warm_bare;
    for (int round = 0; round < kRounds; ++round) {
        // Alternate which side goes first, so neither always finds the
        // other's file pages and heap freshly touched.
        for (int side = 0; side < 2; ++side) {
            const bool cache_side = (side == 0) == (round % 2 == 0);
            const double start = bench_now_ms();
            const int good = cache_side ? cache_reads(paths) : bare_reads(file, spots, in, out);
            const double ms = bench_now_ms() - start;
            if (cache_side) {
                cache_ms[round] = ms;
                cache_good = std::min(cache_good, good);
            } else {
                bare_ms[round] = ms;
                bare_good = std::min(bare_good, good);
            }
        }
        ratios[round] = cache_ms[round] / bare_ms[round];
    }
    CloseHandle(file);
    std::sort(cache_ms, cache_ms + kRounds);
    std::sort(bare_ms, bare_ms + kRounds);
    std::sort(ratios, ratios + kRounds);
    printf("mode %d cache reads of 100 entries: %7.2f ms (%.2f-%.2f), bare read and inflate %7.2f ms (%.2f-%.2f); "
           "ratio %.3f (%.3f-%.3f; goal <= 1.5)%s\n",
           mode, cache_ms[kRounds / 2], cache_ms[0], cache_ms[kRounds - 1], bare_ms[kRounds / 2], bare_ms[0],
           bare_ms[kRounds - 1], ratios[kRounds / 2], ratios[0], ratios[kRounds - 1],
           cache_good == 100 && bare_good == 100 ? "" : " (some entries failed)");
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: bench_browser <photo folder> <work folder> [files]\n");
        return 2;
    }
    const std::wstring photos_folder = argv[1], work = argv[2];
    const int files = argc > 3 ? _wtoi(argv[3]) : 10000;
    std::vector<std::wstring> photos;
    for (int i = 1; exists(photos_folder + L"\\photo-" + std::to_wstring(i) + L".jpg"); ++i)
        photos.push_back(photos_folder + L"\\photo-" + std::to_wstring(i) + L".jpg");
    if (photos.empty() || files < 1) {
        fprintf(stderr, "bench_browser: no photo-1.jpg in the photo folder\n");
        return 2;
    }
    const std::wstring folder = work + L"\\browser-" + std::to_wstring(files);
    CreateDirectoryW(folder.c_str(), nullptr);
    for (int i = 0; i < files; ++i) {
        wchar_t name[64];
        swprintf(name, 64, L"\\img-%05d.jpg", i);
        const std::wstring path = folder + name;
        if (!exists(path) && !CreateHardLinkW(path.c_str(), photos[i % photos.size()].c_str(), nullptr)) {
            fprintf(stderr, "bench_browser: no hard link %ls (error %lu)\n", path.c_str(), GetLastError());
            return 1;
        }
    }
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    if (Gdiplus::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok)
        return 1;
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_LISTVIEW_CLASSES | ICC_TREEVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    WNDCLASSW cls = {};
    cls.lpfnWndProc = probe_proc;
    cls.hInstance = GetModuleHandleW(nullptr);
    cls.lpszClassName = L"BenchBrowserProbe";
    RegisterClassW(&cls);
    HWND probe = CreateWindowW(cls.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, cls.hInstance, nullptr);

    // VELISK_BENCH_BROWSER_QUICK=1: only the cold, warm and cache-read
    // figures (no image-list adds, no run with all thumbnails in).
    char quick_text[8] = {};
    const bool quick = GetEnvironmentVariableA("VELISK_BENCH_BROWSER_QUICK", quick_text, sizeof quick_text) &&
                       quick_text[0] == '1';
    if (!quick) {
        printf("== image list (normal mode)\n");
        image_list_adds();
    }

    int listed_files = 0;
    const double bare = bare_listing(folder, &listed_files);
    printf("== browser on %d files (hard links to %zu photos)\n", listed_files, photos.size());
    printf("bare listing of the folder: %8.1f ms\n", bare);
    printf("drain floor: 100 items = %d ticks x 30 ms = %d ms (goal: warm page of 100 within 1.2 x)\n",
           (100 + THUMBS_DRAIN_MAX_ITEMS - 1) / THUMBS_DRAIN_MAX_ITEMS,
           30 * ((100 + THUMBS_DRAIN_MAX_ITEMS - 1) / THUMBS_DRAIN_MAX_ITEMS));

    const DWORD saved_compact = settings_read_dword(L"ThumbnailCompact", 1);
    const DWORD saved_256 = settings_read_dword(L"Thumbnail256Colors", 1);
    const DWORD saved_embedded = settings_read_dword(L"JpegEmbeddedThumbnail", 0);
    settings_write_dword(L"JpegEmbeddedThumbnail", 0);
    thumbcache_write_root(folder.c_str(), 1, 1);
    struct Mode {
        DWORD compact, colours256;
    } modes[3] = {{0, 0}, {1, 0}, {1, 1}};
    for (int mode = 0; mode < 3; ++mode) {
        settings_write_dword(L"ThumbnailCompact", modes[mode].compact);
        settings_write_dword(L"Thumbnail256Colors", modes[mode].colours256);
        // Cold: no cache file; the cold run's thumbnails fill it for the warm one.
        AcquireSRWLockExclusive(&g_thumbcache_lock);
        thumbcache_close();
        ReleaseSRWLockExclusive(&g_thumbcache_lock);
        delete_cache_files(folder);
        const RunFigures cold = run_browser(probe, folder, mode, false);
        // What the warm run finds: the first 100 entries the cold run left.
        std::wstring cache_file;
        const std::vector<std::wstring> first = first_paths(folder, files);
        const size_t cached = cached_spots(first, &cache_file).size();
        printf("mode %d: before the warm run the cache holds %zu of the first %zu items\n", mode, cached,
               first.size());
        const RunFigures warm = run_browser(probe, folder, mode, true);
        // Two ways to count the warm page: from the hand-over of the items to
        // the pool (the goal), and from the window's opening, which adds the
        // insertion of every item into the list before the batch starts.
        if (cold.first_page_ms > 0 && warm.hundred_ms > 0 && warm.published_ms > 0)
            printf("mode %d: warm first 100 %8.1f ms%s from the hand-over against the cold first page %8.1f ms: "
                   "%.2f x (goal <= 1.5); from the opening %8.1f ms: %.2f x\n",
                   mode, warm.hundred_ms - warm.published_ms, warm.hundred_in ? "" : " (not all)", cold.first_page_ms,
                   (warm.hundred_ms - warm.published_ms) / cold.first_page_ms, warm.hundred_ms,
                   warm.hundred_ms / cold.first_page_ms);
        cache_read_ratio(folder, mode, files);
        if (!quick)
            run_all_in(probe, folder, mode);
    }
    settings_write_dword(L"ThumbnailCompact", saved_compact);
    settings_write_dword(L"Thumbnail256Colors", saved_256);
    settings_write_dword(L"JpegEmbeddedThumbnail", saved_embedded);
    thumbs_pool_stop(60000);
    thumbcache_shutdown();
    delete_cache_files(folder);
    wchar_t digits[17];
    if (thumbcache_root_key(folder.c_str(), digits))
        RegDeleteTreeW(HKEY_CURRENT_USER, (std::wstring(SETTINGS_KEY_THUMBNAIL_CACHES) + L"\\" + digits).c_str());
    DestroyWindow(probe);
    Gdiplus::GdiplusShutdown(token);
    CoUninitialize();
    return 0;
}
