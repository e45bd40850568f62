// Front ends of the PDF renderer (decode/pdf_winrt.h): the viewer's page
// load behind the wait dialog, single pages for printing, the continuous
// view and output, the page-size collection, print preparation and the
// merge of all pages into one tall image.
#pragma once

#include <atomic>
#include <cstdint>

#include <windows.h>
#include <gdiplus.h>

#include "core/cancel_flag.h"
#include "decode/pdf_rules.h"

struct PdfJob;

// Fills a request for pdf_winrt_render (decode/pdf_winrt.h) for path at dpi
// in mode: page 0, no size limits, kPdfTimeOutMs, no image or sizes, result
// preset to E_FAIL, polling cancel (null: the job's own flag). Callers set
// any other field after it.
void pdf_job_init(PdfJob* job, const wchar_t* path, uint32_t dpi, uint32_t mode, const CancelFlag* cancel);

// A PDF document as the page fetchers see it.
struct PdfDocumentRef {
    const wchar_t* path;
    uint32_t dpi;
};

// One page at the document's dpi with a 120,000 ms time-out, on the calling
// thread. True with *out (the caller's) on success; false, *out null,
// otherwise. The print dialog is handed this function.
bool pdf_fetch_page(const PdfDocumentRef* document, uint32_t page, const CancelFlag* cancel,
                    Gdiplus::GpImage** out);

// Page 1 at 150 dpi, 120,000 ms; false at once below Windows 10 or when
// *cancel is set. For the quiet output loader and batch conversion.
bool pdf_load_first_page(const wchar_t* path, const CancelFlag* cancel, Gdiplus::GpImage** out);

// The viewer's page load: page `index` at dpi, rendered on a worker behind
// the wait dialog "PDF-Seite laden" owned by `owner` (the viewer's main
// window; instance holds the dialog resource). E_NOTIMPL below Windows 10.
// On S_OK *out holds the page and *page_count the document's page count.
// *cancelled is set when the user cancelled the dialog (the result is then
// E_ABORT). Any other result leaves *out null.
HRESULT decode_pdf_load_page(HWND owner, HINSTANCE instance, const wchar_t* path, uint32_t index, int dpi,
                             Gdiplus::GpImage** out, uint32_t* page_count, bool* cancelled);

// All page sizes of the document at path (the viewer's current document) at
// dpi, behind the wait dialog "PDF-Seiten erfassen". True with *sizes (free
// with image_free) and *count; false when the dialog failed, the result is a
// failure or the user cancelled.
bool pdf_collect_page_sizes(HWND window, HINSTANCE instance, const wchar_t* path, uint32_t dpi, PdfPageSize** sizes,
                            uint32_t* count);

// Work record of pdf_print_prepare_work.
struct PdfPrintPrepare {
    const wchar_t* path;
    uint32_t dpi;
    Gdiplus::GpImage* image;  // out: page 1, the caller's
    CancelFlag cancel;
    int32_t success;
};

// Wait-dialog work (argument: PdfPrintPrepare): page 1 into the record in
// a multithreaded COM apartment of its own.
DWORD pdf_print_prepare_work(void* argument);

// Work record of pdf_merge_pages_work. The caller sizes the canvas with
// pdf_merge_canvas_size and checks image_memory_status_allows first.
struct PdfMergePages {
    const wchar_t* path;
    uint32_t dpi;
    uint32_t canvas_width, canvas_height;
    const PdfPageSize* sizes;  // from pdf_collect_page_sizes
    uint32_t page_count;
    Gdiplus::GpImage* image;   // out: the canvas, the caller's; null unless success
    CancelFlag cancel;
    std::atomic<int32_t> done; // pages finished, for the wait dialog's counter
    int32_t success;
};

// Wait-dialog work (argument: PdfMergePages): every page drawn 1:1, centred,
// 16 pixels apart, on a light grey canvas. Any failed fetch, a page whose
// size differs from the collected one, a failed draw or a cancel leaves no
// canvas and success 0.
DWORD pdf_merge_pages_work(void* argument);

// Dialog 212 (PDF resolution); the dialog parameter is the current dpi.
// Ends with the chosen value (36..1200) or 0 when cancelled.
INT_PTR CALLBACK pdf_dpi_dlg_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

// Shows dialog 212 through ui_modal_dialog_box; the chosen value or 0.
uint32_t pdf_dpi_dialog_run(HWND owner, HINSTANCE instance, uint32_t current_dpi);
