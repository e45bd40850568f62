/*
 * Windows dialog and commands for renaming or deleting the image shown in the viewer.
 * batch_rename_shown_image opens the rename dialog, whose on_ok checks the name, detaches the
 * image and moves the file. After that it updates the catalog, the viewer's paths, the shell and
 * the views. batch_delete_to_recycle_bin asks first unless Shift is held, detaches the loaded
 * image from its file and sends the file to the recycle bin. g_delete and g_shift, when set, take
 * the place of SHFileOperationW and the Shift-key query.
 */
#include "batch/batch_single.h"

#include <shlobj.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "batch/batch_file_name.h"
#include "batch/batch_rename_rules.h"
#include "catalog/catalog.h"
#include "core/file_io.h"
#include "core/text_format.h"
#include "core/ui_modal.h"
#include "core/ui_text.h"
#include "edit/edit_undo.h"
#include "image/image_gdiplus.h"
#include "resources/resource_ids.h"
#include "thumbs/thumbs_browser.h"
#include "viewer/viewer_commands.h"
#include "viewer/viewer_document.h"
#include "viewer/viewer_playback.h"
#include "viewer/viewer_state.h"
#include "viewer/viewer_statusbar.h"

namespace {

// Set through batch_set_delete_function and batch_set_shift_function; null selects the system
// call.
BatchDeleteFn g_delete = nullptr;
BatchShiftFn g_shift = nullptr;

int system_delete(SHFILEOPSTRUCTW* operation)
{
    return SHFileOperationW(operation);
}

bool system_shift()
{
    // GetKeyState sets the high bit while the key is down, which makes the returned SHORT
    // negative.
    return GetKeyState(VK_SHIFT) < 0;
}

const wchar_t* kRenameCaption = L"Umbenennen";

void on_ok(HWND dialog, RenameSingleParam* p)
{
    // 256 units hold the 255 characters the edit control allows plus the terminator.
    wchar_t name[256];
    name[0] = 0;
    GetDlgItemTextW(dialog, IDC_RENAME_NAME, name, 256);
    if (!batch_valid_file_name(name)) {
        ui_message_box_tr(dialog, L"Bitte einen gültigen Dateinamen ohne Pfad eingeben.", kRenameCaption,
                          MB_OK | MB_ICONINFORMATION);
        return;
    }
    wchar_t* path = batch_path_with_name(p->old_path, name);
    // new_path is filled with wcscpy, so the new path must be shorter than capacity to leave room
    // for its terminator.
    if (!path || std::wcslen(path) > 32767 || std::wcslen(path) >= p->capacity) {
        std::free(path);
        ui_message_box_tr(dialog, L"Der neue Dateipfad ist zu lang.", kRenameCaption, MB_OK | MB_ICONERROR);
        return;
    }
    // Same path: the dialog ends as cancelled, so the caller updates nothing.
    if (std::wcscmp(path, p->old_path) == 0) {
        std::free(path);
        EndDialog(dialog, -1);
        return;
    }
    // GDI+ keeps the file of a loaded image open: the shown image becomes a
    // detached copy first.
    if (p->image && *p->image && !image_to_argb32(p->image)) {
        std::free(path);
        ui_message_box_tr(dialog,
                          L"Das angezeigte Bild konnte nicht vom Dateizugriff gelöst werden. Die Datei wurde nicht "
                          L"umbenannt.",
                          kRenameCaption, MB_OK | MB_ICONERROR);
        return;
    }
    // Flags 0: never replacing an existing file, never copying to another
    // volume. A change of letter case only is a real rename on Windows.
    if (MoveFileExW(p->old_path, path, 0)) {
        std::wcscpy(p->new_path, path);
        std::free(path);
        EndDialog(dialog, IDOK);
        return;
    }
    // The error code is read before free or later calls can change it. The dialog stays open so
    // the user can correct the name.
    const DWORD error = GetLastError();
    std::free(path);
    wchar_t reason[512];
    reason[0] = 0;
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, reason, 512,
                   nullptr);
    wchar_t text[kUiFormatMax];
    ui_format_tr(text,
                 L"Die Datei konnte nicht umbenannt werden. Eine vorhandene Datei wird nicht überschrieben.\r\n\r\n"
                 L"%s\r\nFehlercode: 0x%lX",
                 reason, static_cast<unsigned long>(error));
    ui_message_box_tr(dialog, text, kRenameCaption, MB_OK | MB_ICONERROR);
}

}  // namespace

