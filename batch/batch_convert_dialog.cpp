/*
 * Runs the modal batch-conversion dialog around one heap-allocated BatchJob. batch_convert_open
 * creates the job, adds any given paths and starts the dialog, whose frame stores the job in
 * DWLP_USER for later messages. The dialog fills the job's item list from file and folder pickers
 * and rebuilds the list view from it. start() validates the typed settings, copies them into the
 * job, launches the workers and arms a 150 ms timer. Each tick runs batch_convert_progress, which
 * refreshes changed rows and, once every worker handle is signalled, joins the workers, stops the
 * timer and re-enables the controls. When the dialog returns, any remaining workers are cancelled
 * and joined before the job is freed.
 */
#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "batch/batch_convert.h"
#include "batch/batch_dialog.h"
#include "core/file_io.h"
#include "core/ui_file_dialog.h"
#include "core/ui_modal.h"
#include "core/ui_text.h"
#include "core/ui_updown.h"
#include "edit/edit_resize.h"
#include "resources/resource_ids.h"

namespace {

// Same id as kFrame.timer, so batch_dialog_frame sends this timer's WM_TIMER to on_progress_timer;
// any other timer id is swallowed there.
constexpr UINT_PTR kProgressTimer = 1;
constexpr UINT kProgressMs = 150;
// Characters for the multi-select result. When a selection does not fit, the dialog fails with
// FNERR_BUFFERTOOSMALL, which add_files reports.
constexpr DWORD kOpenBufferChars = 262144;
const wchar_t* kCaption = L"Batch";

// CB_GETCURSEL gives CB_ERR (-1) with no selection, and batch_format_info(-1) then returns null.
int selected_format(HWND dialog)
{
    return static_cast<int>(SendDlgItemMessageW(dialog, IDC_BCV_FORMAT, CB_GETCURSEL, 0, 0));
}

void list_full_message(HWND dialog)
{
    ui_message_box_tr(dialog, L"Die Dateiliste ist voll oder es ist nicht genügend Arbeitsspeicher verfügbar.", kCaption,
                      MB_OK | MB_ICONERROR);
}

// The 262144-character buffer (512 KiB) is taken from the heap and zeroed. Explorer-style
// multi-select output is a list of strings ending in an empty one. One file gives just its full
// path. Several give the folder and then each name, e.g. "C:\in", "a.png", "b.jpg", "".
void add_files(BatchJob* job)
{
    wchar_t* buffer = static_cast<wchar_t*>(std::calloc(kOpenBufferChars, sizeof(wchar_t)));
    if (!buffer)
        return;
    OPENFILENAMEW dialog = {};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = job->dialog;
    dialog.lpstrFilter =
        L"Bilder\0*.png;*.jpg;*.jpeg;*.webp;*.avif;*.heic;*.heif;*.jxr;*.wdp;*.hdp;*.dds;*.dng;*.cr2;*.cr3;*.crw;"
        L"*.arq;*.dcs;*.mef;*.ari;*.nef;*.nrw;*.arw;*.srf;*.sr2;*.orf;*.rw2;*.raf;*.pef;*.srw;*.rwl;*.3fr;*.iiq;"
        L"*.kdc;*.dcr;*.mos;*.mrw;*.erf;*.x3f;*.pdf;*.bmp;*.gif;*.tif;*.tiff;*.ico;*.qoi;*.svg;*.tga;*.psd;*.hdr;"
        L"*.ppm;*.pgm;*.pnm\0Alle Dateien\0*.*\0";
    dialog.lpstrFile = buffer;
    dialog.nMaxFile = kOpenBufferChars;
    dialog.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_ALLOWMULTISELECT | OFN_NOCHANGEDIR;
    if (ui_file_dialog(&dialog, 0)) {
        const wchar_t* first = buffer;
        const wchar_t* next = first + std::wcslen(first) + 1;
        // An empty second string means a single selection, whose first string is already the full
        // path.
        if (!*next) {
            if (batch_add_file(job, first) < 0)
                list_full_message(job->dialog);
        } else {
            wchar_t path[FILE_PATH_CAPACITY];
            for (const wchar_t* p = next; *p; p += std::wcslen(p) + 1) {
                // A name that cannot be joined to the folder is skipped silently. Only a failed
                // add (negative result) stops the loop, after one message.
                if (file_path_join_nonempty(first, p, path) && batch_add_file(job, path) < 0) {
                    list_full_message(job->dialog);
                    break;
                }
            }
        }
    } else if (CommDlgExtendedError() == FNERR_BUFFERTOOSMALL) {
        // Shown only when the selection overflowed the buffer. Any other cancel or failure stays
        // silent.
        ui_message_box_tr(job->dialog, L"Bitte weniger Dateien auf einmal auswählen oder einen Ordner hinzufügen.",
                          kCaption, MB_OK | MB_ICONINFORMATION);
    }
    std::free(buffer);
    // Runs on every exit path after the allocation, so the list and count reflect whatever was
    // added before a failure.
    batch_convert_status(job);
}

void add_folder(BatchJob* job)
{
    wchar_t folder[FILE_PATH_CAPACITY];
    if (!batch_choose_folder(job->dialog, folder))
        return;
    wchar_t target[FILE_PATH_CAPACITY];
    wchar_t excluded[FILE_PATH_CAPACITY];
    target[0] = excluded[0] = 0;
    GetDlgItemTextW(job->dialog, IDC_BCV_TARGET, target, FILE_PATH_CAPACITY);
    // The typed target folder is resolved to a full path and passed as the excluded path. An empty
    // field or a failed resolution passes an empty string.
    if (target[0] && !GetFullPathNameW(target, FILE_PATH_CAPACITY, excluded, nullptr))
        excluded[0] = 0;
    const int recurse = IsDlgButtonChecked(job->dialog, IDC_BCV_RECURSE) == BST_CHECKED;
    if (!batch_add_folder(job, folder, recurse, 0, excluded))
        ui_message_box_tr(job->dialog, L"Ein Teil des Ordners konnte nicht gelesen werden oder die Dateiliste ist voll.",
                          kCaption, MB_OK | MB_ICONWARNING);
    batch_convert_status(job);
}

void remove_selected(BatchJob* job)
{
    HWND list = GetDlgItem(job->dialog, IDC_BCV_LIST);
    uint32_t kept = 0;
    for (uint32_t i = 0; i < job->count; ++i) {
        // Row i of the list view is items[i], because batch_convert_status inserts rows in item
        // order. The selection state can therefore be read by item index.
        if (SendMessageW(list, LVM_GETITEMSTATE, i, LVIS_SELECTED) & LVIS_SELECTED) {
            std::free(job->items[i].source);
            std::free(job->items[i].saved_as);
        } else {
            // Compacts in place and keeps the order. Removed items have both strings freed, and
            // kept items are moved as whole structs.
            job->items[kept++] = job->items[i];
        }
    }
    job->count = kept;
    batch_convert_status(job);
}

void clear_list(BatchJob* job)
{
    for (uint32_t i = 0; i < job->count; ++i) {
        std::free(job->items[i].source);
        std::free(job->items[i].saved_as);
    }
    job->count = 0;
    batch_convert_status(job);
}

void start(BatchJob* job)
{
    HWND d = job->dialog;
    if (!job->count) {
        ui_message_box_tr(d, L"Bitte zuerst Bilder hinzufügen.", kCaption, MB_OK | MB_ICONINFORMATION);
        return;
    }
    wchar_t typed[FILE_PATH_CAPACITY];
    wchar_t full[FILE_PATH_CAPACITY];
    wchar_t quality[16], parallel[16], suffix[128];
    typed[0] = quality[0] = parallel[0] = suffix[0] = 0;
    GetDlgItemTextW(d, IDC_BCV_TARGET, typed, FILE_PATH_CAPACITY);
    GetDlgItemTextW(d, IDC_BCV_QUALITY, quality, 16);
    GetDlgItemTextW(d, IDC_BCV_PARALLEL, parallel, 16);
    GetDlgItemTextW(d, IDC_BCV_SUFFIX, suffix, 128);
    const BatchSettingsText in = {selected_format(d),
                                  static_cast<int>(SendDlgItemMessageW(d, IDC_BCV_CONFLICT, CB_GETCURSEL, 0, 0)),
                                  IsDlgButtonChecked(d, IDC_BCV_LOSSLESS) == BST_CHECKED, quality, parallel, suffix};
    BatchSettings settings = {};
    // An empty field gives length 0, which fails the check below. A result above 32767 (buffer too
    // small) also fails.
    const DWORD length = typed[0] ? GetFullPathNameW(typed, FILE_PATH_CAPACITY, full, nullptr) : 0;
    // Each step runs only if the previous one passed. An existing folder is accepted when creating
    // it fails, and the final check rejects a path that names a file.
    const bool ok = length >= 1 && length <= 32767 && batch_convert_check_settings(&in, &settings) &&
                    (SHCreateDirectoryExW(nullptr, full, nullptr) == ERROR_SUCCESS || file_is_folder(full)) &&
                    file_is_folder(full);
    if (!ok) {
        ui_message_box_tr(d, L"Bitte Zielordner, Qualität (1–100), Prozesse (1–8) und Dateinamenszusatz prüfen.",
                          kCaption, MB_OK | MB_ICONWARNING);
        return;
    }
    // Nothing in the job changes until every check has passed. full holds at most 32767
    // characters, and the suffix passed the 64-character limit.
    std::wcscpy(job->target_folder, full);
    std::wcscpy(job->suffix, suffix);
    job->format = settings.format;
    job->conflict_mode = settings.conflict_mode;
    job->lossless = settings.lossless;
    job->quality = settings.quality;
    job->parallel = settings.parallel;
    job->resize_on = IsDlgButtonChecked(d, IDC_BCV_RESIZE) == BST_CHECKED;
    // Cleared so a WM_CLOSE from an earlier run cannot end the dialog when this run finishes.
    job->close_requested = 0;
    HWND list = GetDlgItem(d, IDC_BCV_LIST);
    // Empties the "saved as" column (2) of every row before the workers refill it.
    for (uint32_t i = 0; i < job->count; ++i)
        batch_list_set_cell(list, static_cast<int>(i), 2, L"", false);
    // The range is 0..count, and batch_convert_progress sets the position to done_count.
    SendDlgItemMessageW(d, IDC_BCV_PROGRESS, PBM_SETRANGE32, 0, job->count);
    SendDlgItemMessageW(d, IDC_BCV_PROGRESS, PBM_SETPOS, 0, 0);
    // Options are disabled and the cancel button relabelled before the workers start, and both are
    // restored if the start fails.
    batch_convert_enable_options(job, 0);
    ui_set_dlg_item_text_tr(d, IDCANCEL, L"Abbrechen");
    if (!batch_convert_start(job)) {
        batch_convert_enable_options(job, 1);
        ui_set_dlg_item_text_tr(d, IDCANCEL, L"Schließen");
        ui_message_box_tr(d, L"Die Verarbeitung konnte nicht gestartet werden.", kCaption, MB_OK | MB_ICONERROR);
        return;
    }
    // Without a timer nothing would poll the workers. The run is cancelled, joined, and given one
    // direct progress pass to restore the controls and the summary.
    if (!SetTimer(d, kProgressTimer, kProgressMs, nullptr)) {
        batch_convert_request_cancel(job);
        batch_convert_wait(job);
        batch_convert_progress(job);
    }
}

void init_dialog(void* state, HWND d)
{
    BatchJob* job = static_cast<BatchJob*>(state);
    job->dialog = d;
    HWND list = GetDlgItem(d, IDC_BCV_LIST);
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
                 LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_DOUBLEBUFFER);
    // Column 0 is the source, 1 the status and 2 the saved name. start and batch_convert_progress
    // write columns 1 and 2 by these indexes.
    static const wchar_t* const kTitles[3] = {L"Quelldatei", L"Status", L"Gespeichert als"};
    static const int kWidths[3] = {300, 170, 300};
    ui_list_add_columns(list, kTitles, kWidths, 3);
    // The edit limits match the accepted ranges: target 32767, quality 3 digits, parallel 1 digit,
    // suffix 64 characters.
    SendDlgItemMessageW(d, IDC_BCV_TARGET, EM_LIMITTEXT, 32767, 0);
    SetDlgItemTextW(d, IDC_BCV_TARGET, job->target_folder);
    // Entries are added in format order, so a combo index equals a BatchFormat value and the index
    // can be passed to batch_format_info directly.
    for (int f = 0; f < BATCH_FORMAT_COUNT; ++f)
        ui_send_dlg_item_msg_tr(d, IDC_BCV_FORMAT, CB_ADDSTRING, 0,
                                reinterpret_cast<LPARAM>(batch_format_info(f)->combo_text));
    SendDlgItemMessageW(d, IDC_BCV_FORMAT, CB_SETCURSEL, static_cast<WPARAM>(job->format), 0);
    SendDlgItemMessageW(d, IDC_BCV_QUALITY, EM_LIMITTEXT, 3, 0);
    SetDlgItemInt(d, IDC_BCV_QUALITY, static_cast<UINT>(job->quality), FALSE);
    ui_attach_updown_id(d, IDC_BCV_QUALITY, IDC_BCV_QUALITY_SPIN, 1, 100);
    SendDlgItemMessageW(d, IDC_BCV_PARALLEL, EM_LIMITTEXT, 1, 0);
    SetDlgItemInt(d, IDC_BCV_PARALLEL, static_cast<UINT>(job->parallel), FALSE);
    ui_attach_updown_id(d, IDC_BCV_PARALLEL, IDC_BCV_PARALLEL_SPIN, 1, 8);
    SendDlgItemMessageW(d, IDC_BCV_SUFFIX, EM_LIMITTEXT, 64, 0);
    SetDlgItemTextW(d, IDC_BCV_SUFFIX, job->suffix);
    // The string order makes index 0 skip and 1 new name, matching conflict_mode. Index 1 is the
    // default.
    ui_send_dlg_item_msg_tr(d, IDC_BCV_CONFLICT, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"Überspringen"));
    ui_send_dlg_item_msg_tr(d, IDC_BCV_CONFLICT, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"Neuen Namen erzeugen"));
    SendDlgItemMessageW(d, IDC_BCV_CONFLICT, CB_SETCURSEL, 1, 0);
    batch_convert_enable_options(job, 1);
    // Rows exist from the start only when batch_convert_open was given paths.
    if (job->count)
        batch_convert_status(job);
}

