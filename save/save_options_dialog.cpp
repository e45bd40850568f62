/*
 * Runs the quality and lossless dialog for WebP, AVIF and HEIC saves. encode_save_options_dialog
 * opens it modally with a pointer to the caller's SaveOptions. init_dialog keeps that pointer in
 * the dialog's user data and fills the controls from it. The options are written back only on an
 * OK with a valid quality; Cancel leaves them untouched and makes the dialog return false.
 */
#include "save/save_options_dialog.h"

#include "core/ui_modal.h"
#include "core/ui_text.h"
#include "resources/resource_ids.h"

namespace {

const wchar_t* caption_of(int32_t kind)
{
    // Any kind other than HEIC or AVIF gets the WebP caption.
    switch (kind) {
    case ENCODE_KIND_HEIC: return L"HEIC speichern – verlustbehaftet";
    case ENCODE_KIND_AVIF: return L"AVIF speichern";
    default: return L"WebP speichern";
    }
}

void init_dialog(HWND dialog, SaveOptions* options)
{
    // WM_COMMAND later reads the options from the dialog's user data, so this store must happen
    // before any other setup.
    SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(options));
    ui_set_window_text_tr(dialog, caption_of(options->kind));
    ui_set_dlg_item_text_tr(dialog, IDC_SAVE_OPTIONS_QUALITY_LABEL, L"Qualität (1–100):");
    ui_set_dlg_item_text_tr(dialog, IDC_SAVE_OPTIONS_LOSSLESS, L"Verlustfrei");
    ui_set_dlg_item_text_tr(dialog, IDC_SAVE_OPTIONS_NOTE,
                            L"Transparenz bleibt erhalten. Höhere Qualität kann mehr Speicherplatz benötigen.");
    ui_set_dlg_item_text_tr(dialog, IDOK, L"Speichern");
    ui_set_dlg_item_text_tr(dialog, IDCANCEL, L"Abbrechen");
    // The edit box accepts at most three characters, which is enough for 100.
    SendDlgItemMessageW(dialog, IDC_SAVE_OPTIONS_QUALITY, EM_LIMITTEXT, 3, 0);
    SetDlgItemInt(dialog, IDC_SAVE_OPTIONS_QUALITY, static_cast<UINT>(options->quality), FALSE);
    const bool heic = options->kind == ENCODE_KIND_HEIC;
    // HEIC ignores options->lossless, so its quality box stays enabled and the hidden checkbox
    // stays unchecked.
    const bool lossless = !heic && options->lossless != 0;
    CheckDlgButton(dialog, IDC_SAVE_OPTIONS_LOSSLESS, lossless ? BST_CHECKED : BST_UNCHECKED);
    if (heic)
        ShowWindow(GetDlgItem(dialog, IDC_SAVE_OPTIONS_LOSSLESS), SW_HIDE);
    EnableWindow(GetDlgItem(dialog, IDC_SAVE_OPTIONS_QUALITY), !lossless);
}

// The typed quality when it is a number 1..100 (spaces around it allowed),
// else 0.
int32_t read_quality(HWND dialog)
{
    wchar_t text[16] = {};
    GetDlgItemTextW(dialog, IDC_SAVE_OPTIONS_QUALITY, text, 16);
    const wchar_t* p = text;
    while (*p == L' ')
        ++p;
    int32_t value = 0;
    int digits = 0;
    for (; *p >= L'0' && *p <= L'9'; ++p) {
        if (++digits > 3)
            return 0;
        value = value * 10 + (*p - L'0');
    }
    while (*p == L' ')
        ++p;
    return digits > 0 && *p == 0 && value >= 1 && value <= 100 ? value : 0;
}

}  // namespace

INT_PTR CALLBACK encode_save_options_dlg_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_INITDIALOG:
        init_dialog(dialog, reinterpret_cast<SaveOptions*>(lparam));
        return TRUE;
    case WM_COMMAND: {
        SaveOptions* options = reinterpret_cast<SaveOptions*>(GetWindowLongPtrW(dialog, DWLP_USER));
        const int id = LOWORD(wparam);
        if (id == IDC_SAVE_OPTIONS_LOSSLESS) {
            const bool checked = IsDlgButtonChecked(dialog, IDC_SAVE_OPTIONS_LOSSLESS) == BST_CHECKED;
            // Toggling lossless only enables or disables the quality box; the options are not
            // changed until OK.
            EnableWindow(GetDlgItem(dialog, IDC_SAVE_OPTIONS_QUALITY), !checked);
            return TRUE;
        }
        if (id == IDOK && options) {
            // The quality is checked even when lossless is ticked and the box is disabled, so a
            // bad value there still blocks OK.
            const int32_t quality = read_quality(dialog);
            if (!quality) {
                ui_message_box_tr(dialog, L"Die Qualität muss zwischen 1 und 100 liegen.", L"Speichern",
                                  MB_OK | MB_ICONINFORMATION);
                SetFocus(GetDlgItem(dialog, IDC_SAVE_OPTIONS_QUALITY));
                return TRUE;
            }
            options->quality = quality;
            options->lossless = IsDlgButtonChecked(dialog, IDC_SAVE_OPTIONS_LOSSLESS) == BST_CHECKED ? 1 : 0;
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        if (id == IDCANCEL) {
            // Ending with 0 instead of IDOK makes encode_save_options_dialog return false.
            EndDialog(dialog, 0);
            return TRUE;
        }
        break;
    }
    }
    return FALSE;
}

bool encode_save_options_dialog(HWND owner, HINSTANCE instance, SaveOptions* options)
{
    return ui_modal_dialog_box(instance, MAKEINTRESOURCEW(IDD_SAVE_OPTIONS), owner, encode_save_options_dlg_proc,
                               reinterpret_cast<LPARAM>(options)) == IDOK;
}
