/*
 * Runs one print job on a worker thread and drives the printer through the PrintCalls table.
 * print_job_thread locks the source area as rows composited over white, then opens the printer
 * with a copy of the session's DEVMODE, registers the device context for the abort procedure,
 * starts the document, and sends every page of every copy through send_page before ending or
 * aborting the document. Progress reaches the dialog as posted kPrintMsgJobStep messages and
 * atomic session fields; cancel is read from cancel_requested by both the loops and
 * print_abort_proc. Cleanup unregisters, deletes the device context, frees buffers and posts
 * kPrintMsgJobFinished.
 */
#include "print/print_job.h"

#include <objbase.h>

#include <cstring>

#include "core/ui_text.h"
#include "image/image_alloc.h"
#include "image/image_gdiplus.h"
#include "image/image_limits.h"
#include "print/print_calls.h"
#include "print/print_job_rules.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

// Codes stored in session->error for failures the job detects itself; other failures take
// GetLastError at the end of print_job_thread.
constexpr int32_t kErrorNoMemory = 8;
constexpr int32_t kErrorInvalidData = 13;

// Running jobs by the device context they print on: the abort procedure
// gets only the device context, and a second dialog (the thumbnail
// browser's) may print while the viewer's does.
struct AbortEntry {
    HDC dc;
    PrintSession* session;
};
SRWLOCK g_abort_lock = SRWLOCK_INIT;
// A slot with a null dc is free; when all sixteen are taken abort_register returns false and the
// job has no entry, so print_abort_proc answers FALSE for its dc.
AbortEntry g_abort_entries[16];

bool abort_register(HDC dc, PrintSession* session)
{
    AcquireSRWLockExclusive(&g_abort_lock);
    bool added = false;
    for (AbortEntry& e : g_abort_entries)
        if (!e.dc) {
            e = {dc, session};
            added = true;
            break;
        }
    ReleaseSRWLockExclusive(&g_abort_lock);
    return added;
}

// Clears only a slot matching both dc and session.
void abort_unregister(HDC dc, const PrintSession* session)
{
    AcquireSRWLockExclusive(&g_abort_lock);
    for (AbortEntry& e : g_abort_entries)
        if (e.dc == dc && e.session == session) e = {};
    ReleaseSRWLockExclusive(&g_abort_lock);
}

bool cancelled(const PrintSession* s)
{
    return s->cancel_requested.load() != 0;
}

// Rows of `rect` (left, top, right, bottom) of image, composited over white.
uint8_t* lock_rows(GpImage* image, const int32_t* rect, BITMAPINFO* info)
{
    // Sides are computed in 64 bits so right minus left cannot overflow; for example rect {10, 20,
    // 110, 70} gives a 100x50 area of 20,000 bytes at 4 per pixel.
    int64_t w = int64_t(rect[2]) - rect[0], h = int64_t(rect[3]) - rect[1];
    // Sides of int32 edges: a positive one fits in 32 bits.
    if (!image || w <= 0 || h <= 0 || print_page_too_large(uint32_t(w), uint32_t(h)) || rect[0] < 0 ||
        rect[1] < 0)
        return nullptr;
    uint8_t* rows = static_cast<uint8_t*>(image_alloc_array(uint64_t(w) * uint64_t(h), 4));
    if (!rows) return nullptr;
    BitmapData data = {};
    data.Width = static_cast<UINT>(w);
    data.Height = static_cast<UINT>(h);
    data.Stride = static_cast<INT>(w * 4);
    data.PixelFormat = PixelFormat32bppARGB;
    data.Scan0 = rows;
    GpRect area(rect[0], rect[1], static_cast<INT>(w), static_cast<INT>(h));
    // The caller's buffer receives the pixels (ImageLockModeUserInputBuf).
    if (GdipBitmapLockBits(static_cast<GpBitmap*>(image), &area, ImageLockModeRead | ImageLockModeUserInputBuf,
                           PixelFormat32bppARGB, &data) != Ok) {
        image_free(rows);
        return nullptr;
    }
    // With a read lock into the caller's buffer the pixels are already in rows, so the lock is
    // released before compositing.
    GdipBitmapUnlockBits(static_cast<GpBitmap*>(image), &data);
    for (int64_t y = 0; y < h; ++y) print_composite_row(rows + y * w * 4, static_cast<uint32_t>(w));
    std::memset(info, 0, sizeof *info);
    info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info->bmiHeader.biWidth = static_cast<LONG>(w);
    // A negative height makes the DIB top-down, matching rows that start with the top line.
    info->bmiHeader.biHeight = -static_cast<LONG>(h);
    info->bmiHeader.biPlanes = 1;
    info->bmiHeader.biBitCount = 32;
    info->bmiHeader.biCompression = BI_RGB;
    return rows;
}

