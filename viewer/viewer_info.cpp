/*
 * Shows the information dialog for the viewer's current image and counts its distinct colours on a
 * worker thread while the dialog is open. The InfoCountJob from the caller is stored in the
 * dialog's user data; init_dialog fills the fields from g_viewer and starts the worker on a 32-bit
 * clone, and a 50 ms timer polls viewer_info_finish_count until the worker has ended. A close
 * request while the worker runs sets cancel and close_when_finished, so the dialog ends only after
 * the worker. After the dialog returns, viewer_info_run cancels and waits for any worker still
 * recorded.
 */
#include "viewer/viewer_info.h"

#include "core/file_io.h"
#include "core/file_path.h"
#include "core/text_format.h"
#include "core/text_number.h"
#include "core/ui_modal.h"
#include "core/ui_text.h"
#include "resources/resource_ids.h"
#include "metadata/meta_dialog.h"
#include "viewer/viewer_info_rules.h"
#include "viewer/viewer_state.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

// viewer_info_count_colours reads job->cancel through an int32_t pointer, which is only valid when
// LONG has that size.
static_assert(sizeof(LONG) == sizeof(int32_t), "the cancel flag is read as a 32-bit value");

namespace {

const UINT_PTR kCountTimer = 1;

// The pointer is stored at WM_INITDIALOG; until then this yields null, which request_close and
// viewer_info_finish_count both accept.
InfoCountJob* job_of(HWND dialog) { return reinterpret_cast<InfoCountJob*>(GetWindowLongPtrW(dialog, DWLP_USER)); }

void set_text(HWND dialog, int id, const wchar_t* text) { SetDlgItemTextW(dialog, id, text); }

void show_not_available(HWND dialog) { ui_set_dlg_item_text_tr(dialog, IDC_INFO_COLOURS, L"Nicht verfügbar"); }

void start_count(HWND dialog, InfoCountJob* job)
{
    // The in-progress text is shown first; every failure below replaces it with the not-available
    // text.
    ui_set_dlg_item_text_tr(dialog, IDC_INFO_COLOURS, L"Werden gezählt…");
    // The limits come first: an image that will not be counted is never
    // copied (a clone could take up to 2 GB).
    if (!g_viewer.image || !viewer_info_count_allowed(g_viewer.width, g_viewer.height)) {
        show_not_available(dialog);
        return;
    }
    job->width = static_cast<int32_t>(g_viewer.width);
    job->height = static_cast<int32_t>(g_viewer.height);
    GpBitmap* clone = nullptr;
    // The clone is converted to 32-bit ARGB so the worker can lock it in that format and read four
    // bytes per pixel.
    if (GdipCloneBitmapAreaI(0, 0, job->width, job->height, PixelFormat32bppARGB,
                             static_cast<GpBitmap*>(g_viewer.image), &clone) != Ok)
        clone = nullptr;
    job->clone = clone;
    // The timer is set before the thread is made; if the thread cannot start, the timer is killed
    // again and the clone is freed below. Once the thread runs, the clone belongs to it.
    if (clone && SetTimer(dialog, kCountTimer, 50, nullptr)) {
        job->thread = CreateThread(nullptr, 0, viewer_info_colour_count_thread, job, 0, nullptr);
        if (job->thread)
            return;
        KillTimer(dialog, kCountTimer);
    }
    if (job->clone)
        GdipDisposeImage(job->clone);
    job->clone = nullptr;
    show_not_available(dialog);
}

void fill_load_time(HWND dialog)
{
    wchar_t text[64];
    // A negative load time means none was measured; the pending flag then picks the not-yet-shown
    // text over a dash.
    if (g_viewer.load_time_ms >= 0) {
        text_format(text, 64, L"%.1f ms", g_viewer.load_time_ms);
        set_text(dialog, IDC_INFO_LOAD_TIME, text);
    } else if (g_viewer.load_time_pending) {
        ui_set_dlg_item_text_tr(dialog, IDC_INFO_LOAD_TIME, L"Noch nicht angezeigt");
    } else {
        set_text(dialog, IDC_INFO_LOAD_TIME, L"—");
    }
}

void fill_file_facts(HWND dialog)
{
    const wchar_t* path = g_viewer.path;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!path[0] || !GetFileAttributesExW(path, GetFileExInfoStandard, &data)) {
        set_text(dialog, IDC_INFO_FILE_SIZE, L"—");
        set_text(dialog, IDC_INFO_MODIFIED, L"—");
        return;
    }
    // The two 32-bit halves join into one size: high 1 and low 0 give 4294967296 bytes.
    const uint64_t bytes = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    wchar_t size[TEXT_FILE_SIZE_CAPACITY];
    // A zero-byte file shows a dash instead of a formatted size.
    if (bytes == 0 || !text_format_file_size(bytes, size, TEXT_FILE_SIZE_CAPACITY))
        set_text(dialog, IDC_INFO_FILE_SIZE, L"—");
    else
        set_text(dialog, IDC_INFO_FILE_SIZE, size);
    SYSTEMTIME utc, local;
    wchar_t when[64];
    // The last write time is UTC and is turned into local time for the active time zone, then
    // written as day.month.year and time.
    if (FileTimeToSystemTime(&data.ftLastWriteTime, &utc) && SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) {
        text_format(when, 64, L"%02u.%02u.%04u  %02u:%02u:%02u", local.wDay, local.wMonth, local.wYear, local.wHour,
                    local.wMinute, local.wSecond);
        set_text(dialog, IDC_INFO_MODIFIED, when);
    } else {
        set_text(dialog, IDC_INFO_MODIFIED, L"—");
    }
}

