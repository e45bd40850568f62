// The continuous PDF view: state, cache, page thread, painting.
#include "viewer/pdf_view.h"

#include <cwchar>

#include "core/file_path.h"
#include "core/ui_text.h"
#include "decode/pdf_pages.h"
#include "decode/pdf_winrt.h"
#include "image/image_alloc.h"
#include "image/image_blit.h"
#include "image/image_gdiplus.h"
#include "viewer/pdf_view_rules.h"
#include "viewer/viewer_state.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

// Single global state of the continuous view. tops holds page_count + 1 layout offsets, widest is
// the largest page width used for horizontal layout, and zoom is a percentage held in 1..3200.
// cache_bytes sums the bytes of owned slots, with a borrowed slot counting 0. first_visible and
// last_visible are refreshed by each paint, job is the one outstanding render, and use_counter
// supplies LRU stamps.
struct PdfViewState {
    PdfPageSize* sizes;
    uint64_t* tops;     // page_count + 1
    uint8_t* failed;    // one per page
    uint32_t page_count;
    uint32_t dpi;
    uint32_t widest;
    uint32_t zoom;
    wchar_t path[FILE_PATH_CAPACITY];
    PdfPageCacheSlot slots[kPdfCacheSlotCount];
    uint64_t cache_bytes;
    uint32_t first_visible, last_visible;
    PdfPageJob* job;
    HANDLE last_thread;
    // Set when a render was skipped or cancelled while a thread ran; pdf_view_collect_job reports
    // it once no thread remains.
    bool retry;
    uint64_t use_counter;
};

PdfViewState g_view = {};
// Render threads still running, cancelled ones included; raised before CreateThread and lowered by
// each thread as its last step.
std::atomic<int32_t> g_page_threads{0};

void cache_entries(PdfCacheEntry* out)
{
    for (uint32_t i = 0; i < kPdfCacheSlotCount; ++i) {
        const PdfPageCacheSlot& s = g_view.slots[i];
        out[i] = {s.image != nullptr, s.page, s.bytes, s.stamp};
    }
}

// Slot to evict as chosen by pdf_cache_lru_victim with the visible range; negative when no slot
// may go.
int cache_victim(void)
{
    PdfCacheEntry entries[kPdfCacheSlotCount];
    cache_entries(entries);
    return pdf_cache_lru_victim(entries, kPdfCacheSlotCount, g_view.first_visible, g_view.last_visible);
}

// Freeing through pdf_cache_slot_free leaves a borrowed image undisposed.
void cache_clear_all(void)
{
    for (PdfPageCacheSlot& slot : g_view.slots)
        if (slot.image)
            pdf_cache_slot_free(&slot);
    g_view.cache_bytes = 0;
}

bool read_memory_status(uint64_t* total, uint64_t* available, uint64_t* page_file)
{
    MEMORYSTATUSEX status = {};
    status.dwLength = sizeof(status);
    if (!GlobalMemoryStatusEx(&status))
        return false;
    *total = status.ullTotalPhys;
    *available = status.ullAvailPhys;
    *page_file = status.ullAvailPageFile;
    return true;
}

RECT page_rect(uint32_t page, const RECT* client, int scroll_x, int scroll_y)
{
    const PdfViewRect r = pdf_layout_page_rect(g_view.sizes, g_view.tops, g_view.page_count, g_view.widest,
                                               g_view.zoom, page, client->right - client->left, scroll_x, scroll_y);
    // Clamped to a range GDI takes; only the part inside the client is drawn.
    auto clamp = [](int64_t v) { return static_cast<LONG>(v < -0x3FFFFFFF ? -0x3FFFFFFF : v > 0x3FFFFFFF ? 0x3FFFFFFF : v); };
    // pdf_view_paint compares this result with the exact rectangle to learn whether clamping
    // changed it.
    return RECT{clamp(client->left + r.left), clamp(client->top + r.top), clamp(client->left + r.right),
                clamp(client->top + r.bottom)};
}