// The device's scale (units per mm) and origin (minus the physical offsets).
struct DeviceFrame {
    double sx, sy, ox, oy;
};

// sx and sy are dots per mm, dpi / 25.4, so 600 dpi gives about 23.62; the origin is shifted by
// minus the physical offsets because device coordinates start at the printable area, not the paper
// edge.
bool device_frame(HDC dc, DeviceFrame* f)
{
    const PrintCalls* calls = print_calls();
    int dpi_x = calls->get_device_caps(calls->context, dc, LOGPIXELSX);
    int dpi_y = calls->get_device_caps(calls->context, dc, LOGPIXELSY);
    if (dpi_x <= 0 || dpi_y <= 0) return false;
    f->sx = dpi_x / 25.4;
    f->sy = dpi_y / 25.4;
    f->ox = -calls->get_device_caps(calls->context, dc, PHYSICALOFFSETX);
    f->oy = -calls->get_device_caps(calls->context, dc, PHYSICALOFFSETY);
    return true;
}

bool draw_page(const PrintSession* s, HDC dc, const DeviceFrame& f, const PagePlacement& p, double left, double top,
               double width, double height, const uint8_t* rows, const BITMAPINFO* info)
{
    const PrintCalls* calls = print_calls();
    // Mapping mode, origins and clip are reset for the page and restored afterwards, so each page
    // is drawn in plain device pixels.
    int saved = SaveDC(dc);
    SetMapMode(dc, MM_TEXT);
    SetViewportOrgEx(dc, 0, 0, nullptr);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    DeviceRect clip, target;
    print_mm_to_device(&clip, p.content_left, p.content_top, p.content_width, p.content_height, f.sx, f.sy, f.ox,
                       f.oy);
    // Clipping to the content box keeps an image placed partly outside it from drawing beyond that
    // area.
    IntersectClipRect(dc, clip.left, clip.top, clip.right, clip.bottom);
    SetStretchBltMode(dc, s->layout.high_quality ? HALFTONE : COLORONCOLOR);
    SetBrushOrgEx(dc, 0, 0, nullptr);
    print_mm_to_device(&target, left, top, width, height, f.sx, f.sy, f.ox, f.oy);
    // The whole DIB, with its height taken as minus the negative biHeight, is stretched to the
    // target box; both 0 lines and GDI_ERROR count as failure.
    int lines = calls->stretch_dibits(calls->context, dc, target.left, target.top, target.right - target.left,
                                      target.bottom - target.top, 0, 0, info->bmiHeader.biWidth,
                                      -info->bmiHeader.biHeight, rows, info, DIB_RGB_COLORS, SRCCOPY);
    if (saved) RestoreDC(dc, saved);
    return lines != 0 && lines != static_cast<int>(GDI_ERROR);
}

void end_sheet_texts(const PrintSession* s, HDC dc, const DeviceFrame& f, const PagePlacement& p,
                     const PageGeometry& g)
{
    // The header starts below the larger of margin and unprintable edge, and the footer band ends
    // above the larger bottom value; for example margin_top 10 and edge_top 4.2 put the header at
    // 10 mm.
    double top = g.margin_top > g.edge_top ? g.margin_top : g.edge_top;
    double bottom = g.margin_bottom > g.edge_bottom ? g.margin_bottom : g.edge_bottom;
    print_draw_header_footer(s, dc, s->layout.header, p.content_left, top, p.content_width, g.header_band, f.sx, f.sy,
                             f.ox, f.oy);
    print_draw_header_footer(s, dc, s->layout.footer, p.content_left, g.paper_height - bottom - g.footer_band,
                             p.content_width, g.footer_band, f.sx, f.sy, f.ox, f.oy);
}

