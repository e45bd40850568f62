/*
 * Runs the batch rename dialog around one RenameSession that batch_rename_open keeps on its stack
 * and hands to the modal dialog. Edits in the naming fields restart a short timer. When it fires,
 * batch_rename_refresh rebuilds new_paths and status through batch_rename_preview, refills the
 * list and sets the buttons. OK and Undo pass new_paths or undo_paths to batch_rename_run, which
 * builds items, releases the viewer's hold, runs them behind the wait dialog, then updates the
 * viewer, the shell and the session's paths to where each file now is. The running flag makes
 * refresh and commands no-ops during a run; blocked leaves only closing.
 */
#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "batch/batch_dialog.h"
#include "batch/batch_rename.h"
#include "batch/batch_rename_files.h"
#include "batch/batch_rename_rules.h"
#include "core/text_chars.h"
#include "core/ui_file_dialog.h"
#include "core/ui_modal.h"
#include "core/ui_text.h"
#include "resources/resource_ids.h"
#include "thumbs/thumbs_browser.h"
#include "viewer/viewer_open.h"

namespace {

// One timer id for SetTimer, KillTimer and kFrame; restarting it on each edit delays the preview
// until kPreviewDelayMs after the last keystroke.
constexpr UINT_PTR kPreviewTimer = 1;
constexpr UINT kPreviewDelayMs = 200;
// Multi-select results arrive as the folder and every name, null-separated and ending in an empty
// string, so the buffer is sized far above one path.
constexpr DWORD kOpenBufferChars = 262144;

const wchar_t* kCaption = L"Batch-Umbenennung";

// Clearing first leaves out as a terminated empty string even when the control cannot be read.
void read_item(HWND dialog, int id, wchar_t* out, int capacity)
{
    out[0] = 0;
    GetDlgItemTextW(dialog, id, out, capacity);
}

// Redraw stays off while every row is deleted and reinserted, so the list is painted once. A row
// whose insert fails is skipped; a null new path shows as an invalid name, and every status other
// than unchanged and OK reads as a conflict.
void fill_list(RenameSession* s)
{
    HWND list = s->list;
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
    for (uint32_t i = 0; i < s->count; ++i) {
        LVITEMW item = {};
        item.mask = LVIF_TEXT;
        item.iItem = static_cast<int>(i);
        item.pszText = const_cast<wchar_t*>(file_name_part(s->files[i]));
        const int row = static_cast<int>(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
        if (row < 0)
            continue;
        const wchar_t* new_path = s->new_paths ? s->new_paths[i] : nullptr;
        if (new_path)
            batch_list_set_cell(list, row, 1, file_name_part(new_path), false);
        else
            batch_list_set_cell(list, row, 1, L"Ungültiger Name", true);
        // Without a status array (its allocation failed) each row reads as a conflict.
        const int status = s->status ? s->status[i] : RENAME_ROW_CONFLICT;
        batch_list_set_cell(list, row, 2,
                            status == RENAME_ROW_UNCHANGED ? L"Unverändert"
                            : status == RENAME_ROW_OK      ? L"OK"
                                                           : L"Konflikt / ungültig",
                            true);
    }
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, nullptr, TRUE);
}

// OK needs a valid preview, no block and at least one file; Undo needs names from a successful
// run. While blocked, the hint is left alone so the rollback message set in batch_rename_run stays
// visible.
void update_controls(RenameSession* s)
{
    EnableWindow(GetDlgItem(s->dialog, IDOK), s->valid && !s->blocked && s->count);
    EnableWindow(GetDlgItem(s->dialog, IDC_BRN_UNDO), s->undo_paths && !s->blocked);
    if (!s->blocked)
        ui_set_dlg_item_text_tr(s->dialog, IDC_BRN_HINT,
                                s->valid ? L"Vorschau prüfen. Es werden keine vorhandenen Dateien überschrieben."
                                         : L"Bitte Namensmuster und Zielkonflikte prüfen.");
}

// Existence callback for batch_rename_build_preview; the context is unused and a folder also
// counts as present.
bool disk_exists(void*, const wchar_t* path)
{
    return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

// At least one slot is allocated, so a zero count still returns a non-null array. A failed copy
// frees the copies made so far (later slots are still null from calloc) and returns null.
wchar_t** copy_array(wchar_t* const* from, uint32_t count)
{
    wchar_t** out = static_cast<wchar_t**>(std::calloc(count ? count : 1, sizeof(wchar_t*)));
    for (uint32_t i = 0; out && i < count; ++i) {
        if (!(out[i] = text_wcsdup(from[i]))) {
            batch_free_string_array(out, count);
            return nullptr;
        }
    }
    return out;
}

void init_dialog(void* state, HWND dialog)
{
    RenameSession* s = static_cast<RenameSession*>(state);
    s->dialog = dialog;
    SetDlgItemTextW(s->dialog, IDC_BRN_PATTERN, L"{name}_{n}");
    SetDlgItemTextW(s->dialog, IDC_BRN_START, L"1");
    SetDlgItemTextW(s->dialog, IDC_BRN_DIGITS, L"3");
    // Each limit is one below the buffer size batch_rename_preview reads into (512 and 256),
    // leaving room for the terminator.
    SendDlgItemMessageW(s->dialog, IDC_BRN_PATTERN, EM_LIMITTEXT, 511, 0);
    SendDlgItemMessageW(s->dialog, IDC_BRN_SEARCH, EM_LIMITTEXT, 255, 0);
    SendDlgItemMessageW(s->dialog, IDC_BRN_REPLACE, EM_LIMITTEXT, 255, 0);
    s->list = GetDlgItem(s->dialog, IDC_BRN_LIST);
    SendMessageW(s->list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
                 LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_DOUBLEBUFFER);
    static const wchar_t* const kTitles[3] = {L"Aktueller Name", L"Neuer Name", L"Status"};
    static const int kWidths[3] = {285, 285, 140};
    ui_list_add_columns(s->list, kTitles, kWidths, 3);
    batch_rename_refresh(s);
    // Typing in the fields above restarts the preview timer; setting the
    // defaults did so too.
    KillTimer(s->dialog, kPreviewTimer);
}

// The timer is killed before the refresh so it fires once per pause rather than every 200 ms.
void on_preview_timer(void* state)
{
    RenameSession* s = static_cast<RenameSession*>(state);
    KillTimer(s->dialog, kPreviewTimer);
    batch_rename_refresh(s);
}

const BatchDialogFrame kFrame = {kPreviewTimer, init_dialog, on_preview_timer};

}  // namespace

// Reads the five fields and swaps in a fresh zeroed new_paths array. It keeps status, whose length
// never changes, from the first call. valid stays 0 when memory fails or the start or digit text
// does not parse. In that second case every row is a conflict and, with all new paths still null,
// shows as an invalid name.
void batch_rename_preview(RenameSession* s)
{
    wchar_t pattern[512];
    wchar_t search[256];
    wchar_t replace[256];
    wchar_t start_text[64];
    wchar_t digits_text[64];
    read_item(s->dialog, IDC_BRN_PATTERN, pattern, 512);
    read_item(s->dialog, IDC_BRN_SEARCH, search, 256);
    read_item(s->dialog, IDC_BRN_REPLACE, replace, 256);
    read_item(s->dialog, IDC_BRN_START, start_text, 64);
    read_item(s->dialog, IDC_BRN_DIGITS, digits_text, 64);
    batch_free_string_array(s->new_paths, s->count);
    s->new_paths = static_cast<wchar_t**>(std::calloc(s->count ? s->count : 1, sizeof(wchar_t*)));
    if (!s->status)
        s->status = static_cast<int*>(std::calloc(s->count ? s->count : 1, sizeof(int)));
    s->valid = 0;
    if (!s->new_paths || !s->status)
        return;
    RenamePattern rule = {pattern, search, replace, 0, 0};
    if (!batch_rename_parse_numbers(start_text, digits_text, &rule.start, &rule.digits)) {
        for (uint32_t i = 0; i < s->count; ++i)
            s->status[i] = RENAME_ROW_CONFLICT;
        return;
    }
    s->valid = batch_rename_build_preview(&rule, s->files, s->count, disk_exists, nullptr, s->new_paths,
                                          s->status);
}

// Skipped while running because batch_rename_run replaces files and the preview arrays underneath;
// the run refreshes itself after clearing running.
void batch_rename_refresh(RenameSession* s)
{
    if (s->running)
        return;
    batch_rename_preview(s);
    fill_list(s);
    update_controls(s);
}

// A single null target (an invalid name) ends the call without a message, before anything moves.
// Undo uses the originals of the last successful run as targets, since files already holds the
// renamed paths.
void batch_rename_run(RenameSession* s, int undo)
{
    wchar_t** targets = undo ? s->undo_paths : s->new_paths;
    if (!targets || !s->count)
        return;
    for (uint32_t i = 0; i < s->count; ++i) {
        if (!targets[i])
            return;
    }
    RenameItem* items = nullptr;
    // Both the items and the viewer's release must succeed; otherwise the items are freed and a
    // warning is shown before anything moves.
    if (!batch_rename_make_items(s->files, targets, s->identities, s->count, &items) ||
        !viewer_release_paths(s->files, static_cast<int>(s->count))) {
        batch_rename_free_items(items, s->count);
        ui_message_box_tr(s->dialog, L"Die Dateien konnten nicht für die Umbenennung vorbereitet werden.", kCaption,
                          MB_OK | MB_ICONWARNING);
        return;
    }
    // While set, the dialog procedure ignores commands and closing, and refresh does nothing.
    s->running = 1;
    wchar_t list_path[FILE_PATH_CAPACITY];
    const int result = batch_rename_run_items(s->dialog, s->instance, items, s->count, list_path);
    s->running = 0;

    // The viewer gets every original and where each file is now.
    const wchar_t** originals = static_cast<const wchar_t**>(std::calloc(s->count, sizeof(wchar_t*)));
    const wchar_t** currents = static_cast<const wchar_t**>(std::calloc(s->count, sizeof(wchar_t*)));
    if (originals && currents) {
        for (uint32_t i = 0; i < s->count; ++i) {
            originals[i] = items[i].original;
            // An item whose current is null is reported at its original path.
            currents[i] = items[i].current ? items[i].current : items[i].original;
        }
        viewer_apply_renamed_paths(originals, currents, static_cast<int>(s->count));
    }
    std::free(originals);
    std::free(currents);
    // Runs for every result, so after an incomplete rollback the left column names where each file
    // is now; a failed copy keeps the old path.
    for (uint32_t i = 0; i < s->count; ++i) {
        const wchar_t* now = items[i].current ? items[i].current : items[i].original;
        if (std::wcscmp(now, items[i].original) == 0)
            continue;
        SHChangeNotify(SHCNE_RENAMEITEM, SHCNF_PATHW | SHCNF_FLUSHNOWAIT, items[i].original, now);
        wchar_t* copy = text_wcsdup(now);
        if (copy) {
            std::free(s->files[i]);
            s->files[i] = copy;
        }
    }
    // Any success drops the old undo names, so undo is one level deep and an undo run leaves none.
    // After a forward run the originals move into undo_paths and are cleared in the items so
    // batch_rename_free_items does not free them. If that calloc fails they stay with the items
    // and Undo stays disabled. A result of 0 keeps the previous undo names.
    if (result == 1) {
        batch_free_string_array(s->undo_paths, s->count);
        s->undo_paths = nullptr;
        if (!undo) {
            s->undo_paths = static_cast<wchar_t**>(std::calloc(s->count, sizeof(wchar_t*)));
            for (uint32_t i = 0; s->undo_paths && i < s->count; ++i)
                s->undo_paths[i] = items[i].original;  // taken over from the items
            if (s->undo_paths) {
                for (uint32_t i = 0; i < s->count; ++i)
                    items[i].original = nullptr;
            }
        }
    } else if (result == -1) {
        // The hint names the recovery list only when batch_rename_run_items wrote one.
        s->blocked = 1;
        ui_set_dlg_item_text_tr(
            s->dialog, IDC_BRN_HINT,
            list_path[0]
                ? L"Rücksetzen unvollständig. Wiederherstellungsliste im ersten Quellordner gespeichert "
                  L"(Velisk_Umbenennung_Wiederherstellung_...)."
                : L"Rücksetzen unvollständig. Aktuelle Namen stehen links. Bitte diese Liste vor dem Schließen "
                  L"sichern.");
    }
    batch_rename_free_items(items, s->count);
    thumbs_refresh();
    // Runs before the message boxes so the list already shows the remaining names when they
    // appear; while blocked it keeps the hint.
    batch_rename_refresh(s);
    if (result == -1)
        ui_message_box_tr(s->dialog,
                          L"Ein Dateizugriff verhindert das vollständige Rücksetzen. Die Liste zeigt die verbliebenen "
                          L"Dateinamen. Keine Datei wurde überschrieben.",
                          kCaption, MB_OK | MB_ICONWARNING);
    else if (result == 0)
        ui_message_box_tr(s->dialog,
                          L"Umbenennen nicht möglich. Alle ursprünglichen Namen sind erhalten. Bitte Zielkonflikte, "
                          L"Dateizugriff und Dateiänderungen prüfen.",
                          kCaption, MB_OK | MB_ICONWARNING);
}

INT_PTR CALLBACK batch_rename_dlg_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    void* state = nullptr;
    if (batch_dialog_frame(&kFrame, dialog, message, wparam, lparam, &state))
        return TRUE;
    RenameSession* s = static_cast<RenameSession*>(state);
    switch (message) {
    case WM_COMMAND: {
        if (!s || s->running)
            return TRUE;
        const int id = LOWORD(wparam);
        // Every edit change is consumed, but only ids from IDC_BRN_PATTERN to IDC_BRN_DIGITS
        // restart the preview timer; SetTimer with the same id replaces the pending one.
        if (HIWORD(wparam) == EN_CHANGE) {
            if (id >= IDC_BRN_PATTERN && id <= IDC_BRN_DIGITS)
                SetTimer(dialog, kPreviewTimer, kPreviewDelayMs, nullptr);
            return TRUE;
        }
        // The pending timer is dropped and the preview rebuilt at once, so the run uses the fields
        // as they are now, not a preview up to 200 ms old.
        if (id == IDOK) {
            KillTimer(dialog, kPreviewTimer);
            batch_rename_refresh(s);
            if (s->valid && !s->blocked)
                batch_rename_run(s, 0);
        } else if (id == IDC_BRN_UNDO) {
            if (s->undo_paths && !s->blocked)
                batch_rename_run(s, 1);
        } else if (id == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
        }
        return TRUE;
    }
    // Closing is refused during a run, as commands are above.
    case WM_CLOSE:
        if (s && !s->running)
            EndDialog(dialog, IDCANCEL);
        return TRUE;
    default:
        return FALSE;
    }
}

