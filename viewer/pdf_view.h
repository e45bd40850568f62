// The continuous PDF view: all pages of a document as one strip, painted
// from a bounded cache of rendered pages, with placeholders for pages not
// rendered yet and one page render at a time on a worker thread.
//
// The viewer window owns scrolling and zoom and calls in here:
//   after loading a PDF page with PdfContinuous on:
//       pdf_view_begin(window, instance, dpi, shown image, shown page)
//       then SetTimer(window, VIEWER_TIMER_PDF_VIEW, kPdfViewTimerMs, nullptr)
//   sizing its scroll range:  pdf_view_content_size(zoom, &w, &h)
//   painting:                 pdf_view_paint(dc, &client, scroll_x, scroll_y, mode, exact)
//   WM_TIMER VIEWER_TIMER_PDF_VIEW: if (pdf_view_collect_job()) InvalidateRect(window, nullptr, FALSE)
//   page navigation:          pdf_view_page_at(y), pdf_view_page_top(page)
//   closing the document or leaving the view: pdf_view_reset(), KillTimer
//   WM_DESTROY:               pdf_view_shutdown()
//
// All of it belongs to the user-interface thread; the page thread touches
// only its reference-counted PdfPageJob.
#pragma once

#include <atomic>
#include <cstdint>

#include <windows.h>
#include <gdiplus.h>

#include "core/cancel_flag.h"

// Interval of the main window's timer VIEWER_TIMER_PDF_VIEW
// (viewer/viewer_state.h), which collects finished page renders.
constexpr UINT kPdfViewTimerMs = 40;
// Background of the view (RGB 30, 42, 68) and the placeholder text colour.
constexpr COLORREF kPdfViewBackground = RGB(30, 42, 68);
constexpr COLORREF kPdfViewPlaceholderText = RGB(50, 50, 50);

struct PdfPageCacheSlot {
    Gdiplus::GpImage* image;  // null: the slot is empty
    uint32_t page;
    bool borrowed;            // the viewer's document image: never disposed here
    uint32_t width, height;
    uint64_t bytes;           // width x height x 4; 0 when borrowed
    uint64_t stamp;           // last use
};

// One request to the page thread, shared by the view and the thread; freed
// by whichever releases the last reference.
struct PdfPageJob {
    std::atomic<int32_t> references;
    std::atomic<int32_t> done;
    CancelFlag cancel;
    wchar_t* path;            // own copy
    uint32_t page;
    uint32_t dpi;
    uint32_t pixel_cap;
    uint32_t zoom;            // zoom when requested
    Gdiplus::GpImage* image;  // the thread's result
    int32_t success;
};

// Builds the view for the viewer's current document (g_viewer.path):
// collects the page sizes behind the wait dialog, lays out the strip and,
// when shown_page is below the page count, keeps shown_image as a borrowed
// cache entry of that page. False (the previous view is kept) when the
// collection fails or is cancelled, memory runs out, or the document is too
// tall or wide for the strip. On success the zoom is 100.
bool pdf_view_begin(HWND window, HINSTANCE instance, uint32_t dpi, Gdiplus::GpImage* shown_image,
                    uint32_t shown_page);

// Cancels the job in flight, empties every slot, frees the tables; the view
// is off (page count 0).
void pdf_view_reset(void);

// pdf_view_reset, then waits (at most time_out_ms) for the last page
// thread, which ends within a few milliseconds of being cancelled.
void pdf_view_shutdown(uint32_t time_out_ms);

// True while the view is on.
bool pdf_view_active(void);
uint32_t pdf_view_page_count(void);
// The widest page's width at the document's dpi (zoom 100); 0 when off.
// Fit mode sizes the zoom by it.
uint32_t pdf_view_page_width(void);

// Content size at zoom (1..3200); 0 x 0 when off. A zoom other than the
// current one cancels the job in flight, empties the cache, clears failed
// pages and becomes the current zoom.
void pdf_view_content_size(uint32_t zoom, int* width, int* height);

// The last page whose top is at or above y at the current zoom.
uint32_t pdf_view_page_at(int64_t y);
// The page's top at the current zoom (page clamped to the last).
int64_t pdf_view_page_top(uint32_t page);
// The page lay in the visible range of the last paint.
bool pdf_view_page_visible(uint32_t page);

// Paints the client rectangle: background, every visible page from the
// cache or as a white placeholder with "Seite wird geladen …" or, for a
// failed page, "Seite konnte nicht geladen werden.", and starts at most one
// render. interpolation is a GDI+ InterpolationMode; with exact_blit a
// cached image of exactly the shown size is copied 1:1.
void pdf_view_paint(HDC dc, const RECT* client, int scroll_x, int scroll_y, int interpolation, bool exact_blit);

// From timer VIEWER_TIMER_PDF_VIEW: adopts a finished render. True when the
// view should be repainted.
bool pdf_view_collect_job(void);

void pdf_cancel_page_job(void);
PdfPageCacheSlot* pdf_cache_find(uint32_t page);
PdfPageCacheSlot* pdf_cache_alloc_slot(uint64_t bytes);
void pdf_cache_slot_free(PdfPageCacheSlot* slot);
void pdf_page_job_release(PdfPageJob* job);
DWORD WINAPI pdf_page_job_thread(void* job);

// Page threads still running (any view).
int32_t pdf_view_running_threads(void);