void fill_image_facts(HWND dialog)
{
    wchar_t text[128];
    wchar_t ext[VIEWER_INFO_EXT_CAPACITY];
    const wchar_t* format = viewer_info_format_name(g_viewer.path, ext);
    // The returned pointer equals ext only for an extension missing from the table; that raw
    // extension is shown as is, while table names go through translation.
    if (format == ext)
        set_text(dialog, IDC_INFO_FORMAT, ext);
    else
        ui_set_dlg_item_text_tr(dialog, IDC_INFO_FORMAT, format);

    ui_snformat_tr(text, 128, L"%u × %u Pixel", g_viewer.width, g_viewer.height);
    set_text(dialog, IDC_INFO_DIMENSIONS, text);

    PixelFormat pixel_format = 0;
    // A GDI+ pixel format holds its bits per pixel in bits 8 to 15, so PixelFormat24bppRGB yields
    // 24; no image or a failed query gives 0 and the unknown text.
    const int bits = g_viewer.image && GdipGetImagePixelFormat(g_viewer.image, &pixel_format) == Ok
                         ? static_cast<int>((pixel_format >> 8) & 0xFF)
                         : 0;
    if (bits) {
        ui_snformat_tr(text, 128, L"%d Bit", bits);
        set_text(dialog, IDC_INFO_DEPTH, text);
    } else {
        ui_set_dlg_item_text_tr(dialog, IDC_INFO_DEPTH, L"unbekannt");
    }

    wchar_t memory[TEXT_FILE_SIZE_CAPACITY];
    // The memory figure assumes 4 bytes per pixel: 4000 × 3000 gives 48,000,000 bytes; if
    // formatting fails the field keeps its resource text.
    if (text_format_file_size(static_cast<uint64_t>(g_viewer.width) * g_viewer.height * 4, memory,
                              TEXT_FILE_SIZE_CAPACITY))
        set_text(dialog, IDC_INFO_MEMORY, memory);

    REAL x = 0, y = 0;
    if (g_viewer.image && GdipGetImageHorizontalResolution(g_viewer.image, &x) == Ok &&
        GdipGetImageVerticalResolution(g_viewer.image, &y) == Ok && x > 0 && y > 0) {
        // Adding 0.5 before truncation rounds to the nearest dpi, so 71.6 shows as 72.
        text_format(text, 128, L"%u × %u dpi", static_cast<unsigned>(x + 0.5f), static_cast<unsigned>(y + 0.5f));
        set_text(dialog, IDC_INFO_RESOLUTION, text);
    } else {
        set_text(dialog, IDC_INFO_RESOLUTION, L"—");
    }

    text_format(text, 128, L"%d %%", g_viewer.zoom_percent);
    set_text(dialog, IDC_INFO_ZOOM, text);
    if (g_viewer.selection.active) {
        const RECT& r = g_viewer.selection.rect;
        ui_snformat_tr(text, 128, L"%ld × %ld Pixel", static_cast<long>(r.right - r.left),
                       static_cast<long>(r.bottom - r.top));
        set_text(dialog, IDC_INFO_SELECTION, text);
    } else {
        set_text(dialog, IDC_INFO_SELECTION, L"—");
    }
}