namespace {

// The files of an open dialog: one full path, or the folder followed by
// the names (joined without doubling the separator of a drive root).
wchar_t** choose_files(HWND owner, const wchar_t* start_folder, uint32_t* count)
{
    *count = 0;
    wchar_t* buffer = static_cast<wchar_t*>(std::calloc(kOpenBufferChars, sizeof(wchar_t)));
    if (!buffer)
        return nullptr;
    OPENFILENAMEW dialog = {};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = L"Alle Dateien\0*.*\0";
    dialog.lpstrFile = buffer;
    dialog.nMaxFile = kOpenBufferChars;
    dialog.lpstrInitialDir = start_folder;
    dialog.lpstrTitle = L"Dateien zum Umbenennen auswählen";
    dialog.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_ALLOWMULTISELECT | OFN_NOCHANGEDIR;
    wchar_t** files = nullptr;
    if (ui_file_dialog(&dialog, 0)) {
        // For one file the buffer holds its full path and the list after it is empty, so n is 0;
        // for several, first is the folder and the names follow.
        const wchar_t* first = buffer;
        const wchar_t* next = first + std::wcslen(first) + 1;
        uint32_t n = 0;
        for (const wchar_t* p = next; *p; p += std::wcslen(p) + 1)
            ++n;
        files = static_cast<wchar_t**>(std::calloc(n ? n : 1, sizeof(wchar_t*)));
        if (files && n == 0) {
            files[0] = text_wcsdup(first);
            *count = files[0] ? 1 : 0;
        } else if (files) {
            wchar_t path[FILE_PATH_CAPACITY];
            for (const wchar_t* p = next; *p; p += std::wcslen(p) + 1) {
                // Names that fail to join or copy are skipped, so count holds only the successes,
                // packed from the start.
                if (file_path_join_nonempty(first, p, path) && (files[*count] = text_wcsdup(path)))
                    ++*count;
            }
        }
        // No usable name gives null, and batch_rename_open returns without a dialog.
        if (files && !*count) {
            std::free(files);
            files = nullptr;
        }
    }
    std::free(buffer);
    return files;
}

}  // namespace