// Draws the part of the cached image that falls into the client, scaled to
// the page rectangle (computed from the exact page rectangle, so even at
// 3200 % only the visible part goes through GDI+).
void draw_scaled(HDC dc, const PdfPageCacheSlot& slot, const PdfViewRect& page, const RECT& visible,
                 int interpolation)
{
    GpGraphics* graphics = nullptr;
    // If no Graphics object can be made for the DC, the page stays undrawn in this paint.
    if (GdipCreateFromHDC(dc, &graphics) != Ok)
        return;
    GdipSetInterpolationMode(graphics, static_cast<InterpolationMode>(interpolation));
    GdipSetPixelOffsetMode(graphics, PixelOffsetModeHalf);
    const double page_w = static_cast<double>(page.right - page.left);
    const double page_h = static_cast<double>(page.bottom - page.top);
    // Scale from page rectangle to image pixels. Example: a 1000-pixel-wide image on a 2000-pixel
    // page rectangle gives sx 0.5, so a visible part starting 100 pixels into the page reads from
    // image x 50.
    const double sx = slot.width / page_w, sy = slot.height / page_h;
    const double src_x = (visible.left - page.left) * sx, src_y = (visible.top - page.top) * sy;
    const double src_w = (visible.right - visible.left) * sx, src_h = (visible.bottom - visible.top) * sy;
    GdipDrawImageRectRect(graphics, slot.image, static_cast<REAL>(visible.left), static_cast<REAL>(visible.top),
                          static_cast<REAL>(visible.right - visible.left),
                          static_cast<REAL>(visible.bottom - visible.top), static_cast<REAL>(src_x),
                          static_cast<REAL>(src_y), static_cast<REAL>(src_w), static_cast<REAL>(src_h), UnitPixel,
                          nullptr, nullptr, nullptr);
    GdipDeleteGraphics(graphics);
}

void draw_placeholder(HDC dc, const RECT& page, const RECT& visible, bool failed)
{
    HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    // Only the visible part is filled, but the text is centred on the whole page rectangle, so on
    // a partly scrolled page it may fall outside the clip.
    FillRect(dc, &visible, white);
    const int old_mode = SetBkMode(dc, TRANSPARENT);
    const COLORREF old_colour = SetTextColor(dc, kPdfViewPlaceholderText);
    RECT text_rect = page;
    DrawTextW(dc, ui_tr(failed ? L"Seite konnte nicht geladen werden." : L"Seite wird geladen …"), -1, &text_rect,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SetTextColor(dc, old_colour);
    SetBkMode(dc, old_mode);
}

PdfPageJob* job_create(uint32_t page, uint32_t dpi, uint32_t pixel_cap)
{
    // Both blocks come from the image allocator and go back through image_free; placement new
    // constructs the job's members, atomics included.
    PdfPageJob* job = static_cast<PdfPageJob*>(image_alloc_array_zeroed(1, sizeof(PdfPageJob)));
    const size_t length = wcslen(g_view.path) + 1;
    wchar_t* path = static_cast<wchar_t*>(image_alloc_array(length, sizeof(wchar_t)));
    if (!job || !path) {
        image_free(job);
        image_free(path);
        return nullptr;
    }
    new (job) PdfPageJob{};
    // The thread gets its own path copy, so a later pdf_view_begin rewriting g_view.path cannot
    // affect a running render.
    wmemcpy(path, g_view.path, length);
    // Two references: one for g_view.job and one for the render thread; whichever release comes
    // last frees the job.
    job->references.store(2);
    job->path = path;
    job->page = page;
    job->dpi = dpi;
    job->pixel_cap = pixel_cap;
    // Recorded so pdf_view_collect_job can drop results rendered at a zoom that has since changed.
    job->zoom = g_view.zoom;
    return job;
}

// Step 4 of painting: at most one render for the first visible page that
// needs one.
void start_next_job(void)
{
    // The loop ends once a job is set, so each call starts at most one render.
    for (uint32_t page = g_view.first_visible; page <= g_view.last_visible && !g_view.job; ++page) {
        if (g_view.failed[page] || pdf_cache_find(page))
            continue;
        // While any thread runs, no new render starts; retry lets pdf_view_collect_job report once
        // the count falls to 0.
        if (g_page_threads.load() > 0) {
            g_view.retry = true;
            continue;
        }
        PdfRenderPlanInput in = {};
        in.page_width = g_view.sizes[page].width;
        in.page_height = g_view.sizes[page].height;
        in.document_dpi = g_view.dpi;
        in.zoom = g_view.zoom;
        PdfCacheEntry entries[kPdfCacheSlotCount];
        cache_entries(entries);
        in.visible_cached_bytes =
            pdf_cache_visible_bytes(entries, kPdfCacheSlotCount, g_view.first_visible, g_view.last_visible);
        uint32_t render_dpi = 0, pixel_cap = 0;
        PdfRenderDecision decision = kPdfRenderFail;
        // Without a memory status the decision stays kPdfRenderFail and the page is marked failed.
        if (read_memory_status(&in.total_physical, &in.available_physical, &in.available_page_file))
            decision = pdf_view_render_plan(in, &render_dpi, &pixel_cap);
        if (decision == kPdfRenderFail) {
            g_view.failed[page] = 1;
            continue;
        }
        // The slot call evicts ahead for 4 bytes per pixel of pixel_cap and the slot it returns
        // stays empty; a page without room, or one planned for later, is skipped without a failed
        // mark.
        if (decision == kPdfRenderLater || !pdf_cache_alloc_slot(4ull * pixel_cap))
            continue;
        PdfPageJob* job = job_create(page, render_dpi, pixel_cap);
        if (!job) {
            g_view.failed[page] = 1;
            continue;
        }
        // Only the latest thread handle is kept, which pdf_view_shutdown waits on.
        if (g_view.last_thread) {
            CloseHandle(g_view.last_thread);
            g_view.last_thread = nullptr;
        }
        g_page_threads.fetch_add(1);
        HANDLE thread = CreateThread(nullptr, 0, pdf_page_job_thread, job, 0, nullptr);
        if (!thread) {
            g_page_threads.fetch_sub(1);
            // The thread never ran, so both the view's and the thread's references are dropped,
            // which frees the job.
            pdf_page_job_release(job);
            pdf_page_job_release(job);
            g_view.failed[page] = 1;
            continue;
        }
        g_view.last_thread = thread;
        g_view.job = job;
    }
}

}  // namespace

