// The browser's output of selected images: the options dialog, for a PDF or
// TIFF the target (never an existing file), the work behind the wait dialog,
// then the print dialog with the index sheets or the outcome's message.
#include "print/print_selection.h"

#include <commdlg.h>

#include <cstdlib>
#include <cwchar>
#include <new>

#include "core/ui_file_dialog.h"
#include "core/ui_text.h"
#include "core/ui_wait_dialog.h"
#include "image/image_gdiplus.h"
#include "print/index_geometry.h"
#include "print/index_options.h"
#include "print/index_sheet.h"
#include "print/print_dialog.h"
#include "print/print_export.h"

namespace {

static_assert(PRINT_SELECTION_INDEX_SHEET == static_cast<int>(kIndexModeSheets) &&
                  PRINT_SELECTION_PDF == static_cast<int>(kIndexModePdf) &&
                  PRINT_SELECTION_TIFF == static_cast<int>(kIndexModeTiff),
              "the browser's modes are the record's");

// The options dialog's captions, reused for the outcome's messages.
const wchar_t* const kCaptions[3] = {L"Index-Print", L"Mehrseitige PDF erstellen", L"Mehrseitige TIFF erstellen"};

bool target_exists(const wchar_t* path)
{
    return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

// The target of a PDF or TIFF into job->target; asked again while the
// chosen file exists. False when the user cancels.
bool ask_target(IndexPrintOptions* job)
{
    const bool pdf = job->mode == kIndexModePdf;
    // A filter is "description\0pattern\0\0"; the description is translated
    // by ui_file_dialog.
    static const wchar_t kPdfFilter[] = L"PDF-Datei (*.pdf)\0*.pdf\0";
    static const wchar_t kTiffFilter[] = L"Mehrseitige TIFF (*.tif)\0*.tif\0";
    wcscpy_s(job->target, kIndexTargetUnits, pdf ? L"Bilder.pdf" : L"Bilder.tif");
    for (;;) {
        OPENFILENAMEW dialog = {};
        dialog.lStructSize = sizeof dialog;
        dialog.hwndOwner = job->owner;
        dialog.lpstrFilter = pdf ? kPdfFilter : kTiffFilter;
        dialog.nFilterIndex = 1;
        dialog.lpstrFile = job->target;
        dialog.nMaxFile = kIndexTargetUnits;
        dialog.lpstrDefExt = pdf ? L"pdf" : L"tif";
        dialog.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
        if (!ui_file_dialog(&dialog, 1) || !job->target[0])
            return false;
        if (!target_exists(job->target))
            return true;
        ui_message_box_tr(job->owner,
                          L"Die Zieldatei existiert bereits. Bitte einen neuen Namen wählen; vorhandene Dateien werden "
                          L"nicht überschrieben.",
                          kCaptions[job->mode], MB_OK | MB_ICONWARNING);
    }
}

void report_failure(const IndexPrintOptions* job)
{
    const wchar_t* path = L"";
    if (job->current_index >= 0 && static_cast<uint32_t>(job->current_index) < job->count)
        path = job->paths[job->current_index];
    // The path may take its full 1000 characters beside the text.
    wchar_t text[1400];
    ui_snformat_tr(text, sizeof text / sizeof text[0],
                   L"Die Ausgabe konnte nicht erstellt werden. Es wurde keine unvollständige Zieldatei "
                   L"veröffentlicht.\r\n\r\nBitte Zugriff, Speicherplatz und Bilddatei prüfen:\r\n%.1000s",
                   path);
    ui_message_box_tr(job->owner, text, kCaptions[job->mode], MB_OK | MB_ICONERROR);
}

void report_success(const IndexPrintOptions* job)
{
    wchar_t text[kUiFormatMax];
    ui_format_tr(text, L"%u Bilder wurden als %u-seitige %s-Datei gespeichert.", job->count, job->count,
                 job->mode == kIndexModePdf ? L"PDF" : L"TIFF");
    ui_message_box_tr(job->owner, text, kCaptions[job->mode], MB_OK | MB_ICONINFORMATION);
}

// The sheets after the first one is rendered: the print dialog pages
// through them with the index callback.
void print_sheets(IndexPrintOptions* job)
{
    IndexSheetGeometry geometry;
    if (!print_index_geometry(job->columns, job->rows, job->file_names != 0, job->landscape != 0, &geometry))
        return;
    const uint32_t sheets = print_index_sheet_count(geometry, job->count);
    print_open_dialog(job->owner, job->instance, job->first_sheet, L"Index-Print", nullptr, sheets,
                      print_index_page_callback, job, 0, nullptr);
}

}  // namespace

void print_output_selected(HWND owner, HINSTANCE instance, const wchar_t* const* paths, uint32_t count, int mode)
{
    if (!paths || count == 0 || count > kIndexMaxImages || mode < PRINT_SELECTION_INDEX_SHEET ||
        mode > PRINT_SELECTION_TIFF)
        return;
    // The record holds a 32,770-unit target: too large for the stack.
    IndexPrintOptions* job = new (std::nothrow) IndexPrintOptions{};
    if (!job)
        return;
    job->owner = owner;
    job->instance = instance;
    // The work only reads the paths; the record's field is not const
    // because the caller owns and frees them.
    job->paths = const_cast<wchar_t**>(paths);
    job->count = count;
    job->mode = static_cast<uint32_t>(mode);
    print_index_options_defaults(job);
    job->current_index = -1;
    if (print_index_options_dialog(job) == 1 && (job->mode == kIndexModeSheets || ask_target(job))) {
        const bool sheet = job->mode == kIndexModeSheets;
        // The counter runs over the pictures of the first sheet or over all pages.
        uint32_t total = count;
        if (sheet && job->columns * job->rows < count)
            total = job->columns * job->rows;
        const int ran = ui_run_with_progress(owner, instance,
                                             sheet ? L"Indexseite vorbereiten" : L"Mehrseitige Datei erstellen",
                                             print_pdf_export_thread, job, &job->cancel, nullptr, &job->done, total);
        if (ran && !util_flag_test(&job->cancel)) {
            if (job->result != 1)
                report_failure(job);
            else if (sheet)
                print_sheets(job);
            else
                report_success(job);
        }
    }
    print_index_options_release(job);
    delete job;
}