void batch_rename_open(HWND owner, HINSTANCE instance, const wchar_t* start_folder, const wchar_t* const* paths,
                       uint32_t path_count)
{
    // An earlier run cut short (crash, kill, power cut) is put right first.
    batch_rename_recover(owner, true, nullptr);
    // The session lives on this frame and reaches the dialog through the init parameter; every
    // array it gathers is freed here after the modal dialog returns.
    RenameSession s = {};
    s.instance = instance;
    s.start_folder = start_folder;
    if (path_count) {
        s.files = copy_array(const_cast<wchar_t* const*>(paths), path_count);
        // A failed copy leaves files null, which fails the check below and shows the error box.
        s.count = s.files ? path_count : 0;
    } else {
        s.files = choose_files(owner, start_folder, &s.count);
        if (!s.files)
            return;
    }
    // Each file's identity is taken now and later handed to batch_rename_make_items; one
    // unreadable identity fails the whole open.
    s.identities = static_cast<FileIdentity*>(std::calloc(s.count ? s.count : 1, sizeof(FileIdentity)));
    bool ok = s.files && s.identities;
    for (uint32_t i = 0; ok && i < s.count; ++i)
        ok = file_get_identity(s.files[i], &s.identities[i]) != 0;
    if (!ok) {
        ui_message_box_tr(owner, L"Die Dateiauswahl konnte nicht gelesen werden.", kCaption, MB_OK | MB_ICONERROR);
    } else {
        // The list view class is registered before the dialog template creates IDC_BRN_LIST.
        INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_LISTVIEW_CLASSES};
        InitCommonControlsEx(&controls);
        ui_modal_dialog_box(instance, MAKEINTRESOURCEW(IDD_BATCH_RENAME), owner, batch_rename_dlg_proc,
                            reinterpret_cast<LPARAM>(&s));
    }
    batch_free_string_array(s.files, s.count);
    batch_free_string_array(s.new_paths, s.count);
    batch_free_string_array(s.undo_paths, s.count);
    std::free(s.status);
    std::free(s.identities);
}