void on_progress_timer(void* job)
{
    batch_convert_progress(static_cast<BatchJob*>(job));
}

const BatchDialogFrame kFrame = {kProgressTimer, init_dialog, on_progress_timer};

}  // namespace

void batch_enable_group(HWND dialog)
{
    // An invalid index gives null info, which disables the lossless box, the quality field and its
    // spin control.
    const int format = selected_format(dialog);
    const BatchFormatInfo* info = batch_format_info(format);
    const bool lossless_box = info && info->has_lossless;
    const bool lossless = IsDlgButtonChecked(dialog, IDC_BCV_LOSSLESS) == BST_CHECKED;
    // Examples: WebP with lossless checked disables quality; JPEG ignores a leftover lossless
    // check because its box is disabled; PNG disables both.
    const bool quality = info && info->uses_quality && !(lossless_box && lossless);
    EnableWindow(GetDlgItem(dialog, IDC_BCV_LOSSLESS), lossless_box);
    EnableWindow(GetDlgItem(dialog, IDC_BCV_QUALITY), quality);
    EnableWindow(GetDlgItem(dialog, IDC_BCV_QUALITY_SPIN), quality);
}

void batch_convert_enable_options(BatchJob* job, int enable)
{
    // Relies on the ids from IDC_BCV_ADD_FILES to IDC_BCV_START forming one contiguous block. The
    // two spin controls are set explicitly.
    for (int id = IDC_BCV_ADD_FILES; id <= IDC_BCV_START; ++id)
        EnableWindow(GetDlgItem(job->dialog, id), enable);
    EnableWindow(GetDlgItem(job->dialog, IDC_BCV_QUALITY_SPIN), enable);
    EnableWindow(GetDlgItem(job->dialog, IDC_BCV_PARALLEL_SPIN), enable);
    // The blanket enable above would turn on controls that depend on the format, the lossless box
    // or the resize box, so their states are recomputed.
    if (enable) {
        batch_enable_group(job->dialog);
        EnableWindow(GetDlgItem(job->dialog, IDC_BCV_RESIZE_OPTIONS),
                     IsDlgButtonChecked(job->dialog, IDC_BCV_RESIZE) == BST_CHECKED);
    }
}

