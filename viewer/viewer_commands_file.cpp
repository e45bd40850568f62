// File commands: Open (with its dialog), Reopen, Exit and Tamsel.
#include <windows.h>
#include <commdlg.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <mutex>

#include "core/file_io.h"
#include "core/file_path.h"
#include "core/text_table.h"
#include "core/ui_file_dialog.h"
#include "core/ui_text.h"
#include "core/ui_wait_dialog.h"
#include "decode/pdf_pages.h"
#include "image/image_alloc.h"
#include "image/image_gdiplus.h"
#include "print/print_dialog.h"
#include "tamsel/tamsel_launch.h"
#include "viewer/viewer_commands.h"
#include "viewer/viewer_commands_handlers.h"
#include "viewer/viewer_open.h"
#include "viewer/viewer_playback.h"
#include "viewer/viewer_save.h"
#include "viewer/viewer_state.h"

namespace {

// Description and pattern pairs of the Open dialog, double-NUL terminated.
const wchar_t kOpenFilter[] =
    L"Bilder und Videos\0"
    L"*.mp4;*.m4v;*.mov;*.wmv;*.asf;*.avi;*.mpg;*.mpeg;*.m2v;*.m2ts;*.mts;*.3gp;*.3g2;*.mkv;*.webm;*.bmp;*.dib;"
    L"*.jpg;*.jpeg;*.jpe;*.png;*.gif;*.tif;*.tiff;*.ico;*.webp;*.avif;*.heic;*.heif;*.jxr;*.wdp;*.hdp;*.dds;*.dng;"
    L"*.cr2;*.cr3;*.crw;*.arq;*.dcs;*.mef;*.ari;*.nef;*.nrw;*.arw;*.srf;*.sr2;*.orf;*.rw2;*.raf;*.pef;*.srw;*.rwl;"
    L"*.3fr;*.iiq;*.kdc;*.dcr;*.mos;*.mrw;*.erf;*.x3f;*.xcf;*.qoi;*.svg;*.tga;*.psd;*.hdr;*.pic;*.ppm;*.pgm;*.pnm;"
    L"*.pdf\0"
    L"PDF-Dokument (*.pdf)\0*.pdf\0"
    L"Programmsymbole (*.exe;*.dll)\0*.exe;*.dll\0"
    L"Alle Dateien\0*.*\0";

// Together with g_script_line, this counts the dialogs of the process that the script has
// answered. The lock keeps two dialogs on different threads from taking the same line.
std::mutex g_script_lock;
long g_script_line;

// Reads line `index` (0-based) of a UTF-8 file into path; 0 when there is none.
int script_line(const wchar_t* script, long index, wchar_t* path, DWORD capacity)
{
    // The script is reopened for every dialog and read from its start, with earlier lines skipped
    // by count. An edited script therefore takes effect at the next dialog.
    FILE* file = _wfopen(script, L"rb");
    if (!file)
        return 0;
    // Three bytes for each path unit. The buffer is static, so every call shares it; the caller
    // holds g_script_lock around each call.
    static char line[FILE_PATH_CAPACITY * 3];
    int found = 0;
    for (long i = 0; fgets(line, sizeof line, file); ++i) {
        if (i != index)
            continue;
        size_t n = strlen(line);
        // Both LF and CR are stripped, so CRLF files work: "C:\a.png\r\n" ends up as "C:\a.png".
        while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r'))
            line[--n] = 0;
        // With length -1 the terminating NUL is converted too, so units counts it. An empty line
        // gives 1 and a failed conversion gives 0, and both become Cancel.
        const int units = MultiByteToWideChar(CP_UTF8, 0, line, -1, path, static_cast<int>(capacity));
        found = units > 1;
        if (!found)
            path[0] = 0;
        break;
    }
    fclose(file);
    return found;
}

// Appends one "title<TAB>path" line to the script's path plus ".log": for example, "answers.txt"
// logs to "answers.txt.log".
void script_log(const wchar_t* script, const wchar_t* title, const wchar_t* path)
{
    static wchar_t log_path[FILE_PATH_CAPACITY];
    if (_snwprintf(log_path, FILE_PATH_CAPACITY, L"%ls.log", script) < 0)
        return;
    // _snwprintf leaves no terminator when the text exactly fills the buffer, hence the forced
    // NUL.
    log_path[FILE_PATH_CAPACITY - 1] = 0;
    FILE* log = _wfopen(log_path, L"ab");
    if (!log)
        return;
    static wchar_t wide[FILE_PATH_CAPACITY + 512];
    _snwprintf(wide, FILE_PATH_CAPACITY + 512, L"%ls\t%ls\n", title ? title : L"", path);
    wide[FILE_PATH_CAPACITY + 511] = 0;
    static char bytes[(FILE_PATH_CAPACITY + 512) * 3];
    // The count n includes the NUL, so only n - 1 bytes are written. Binary append mode keeps each
    // "\n" a single LF.
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, bytes, sizeof bytes, nullptr, nullptr);
    if (n > 1)
        fwrite(bytes, 1, static_cast<size_t>(n - 1), log);
    fclose(log);
}

}  // namespace