bool pdf_view_active(void)
{
    return g_view.page_count > 0;
}

uint32_t pdf_view_page_count(void)
{
    return g_view.page_count;
}

uint32_t pdf_view_page_width(void)
{
    return g_view.page_count > 0 ? g_view.widest : 0;
}

int32_t pdf_view_running_threads(void)
{
    return g_page_threads.load();
}

void pdf_page_job_release(PdfPageJob* job)
{
    // fetch_sub returns the previous count; only the call that drops it from 1 frees the image,
    // path and job. A null job is ignored.
    if (!job || job->references.fetch_sub(1) != 1)
        return;
    image_dispose(job->image);
    image_free(job->path);
    job->~PdfPageJob();
    image_free(job);
}

DWORD WINAPI pdf_page_job_thread(void* argument)
{
    PdfPageJob* job = static_cast<PdfPageJob*>(argument);
    PdfJob request;
    pdf_job_init(&request, job->path, job->dpi, kPdfModeRender, &job->cancel);
    request.page = job->page;
    request.pixel_cap = job->pixel_cap;
    pdf_winrt_render(&request);
    // On success the image passes to the job; otherwise any image returned is disposed here.
    if (request.result == S_OK && request.image) {
        job->image = request.image;
        job->success = 1;
    } else {
        image_dispose(request.image);
    }
    // done is set before the thread drops its reference, while the view still holds its own, so
    // the job is valid whenever the view reads done.
    job->done.exchange(1);
    pdf_page_job_release(job);
    // The count drops last, so 0 means no thread still uses any job.
    g_page_threads.fetch_sub(1);
    return 0;
}

void pdf_cancel_page_job(void)
{
    if (!g_view.job)
        return;
    // The thread keeps its own reference and frees the job when it ends; retry makes
    // pdf_view_collect_job report once all threads are gone.
    g_view.job->cancel.store(1);
    pdf_page_job_release(g_view.job);
    g_view.job = nullptr;
    g_view.retry = true;
}

PdfPageCacheSlot* pdf_cache_find(uint32_t page)
{
    for (PdfPageCacheSlot& slot : g_view.slots)
        if (slot.image && slot.page == page)
            return &slot;
    return nullptr;
}

void pdf_cache_slot_free(PdfPageCacheSlot* slot)
{
    if (!slot)
        return;
    // Subtracts at most cache_bytes, so the total never wraps below 0.
    g_view.cache_bytes -= slot->bytes <= g_view.cache_bytes ? slot->bytes : g_view.cache_bytes;
    // A borrowed image belongs to the caller of pdf_view_begin and is not disposed.
    if (!slot->borrowed)
        image_dispose(slot->image);
    *slot = PdfPageCacheSlot{};
}

// Evicts LRU victims until bytes fits beside the cached total, then returns an empty slot; the
// caller fills it and adds bytes to cache_bytes. A request over the whole budget, or one with no
// victim left, gets null.
PdfPageCacheSlot* pdf_cache_alloc_slot(uint64_t bytes)
{
    if (bytes > kPdfCacheBudgetBytes)
        return nullptr;
    // Evicting a borrowed slot frees no bytes, so the loop picks another victim.
    while (bytes + g_view.cache_bytes > kPdfCacheBudgetBytes) {
        const int victim = cache_victim();
        if (victim < 0)
            return nullptr;
        pdf_cache_slot_free(&g_view.slots[victim]);
    }
    for (PdfPageCacheSlot& slot : g_view.slots)
        if (!slot.image)
            return &slot;
    // Every slot is occupied though the bytes fit: one more victim makes space.
    const int victim = cache_victim();
    if (victim < 0)
        return nullptr;
    pdf_cache_slot_free(&g_view.slots[victim]);
    return &g_view.slots[victim];
}