void batch_convert_status(BatchJob* job)
{
    // The items are sorted before the rows are rebuilt, which keeps row i equal to items[i] for
    // remove_selected and batch_convert_progress.
    batch_sort_items(job);
    HWND list = GetDlgItem(job->dialog, IDC_BCV_LIST);
    // Redraw is suppressed while every row is deleted and reinserted, then turned back on with one
    // full invalidation.
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
    for (uint32_t i = 0; i < job->count; ++i) {
        LVITEMW item = {};
        item.mask = LVIF_TEXT;
        item.iItem = static_cast<int>(i);
        item.pszText = job->items[i].source;
        const int row = static_cast<int>(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
        // A failed insert gets no status cell. Later rows still use their item index in
        // LVITEMW.iItem.
        if (row >= 0)
            batch_list_set_cell(list, row, 1, L"Bereit", true);
    }
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, nullptr, TRUE);
    wchar_t text[kUiFormatMax];
    ui_format_tr(text, L"%u Dateien ausgewählt", job->count);
    SetDlgItemTextW(job->dialog, IDC_BCV_STATUS, text);
}

void batch_convert_progress(BatchJob* job)
{
    HWND d = job->dialog;
    // Workers are polled with a zero timeout, and the loop stops at the first one still running.
    // With no workers and running clear, this step is skipped.
    if (job->running || job->worker_count) {
        bool all_ended = true;
        for (int i = 0; i < job->worker_count && all_ended; ++i)
            all_ended = WaitForSingleObject(job->workers[i], 0) == WAIT_OBJECT_0;
        // All ended: the workers are joined, ticks stop and the controls return. The cancel
        // button, disabled by batch_convert_cancel, is enabled again as Close.
        if (all_ended) {
            batch_convert_wait(job);
            KillTimer(d, kProgressTimer);
            batch_convert_enable_options(job, 1);
            EnableWindow(GetDlgItem(d, IDCANCEL), TRUE);
            ui_set_dlg_item_text_tr(d, IDCANCEL, L"Schließen");
        }
    }
    HWND list = GetDlgItem(d, IDC_BCV_LIST);
    uint32_t saved = 0, skipped = 0, errors = 0;
    for (uint32_t i = 0; i < job->count; ++i) {
        BatchItem* item = &job->items[i];
        const int32_t state = batch_item_state(job, i);
        // Cells are rewritten only when an item's state differs from the last one shown, so an
        // idle tick changes no cells.
        if (state != item->last_shown) {
            item->last_shown = state;
            // Pending and running use fixed labels that batch_list_set_cell translates. A status
            // literal is translated here, and a plain status string is shown as it stands.
            const wchar_t* text = state == BATCH_PENDING   ? L"Bereit"
                                  : state == BATCH_RUNNING ? L"In Arbeit..."
                                  : item->status_literal   ? ui_tr(item->status_literal)
                                                           : item->status;
            batch_list_set_cell(list, static_cast<int>(i), 1, text,
                                state == BATCH_PENDING || state == BATCH_RUNNING);
            if (state == BATCH_SAVED && item->saved_as)
                batch_list_set_cell(list, static_cast<int>(i), 2, item->saved_as, false);
        }
        saved += state == BATCH_SAVED;
        skipped += state == BATCH_SKIPPED;
        errors += state == BATCH_ERROR;
    }
    // The bar position comes from the atomic done_count, independent of the per-state counts.
    SendDlgItemMessageW(d, IDC_BCV_PROGRESS, PBM_SETPOS, static_cast<WPARAM>(job->done_count.load()), 0);
    wchar_t text[kUiFormatMax];
    const bool cancelled = util_flag_test(&job->cancel) != 0;
    if (job->running) {
        // After a cancel the status line keeps the message from batch_convert_cancel until the run
        // ends.
        if (!cancelled) {
            ui_format_tr(text, L"%ld / %u · Gespeichert %u · Übersprungen %u · Fehler %u",
                         static_cast<long>(job->done_count.load()), job->count, saved, skipped, errors);
            SetDlgItemTextW(d, IDC_BCV_STATUS, text);
        }
    } else {
        // Items never reached are what is left of the total. For example, 10 items with 6 saved, 1
        // skipped and 1 error show 2 not processed.
        ui_format_tr(text, L"%s · Gespeichert %u · Übersprungen %u · Fehler %u · Nicht verarbeitet %u",
                     ui_tr(cancelled ? L"Abgebrochen" : L"Fertig"), saved, skipped, errors,
                     job->count - saved - skipped - errors);
        SetDlgItemTextW(d, IDC_BCV_STATUS, text);
        // A WM_CLOSE that arrived during the run ends the dialog only here, after the workers have
        // been joined.
        if (job->close_requested)
            EndDialog(d, IDCANCEL);
    }
}