void init_dialog(HWND dialog, InfoCountJob* job)
{
    // The job is stored before start_count, so a timer tick from the worker's timer finds it.
    SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(job));
    fill_load_time(dialog);
    start_count(dialog, job);
    const bool saved = g_viewer.path[0] != 0;
    set_text(dialog, IDC_INFO_NAME, saved ? file_name_part(g_viewer.path) : L"");
    if (saved)
        set_text(dialog, IDC_INFO_PATH, g_viewer.path);
    else
        ui_set_dlg_item_text_tr(dialog, IDC_INFO_PATH, L"(nicht gespeichert)");
    fill_image_facts(dialog);
    fill_file_facts(dialog);

    const HICON icon = static_cast<HICON>(
        LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_INFO_COPY), IMAGE_ICON, 16, 16, 0));
    if (icon)
        SendDlgItemMessageW(dialog, IDC_INFO_COPY, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon));
    // Copy needs a saved path; the metadata button needs the file to exist on disk.
    EnableWindow(GetDlgItem(dialog, IDC_INFO_COPY), saved);
    EnableWindow(GetDlgItem(dialog, IDC_INFO_METADATA), file_current_image_exists(g_viewer.path));
}

// The path with its terminating 0 as CF_UNICODETEXT. On any failure the block
// is freed and nothing else happens.
void copy_path(HWND dialog)
{
    // The size includes the terminating 0: a path of 4 characters takes 10 bytes.
    const size_t bytes = (static_cast<size_t>(lstrlenW(g_viewer.path)) + 1) * sizeof(wchar_t);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (!block)
        return;
    void* target = GlobalLock(block);
    if (!target) {
        GlobalFree(block);
        return;
    }
    CopyMemory(target, g_viewer.path, bytes);
    GlobalUnlock(block);
    // Until SetClipboardData succeeds the block is still this code's, so each failure path frees
    // it.
    if (!OpenClipboard(dialog)) {
        GlobalFree(block);
        return;
    }
    if (!EmptyClipboard() || !SetClipboardData(CF_UNICODETEXT, block))
        GlobalFree(block);  // the clipboard owns the block only after SetClipboardData succeeded
    CloseClipboard();
}

void request_close(HWND dialog, InfoCountJob* job, INT_PTR result)
{
    // With a worker still recorded, the dialog does not end now: cancel is raised and the close is
    // deferred to the moment the worker ends, always with IDOK. The direct call covers a worker
    // that has already finished.
    if (job && job->thread) {
        InterlockedExchange(&job->cancel, 1);
        job->close_when_finished = 1;
        viewer_info_finish_count(dialog, job);
        return;
    }
    EndDialog(dialog, result);
}

}  // namespace