// The job is cancelled before the cache is freed; zoom, dpi, path and last_thread stay as they
// are.
void pdf_view_reset(void)
{
    pdf_cancel_page_job();
    cache_clear_all();
    image_free(g_view.sizes);
    image_free(g_view.tops);
    image_free(g_view.failed);
    g_view.sizes = nullptr;
    g_view.tops = nullptr;
    g_view.failed = nullptr;
    g_view.page_count = 0;
    g_view.widest = 0;
    g_view.first_visible = 0;
    g_view.last_visible = 0;
    g_view.retry = false;
}

void pdf_view_shutdown(uint32_t time_out_ms)
{
    pdf_view_reset();
    // Waits at most time_out_ms and only on the latest render thread; the handle is closed either
    // way.
    if (g_view.last_thread) {
        WaitForSingleObject(g_view.last_thread, time_out_ms);
        CloseHandle(g_view.last_thread);
        g_view.last_thread = nullptr;
    }
}

// The current view is replaced only after sizes and layout succeed, so a failed call leaves the
// previous document in place.
bool pdf_view_begin(HWND window, HINSTANCE instance, uint32_t dpi, GpImage* shown_image, uint32_t shown_page)
{
    PdfPageSize* sizes = nullptr;
    uint32_t count = 0;
    if (!pdf_collect_page_sizes(window, instance, g_viewer.path, dpi, &sizes, &count))
        return false;
    uint64_t* tops = static_cast<uint64_t*>(image_alloc_array(static_cast<uint64_t>(count) + 1, sizeof(uint64_t)));
    uint8_t* failed = static_cast<uint8_t*>(image_alloc_array_zeroed(count, 1));
    uint32_t widest = 0;
    bool ok = tops && failed;
    if (ok) {
        pdf_layout_tops(sizes, count, tops);
        for (uint32_t i = 0; i < count; ++i)
            if (sizes[i].width > widest)
                widest = sizes[i].width;
        // Rejects documents whose layout would not fit; pdf_view_content_size relies on this when
        // narrowing to int.
        ok = pdf_layout_fits(tops, count, widest);
    }
    if (!ok) {
        image_free(sizes);
        image_free(tops);
        image_free(failed);
        return false;
    }
    pdf_view_reset();
    g_view.sizes = sizes;
    g_view.tops = tops;
    g_view.failed = failed;
    g_view.page_count = count;
    g_view.dpi = dpi;
    g_view.widest = widest;
    g_view.zoom = 100;
    wcsncpy(g_view.path, g_viewer.path, FILE_PATH_CAPACITY - 1);
    g_view.path[FILE_PATH_CAPACITY - 1] = 0;
    UINT w = 0, h = 0;
    // The image already on screen is lent to slot 0 with 0 bytes and a fresh stamp, so its page
    // shows at once without counting against the budget or being disposed.
    if (shown_image && shown_page < count && GdipGetImageWidth(shown_image, &w) == Ok &&
        GdipGetImageHeight(shown_image, &h) == Ok) {
        PdfPageCacheSlot& slot = g_view.slots[0];
        slot.image = shown_image;
        slot.page = shown_page;
        slot.borrowed = true;
        slot.width = w;
        slot.height = h;
        slot.bytes = 0;
        slot.stamp = ++g_view.use_counter;
    }
    return true;
}

void pdf_view_content_size(uint32_t zoom, int* width, int* height)
{
    *width = 0;
    *height = 0;
    if (!pdf_view_active())
        return;
    if (zoom < 1)
        zoom = 1;
    if (zoom > 3200)
        zoom = 3200;
    // Cached images and failed marks belong to one zoom, so a change drops the job, the cache and
    // every failed flag.
    if (zoom != g_view.zoom) {
        pdf_cancel_page_job();
        cache_clear_all();
        for (uint32_t i = 0; i < g_view.page_count; ++i)
            g_view.failed[i] = 0;
        g_view.zoom = zoom;
    }
    int64_t w = 0, h = 0;
    pdf_layout_content(g_view.sizes, g_view.tops, g_view.page_count, g_view.widest, g_view.zoom, &w, &h);
    // pdf_view_begin admitted only documents whose strip fits 31 bits at 3200 %.
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
}

