// The slideshow: dialog 205 picks a folder and an interval, timer 77 steps
// to the next file of the folder.
#include <windows.h>
#include <shlobj.h>

#include <cwchar>
#include <new>

#include "core/file_io.h"
#include "core/file_path.h"
#include "core/ui_modal.h"
#include "core/ui_text.h"
#include "resources/resource_ids.h"
#include "thumbs/folder_position.h"
#include "viewer/playback_rules.h"
#include "viewer/viewer_commands.h"
#include "viewer/viewer_commands_handlers.h"
#include "viewer/viewer_open.h"
#include "viewer/viewer_playback.h"
#include "viewer/viewer_state.h"

namespace {

// Path buffers of the dialog hold this many wide characters. The edit limits are one less, leaving
// room for the terminator.
enum { kPathUnits = VIEWER_SLIDESHOW_PATH_UNITS };

// Kept for the life of the process; not a setting.
int32_t g_interval_seconds = VIEWER_SLIDESHOW_DEFAULT_SECONDS;

// Filled by the dialog's Start: the file the slideshow opens first.
struct SlideshowChoice {
    // Written by find_first_file during Start. The caller reads it only after the dialog has ended
    // with IDOK.
    wchar_t first[kPathUnits];
};

void init_dialog(HWND dialog, LPARAM choice)
{
    // The SlideshowChoice pointer passed to the dialog is kept in DWLP_USER, so on_start can fill
    // it later.
    SetWindowLongPtrW(dialog, DWLP_USER, choice);
    ui_set_window_text_tr(dialog, L"Velisk - Diashow");
    ui_set_dlg_item_text_tr(dialog, IDC_SLIDESHOW_FOLDER_LABEL, L"Ordner:");
    ui_set_dlg_item_text_tr(dialog, IDC_SLIDESHOW_BROWSE, L"Durchsuchen...");
    ui_set_dlg_item_text_tr(dialog, IDC_SLIDESHOW_EVERY_LABEL, L"Bildwechsel alle");
    ui_set_dlg_item_text_tr(dialog, IDC_SLIDESHOW_SECONDS_LABEL, L"Sekunden");
    ui_set_dlg_item_text_tr(dialog, IDC_SLIDESHOW_NOTE,
                            L"Die Bilder des Ordners werden nach Dateiname abgespielt und am Ende wiederholt.");
    ui_set_dlg_item_text_tr(dialog, IDC_SLIDESHOW_START, L"Start");
    ui_set_dlg_item_text_tr(dialog, IDCANCEL, L"Abbrechen");
    // An edit control takes 30,000 characters unless told otherwise; long
    // paths reach 32,767.
    SendDlgItemMessageW(dialog, IDC_SLIDESHOW_FOLDER, EM_SETLIMITTEXT, kPathUnits - 1, 0);
    SendDlgItemMessageW(dialog, IDC_SLIDESHOW_INTERVAL, EM_SETLIMITTEXT, VIEWER_SLIDESHOW_INTERVAL_UNITS - 1, 0);
    // The start folder is derived from the shown file's path. If the allocation fails, the field
    // is simply left empty.
    wchar_t* folder = new (std::nothrow) wchar_t[FILE_PATH_CAPACITY];
    if (folder) {
        file_dialog_start_folder(g_viewer.path, folder);
        SetDlgItemTextW(dialog, IDC_SLIDESHOW_FOLDER, folder);
        delete[] folder;
    }
    wchar_t interval[VIEWER_SLIDESHOW_INTERVAL_UNITS];
    _snwprintf(interval, VIEWER_SLIDESHOW_INTERVAL_UNITS, L"%d", static_cast<int>(g_interval_seconds));
    // _snwprintf leaves the buffer unterminated on truncation, hence the explicit zero.
    interval[VIEWER_SLIDESHOW_INTERVAL_UNITS - 1] = 0;
    SetDlgItemTextW(dialog, IDC_SLIDESHOW_INTERVAL, interval);
}

// The first file of the folder in the order the timer's steps take, so the
// show starts where the folder list starts and visits every file once per
// round (the list may be sorted newest first).
bool find_first_file(const wchar_t* text, wchar_t* first)
{
    // A failed allocation counts as no file found.
    wchar_t* folder = new (std::nothrow) wchar_t[kPathUnits];
    if (!folder)
        return false;
    bool found = false;
    const size_t length = viewer_slideshow_folder_prefix(text, folder);
    FolderFileList list = {};
    // A zero-length prefix means the text names no usable folder. The list is freed
    // unconditionally, including after a failed listing.
    if (length && thumbs_folder_sorted_list(folder, length, &list))
        found = viewer_slideshow_first_path(folder, length, &list, first);
    folder_list_free(&list);
    delete[] folder;
    return found;
}

void on_start(HWND dialog)
{
    // Without the stored choice or the text buffer, Start does nothing and the dialog stays open.
    auto* choice = reinterpret_cast<SlideshowChoice*>(GetWindowLongPtrW(dialog, DWLP_USER));
    wchar_t* text = new (std::nothrow) wchar_t[kPathUnits];
    if (!choice || !text) {
        delete[] text;
        return;
    }
    text[0] = 0;
    GetDlgItemTextW(dialog, IDC_SLIDESHOW_FOLDER, text, kPathUnits);
    wchar_t interval[VIEWER_SLIDESHOW_INTERVAL_UNITS] = {};
    GetDlgItemTextW(dialog, IDC_SLIDESHOW_INTERVAL, interval, VIEWER_SLIDESHOW_INTERVAL_UNITS);
    // The interval is adopted only when a first image was found. Otherwise the message appears and
    // the dialog stays open, so another folder can be picked.
    if (find_first_file(text, choice->first)) {
        g_interval_seconds = viewer_slideshow_interval_from_text(interval);
        EndDialog(dialog, IDOK);
    } else {
        ui_message_box_tr(dialog, L"In diesem Ordner wurden keine unterstützten Bilder gefunden.", viewer_app_title(),
                          MB_OK | MB_ICONINFORMATION);
    }
    delete[] text;
}

void on_browse(HWND dialog)
{
    wchar_t* start = new (std::nothrow) wchar_t[kPathUnits];
    if (!start)
        return;
    start[0] = 0;
    GetDlgItemTextW(dialog, IDC_SLIDESHOW_FOLDER, start, kPathUnits);
    // When COM is already initialised on this thread in another mode, RPC_E_CHANGED_MODE drops the
    // new-style flag. Only a succeeded call is balanced by CoUninitialize.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    wchar_t display[MAX_PATH] = {};
    BROWSEINFOW info = {};
    info.hwndOwner = dialog;
    info.pszDisplayName = display;
    info.lpszTitle = ui_tr(L"Ordner für Diashow auswählen");
    // The new dialog style needs a single-threaded apartment.
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_EDITBOX | (com == RPC_E_CHANGED_MODE ? 0 : BIF_NEWDIALOGSTYLE);
    info.lpfn = viewer_slideshow_browse_callback;
    // The field's current text reaches the callback as lParam, which preselects that folder once
    // the dialog is up.
    info.lParam = reinterpret_cast<LPARAM>(start);
    PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&info);
    if (chosen) {
        // The chosen path comes back through a MAX_PATH buffer, so it is limited to that length
        // even though the field accepts longer text.
        wchar_t path[MAX_PATH] = {};
        if (SHGetPathFromIDListW(chosen, path))
            SetDlgItemTextW(dialog, IDC_SLIDESHOW_FOLDER, path);
        // The ID list is freed whether or not it converts to a file-system path.
        CoTaskMemFree(chosen);
    }
    if (SUCCEEDED(com))
        CoUninitialize();
    delete[] start;
}

