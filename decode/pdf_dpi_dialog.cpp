// Dialog 212: the PDF resolution.
#include <windows.h>
#include <commctrl.h>

#include "core/ui_modal.h"
#include "core/ui_text.h"
#include "decode/pdf_pages.h"
#include "resources/resource_ids.h"

namespace {

// Shows the translated texts and puts current in both the spin control and the edit box. The spin
// range uses the same PDF_DPI_MIN..PDF_DPI_MAX limits that read_value enforces, so arrow clicks
// stay inside the accepted range.
void init_dialog(HWND dialog, uint32_t current)
{
    ui_set_window_text_tr(dialog, L"PDF-Auflösung");
    ui_set_dlg_item_text_tr(dialog, IDC_PDF_DPI_LABEL, L"Auflösung (36–1200 dpi):");
    ui_set_dlg_item_text_tr(dialog, IDC_PDF_DPI_NOTE,
                            L"Gilt für die Anzeige und das gespeicherte Seitenbild. Standard: 150 dpi. "
                            L"Höchstens 64 Millionen Pixel pro Seite.");
    ui_set_dlg_item_text_tr(dialog, IDCANCEL, L"Abbrechen");
    SendDlgItemMessageW(dialog, IDC_PDF_DPI_SPIN, UDM_SETRANGE32, PDF_DPI_MIN, PDF_DPI_MAX);
    SendDlgItemMessageW(dialog, IDC_PDF_DPI_SPIN, UDM_SETPOS32, 0, static_cast<LPARAM>(current));
    SetDlgItemInt(dialog, IDC_PDF_DPI_EDIT, current, FALSE);
}

// The typed value when it is a number of 36..1200, else 0.
uint32_t read_value(HWND dialog)
{
    wchar_t text[32] = {};
    GetDlgItemTextW(dialog, IDC_PDF_DPI_EDIT, text, 32);
    uint32_t value = 0;
    // Leading spaces are skipped, but any other non-digit rejects the text, including a trailing
    // space or a sign. More than five digits also reject it, which keeps value far below the
    // uint32_t limit. For example, "  300" gives 300 while "300 " gives 0.
    int digits = 0;
    for (const wchar_t* p = text; *p; ++p) {
        if (*p == L' ' && digits == 0)
            continue;
        if (*p < L'0' || *p > L'9' || ++digits > 5)
            return 0;
        value = value * 10 + static_cast<uint32_t>(*p - L'0');
    }
    // A number in the digits but outside the range, such as 20 or 5000, also gives 0.
    return value >= PDF_DPI_MIN && value <= PDF_DPI_MAX ? value : 0;
}

}  // namespace

INT_PTR CALLBACK pdf_dpi_dlg_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_INITDIALOG:
        // The dialog parameter is the current dpi that pdf_dpi_dialog_run passed in.
        init_dialog(dialog, static_cast<uint32_t>(lparam));
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wparam) == IDOK) {
            const uint32_t value = read_value(dialog);
            // 0 can never be a valid choice because the minimum is 36, so it serves as the
            // rejection marker. The dialog stays open, uses its own caption for the message box
            // and gives focus back to the edit box.
            if (value == 0) {
                wchar_t caption[128] = {};
                GetWindowTextW(dialog, caption, 128);
                ui_message_box_tr(dialog, L"Bitte eine Auflösung zwischen 36 und 1200 dpi eingeben.", caption,
                                  MB_OK | MB_ICONINFORMATION);
                SetFocus(GetDlgItem(dialog, IDC_PDF_DPI_EDIT));
                return TRUE;
            }
            EndDialog(dialog, static_cast<INT_PTR>(value));
            return TRUE;
        }
        if (LOWORD(wparam) == IDCANCEL) {
            EndDialog(dialog, 0);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

uint32_t pdf_dpi_dialog_run(HWND owner, HINSTANCE instance, uint32_t current_dpi)
{
    const INT_PTR result = ui_modal_dialog_box(instance, MAKEINTRESOURCEW(IDD_PDF_DPI), owner, pdf_dpi_dlg_proc,
                                               static_cast<LPARAM>(current_dpi));
    // Cancel ends the dialog with 0, and any other non-positive result of the dialog call also
    // maps to 0, so callers only need to test for 0.
    return result > 0 ? static_cast<uint32_t>(result) : 0;
}