DWORD WINAPI viewer_info_colour_count_thread(void* parameter)
{
    InfoCountJob* job = static_cast<InfoCountJob*>(parameter);
    GpBitmap* clone = job->clone;
    BitmapData locked = {};
    Rect whole(0, 0, job->width, job->height);
    uint8_t* bits = nullptr;
    uint32_t count = 0;
    if (clone && GdipBitmapLockBits(clone, &whole, ImageLockModeRead, PixelFormat32bppARGB, &locked) == Ok) {
        // The bitset must start zeroed, since a colour counts when its bit is still clear.
        bits = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, VIEWER_INFO_BITSET_BYTES));
        // Success is set only when the lock gives the expected size and the count ran to the end
        // without a cancel; otherwise count and success stay as they were.
        if (bits && locked.Scan0 && static_cast<int32_t>(locked.Width) == job->width &&
            static_cast<int32_t>(locked.Height) == job->height &&
            viewer_info_count_colours(static_cast<const uint8_t*>(locked.Scan0), locked.Stride, job->width,
                                      job->height, bits, reinterpret_cast<const int32_t*>(&job->cancel), &count)) {
            job->count = count;
            job->success = 1;
        }
        GdipBitmapUnlockBits(clone, &locked);
    }
    if (bits)
        HeapFree(GetProcessHeap(), 0, bits);
    if (clone)
        GdipDisposeImage(clone);
    // The clone is disposed in every case, including a failed lock, and the job's pointer is
    // cleared so nothing disposes it twice.
    job->clone = nullptr;
    return 0;
}

void viewer_info_finish_count(HWND dialog, InfoCountJob* job)
{
    // A zero timeout makes this a non-blocking check, so a timer tick while the worker runs
    // returns at once.
    if (!job || !job->thread || WaitForSingleObject(job->thread, 0) != WAIT_OBJECT_0)
        return;
    CloseHandle(job->thread);
    job->thread = nullptr;
    KillTimer(dialog, kCountTimer);
    if (job->success) {
        wchar_t text[32];
        text_format(text, 32, L"%u", job->count);
        set_text(dialog, IDC_INFO_COLOURS, text);
    } else {
        show_not_available(dialog);
    }
    // Set only by request_close, so a deferred close happens here once the count is shown.
    if (job->close_when_finished)
        EndDialog(dialog, IDOK);
}

INT_PTR CALLBACK viewer_info_dlg_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_INITDIALOG:
        init_dialog(dialog, reinterpret_cast<InfoCountJob*>(lparam));
        // OK takes the focus, so the file name is not shown selected.
        SetFocus(GetDlgItem(dialog, IDOK));
        // FALSE keeps the focus set above instead of letting the dialog pick the first control.
        return FALSE;
    case WM_TIMER:
        if (wparam == kCountTimer)
            viewer_info_finish_count(dialog, job_of(dialog));
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wparam)) {
        case IDOK:
        case IDCANCEL: request_close(dialog, job_of(dialog), LOWORD(wparam)); return TRUE;
        case IDC_INFO_COPY:
            if (g_viewer.path[0])
                copy_path(dialog);
            return TRUE;
        case IDC_INFO_METADATA: meta_open_dialog(dialog, g_viewer.instance, g_viewer.path); return TRUE;
        default: return FALSE;
        }
    case WM_CLOSE: request_close(dialog, job_of(dialog), IDCANCEL); return TRUE;
    case WM_DESTROY: {
        // The icon loaded in init_dialog is read back from the button and destroyed here.
        const HICON icon = reinterpret_cast<HICON>(SendDlgItemMessageW(dialog, IDC_INFO_COPY, BM_GETIMAGE, IMAGE_ICON, 0));
        if (icon)
            DestroyIcon(icon);
        return FALSE;
    }
    default: return FALSE;
    }
}

INT_PTR viewer_info_run(HWND owner, InfoCountJob* job)
{
    const INT_PTR result = ui_modal_dialog_box(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_INFO), owner,
                                               viewer_info_dlg_proc, reinterpret_cast<LPARAM>(job));
    // Any worker still recorded is cancelled and waited for without limit, so the worker has
    // stopped using the job before this returns.
    if (job->thread) {
        InterlockedExchange(&job->cancel, 1);
        WaitForSingleObject(job->thread, INFINITE);
        CloseHandle(job->thread);
        job->thread = nullptr;
    }
    return result;
}