void start_slideshow(HWND window, const wchar_t* first)
{
    // A first file that does not open would leave the timer stepping through
    // the folder of whatever was shown before (or nothing at all).
    if (viewer_open_path(first)) {
        // The running flag is set only after the first file opened. The timer period is the
        // interval in seconds times 1000.
        g_viewer.slideshow_running = 1;
        SetTimer(window, VIEWER_TIMER_SLIDESHOW, static_cast<UINT>(g_interval_seconds) * 1000u, nullptr);
    }
    // Command states are refreshed whether or not the start succeeded.
    viewer_update_command_states();
}

}  // namespace

void viewer_stop_slideshow(void)
{
    // Stopping an idle slideshow does nothing. The timer is killed only while the main window
    // exists, but the flag is cleared either way.
    if (!g_viewer.slideshow_running)
        return;
    if (g_viewer.main_window)
        KillTimer(g_viewer.main_window, VIEWER_TIMER_SLIDESHOW);
    g_viewer.slideshow_running = 0;
    viewer_update_command_states();
}

// The interval last accepted by Start, or the default before any.
int32_t viewer_slideshow_interval(void) { return g_interval_seconds; }

INT_PTR CALLBACK viewer_slideshow_dlg_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    // Start and IDOK both go through on_start, and only Cancel ends the dialog with 0. Unhandled
    // messages return FALSE for default dialog handling.
    switch (message) {
    case WM_INITDIALOG:
        init_dialog(dialog, lparam);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wparam)) {
        case IDC_SLIDESHOW_START:
        case IDOK: on_start(dialog); return TRUE;
        case IDC_SLIDESHOW_BROWSE: on_browse(dialog); return TRUE;
        case IDCANCEL: EndDialog(dialog, 0); return TRUE;
        default: break;
        }
        break;
    default: break;
    }
    return FALSE;
}

int CALLBACK viewer_slideshow_browse_callback(HWND window, UINT message, LPARAM, LPARAM data)
{
    const auto* start = reinterpret_cast<const wchar_t*>(data);
    // Preselects the folder only at initialisation and only for non-empty text. data is the same
    // pointer that on_browse passed in lParam.
    if (message == BFFM_INITIALIZED && start && *start)
        SendMessageW(window, BFFM_SETSELECTIONW, TRUE, data);
    return 0;
}

void viewer_slideshow_command(HWND window)
{
    // The command toggles: while running it stops the show, otherwise it asks for a folder.
    if (g_viewer.slideshow_running) {
        viewer_stop_slideshow();
        return;
    }
    auto* choice = new (std::nothrow) SlideshowChoice;
    if (!choice)
        return;
    // Emptying first means a dialog that ends without a successful Start leaves nothing to open.
    choice->first[0] = 0;
    const INT_PTR result = ui_modal_dialog_box(g_viewer.instance, MAKEINTRESOURCEW(IDD_SLIDESHOW), window,
                                               viewer_slideshow_dlg_proc, reinterpret_cast<LPARAM>(choice));
    // The show starts only on IDOK with a found first file. The choice is freed once the modal
    // dialog has returned.
    if (result == IDOK && choice->first[0])
        start_slideshow(window, choice->first);
    delete choice;
}

// The command-table entry ignores its integer argument.
void viewer_cmd_slideshow(HWND window, int) { viewer_slideshow_command(window); }
