// Decisions of the continuous PDF view as pure functions: the strip layout,
// which cache entry to evict, and whether (and how large) a page may be
// rendered now. viewer/pdf_view.cpp keeps the state and calls these.
//
// Layout: pages one below another with 16 pixels between them. At zoom z a
// page of w x h pixels is shown max(1, z x w / 100) x max(1, z x h / 100);
// page i starts at 16 x i + z x top[i] / 100, where top[i] is the sum of
// the heights of the pages before it. Every product is formed in 64 bits:
// at 3200 % a page top of a few hundred thousand pixels already exceeds
// 32 bits before the division.
#pragma once

#include <cstdint>

#include "decode/pdf_rules.h"

constexpr uint32_t kPdfCacheSlotCount = 64;
constexpr uint64_t kPdfCacheBudgetBytes = 100663296;  // 96 MiB
// A render smaller than this many pixels is not worth starting.
constexpr uint64_t kPdfMinRenderPixels = 65535;
constexpr uint64_t kPdfMaxRenderPixels = 16000000;
// pdf_view_begin refuses documents beyond these (content at 3200 % must
// stay inside 31 bits).
constexpr uint64_t kPdfViewMaxWidest = 67108864;

// Fills tops[0..count]: tops[i] is the sum of the heights of pages 0..i-1.
void pdf_layout_tops(const PdfPageSize* sizes, uint32_t count, uint64_t* tops);

// True when a document of these pages may be shown as a strip:
// (2 x total height + count) x 16 below 2^31 and the widest page below
// 67,108,864 pixels.
bool pdf_layout_fits(const uint64_t* tops, uint32_t count, uint32_t widest);

// A page's shown size at zoom percent.
void pdf_layout_page_shown(const PdfPageSize& size, uint32_t zoom, int64_t* width, int64_t* height);

// Top of page (clamped to the last page) at zoom; 0 without pages.
int64_t pdf_layout_page_top(const uint64_t* tops, uint32_t count, uint32_t zoom, uint32_t page);

// Content size at zoom; 0 x 0 without pages.
void pdf_layout_content(const PdfPageSize* sizes, const uint64_t* tops, uint32_t count, uint32_t widest,
                        uint32_t zoom, int64_t* width, int64_t* height);

// The last page whose top is at or above y (binary search); 0 when y lies
// before the second page or there are no pages.
uint32_t pdf_layout_page_at(const uint64_t* tops, uint32_t count, uint32_t zoom, int64_t y);

struct PdfViewRect {
    int64_t left, top, right, bottom;
};

// Where page lies in the client area: centred in a client of client_width
// when the content is not wider, else centred in the content and shifted
// left by scroll_x; vertically its top minus scroll_y.
PdfViewRect pdf_layout_page_rect(const PdfPageSize* sizes, const uint64_t* tops, uint32_t count, uint32_t widest,
                                 uint32_t zoom, uint32_t page, int64_t client_width, int64_t scroll_x,
                                 int64_t scroll_y);

// What the cache needs to know of one slot.
struct PdfCacheEntry {
    bool used;
    uint32_t page;
    uint64_t bytes;  // 0 for the borrowed image of the viewer's document
    uint64_t stamp;  // last use
};

// The least recently used slot in use whose page lies outside
// first_visible..last_visible; -1 when every used slot shows a visible page.
int pdf_cache_lru_victim(const PdfCacheEntry* entries, uint32_t count, uint32_t first_visible,
                         uint32_t last_visible);

// Bytes of the used slots whose pages lie in first_visible..last_visible.
uint64_t pdf_cache_visible_bytes(const PdfCacheEntry* entries, uint32_t count, uint32_t first_visible,
                                 uint32_t last_visible);

// Inputs of the decision whether to render a page now.
struct PdfRenderPlanInput {
    uint32_t page_width, page_height;  // at the document resolution
    uint32_t document_dpi;
    uint32_t zoom;
    uint64_t total_physical, available_physical, available_page_file;  // bytes
    uint64_t visible_cached_bytes;
};

enum PdfRenderDecision {
    kPdfRenderStart,  // render at *render_dpi with *pixel_cap
    kPdfRenderLater,  // the cache budget is held by visible pages: try on a later paint
    kPdfRenderFail,   // memory is really short: the page is marked failed
};

// Render dpi = max(1, dpi x min(zoom, 100) / 100). Estimate = page pixels,
// times zoom^2 / 10000 below 100 %. Affordable pixels = (min(available
// physical, available page file) - reserve) / 16 (reserve as in
// image_memory_reserve), budget pixels = (96 MiB - visible cached bytes) / 4.
// Affordable at most 65535: fail. Budget at most 65535: later (other
// visible pages hold the cache; this is no fault of the page). Otherwise
// start with cap = min(estimate clamped to 1..16,000,000, affordable,
// budget).
PdfRenderDecision pdf_view_render_plan(const PdfRenderPlanInput& in, uint32_t* render_dpi, uint32_t* pixel_cap);