uint32_t pdf_view_page_at(int64_t y)
{
    return pdf_layout_page_at(g_view.tops, g_view.page_count, g_view.zoom, y);
}

int64_t pdf_view_page_top(uint32_t page)
{
    return pdf_layout_page_top(g_view.tops, g_view.page_count, g_view.zoom, page);
}

bool pdf_view_page_visible(uint32_t page)
{
    return pdf_view_active() && page >= g_view.first_visible && page <= g_view.last_visible;
}

void pdf_view_paint(HDC dc, const RECT* client, int scroll_x, int scroll_y, int interpolation, bool exact_blit)
{
    HBRUSH background = CreateSolidBrush(kPdfViewBackground);
    if (background) {
        FillRect(dc, client, background);
        DeleteObject(background);
    }
    if (!pdf_view_active())
        return;
    const int client_h = client->bottom - client->top;
    // The visible range spans the pages under the top and bottom edges of the client.
    g_view.first_visible = pdf_view_page_at(scroll_y);
    g_view.last_visible = pdf_view_page_at(static_cast<int64_t>(scroll_y) + client_h);
    if (g_view.job && !pdf_view_page_visible(g_view.job->page))
        pdf_cancel_page_job();

    const int saved = SaveDC(dc);
    // Clipping keeps clamped page rectangles from drawing outside the client.
    IntersectClipRect(dc, client->left, client->top, client->right, client->bottom);
    for (uint32_t page = g_view.first_visible; page <= g_view.last_visible; ++page) {
        const RECT rect = page_rect(page, client, scroll_x, scroll_y);
        RECT visible;
        if (!IntersectRect(&visible, &rect, client))
            continue;
        PdfPageCacheSlot* slot = pdf_cache_find(page);
        if (!slot) {
            draw_placeholder(dc, rect, visible, g_view.failed[page] != 0);
            continue;
        }
        // A fresh stamp marks the page as recently used for LRU eviction.
        slot->stamp = ++g_view.use_counter;
        PdfViewRect exact = pdf_layout_page_rect(g_view.sizes, g_view.tops, g_view.page_count, g_view.widest,
                                                 g_view.zoom, page, client->right - client->left, scroll_x, scroll_y);
        exact.left += client->left;
        exact.right += client->left;
        exact.top += client->top;
        exact.bottom += client->top;
        const bool unclamped = exact.left == rect.left && exact.top == rect.top && exact.right == rect.right &&
                               exact.bottom == rect.bottom;
        // Exact blit only when requested, unclamped, and the image size equals the page rectangle;
        // otherwise GDI+ scales just the visible part.
        if (exact_blit && unclamped && exact.right - exact.left == slot->width &&
            exact.bottom - exact.top == slot->height)
            image_blit_to_dc(dc, slot->image, slot->width, slot->height, &rect, &visible, true);
        else
            draw_scaled(dc, *slot, exact, visible, interpolation);
    }
    RestoreDC(dc, saved);
    // After drawing, at most one render starts for a visible page without an image.
    start_next_job();
}

bool pdf_view_collect_job(void)
{
    PdfPageJob* job = g_view.job;
    // A finished job leaves the view whether its result is kept or not.
    if (job && job->done.load()) {
        g_view.job = nullptr;
        const bool cancelled = job->cancel.load() != 0;
        // The image is kept only when the render succeeded, was not cancelled, matches the current
        // zoom and its page is still visible.
        if (job->success && !cancelled && job->zoom == g_view.zoom && pdf_view_page_visible(job->page) &&
            job->image) {
            UINT w = 0, h = 0;
            GdipGetImageWidth(job->image, &w);
            GdipGetImageHeight(job->image, &h);
            const uint64_t bytes = 4ull * w * h;
            PdfPageCacheSlot* slot = pdf_cache_alloc_slot(bytes);
            if (slot) {
                slot->image = job->image;
                slot->page = job->page;
                slot->borrowed = false;
                slot->width = w;
                slot->height = h;
                slot->bytes = bytes;
                slot->stamp = ++g_view.use_counter;
                g_view.cache_bytes += bytes;
                // Cleared so the release below does not dispose the image now owned by the slot;
                // without a slot, the release disposes it.
                job->image = nullptr;
            }
        } else if (!job->success && !cancelled && job->page < g_view.page_count) {
            g_view.failed[job->page] = 1;
        }
        pdf_page_job_release(job);
        return true;
    }
    // With no job, true is returned once after a skipped or cancelled render when no thread is
    // left, and retry is cleared.
    if (!job && g_view.retry && g_page_threads.load() == 0) {
        g_view.retry = false;
        return true;
    }
    return false;
}
