/*
 * Computes the continuous view's geometry and its cache and render choices from plain arrays and
 * numbers, with no window or GDI+ state. pdf_layout_tops builds the prefix sums that the other
 * layout functions scale by zoom and offset by the page gap. Page top, content size, page lookup
 * and page rectangle all derive from those sums, so tops must hold count + 1 entries. The cache
 * helpers scan PdfCacheEntry arrays, and pdf_view_render_plan turns page size, zoom and memory
 * figures into a start, later or fail decision.
 */
#include "viewer/pdf_view_rules.h"

#include <algorithm>

#include "image/image_limits.h"

void pdf_layout_tops(const PdfPageSize* sizes, uint32_t count, uint64_t* tops)
{
    // The final sum lands in tops[count], so the array needs count + 1 entries; heights 100 and
    // 150 give tops 0, 100, 250.
    uint64_t sum = 0;
    for (uint32_t i = 0; i < count; ++i) {
        tops[i] = sum;
        sum += sizes[i].height;
    }
    tops[count] = sum;
}

bool pdf_layout_fits(const uint64_t* tops, uint32_t count, uint32_t widest)
{
    const uint64_t total = tops[count];
    // Totals of 2^40 or more are refused first, so the multiplication below cannot wrap 64 bits.
    if (total >= (uint64_t{1} << 40))
        return false;
    return (2 * total + count) * 16 < (uint64_t{1} << 31) && widest < kPdfViewMaxWidest;
}

void pdf_layout_page_shown(const PdfPageSize& size, uint32_t zoom, int64_t* width, int64_t* height)
{
    *width = std::max<int64_t>(1, static_cast<int64_t>(zoom) * size.width / 100);
    *height = std::max<int64_t>(1, static_cast<int64_t>(zoom) * size.height / 100);
}

int64_t pdf_layout_page_top(const uint64_t* tops, uint32_t count, uint32_t zoom, uint32_t page)
{
    if (count == 0)
        return 0;
    if (page >= count)
        page = count - 1;
    // Example with tops 0, 100, 250 at zoom 200: page 2 starts at 16 x 2 + 200 x 250 / 100 = 532.
    return static_cast<int64_t>(kPdfPageGap) * page + static_cast<int64_t>(zoom * tops[page] / 100);
}

void pdf_layout_content(const PdfPageSize* sizes, const uint64_t* tops, uint32_t count, uint32_t widest,
                        uint32_t zoom, int64_t* width, int64_t* height)
{
    if (count == 0) {
        *width = 0;
        *height = 0;
        return;
    }
    int64_t last_w = 0, last_h = 0;
    pdf_layout_page_shown(sizes[count - 1], zoom, &last_w, &last_h);
    *width = std::max<int64_t>(1, static_cast<int64_t>(zoom) * widest / 100);
    *height = pdf_layout_page_top(tops, count, zoom, count - 1) + last_h;
}

uint32_t pdf_layout_page_at(const uint64_t* tops, uint32_t count, uint32_t zoom, int64_t y)
{
    if (count == 0)
        return 0;
    uint32_t low = 0, high = count - 1;  // answer in low..high
    while (low < high) {
        // Rounding mid up keeps low = mid from looping forever; with shown tops 0, 116, 282 and y
        // = 200 the search narrows to low 1, high 1 and returns page 1. A y above the first page
        // also yields 0.
        const uint32_t mid = low + (high - low + 1) / 2;
        if (pdf_layout_page_top(tops, count, zoom, mid) <= y)
            low = mid;
        else
            high = mid - 1;
    }
    return low;
}

PdfViewRect pdf_layout_page_rect(const PdfPageSize* sizes, const uint64_t* tops, uint32_t count, uint32_t widest,
                                 uint32_t zoom, uint32_t page, int64_t client_width, int64_t scroll_x,
                                 int64_t scroll_y)
{
    PdfViewRect rect = {0, 0, 0, 0};
    if (count == 0)
        return rect;
    if (page >= count)
        page = count - 1;
    int64_t content_w = 0, content_h = 0, w = 0, h = 0;
    pdf_layout_content(sizes, tops, count, widest, zoom, &content_w, &content_h);
    pdf_layout_page_shown(sizes[page], zoom, &w, &h);
    // Example: client 800, content 1200, page 1000 wide, scroll_x 100 gives left = 100 - 100 = 0;
    // with a client of 1300 the page would sit at 150 whatever the scroll.
    if (content_w <= client_width)
        rect.left = (client_width - w) / 2;
    else
        rect.left = (content_w - w) / 2 - scroll_x;
    rect.top = pdf_layout_page_top(tops, count, zoom, page) - scroll_y;
    rect.right = rect.left + w;
    rect.bottom = rect.top + h;
    return rect;
}

int pdf_cache_lru_victim(const PdfCacheEntry* entries, uint32_t count, uint32_t first_visible,
                         uint32_t last_visible)
{
    int victim = -1;
    for (uint32_t i = 0; i < count; ++i) {
        const PdfCacheEntry& e = entries[i];
        if (!e.used || (e.page >= first_visible && e.page <= last_visible))
            continue;
        // Strict < keeps the earliest slot when stamps are equal.
        if (victim < 0 || e.stamp < entries[victim].stamp)
            victim = static_cast<int>(i);
    }
    return victim;
}

uint64_t pdf_cache_visible_bytes(const PdfCacheEntry* entries, uint32_t count, uint32_t first_visible,
                                 uint32_t last_visible)
{
    uint64_t sum = 0;
    for (uint32_t i = 0; i < count; ++i)
        if (entries[i].used && entries[i].page >= first_visible && entries[i].page <= last_visible)
            sum += entries[i].bytes;
    return sum;
}

PdfRenderDecision pdf_view_render_plan(const PdfRenderPlanInput& in, uint32_t* render_dpi, uint32_t* pixel_cap)
{
    const uint64_t zoom = in.zoom;
    *render_dpi = static_cast<uint32_t>(std::max<uint64_t>(1, in.document_dpi * std::min<uint64_t>(zoom, 100) / 100));
    uint64_t estimate = static_cast<uint64_t>(in.page_width) * in.page_height;
    if (zoom < 100)
        estimate = estimate * zoom * zoom / 10000;
    estimate = std::clamp<uint64_t>(estimate, 1, kPdfMaxRenderPixels);

    const uint64_t reserve = image_memory_reserve(in.total_physical);
    const uint64_t available = std::min(in.available_physical, in.available_page_file);
    const uint64_t affordable = available > reserve ? (available - reserve) / 16 : 0;
    const uint64_t budget =
        in.visible_cached_bytes < kPdfCacheBudgetBytes ? (kPdfCacheBudgetBytes - in.visible_cached_bytes) / 4 : 0;
    *pixel_cap = 0;
    // Memory shortage is tested before the cache budget, so it wins: the page fails even when the
    // budget is also spent, and *pixel_cap stays 0 on both early returns.
    if (affordable <= kPdfMinRenderPixels)
        return kPdfRenderFail;
    if (budget <= kPdfMinRenderPixels)
        return kPdfRenderLater;
    *pixel_cap = static_cast<uint32_t>(std::min({estimate, affordable, budget}));
    return kPdfRenderStart;
}
