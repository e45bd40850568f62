// Page fetch, first page, the viewer's page load, page-size collection,
// print preparation and the merge of all pages.
#include "decode/pdf_pages.h"

#include <objbase.h>

#include "core/ui_wait_dialog.h"
#include "decode/pdf_winrt.h"
#include "image/image_alloc.h"
#include "image/image_gdiplus.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

// The result is preset to E_FAIL, so a job that never reaches pdf_winrt_render reads as failed.
// own_cancel is cleared because the wait dialog sets it, and pdf_winrt_render polls it whenever
// cancel is null.
void pdf_job_init(PdfJob* job, const wchar_t* path, uint32_t dpi, uint32_t mode, const CancelFlag* cancel)
{
    job->path = path;
    job->page = 0;
    job->dpi = dpi;
    job->page_count = 0;
    job->max_side = 0;
    job->pixel_cap = 0;
    job->mode = mode;
    job->sizes = nullptr;
    job->time_out_ms = kPdfTimeOutMs;
    job->image = nullptr;
    job->own_cancel.store(0);
    job->result = E_FAIL;
    job->cancel = cancel;
}

namespace {

// Adapts pdf_winrt_render to the worker signature of the wait dialog. The outcome is read from the
// job afterwards, not from the return value.
DWORD render_work(void* argument)
{
    pdf_winrt_render(static_cast<PdfJob*>(argument));
    return 0;
}

// False if either query fails, so a page whose size cannot be read counts as a mismatch.
bool image_has_size(GpImage* image, uint32_t width, uint32_t height)
{
    UINT w = 0, h = 0;
    return GdipGetImageWidth(image, &w) == Ok && GdipGetImageHeight(image, &h) == Ok && w == width &&
           h == height;
}

// Draws every page onto the canvas; false at the first failure or cancel.
bool merge_pages(PdfMergePages* work, GpGraphics* graphics)
{
    // offset is the top edge of the next page. It is 64-bit so that adding a page height cannot
    // wrap before the canvas check. For example, the second page starts at 1650 + 16 = 1666 when
    // the first is 1650 high.
    const PdfDocumentRef document = {work->path, work->dpi};
    uint64_t offset = 0;
    for (uint32_t i = 0; i < work->page_count; ++i) {
        if (util_flag_test(&work->cancel))
            return false;
        GpImage* page = nullptr;
        if (!pdf_fetch_page(&document, i, &work->cancel, &page))
            return false;
        const PdfPageSize& size = work->sizes[i];
        // A page is drawn only if it matches the size collected earlier and fits the canvas, so a
        // document that renders differently now stops the merge instead of drawing outside the
        // canvas.
        bool drawn = image_has_size(page, size.width, size.height) && offset + size.height <= work->canvas_height &&
                     size.width <= work->canvas_width;
        if (drawn)
            drawn = GdipDrawImageRectI(graphics, page, static_cast<INT>(pdf_merge_page_x(work->canvas_width, size.width)),
                                       static_cast<INT>(offset), static_cast<INT>(size.width),
                                       static_cast<INT>(size.height)) == Ok;
        image_dispose(page);
        if (!drawn)
            return false;
        // Published after each page that was drawn, so the wait dialog's counter shows finished
        // pages only.
        work->done.store(static_cast<int32_t>(i + 1));
        offset += size.height + kPdfPageGap;
    }
    // A cancel that arrives after the last page still discards the canvas.
    return !util_flag_test(&work->cancel);
}

}  // namespace

// Runs the renderer synchronously on the calling thread with a job on the stack. An S_OK result
// without an image still counts as failure.
bool pdf_fetch_page(const PdfDocumentRef* document, uint32_t page, const CancelFlag* cancel, GpImage** out)
{
    *out = nullptr;
    PdfJob job;
    pdf_job_init(&job, document->path, document->dpi, kPdfModeRender, cancel);
    job.page = page;
    pdf_winrt_render(&job);
    if (job.result != S_OK || !job.image) {
        image_dispose(job.image);
        return false;
    }
    *out = job.image;
    return true;
}

bool pdf_load_first_page(const wchar_t* path, const CancelFlag* cancel, GpImage** out)
{
    *out = nullptr;
    // Returns before any rendering when the system is too old or the caller has already cancelled.
    if (!decode_is_windows10_or_later() || util_flag_test(cancel))
        return false;
    const PdfDocumentRef document = {path, kPdfDefaultDpi};
    return pdf_fetch_page(&document, 0, cancel, out);
}

