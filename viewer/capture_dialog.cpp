// Dialog 203 and command 1020: what to capture, the hot key and what
// becomes of the result; "Jetzt aufnehmen" captures once shortly after the
// dialog closes, "Hotkey starten" arms the hot key.
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>
#include <shlobj.h>

#include <cwchar>

#include "core/ui_modal.h"
#include "core/ui_text.h"
#include "resources/resource_ids.h"
#include "viewer/capture.h"
#include "viewer/viewer_commands_handlers.h"
#include "viewer/viewer_state.h"

namespace {

// Milliseconds by combo-box index, matching kDelayTexts; read_controls maps the selected index
// back through this table.
const uint32_t kDelays[5] = {0, 1000, 2000, 3000, 5000};
const wchar_t* const kDelayTexts[5] = {L"Keine Verzögerung", L"1 Sekunde", L"2 Sekunden", L"3 Sekunden",
                                       L"5 Sekunden"};
// The combo-box index is stored as the format number, so this order must match
// capture_format_extension's 0..6.
const wchar_t* const kFormatTexts[7] = {L"PNG", L"JPEG", L"BMP", L"GIF", L"TIFF", L"WebP (verlustfrei)",
                                        L"AVIF (verlustfrei)"};

void show_hint(HWND dialog)
{
    // Called only from init_dialog, so the hint reflects whether a capture was armed when the
    // dialog opened.
    ui_set_dlg_item_text_tr(dialog, IDC_CAPTURE_HINT,
                            capture_state().armed
                                ? L"Hotkey-Aufnahme ist bereits aktiv. Start übernimmt die neuen Einstellungen."
                                : L"Start aktiviert den Hotkey und minimiert Velisk.");
}

void init_dialog(HWND dialog)
{
    const CaptureSettings& s = capture_settings();
    // The six mode buttons run consecutively from IDC_CAPTURE_MODE_FIRST, and s.mode is passed as
    // the control id to check.
    CheckRadioButton(dialog, IDC_CAPTURE_MODE_FIRST, IDC_CAPTURE_MODE_FIRST + 5, static_cast<int>(s.mode));
    CheckDlgButton(dialog, IDC_CAPTURE_CURSOR, s.cursor ? BST_CHECKED : BST_UNCHECKED);
    // A stored delay not found in kDelays leaves index 0, no delay.
    int delay_index = 0;
    for (int i = 0; i < 5; ++i) {
        ui_send_dlg_item_msg_tr(dialog, IDC_CAPTURE_DELAY, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(kDelayTexts[i]));
        if (kDelays[i] == s.delay_ms)
            delay_index = i;
    }
    SendDlgItemMessageW(dialog, IDC_CAPTURE_DELAY, CB_SETCURSEL, static_cast<WPARAM>(delay_index), 0);
    // The hot-key control takes the virtual key in the low byte and HOTKEYF flags in the high
    // byte: the default Ctrl+F11 (vk 122, modifiers 0x4002) becomes flags 2 and the word 0x027A.
    // MOD_WIN cannot be shown.
    const WORD hotkey = MAKEWORD(static_cast<BYTE>(s.hotkey_vk), static_cast<BYTE>(capture_mod_to_hotkeyf(s.hotkey_mod)));
    SendDlgItemMessageW(dialog, IDC_CAPTURE_HOTKEY, HKM_SETHOTKEY, hotkey, 0);
    CheckDlgButton(dialog, IDC_CAPTURE_AUTO_SAVE, s.auto_save ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dialog, IDC_CAPTURE_SHOW_MAIN, s.show_main ? BST_CHECKED : BST_UNCHECKED);
    // One unit below the buffer, so read_controls always has room for the terminator.
    SendDlgItemMessageW(dialog, IDC_CAPTURE_FOLDER, EM_LIMITTEXT, kCaptureFolderUnits - 1, 0);
    SetDlgItemTextW(dialog, IDC_CAPTURE_FOLDER, s.folder);
    for (const wchar_t* text : kFormatTexts)
        ui_send_dlg_item_msg_tr(dialog, IDC_CAPTURE_FORMAT, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    SendDlgItemMessageW(dialog, IDC_CAPTURE_FORMAT, CB_SETCURSEL, s.format, 0);
    show_hint(dialog);
}

void read_controls(HWND dialog, CaptureSettings* s)
{
    // With no mode button checked, the foreground window is used; otherwise the last checked
    // button, read by its mode value as control id, wins.
    s->mode = CAPTURE_MODE_FOREGROUND;
    for (uint32_t mode = CAPTURE_MODE_DESKTOP; mode <= CAPTURE_MODE_UNDER_POINTER; ++mode)
        if (IsDlgButtonChecked(dialog, static_cast<int>(mode)) == BST_CHECKED)
            s->mode = mode;
    s->cursor = IsDlgButtonChecked(dialog, IDC_CAPTURE_CURSOR) == BST_CHECKED;
    const LRESULT delay = SendDlgItemMessageW(dialog, IDC_CAPTURE_DELAY, CB_GETCURSEL, 0, 0);
    // CB_GETCURSEL returns CB_ERR (-1) with no selection, which becomes no delay.
    s->delay_ms = delay >= 0 && delay < 5 ? kDelays[delay] : 0;
    const LRESULT hotkey = SendDlgItemMessageW(dialog, IDC_CAPTURE_HOTKEY, HKM_GETHOTKEY, 0, 0);
    s->hotkey_vk = LOBYTE(LOWORD(hotkey));
    // Shift+Alt reads as flags 5 and becomes modifiers 0x4005. A cleared control yields vk 0,
    // which on_start refuses for the hot key.
    s->hotkey_mod = capture_hotkeyf_to_mod(HIBYTE(LOWORD(hotkey)));
    s->auto_save = IsDlgButtonChecked(dialog, IDC_CAPTURE_AUTO_SAVE) == BST_CHECKED;
    s->show_main = IsDlgButtonChecked(dialog, IDC_CAPTURE_SHOW_MAIN) == BST_CHECKED;
    GetDlgItemTextW(dialog, IDC_CAPTURE_FOLDER, s->folder, kCaptureFolderUnits);
    const LRESULT format = SendDlgItemMessageW(dialog, IDC_CAPTURE_FORMAT, CB_GETCURSEL, 0, 0);
    // The same CB_ERR guard falls back to PNG.
    s->format = format >= 0 && format <= 6 ? static_cast<uint32_t>(format) : 0;
}

void warn(HWND dialog, const wchar_t* text) { ui_message_box_tr(dialog, text, L"Velisk", MB_OK | MB_ICONWARNING); }

// "Hotkey starten" (now = false) and "Jetzt aufnehmen" (now = true).
void on_start(HWND dialog, bool now)
{
    // Static keeps this copy, with its 32768-unit folder of 64 KiB, off the stack.
    static CaptureSettings chosen;
    chosen = capture_settings();
    read_controls(dialog, &chosen);
    // Only the hot-key start needs a key; a one-shot capture runs without one.
    if (!now && chosen.hotkey_vk == 0) {
        warn(dialog, L"Bitte ein Tastatur-Kürzel festlegen.");
        return;
    }
    if (chosen.auto_save && !chosen.folder[0]) {
        warn(dialog, L"Bitte ein Zielverzeichnis für die automatische Speicherung auswählen.");
        return;
    }
    CaptureState& state = capture_state();
    HWND owner = g_viewer.main_window;
    // A waiting one-shot is not a registered hot key, so only a real hot key is worth restoring
    // should the new registration fail.
    const bool was_armed = state.armed && !state.one_shot;
    if (state.armed)
        capture_unregister_hotkey(owner);
    if (!now && !capture_register_hotkey(owner, chosen)) {
        if (was_armed)
            capture_register_hotkey(owner, capture_settings());
        ui_message_box_tr(dialog,
                          L"Der Hotkey konnte nicht registriert werden. Bitte ein anderes Kürzel oder „Jetzt "
                          L"aufnehmen“ wählen.",
                          L"Velisk", MB_OK | MB_ICONERROR);
        return;
    }
    // Settings are committed and written only after every check and the registration succeeded;
    // each earlier return leaves the dialog open and the stored settings untouched.
    capture_settings() = chosen;
    state.armed = true;
    state.one_shot = now;
    capture_write_settings();
    // Ending with IDC_CAPTURE_NOW lets capture_dialog tell the two starts apart.
    EndDialog(dialog, now ? IDC_CAPTURE_NOW : IDOK);
}

void browse(HWND dialog)
{
    // Static for the same stack reason as in on_start; the field's current text serves as the
    // picker's preselection.
    static wchar_t folder[kCaptureFolderUnits];
    GetDlgItemTextW(dialog, IDC_CAPTURE_FOLDER, folder, kCaptureFolderUnits);
    if (capture_pick_folder(dialog, folder))
        SetDlgItemTextW(dialog, IDC_CAPTURE_FOLDER, folder);
}

int CALLBACK folder_callback(HWND window, UINT message, LPARAM, LPARAM data)
{
    // With wParam TRUE, BFFM_SETSELECTIONW takes lParam as a path string; an empty folder leaves
    // the picker at its default.
    if (message == BFFM_INITIALIZED && data && reinterpret_cast<const wchar_t*>(data)[0])
        SendMessageW(window, BFFM_SETSELECTIONW, TRUE, data);
    return 0;
}

}  // namespace

int CALLBACK capture_folder_browse_callback(HWND window, UINT message, LPARAM lparam, LPARAM data)
{
    return folder_callback(window, message, lparam, data);
}

bool capture_pick_folder_system(HWND owner, wchar_t* folder)
{
    BROWSEINFOW info = {};
    info.hwndOwner = owner;
    info.lpszTitle = ui_tr(L"Zielordner für Aufnahmen auswählen");
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_EDITBOX;
    // The new dialog style needs a single-threaded apartment.
    APTTYPE type;
    APTTYPEQUALIFIER qualifier;
    if (SUCCEEDED(CoGetApartmentType(&type, &qualifier)) && (type == APTTYPE_STA || type == APTTYPE_MAINSTA))
        info.ulFlags |= BIF_NEWDIALOGSTYLE;
    info.lpfn = capture_folder_browse_callback;
    info.lParam = reinterpret_cast<LPARAM>(folder);
    PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&info);
    if (!chosen)
        return false;
    static wchar_t path[MAX_PATH];
    // Fails for a chosen item that is not a file-system folder; folder then keeps its text and the
    // result is false, as if cancelled.
    const bool ok = SHGetPathFromIDListW(chosen, path) != FALSE;
    // The item list is freed whether or not a path came out of it.
    CoTaskMemFree(chosen);
    if (ok)
        wcscpy_s(folder, kCaptureFolderUnits, path);
    return ok;
}