// The whole job after step 1; false on failure or cancel (error set for
// failures the job itself detects).
struct JobState {
    HDC dc = nullptr;
    bool doc_started = false;
    DEVMODEW* devmode = nullptr;
    bool registered = false;
};

bool open_printer(PrintSession* s, JobState* j)
{
    const PrintCalls* calls = print_calls();
    print_post_progress(s, kPrintStepOpen);
    // 220 bytes reach dmFields and dmCopies in every DEVMODEW version.
    if (s->devmode && s->devmode_size >= 220) {
        j->devmode = static_cast<DEVMODEW*>(image_alloc_array(static_cast<uint64_t>(s->devmode_size), 1));
        if (!j->devmode) {
            s->error = kErrorNoMemory;
            return false;
        }
        std::memcpy(j->devmode, s->devmode, static_cast<size_t>(s->devmode_size));
        // The job's DEVMODE copy asks for one copy because print_job_thread sends each copy
        // itself; DocumentProperties with in and out buffers lets the driver take the changed
        // settings.
        j->devmode->dmCopies = 1;
        j->devmode->dmFields |= DM_COPIES;
        if (calls->document_properties(calls->context, nullptr, s->printer, s->printer_name, j->devmode, j->devmode,
                                       DM_IN_BUFFER | DM_OUT_BUFFER) != IDOK)
            return false;
    }
    // Without a usable DEVMODE j->devmode stays null and the device context is created with the
    // printer's defaults.
    j->dc = calls->create_dc(calls->context, L"WINSPOOL", s->printer_name, j->devmode);
    if (!j->dc) return false;
    PageGeometry measured{};
    // The device is measured again and must match the geometry the layout was computed from;
    // otherwise the job stops with the invalid-data error instead of printing with a stale layout.
    if (!print_device_metrics(s, j->dc, &measured) || !print_metrics_match(measured, s->geometry)) {
        s->error = kErrorInvalidData;
        return false;
    }
    return true;
}

bool start_document(PrintSession* s, JobState* j)
{
    const PrintCalls* calls = print_calls();
    // Registration comes before SetAbortProc and StartDoc so the abort procedure can find the
    // session as soon as it is called.
    j->registered = abort_register(j->dc, s);
    calls->set_abort_proc(calls->context, j->dc, print_abort_proc);
    print_post_progress(s, kPrintStepStartDoc);
    DOCINFOW info = {};
    info.cbSize = sizeof info;
    info.lpszDocName = L"Velisk - Bilddruck";
    info.lpszOutput = s->output_file[0] ? s->output_file : nullptr;
    // LastError is cleared so ERROR_CANCELLED after StartDoc comes from this call; a user abort is
    // turned into cancel_requested so the job counts as cancelled.
    SetLastError(0);
    int started = calls->start_doc(calls->context, j->dc, &info);
    if (started <= 0) {
        if (started == SP_USERABORT || GetLastError() == ERROR_CANCELLED) s->cancel_requested.store(1);
        return false;
    }
    j->doc_started = true;
    return true;
}