// Disabling the cancel button prevents a second request. batch_convert_progress enables it again
// when the workers end.
void batch_convert_cancel(BatchJob* job)
{
    batch_convert_request_cancel(job);
    ui_set_dlg_item_text_tr(job->dialog, IDC_BCV_STATUS, L"Abbruch läuft. Aktuelle Verarbeitung wird beendet...");
    EnableWindow(GetDlgItem(job->dialog, IDCANCEL), FALSE);
}

bool batch_choose_folder(HWND owner, wchar_t* path_out)
{
    // On a thread already in a multithreaded apartment this returns RPC_E_CHANGED_MODE and the
    // older dialog style is used.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    wchar_t display[MAX_PATH] = {};
    BROWSEINFOW info = {};
    info.hwndOwner = owner;
    info.pszDisplayName = display;
    info.lpszTitle = ui_tr(L"Ordner auswählen");
    // The new dialog style needs a single-threaded apartment.
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_EDITBOX | (com == RPC_E_CHANGED_MODE ? 0 : BIF_NEWDIALOGSTYLE);
    PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&info);
    bool ok = false;
    if (chosen) {
        ok = SHGetPathFromIDListW(chosen, path_out) != 0;
        CoTaskMemFree(chosen);
    }
    // Only a successful initialization (S_OK or S_FALSE) is balanced by CoUninitialize.
    if (SUCCEEDED(com))
        CoUninitialize();
    return ok;
}