HRESULT decode_pdf_load_page(HWND owner, HINSTANCE instance, const wchar_t* path, uint32_t index, int dpi,
                             GpImage** out, uint32_t* page_count, bool* cancelled)
{
    *out = nullptr;
    *page_count = 0;
    *cancelled = false;
    if (!decode_is_windows10_or_later())
        return E_NOTIMPL;
    // dpi is signed here and checked before the cast, so a negative value cannot wrap into a huge
    // unsigned dpi.
    if (dpi < 1)
        return E_INVALIDARG;
    PdfJob job;
    // A null cancel makes the worker poll job.own_cancel, which is the flag handed to the wait
    // dialog.
    pdf_job_init(&job, path, static_cast<uint32_t>(dpi), kPdfModeRender, nullptr);
    job.page = index;
    const int ran = ui_run_with_progress_simple(owner, instance, L"PDF-Seite laden",
                                                render_work, &job, &job.own_cancel, nullptr);
    HRESULT hr = ran ? job.result : E_FAIL;
    // The user's cancel overrides whatever the worker reported, so a page that finished just as
    // the dialog was cancelled is still discarded as E_ABORT.
    if (util_flag_test(&job.own_cancel)) {
        *cancelled = true;
        hr = E_ABORT;
    }
    if (hr == S_OK && job.image) {
        *out = job.image;
        *page_count = job.page_count;
        // Cleared after the handover, so the image_dispose below only releases an image that was
        // not passed to the caller.
        job.image = nullptr;
    } else if (hr == S_OK) {
        hr = E_FAIL;
    }
    image_dispose(job.image);
    return hr;
}

bool pdf_collect_page_sizes(HWND window, HINSTANCE instance, const wchar_t* path, uint32_t dpi, PdfPageSize** sizes,
                            uint32_t* count)
{
    *sizes = nullptr;
    *count = 0;
    PdfJob job;
    pdf_job_init(&job, path, dpi, kPdfModeCollect, nullptr);
    const int ran = ui_run_with_progress_simple(window, instance, L"PDF-Seiten erfassen", render_work, &job,
                                                &job.own_cancel, nullptr);
    // Any failure, including a cancel after a successful collection, frees the size array that the
    // worker allocated.
    if (!ran || FAILED(job.result) || job.result != S_OK || util_flag_test(&job.own_cancel) || !job.sizes) {
        image_free(job.sizes);
        return false;
    }
    *sizes = job.sizes;
    *count = job.page_count;
    return true;
}

DWORD pdf_print_prepare_work(void* argument)
{
    PdfPrintPrepare* work = static_cast<PdfPrintPrepare*>(argument);
    // success and image are reset first, so a failed COM initialisation leaves the record
    // reporting failure.
    work->success = 0;
    work->image = nullptr;
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)))
        return 0;
    const PdfDocumentRef document = {work->path, work->dpi};
    if (pdf_fetch_page(&document, 0, &work->cancel, &work->image))
        work->success = 1;
    CoUninitialize();
    return 0;
}

DWORD pdf_merge_pages_work(void* argument)
{
    PdfMergePages* work = static_cast<PdfMergePages*>(argument);
    work->success = 0;
    work->image = nullptr;
    work->done.store(0);
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)))
        return 0;
    GpImage* canvas = nullptr;
    GpGraphics* graphics = nullptr;
    // The canvas is created only when there are sizes and at least one page. The size itself was
    // checked by the caller with pdf_merge_canvas_size.
    bool ok = work->sizes && work->page_count > 0 &&
              image_create_argb32(work->canvas_width, work->canvas_height, &canvas);
    if (ok) {
        const REAL dpi = static_cast<REAL>(work->dpi);
        // The canvas carries the render dpi. Pixel units and nearest-neighbour interpolation draw
        // pages 1:1 without resampling, and the opaque light grey clear is what shows in the gaps
        // between pages.
        ok = GdipBitmapSetResolution(static_cast<GpBitmap*>(canvas), dpi, dpi) == Ok &&
             GdipGetImageGraphicsContext(canvas, &graphics) == Ok && GdipSetPageUnit(graphics, UnitPixel) == Ok &&
             GdipSetInterpolationMode(graphics, InterpolationModeNearestNeighbor) == Ok &&
             GdipGraphicsClear(graphics, 0xFFDDDDDD) == Ok;
    }
    if (ok)
        ok = merge_pages(work, graphics);
    // The graphics object draws on the canvas, so it is deleted before the canvas is handed out or
    // disposed.
    if (graphics)
        GdipDeleteGraphics(graphics);
    if (ok) {
        work->image = canvas;
        work->success = 1;
    } else {
        image_dispose(canvas);
    }
    CoUninitialize();
    return 0;
}
