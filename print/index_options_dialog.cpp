// The options dialog of an output of selected images (resource 216).
#include <windows.h>
#include <commctrl.h>

#include <cwchar>

#include "core/ui_dialog_fields.h"
#include "core/ui_modal.h"
#include "core/ui_text.h"
#include "core/ui_updown.h"
#include "print/index_options.h"
#include "resources/resource_ids.h"

namespace {

// Indexed by mode (0 sheets, 1 PDF, 2 TIFF); each text goes through the translating setters when
// shown.
const wchar_t* const kCaptions[3] = {L"Index-Print", L"Mehrseitige PDF erstellen", L"Mehrseitige TIFF erstellen"};
const wchar_t* const kHints[3] = {
    L"A4 bei 300 dpi, mehrere Indexseiten bei Bedarf. Die Vorschau im Druckdialog zeigt die erste Seite. Alle "
    L"Indexseiten werden gemeinsam gedruckt.",
    L"Ein Bild je Seite. Verlustfreie RGB-Komprimierung; transparente Bereiche erscheinen weiß. Die PDF wird direkt "
    L"erstellt, ohne PDF-Druckertreiber.",
    L"Ein Bild je Seite, ursprüngliche Pixelmaße und DPI. Verlustfreie LZW-Komprimierung, RGB mit 24 Bit; "
    L"transparente Bereiche erscheinen weiß."};
// The order matches the page_size values 0 to 2 read back from the combo box selection.
const wchar_t* const kPageSizes[3] = {L"A4 Hochformat – einpassen", L"A4 Querformat – einpassen",
                                      L"Seite passend zur Bildgröße (DPI)"};

void show(HWND dialog, int id, bool visible)
{
    ShowWindow(GetDlgItem(dialog, id), visible ? SW_SHOW : SW_HIDE);
}

// An unsigned number field (digits, blanks after them); false otherwise.
bool read_unsigned(HWND dialog, int id, uint32_t* out)
{
    wchar_t text[16] = {};
    GetDlgItemTextW(dialog, id, text, 16);
    wchar_t* end = nullptr;
    // The first character must be a digit, so a leading blank or sign, which wcstoul would accept,
    // is rejected. Trailing blanks and tabs pass, values above 1000 fail, and text past 15
    // characters is cut off by the buffer.
    if (text[0] < L'0' || text[0] > L'9') return false;
    unsigned long value = wcstoul(text, &end, 10);
    while (*end == L' ' || *end == L'\t') ++end;
    if (*end || value > 1000) return false;
    *out = static_cast<uint32_t>(value);
    return true;
}

void on_init(HWND d, IndexPrintOptions* o)
{
    // A mode outside 0..2 is shown as index sheets, so it never indexes past the three-entry
    // tables.
    uint32_t mode = o->mode <= kIndexModeTiff ? o->mode : kIndexModeSheets;
    ui_set_window_text_tr(d, kCaptions[mode]);
    wchar_t line[160];
    ui_snformat_tr(line, 160, L"%u ausgewählte Bilder · Reihenfolge wie in der Übersicht", o->count);
    SetDlgItemTextW(d, IDC_INDEX_COUNT, line);
    SetDlgItemInt(d, IDC_INDEX_COLUMNS, o->columns, FALSE);
    SetDlgItemInt(d, IDC_INDEX_ROWS, o->rows, FALSE);
    // Two digits per field. The up-down controls keep spins within 1..10, but typed values are
    // checked again in on_ok.
    SendDlgItemMessageW(d, IDC_INDEX_COLUMNS, EM_LIMITTEXT, 2, 0);
    SendDlgItemMessageW(d, IDC_INDEX_ROWS, EM_LIMITTEXT, 2, 0);
    HWND columns_spin = ui_attach_updown_id(d, IDC_INDEX_COLUMNS, IDC_INDEX_COLUMNS_SPIN, 1, 10);
    HWND rows_spin = ui_attach_updown_id(d, IDC_INDEX_ROWS, IDC_INDEX_ROWS_SPIN, 1, 10);
    // The checkboxes and the page size start at names on, portrait and the first entry, whatever
    // the record held.
    CheckDlgButton(d, IDC_INDEX_FILE_NAMES, BST_CHECKED);
    CheckDlgButton(d, IDC_INDEX_LANDSCAPE, BST_UNCHECKED);
    for (const wchar_t* text : kPageSizes)
        SendDlgItemMessageW(d, IDC_INDEX_PAGE_SIZE, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(ui_tr(text)));
    SendDlgItemMessageW(d, IDC_INDEX_PAGE_SIZE, CB_SETCURSEL, 0, 0);
    bool sheets = mode == kIndexModeSheets;
    const int sheet_controls[] = {IDC_INDEX_COLUMNS_LABEL, IDC_INDEX_COLUMNS, IDC_INDEX_ROWS_LABEL, IDC_INDEX_ROWS,
                                  IDC_INDEX_FILE_NAMES, IDC_INDEX_LANDSCAPE};
    // Index sheets show columns, rows, names and orientation; a PDF shows only the page size; a
    // TIFF shows neither.
    for (int id : sheet_controls) show(d, id, sheets);
    // The spin controls are separate windows, hidden along with their fields when they were
    // attached.
    if (columns_spin) ShowWindow(columns_spin, sheets ? SW_SHOW : SW_HIDE);
    if (rows_spin) ShowWindow(rows_spin, sheets ? SW_SHOW : SW_HIDE);
    show(d, IDC_INDEX_PAGE_SIZE_LABEL, mode == kIndexModePdf);
    show(d, IDC_INDEX_PAGE_SIZE, mode == kIndexModePdf);
    ui_set_dlg_item_text_tr(d, IDC_INDEX_HINT, kHints[mode]);
}

void on_ok(HWND d, IndexPrintOptions* o)
{
    uint32_t columns = 0, rows = 0;
    // Both fields are read in every mode, but only index sheets require them. In other modes a bad
    // entry is ignored, and columns and rows keep their values.
    bool read = read_unsigned(d, IDC_INDEX_COLUMNS, &columns) && read_unsigned(d, IDC_INDEX_ROWS, &rows);
    if (o->mode == kIndexModeSheets) {
        if (!read || columns < 1 || columns > 10 || rows < 1 || rows > 10) {
            ui_message_box_tr(d, L"Bitte 1–10 Spalten und Zeilen eingeben.", L"Index-Print", MB_OK | MB_ICONWARNING);
            // After the warning the dialog stays open for correction.
            return;
        }
        o->columns = columns;
        o->rows = rows;
    }
    // The checkboxes are stored in every mode, even while hidden.
    o->file_names = ui_is_checked(d, IDC_INDEX_FILE_NAMES) ? 1 : 0;
    o->landscape = ui_is_checked(d, IDC_INDEX_LANDSCAPE) ? 1 : 0;
    LRESULT size = SendDlgItemMessageW(d, IDC_INDEX_PAGE_SIZE, CB_GETCURSEL, 0, 0);
    // CB_ERR (-1), returned when nothing is selected, falls back to 0.
    o->page_size = size >= 0 && size <= 2 ? static_cast<uint32_t>(size) : 0;
    EndDialog(d, 1);
}

}  // namespace

INT_PTR CALLBACK print_index_options_dlg_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    // Messages before WM_INITDIALOG find no record yet, hence the null check under WM_COMMAND.
    IndexPrintOptions* o = reinterpret_cast<IndexPrintOptions*>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG:
        SetWindowLongPtrW(dialog, DWLP_USER, lparam);
        on_init(dialog, reinterpret_cast<IndexPrintOptions*>(lparam));
        return TRUE;
    case WM_COMMAND:
        if (!o) return FALSE;
        if (LOWORD(wparam) == IDOK) on_ok(dialog, o);
        else if (LOWORD(wparam) == IDCANCEL) EndDialog(dialog, 0);
        return TRUE;
    case WM_CLOSE:
        EndDialog(dialog, 0);
        return TRUE;
    default: return FALSE;
    }
}

int print_index_options_dialog(IndexPrintOptions* options)
{
    INT_PTR result = ui_modal_dialog_box(options->instance, MAKEINTRESOURCEW(IDD_INDEX_OPTIONS), options->owner,
                                         print_index_options_dlg_proc, reinterpret_cast<LPARAM>(options));
    // Only the 1 from on_ok counts; Cancel, closing and any other result give 0.
    return result == 1 ? 1 : 0;
}