INT_PTR CALLBACK batch_convert_dlg_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    void* state = nullptr;
    // The frame consumes WM_INITDIALOG and every WM_TIMER. job stays null for messages that arrive
    // before WM_INITDIALOG.
    if (batch_dialog_frame(&kFrame, dialog, message, wparam, lparam, &state))
        return TRUE;
    BatchJob* job = static_cast<BatchJob*>(state);
    switch (message) {
    case WM_CLOSE:
        if (!job)
            return TRUE;
        // While running, a close only requests cancellation. batch_convert_progress calls
        // EndDialog after the workers finish.
        if (job->running) {
            job->close_requested = 1;
            batch_convert_cancel(job);
        } else {
            EndDialog(dialog, IDCANCEL);
        }
        return TRUE;
    case WM_COMMAND: {
        if (!job)
            return TRUE;
        const int id = LOWORD(wparam);
        // During a run every command except the first cancel is ignored, including repeated
        // cancels once the flag is set.
        if (job->running) {
            if (id == IDCANCEL && !util_flag_test(&job->cancel))
                batch_convert_cancel(job);
            return TRUE;
        }
        switch (id) {
        case IDCANCEL: EndDialog(dialog, IDCANCEL); break;
        case IDC_BCV_ADD_FILES: add_files(job); break;
        case IDC_BCV_ADD_FOLDER: add_folder(job); break;
        case IDC_BCV_REMOVE: remove_selected(job); break;
        case IDC_BCV_CLEAR: clear_list(job); break;
        case IDC_BCV_BROWSE: {
            wchar_t folder[FILE_PATH_CAPACITY];
            if (batch_choose_folder(dialog, folder))
                SetDlgItemTextW(dialog, IDC_BCV_TARGET, folder);
            break;
        }
        case IDC_BCV_FORMAT:
            if (HIWORD(wparam) == CBN_SELCHANGE)
                batch_enable_group(dialog);
            break;
        case IDC_BCV_LOSSLESS: batch_enable_group(dialog); break;
        case IDC_BCV_RESIZE:
            EnableWindow(GetDlgItem(dialog, IDC_BCV_RESIZE_OPTIONS),
                         IsDlgButtonChecked(dialog, IDC_BCV_RESIZE) == BST_CHECKED);
            break;
        case IDC_BCV_RESIZE_OPTIONS:
            // The chosen resize options are written into job->resize and take effect when
            // resize_on is set at start.
            edit_resize_dialog(dialog, job->instance, 0, 0, L"Batch-Größenoptionen", 1, &job->resize);
            break;
        case IDC_BCV_START: start(job); break;
        default: break;
        }
        return TRUE;
    }
    default:
        return FALSE;
    }
}