INT_PTR CALLBACK batch_rename_single_dlg_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    // Null until WM_INITDIALOG stores the parameter; only WM_COMMAND uses it.
    RenameSingleParam* p = reinterpret_cast<RenameSingleParam*>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG: {
        SetWindowLongPtrW(dialog, DWLP_USER, lparam);
        p = reinterpret_cast<RenameSingleParam*>(lparam);
        HWND edit = GetDlgItem(dialog, IDC_RENAME_NAME);
        SendMessageW(edit, EM_LIMITTEXT, 255, 0);
        const wchar_t* name = file_name_part(p->old_path);
        SetWindowTextW(edit, name);
        const wchar_t* dot = std::wcsrchr(name, L'.');
        // Selects only the base, so typing keeps the extension; a leading dot counts as part of
        // the base, as in the rename rules. Example: photo.jpg selects its first 5 characters.
        const size_t base = (dot && dot != name) ? static_cast<size_t>(dot - name) : std::wcslen(name);
        SetFocus(edit);
        SendMessageW(edit, EM_SETSEL, 0, static_cast<LPARAM>(base));
        return FALSE;  // the focus is set
    }
    case WM_COMMAND:
        if (LOWORD(wparam) == IDOK)
            on_ok(dialog, p);
        else if (LOWORD(wparam) == IDCANCEL)
            EndDialog(dialog, -1);
        return TRUE;
    case WM_CLOSE:
        EndDialog(dialog, -1);
        return TRUE;
    default:
        return FALSE;
    }
}

// Order matters: the slideshow stops and the undo state releases the file before the dialog opens.
// After a successful rename the catalog scan stops before the catalog is updated, and every place
// holding the old path switches to the new one before the views refresh.
void batch_rename_shown_image(void)
{
    if (!file_current_image_exists(g_viewer.path) || !g_viewer.image)
        return;
    viewer_stop_slideshow();
    if (!edit_undo_release_file())
        return;
    wchar_t old_path[FILE_PATH_CAPACITY];
    wchar_t new_path[FILE_PATH_CAPACITY];
    std::wcscpy(old_path, g_viewer.path);
    new_path[0] = 0;
    // The dialog writes into new_path and receives the viewer's image so on_ok can detach it
    // before moving the file.
    RenameSingleParam param = {old_path, new_path, FILE_PATH_CAPACITY, &g_viewer.image};
    if (ui_modal_dialog_box(g_viewer.instance, MAKEINTRESOURCEW(IDD_RENAME_SINGLE), g_viewer.main_window,
                            batch_rename_single_dlg_proc, reinterpret_cast<LPARAM>(&param)) != IDOK)
        return;
    catalog_stop_scan();
    const wchar_t* olds[1] = {old_path};
    const wchar_t* news[1] = {new_path};
    if (catalog_open())
        catalog_apply_renames(olds, news, 1);
    viewer_copy_path(g_viewer.path, new_path);
    viewer_replace_path_in_lists(old_path, new_path);
    // The capture path follows only when it named the renamed file.
    if (std::wcscmp(g_viewer.capture_path, old_path) == 0)
        viewer_copy_path(g_viewer.capture_path, new_path);
    SHChangeNotify(SHCNE_RENAMEITEM, SHCNF_PATHW | SHCNF_FLUSHNOWAIT, old_path, new_path);
    thumbs_refresh();
    viewer_update_title(g_viewer.path);
    viewer_update_status_bar();
    viewer_update_command_states();
    if (g_viewer.main_window)
        InvalidateRect(g_viewer.main_window, nullptr, FALSE);
}