// One page of the document (page index 0-based). Own page sizes: the page
// is laid out again with its own pixel size and goes to its sheet item.
bool send_page(PrintSession* s, JobState* j, const DeviceFrame& f, uint32_t index, const uint8_t* first_rows,
               const BITMAPINFO* first_info)
{
    const PrintCalls* calls = print_calls();
    const uint8_t* rows = first_rows;
    const BITMAPINFO* info = first_info;
    uint8_t* own_rows = nullptr;
    BITMAPINFO own_info;
    // Page 0 always uses the already locked source rows; later pages come from the callback when
    // there is one, else page 0's rows are printed again.
    if (index > 0 && s->page_callback) {
        GpImage* page = nullptr;
        if (!s->page_callback(s->callback_context, index, &s->cancel_requested, &page) || !page) {
            image_dispose(page);
            if (!cancelled(s)) s->error = kErrorInvalidData;
            return false;
        }
        uint32_t w = 0, h = 0;
        bool size_ok = image_get_size_checked(page, &w, &h);
        // Without own page sizes every callback page must match the source's pixel size exactly,
        // since all pages share one placement.
        if (!size_ok || (!s->own_page_sizes && (w != s->width || h != s->height))) {
            image_dispose(page);
            s->error = kErrorInvalidData;
            return false;
        }
        // Callback pages are locked whole, not through the source rectangle used for page 0.
        int32_t whole[4] = {0, 0, static_cast<int32_t>(w), static_cast<int32_t>(h)};
        own_rows = lock_rows(page, whole, &own_info);
        image_dispose(page);
        if (!own_rows) {
            s->error = kErrorNoMemory;
            return false;
        }
        rows = own_rows;
        info = &own_info;
    }

    bool ok = true;
    PagePlacement placement = s->placement;
    PageGeometry geometry = s->geometry;
    double left = placement.image_left, top = placement.image_top;
    double width = placement.image_width, height = placement.image_height;
    bool starts_sheet = true, ends_sheet = true;
    // With own sizes each page takes its pixel size from page_sizes, stored as width and height
    // pairs so page 2 reads entries 4 and 5, gets a fresh placement, and uses the box of its sheet
    // item.
    if (s->own_page_sizes && s->sheet_items && s->page_sizes) {
        geometry.pixel_width = s->page_sizes[2 * index];
        geometry.pixel_height = s->page_sizes[2 * index + 1];
        ok = print_compute_layout(geometry, &placement);
        const SheetItem& item = s->sheet_items[index];
        left = item.left;
        top = item.top;
        width = item.width;
        height = item.height;
        // Several pages can share a sheet: StartPage comes before its first item and EndPage after
        // its last, found by comparing neighbours; items on sheets 0, 0, 1 start sheets at indexes
        // 0 and 2 and end them after 1 and 2.
        starts_sheet = index == 0 || s->sheet_items[index - 1].sheet != item.sheet;
        ends_sheet = index + 1 >= s->page_count || s->sheet_items[index + 1].sheet != item.sheet;
    }
    if (ok && starts_sheet) ok = calls->start_page(calls->context, j->dc) > 0;
    if (ok) ok = draw_page(s, j->dc, f, placement, left, top, width, height, rows, info);
    if (ok && ends_sheet) {
        // Header and footer are drawn once per sheet after its last image; a pending cancel skips
        // EndPage but leaves ok true, and the caller's cancel check then ends the loop.
        end_sheet_texts(s, j->dc, f, placement, geometry);
        if (!cancelled(s)) ok = calls->end_page(calls->context, j->dc) > 0;
    }
    image_free(own_rows);
    return ok;
}

}  // namespace

void print_post_progress(PrintSession* session, uint32_t step)
{
    // step is stored before posting so the dialog reads the new value when the message arrives;
    // without a dialog only the field changes.
    session->step.store(step);
    if (session->dialog) PostMessageW(session->dialog, kPrintMsgJobStep, step, 0);
}

BOOL CALLBACK print_abort_proc(HDC dc, int)
{
    // FALSE tells GDI to abort the job; a dc without an entry also gets FALSE.
    BOOL go_on = FALSE;
    AcquireSRWLockShared(&g_abort_lock);
    for (const AbortEntry& e : g_abort_entries)
        if (e.dc && e.dc == dc) go_on = e.session->cancel_requested.load() == 0;
    ReleaseSRWLockShared(&g_abort_lock);
    return go_on;
}

uint8_t* print_lock_bitmap(const PrintSession* session, BITMAPINFO* info)
{
    int32_t rect[4];
    print_source_rect(session, rect);
    return lock_rows(session->image, rect, info);
}