void batch_convert_open(HWND owner, HINSTANCE instance, const wchar_t* folder, const wchar_t* const* paths,
                        uint32_t path_count)
{
    wchar_t target[FILE_PATH_CAPACITY];
    // The default target is a fixed subfolder of folder. Without a folder, or when the join fails,
    // the current directory is used, and failing that an empty field.
    if (!folder || !file_path_join_nonempty(folder, L"Velisk_Batch", target)) {
        if (!GetCurrentDirectoryW(FILE_PATH_CAPACITY, target))
            target[0] = 0;
    }
    BatchJob* job = batch_job_create(target);
    if (!job)
        return;
    job->instance = instance;
    for (uint32_t i = 0; i < path_count; ++i) {
        // One path that cannot be added aborts the whole open: the job is freed and no dialog is
        // shown.
        if (batch_add_file(job, paths[i]) < 0) {
            ui_message_box_tr(owner, L"Die Auswahl konnte nicht vollständig übernommen werden (Speicher / Dateigrenze).",
                              kCaption, MB_OK | MB_ICONERROR);
            batch_job_free(job);
            return;
        }
    }
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS | ICC_UPDOWN_CLASS};
    InitCommonControlsEx(&controls);
    ui_modal_dialog_box(instance, MAKEINTRESOURCEW(IDD_BATCH_CONVERT), owner, batch_convert_dlg_proc,
                        reinterpret_cast<LPARAM>(job));
    // Workers may still exist when the modal loop returns, so they are cancelled and joined before
    // the job they use is freed.
    if (job->worker_count) {
        batch_convert_request_cancel(job);
        batch_convert_wait(job);
    }
    ui_cancel_clear();
    batch_job_free(job);
}