// Returns 0, and the real dialog shows, when the variable is unset or its value does not fit.
// GetEnvironmentVariableW then returns the needed size, which is at least MAX_PATH.
int viewer_file_dialog_script(const wchar_t* title, wchar_t* path, DWORD capacity, BOOL* result)
{
    wchar_t script[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(L"VELISK_FILE_DIALOG_SCRIPT", script, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return 0;
    std::lock_guard<std::mutex> hold(g_script_lock);
    *result = script_line(script, g_script_line++, path, capacity);
    if (!*result)
        path[0] = 0;
    // Cancel is logged too, with an empty path.
    script_log(script, title, path);
    return 1;
}

void viewer_cmd_open(HWND window, int)
{
    static wchar_t path[FILE_PATH_CAPACITY];
    // lpstrFile is both the dialog's initial file name and its result, so the name is cleared
    // first.
    path[0] = 0;
    BOOL chosen = FALSE;
    if (!viewer_file_dialog_script(L"Öffnen", path, FILE_PATH_CAPACITY, &chosen)) {
        OPENFILENAMEW dialog = {};
        dialog.lStructSize = sizeof dialog;
        dialog.hwndOwner = window;
        dialog.lpstrFilter = kOpenFilter;
        dialog.lpstrFile = path;
        dialog.nMaxFile = FILE_PATH_CAPACITY;
        dialog.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
        chosen = ui_file_dialog(&dialog, 0);
    }
    // Cancel leaves chosen FALSE. An empty path is never opened.
    if (chosen && path[0])
        viewer_open_path(path);
}

// Passes 1 for Save and 0 for Save as.
void viewer_cmd_save(HWND, int id) { encode_save_shown_image(id == VCMD_SAVE); }

void viewer_cmd_print(HWND window, int)
{
    if (!g_viewer.image) return;
    viewer_stop_slideshow();
    // Null means the whole image. A missing path is also passed as null, and the image is printed
    // as a single page without a page fetcher.
    const RECT* selection = g_viewer.selection.active ? &g_viewer.selection.rect : nullptr;
    print_open_dialog(window, g_viewer.instance, g_viewer.image, g_viewer.path[0] ? g_viewer.path : nullptr, selection,
                      1, nullptr, nullptr, 0, nullptr);
}

namespace {

// The print dialog's page fetcher for PDF documents (context: the document).
int print_pdf_page(void* context, uint32_t page, const CancelFlag* cancel, Gdiplus::GpImage** out)
{
    return pdf_fetch_page(static_cast<const PdfDocumentRef*>(context), page, cancel, out) ? 1 : 0;
}

}  // namespace

// First collects every page size, and returns if that fails, with nothing allocated. Then it runs
// pdf_print_prepare_work behind a progress dialog and hands the prepared image, the size pairs and
// a page fetcher to the print dialog.
void viewer_print_whole_pdf(HWND window)
{
    const uint32_t dpi = static_cast<uint32_t>(g_viewer.pdf_dpi);
    PdfPageSize* sizes = nullptr;
    uint32_t count = 0;
    if (!pdf_collect_page_sizes(window, g_viewer.instance, g_viewer.path, dpi, &sizes, &count))
        return;
    PdfPrintPrepare prepare = {};
    prepare.path = g_viewer.path;
    prepare.dpi = dpi;
    const int ran = ui_run_with_progress_simple(window, g_viewer.instance, L"PDF-Druck vorbereiten",
                                                pdf_print_prepare_work, &prepare, &prepare.cancel, nullptr);
    // Width and height pairs flattened in page order: 3 pages give 6 values. With no pages it is
    // null and leads to the error branch.
    uint32_t* pairs = count > 0 ? static_cast<uint32_t*>(image_alloc_array(count, 2 * sizeof(uint32_t))) : nullptr;
    if (ran && prepare.success && prepare.image && pairs) {
        for (uint32_t i = 0; i < count; ++i) {
            pairs[2 * i] = sizes[i].width;
            pairs[2 * i + 1] = sizes[i].height;
        }
        // The fetcher's context points at this local, so it is valid only until this function
        // returns.
        PdfDocumentRef document = {g_viewer.path, dpi};
        print_open_dialog(window, g_viewer.instance, prepare.image, g_viewer.path, nullptr, count, print_pdf_page,
                          &document, 1, pairs);
    } else if (!util_flag_test(&prepare.cancel)) {
        ui_message_box_tr(window, L"Das PDF-Dokument konnte nicht für den Druck vorbereitet werden.",
                          viewer_app_title(), MB_OK | MB_ICONERROR);
    }
    // Each of these buffers is released here, whichever branch ran.
    image_free(pairs);
    image_dispose(prepare.image);
    image_free(sizes);
}

void viewer_cmd_reopen(HWND, int)
{
    // Reopens only while an image is shown and its file still exists.
    if (g_viewer.image && file_current_image_exists(g_viewer.path))
        viewer_reopen();
}

void viewer_cmd_exit(HWND window, int) { DestroyWindow(window); }

void viewer_cmd_tamsel(HWND window, int) { tamsel_launch(window, ui_lang_is_english(), g_viewer.path); }