INT_PTR CALLBACK capture_settings_dlg_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG: init_dialog(dialog); return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wparam)) {
        case IDOK: on_start(dialog, false); return TRUE;
        case IDC_CAPTURE_NOW: on_start(dialog, true); return TRUE;
        case IDC_CAPTURE_BROWSE: browse(dialog); return TRUE;
        case IDCANCEL: EndDialog(dialog, IDCANCEL); return TRUE;
        default: return FALSE;
        }
    default: return FALSE;
    }
}

int capture_dialog(HWND main_window, HINSTANCE instance)
{
    capture_load_settings();
    const INT_PTR answer = ui_modal_dialog_box(instance, MAKEINTRESOURCEW(IDD_CAPTURE), main_window,
                                               capture_settings_dlg_proc, 0);
    // Any other answer, IDCANCEL or a failed dialog box (-1), counts as cancelled.
    const int result = answer == IDOK ? 1 : answer == IDC_CAPTURE_NOW ? 2 : 0;
    if (result)
        ShowWindow(main_window, SW_MINIMIZE);
    return result;
}

void viewer_cmd_capture(HWND, int) { capture_command(); }

void capture_command(void)
{
    HWND main = g_viewer.main_window;
    // Timer 20037 runs the capture 250 ms after the dialog has closed; when no timer can be set, a
    // posted WM_HOTKEY 20035 takes the same path at once.
    if (capture_dialog(main, g_viewer.instance) == 2 && !SetTimer(main, CAPTURE_TIMER_NOW, 250, nullptr))
        PostMessageW(main, WM_HOTKEY, CAPTURE_HOTKEY_ID, 0);
}