FILEOP_FLAGS batch_delete_flags(void)
{
    // FOF_WANTNUKEWARNING: where no recycle bin takes the file (network
    // shares, removable drives, files too large for it) the others alone
    // would delete it for good without asking; with it the system asks.
    return FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_SILENT | FOF_WANTNUKEWARNING;
}

void batch_set_delete_function(BatchDeleteFn fn)
{
    g_delete = fn;
}

void batch_set_shift_function(BatchShiftFn fn)
{
    g_shift = fn;
}

void batch_delete_to_recycle_bin(void)
{
    if (!g_viewer.image || !g_viewer.path[0])
        return;
    HWND owner = g_viewer.main_window;
    const wchar_t* name = file_name_part(g_viewer.path);
    // Holding Shift skips the question; otherwise No is the default button.
    if (!(g_shift ? g_shift() : system_shift())) {
        wchar_t question[kUiFormatMax];
        ui_format_tr(question, L"Soll \"%s\" in den Papierkorb verschoben werden?", name);
        if (ui_message_box_tr(owner, question, L"Bild löschen", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
            return;
    }
    viewer_stop_slideshow();
    // The image is detached before anything else, so if that fails both the file and the shown
    // image stay as they were.
    if (!image_to_argb32(&g_viewer.image)) {
        ui_message_box_tr(owner,
                          L"Das angezeigte Bild konnte nicht vom Dateizugriff gelöst werden. Die Datei wurde nicht "
                          L"gelöscht.",
                          viewer_app_title(), MB_OK | MB_ICONERROR);
        return;
    }
    if (!edit_undo_release_file())
        return;
    // The path list of SHFileOperationW ends with two terminators.
    const size_t length = std::wcslen(g_viewer.path);
    // calloc zeroes the buffer, so copying length units leaves the two terminators in place.
    wchar_t* from = static_cast<wchar_t*>(std::calloc(length + 2, sizeof(wchar_t)));
    if (!from)
        return;
    std::wmemcpy(from, g_viewer.path, length);
    SHFILEOPSTRUCTW operation = {};
    operation.hwnd = owner;
    operation.wFunc = FO_DELETE;
    operation.pFrom = from;
    operation.fFlags = batch_delete_flags();
    const int result = g_delete ? g_delete(&operation) : system_delete(&operation);
    std::free(from);
    // A nonzero result is an error code; the read-only attribute decides which explanation the
    // message gives.
    if (result != 0) {
        const DWORD attributes = GetFileAttributesW(g_viewer.path);
        const bool read_only = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
        wchar_t text[kUiFormatMax];
        ui_format_tr(text,
                     L"Die Bilddatei konnte nicht in den Papierkorb verschoben werden.\r\n\r\n%s\r\n\r\n%s\r\n"
                     L"Fehlercode: 0x%X",
                     name,
                     ui_tr(read_only ? L"Die Datei ist schreibgeschützt."
                                     : L"Möglicherweise wird die Datei von einem anderen Programm verwendet oder der "
                                       L"Zugriff ist nicht erlaubt."),
                     static_cast<unsigned>(result));
        ui_message_box_tr(owner, text, viewer_app_title(), MB_OK | MB_ICONERROR);
        return;
    }
    // The user declined a prompt from the system, such as the permanent-delete warning, so the
    // file and the shown image both stay.
    if (operation.fAnyOperationsAborted)
        return;
    // Only once the file is gone is the image closed and the views refreshed with no title.
    viewer_close_image();
    thumbs_refresh();
    viewer_update_title(nullptr);
    viewer_update_command_states();
    viewer_update_status_bar();
    if (owner)
        InvalidateRect(owner, nullptr, TRUE);
}