void print_draw_header_footer(const PrintSession* session, HDC dc, const char16_t* text_template, double x, double y,
                              double w, double h, double sx, double sy, double ox, double oy)
{
    if (!text_template || !text_template[0]) return;
    // The char16_t template is copied into a wchar_t buffer, cut at 256 units, before its
    // placeholders are expanded into text.
    wchar_t templ[257];
    size_t n = 0;
    for (; n < 256 && text_template[n]; ++n) templ[n] = static_cast<wchar_t>(text_template[n]);
    templ[n] = 0;
    wchar_t text[kPrintHeaderCapacity];
    print_expand_header_footer(session->file_name, templ, ui_tr(L"Unbenannt"), text);

    LOGFONTW font;
    static_assert(sizeof font == sizeof session->layout.font);
    std::memcpy(&font, &session->layout.font, sizeof font);
    // Escapement and orientation are zeroed so the text always runs horizontally.
    font.lfEscapement = 0;
    font.lfOrientation = 0;
    // caption_size is in tenths of a point: times 25.4 / 720 gives mm, times sy gives device
    // pixels, plus 0.5 rounds; 100 at 600 dpi gives about 3.53 mm, 83.3 pixels, height -83, never
    // smaller than 1 pixel.
    double height = session->layout.caption_size * 25.4 / 720.0 * sy + 0.5;
    font.lfHeight = -static_cast<LONG>(height > 1 ? height : 1);
    HFONT handle = CreateFontIndirectW(&font);
    DeviceRect r;
    print_mm_to_device(&r, x, y, w, h, sx, sy, ox, oy);
    RECT box = {r.left, r.top, r.right, r.bottom};
    HGDIOBJ old = handle ? SelectObject(dc, handle) : nullptr;
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkMode(dc, TRANSPARENT);
    // One line, centred in the band, cut with an ellipsis when too long, and & is not treated as a
    // prefix.
    DrawTextW(dc, text, -1, &box, DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
    if (old) SelectObject(dc, old);
    if (handle) DeleteObject(handle);
}

DWORD WINAPI print_job_thread(void* argument)
{
    PrintSession* s = static_cast<PrintSession*>(argument);
    // COM is uninitialised at the end only when this call succeeded.
    HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    s->error = 0;
    s->job_result = 0;
    print_post_progress(s, kPrintStepPrepare);
    JobState j;
    BITMAPINFO first_info;
    uint8_t* first_rows = print_lock_bitmap(s, &first_info);
    // Each stage runs only when everything before it succeeded and no cancel is pending; a failed
    // lock reports out of memory.
    bool ok = first_rows != nullptr;
    if (!ok) s->error = kErrorNoMemory;
    ok = ok && !cancelled(s) && open_printer(s, &j);
    ok = ok && !cancelled(s) && start_document(s, &j);
    DeviceFrame frame{};
    ok = ok && device_frame(j.dc, &frame);
    // A page count of 0 still prints one page.
    const uint32_t pages = s->page_count ? s->page_count : 1;
    // The outer loop repeats the whole page sequence per copy, which is why the job's DEVMODE asks
    // for one copy.
    for (int32_t copy = 1; ok && copy <= s->copies; ++copy) {
        if (cancelled(s)) {
            ok = false;
            break;
        }
        s->copy.store(static_cast<uint32_t>(copy));
        print_post_progress(s, kPrintStepSendPage);
        for (uint32_t index = 0; ok && index < pages; ++index) {
            if (cancelled(s)) {
                ok = false;
                break;
            }
            s->current_page.store(index + 1);
            ok = send_page(s, &j, frame, index, first_rows, &first_info);
        }
    }
    if (ok) {
        print_post_progress(s, kPrintStepFinish);
        const PrintCalls* calls = print_calls();
        // A cancel after the last page still fails the job, so EndDoc is skipped and the document
        // is aborted below.
        ok = !cancelled(s) && calls->end_doc(calls->context, j.dc) > 0;
        if (ok) {
            j.doc_started = false;
            s->job_result = 1;
        }
    }
    if (!ok) {
        // Failures without a code of their own take the last Win32 error; AbortDoc runs only when
        // StartDoc succeeded and EndDoc did not clear doc_started.
        if (s->error == 0) s->error = static_cast<int32_t>(GetLastError());
        const PrintCalls* calls = print_calls();
        if (j.doc_started) calls->abort_doc(calls->context, j.dc);
    }
    // Unregistering before DeleteDC keeps the slot from naming a deleted device context.
    if (j.registered) abort_unregister(j.dc, s);
    if (j.dc) {
        const PrintCalls* calls = print_calls();
        calls->delete_dc(calls->context, j.dc);
    }
    image_free(first_rows);
    image_free(j.devmode);
    if (SUCCEEDED(com)) CoUninitialize();
    // The finished message is posted only after every resource of the job has been released.
    if (s->dialog) PostMessageW(s->dialog, kPrintMsgJobFinished, 0, 0);
    return 0;
}
