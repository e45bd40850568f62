/*
 * Runs a modal dialog that lists a file's metadata rows while a worker thread reads them, then
 * lets the user filter, inspect, copy, export and act on them. meta_open_dialog creates a
 * MetaReadJob and passes it to meta_dlg_proc, which stores it in DWLP_USER; every later handler
 * reaches it through job_of. on_init marks the job busy, then starts a 50 ms timer and the read.
 * on_timer polls until the job reports finished, then clears busy, fills the list and enables the
 * action buttons. While busy is set, row activation and every command except OK and Cancel are
 * ignored, and after the dialog closes the job's view is unmapped.
 */
#include "metadata/meta_dialog.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>

#include <cstdio>
#include <cstring>
#include <cwchar>

#include "core/file_path.h"
#include "core/text_utf8.h"
#include "core/ui_dpi.h"
#include "core/ui_file_dialog.h"
#include "core/ui_modal.h"
#include "core/ui_text.h"
#include "core/ui_window_place.h"
#include "image/image_alloc.h"
#include "metadata/meta_reader.h"
#include "metadata/meta_report.h"
#include "thumbs/thumbcache_exif.h"

namespace {

constexpr wchar_t kTitle[] = L"Velisk – Metadaten";
// The five action buttons, in the order meta_layout pairs them with the layout's buttons array;
// on_init disables all five and enable_actions decides each one later.
constexpr int kActionButtons[5] = {META_ID_COPY, META_ID_EXPORT, META_ID_EDIT, META_ID_MAP, META_ID_PREVIEW};
// Text limit, in characters, sent to the value box with EM_SETLIMITTEXT in on_init.
constexpr unsigned kValueLimit = 4194304;
// Capacity in UTF-16 units of the heap buffer the save dialog writes the chosen path into.
constexpr DWORD kSaveNameUnits = 32768;

// Replacement for ShellExecuteW in open_map, set with meta_set_open_address_hook; null means the
// shell opens the address, and the context is passed back unchanged.
MetaOpenAddressHook g_open_address_hook = nullptr;
void* g_open_address_context = nullptr;
// File calls for the export; null makes file_calls pick encode_atomic_system_calls.
const AtomicFileCalls* g_file_calls = nullptr;

const AtomicFileCalls* file_calls() { return g_file_calls ? g_file_calls : encode_atomic_system_calls(); }

// The job pointer stored by on_init; it is still null for messages that arrive before
// WM_INITDIALOG.
MetaReadJob* job_of(HWND dialog) { return reinterpret_cast<MetaReadJob*>(GetWindowLongPtrW(dialog, DWLP_USER)); }

bool is_busy(const MetaReadJob* job) { return job->busy != 0; }

void info_box(HWND owner, const wchar_t* text) { ui_message_box_tr(owner, text, kTitle, MB_OK | MB_ICONINFORMATION); }

// The list item's row, or null.
const MetaRow* row_of_item(MetaReadJob* job, int item)
{
    // Each list item's lParam holds its index into job->list.rows, set by meta_fill_list; the item
    // index differs from the row index whenever the filter hides rows. A negative item, a failed
    // LVM_GETITEMW or an index at or past row_count gives null.
    LVITEMW lv = {};
    lv.mask = LVIF_PARAM;
    lv.iItem = item;
    if (item < 0 || !SendDlgItemMessageW(job->owner, META_ID_LIST, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&lv)))
        return nullptr;
    const uint64_t index = static_cast<uint64_t>(lv.lParam);
    return index < job->list.row_count ? &job->list.rows[index] : nullptr;
}

// A row's area or label, translated when the interface is English.
void set_item_text(HWND list, int item, int column, const char* utf8, bool translate)
{
    // The list view keeps its own copy of the text, so the wide string is freed right after
    // LVM_SETITEMTEXTW; a failed conversion sets an empty cell.
    wchar_t* wide = meta_utf8_to_wide(utf8);
    LVITEMW lv = {};
    lv.iSubItem = column;
    lv.pszText = const_cast<wchar_t*>(wide ? (translate ? ui_tr(wide) : wide) : L"");
    SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&lv));
    image_free(wide);
}

void enable_actions(MetaReadJob* job)
{
    // Preview and edit need a JPEG the editor can rewrite, copy and export need at least one row,
    // and map needs a valid GPS position; a failed read (ok zero) leaves all five disabled.
    HWND dialog = job->owner;
    const bool ok = job->ok != 0;
    const bool jpeg = ok && job->list.jpeg_editable;
    const bool rows = ok && job->list.row_count > 0;
    EnableWindow(GetDlgItem(dialog, META_ID_PREVIEW), jpeg);
    EnableWindow(GetDlgItem(dialog, META_ID_EDIT), jpeg);
    EnableWindow(GetDlgItem(dialog, META_ID_COPY), rows);
    EnableWindow(GetDlgItem(dialog, META_ID_EXPORT), rows);
    EnableWindow(GetDlgItem(dialog, META_ID_MAP), ok && job->list.gps_valid);
}

void stop_reading(MetaReadJob* job, DWORD error)
{
    // Ends a read that could not start: the timer is killed, the error is kept for the status line
    // and busy is cleared; the list stays empty and the action buttons stay disabled.
    KillTimer(job->owner, META_TIMER);
    job->error = error;
    InterlockedExchange(&job->busy, 0);
    meta_status_text(job);
}

void on_timer(MetaReadJob* job)
{
    // Runs on each 50 ms tick but does nothing until the worker reports finished; once busy is
    // cleared, later stray ticks return early.
    if (!is_busy(job) || !meta_read_job_finished(job))
        return;
    KillTimer(job->owner, META_TIMER);
    InterlockedExchange(&job->loaded, 1);
    // busy is cleared before meta_fill_list, so the status line it writes shows the finished
    // state.
    InterlockedExchange(&job->busy, 0);
    meta_fill_list(job);
    enable_actions(job);
}

// Double click or Enter on a row: the editor for the comment and the 21
// IPTC fields of a JPEG, the read-only note for every other row.
void activate_row(MetaReadJob* job, const MetaRow* row)
{
    if (!row || is_busy(job))
        return;
    if (job->list.jpeg_editable) {
        // The comment row is recognised by area Kommentar and tag JPEG COM and opens editor field
        // 0.
        if (std::strcmp(row->area, "Kommentar") == 0 && std::strcmp(row->tag, "JPEG COM") == 0) {
            metaedit_open_dialog(job, 0);
            return;
        }
        if (std::strcmp(row->area, "IPTC") == 0) {
            for (int i = 0; i < META_IPTC_FIELD_COUNT; ++i) {
                char tag[16];
                // IPTC rows carry tags of the form 2:dataset, so dataset 25 gives 2:25; a match
                // opens field i + 1 because field 0 is the comment.
                std::snprintf(tag, sizeof tag, "2:%u", static_cast<unsigned>(meta_iptc_fields[i].dataset));
                if (std::strcmp(row->tag, tag) == 0) {
                    metaedit_open_dialog(job, i + 1);
                    return;
                }
            }
        }
    }
    // Reached for every row of a file the editor cannot rewrite and for rows not matched above.
    info_box(job->owner, L"Dieses Metadatenfeld ist schreibgeschützt. Bearbeitbar sind JPEG-Kommentar und die "
                         L"unterstützten IPTC-Felder.");
}

void copy_all(MetaReadJob* job)
{
    // Builds the report from the whole row list, not only the filtered rows. It is converted to
    // UTF-16 and placed on the clipboard as CF_UNICODETEXT, with the size including the
    // terminator. Any failure on the way, such as invalid UTF-8 or a clipboard that cannot be
    // opened, ends in the one error box below.
    char* report = meta_build_report(&job->list);
    wchar_t* wide = report ? meta_utf8_to_wide(report) : nullptr;
    image_free(report);
    bool done = false;
    if (wide) {
        const size_t bytes = (std::wcslen(wide) + 1) * sizeof(wchar_t);
        HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
        void* target = memory ? GlobalLock(memory) : nullptr;
        if (target) {
            std::memcpy(target, wide, bytes);
            GlobalUnlock(memory);
            if (OpenClipboard(job->owner)) {
                if (EmptyClipboard() && SetClipboardData(CF_UNICODETEXT, memory))
                    memory = nullptr;  // the clipboard owns it now
                // done is true only when SetClipboardData took ownership; otherwise the block is
                // freed below.
                done = memory == nullptr;
                CloseClipboard();
            }
        }
        if (memory)
            GlobalFree(memory);
        image_free(wide);
    }
    if (!done)
        meta_window_title(job->owner, L"Die Metadaten konnten nicht kopiert werden.");
}

void open_map(MetaReadJob* job)
{
    char address[256];
    // meta_map_address turns the coordinates into an address for the shell; with no valid position
    // or a false return nothing happens.
    if (!job->list.gps_valid || !meta_map_address(job->list.gps_latitude, job->list.gps_longitude, address, sizeof address))
        return;
    wchar_t wide[256];
    size_t i = 0;
    // Each byte is widened to one UTF-16 unit; the loop stops at 255 units, so the terminator
    // always fits in wide.
    for (; address[i] && i + 1 < 256; ++i)
        wide[i] = static_cast<unsigned char>(address[i]);
    wide[i] = 0;
    if (g_open_address_hook)
        g_open_address_hook(g_open_address_context, wide);
    else
        ShellExecuteW(job->owner, L"open", wide, nullptr, nullptr, SW_SHOWNORMAL);
}

void open_preview(MetaReadJob* job)
{
    // The finder takes the file from its SOI and finds the EXIF APP1 itself;
    // the offset it gives is one into the file.
    uint64_t offset = 0, length = 0;
    // Without a mapped view the finder is not called and found stays 0, which opens the preview
    // dialog with no thumbnail.
    const int found = job->view ? thumbcache_find_exif_thumbnail(job->view, job->file_size, &offset, &length) : 0;
    if (found < 0) {
        ui_message_box_tr(job->owner, L"Die EXIF-Vorschaudaten sind beschädigt oder nicht unterstützt.",
                          L"JPEG-Vorschaubild", MB_OK | MB_ICONERROR);
        return;
    }
    // Only found 1 passes the thumbnail's location; found 0 passes offset and length 0.
    metathumb_open_dialog(job, found == 1 ? offset : 0, found == 1 ? length : 0);
}

void on_init(HWND dialog, MetaReadJob* job)
{
    // Stored first so job_of works for every message that follows, including those sent by the
    // calls below.
    SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(job));
    job->owner = dialog;
    SetDlgItemTextW(dialog, META_ID_PATH, job->path);
    for (const wchar_t* name : meta_filter_names)
        ui_send_dlg_item_msg_tr(dialog, META_ID_FILTER, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    SendDlgItemMessageW(dialog, META_ID_FILTER, CB_SETCURSEL, 0, 0);
    HWND list = GetDlgItem(dialog, META_ID_LIST);
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
                 LVS_EX_FULLROWSELECT | LVS_EX_LABELTIP | LVS_EX_DOUBLEBUFFER);
    static const wchar_t* const kColumns[4] = {L"Bereich", L"Tag", L"Bezeichnung", L"Wert"};
    static const int kWidths[4] = {100, 95, 240, 430};
    ui_list_add_columns(list, kColumns, kWidths, 4);
    SendDlgItemMessageW(dialog, META_ID_VALUE, EM_SETLIMITTEXT, kValueLimit, 0);
    // All action buttons start disabled; enable_actions turns them on once the read finishes.
    for (int id : kActionButtons)
        EnableWindow(GetDlgItem(dialog, id), FALSE);
    // busy is set before the timer and the read start, so on_timer and on_command already treat
    // the read as running.
    InterlockedExchange(&job->busy, 1);
    meta_status_text(job);
    ui_center_on_owner(dialog, GetWindow(dialog, GW_OWNER));
    meta_layout(job);
    // When no timer can be created, the read is not started at all, because nothing would collect
    // its result.
    if (!SetTimer(dialog, META_TIMER, 50, nullptr)) {
        stop_reading(job, GetLastError());
    } else if (!meta_read_job_start(job)) {
        // The job recorded the error and released the thread's reference.
        stop_reading(job, job->error);
    }
}

void on_notify(MetaReadJob* job, const NMHDR* header)
{
    if (header->idFrom != META_ID_LIST)
        return;
    // Reacts only when an item goes from unselected to selected, so focus-only changes and
    // deselections leave the value box as it is.
    if (header->code == LVN_ITEMCHANGED) {
        const auto* change = reinterpret_cast<const NMLISTVIEW*>(header);
        if ((change->uChanged & LVIF_STATE) && (change->uNewState & LVIS_SELECTED) &&
            !(change->uOldState & LVIS_SELECTED)) {
            const MetaRow* row = row_of_item(job, change->iItem);
            if (row)
                meta_set_dialog_text(job->owner, META_ID_VALUE, row->value);
        }
    } else if (header->code == NM_DBLCLK) {
        // A double click on empty space gives item -1, which row_of_item turns into null and
        // activate_row ignores.
        activate_row(job, row_of_item(job, reinterpret_cast<const NMITEMACTIVATE*>(header)->iItem));
    }
}

void on_command(HWND dialog, MetaReadJob* job, int id, int code)
{
    if (id == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return;
    }
    if (id == IDOK) {
        // Enter in the list activates its selected row; elsewhere it closes.
        HWND list = GetDlgItem(dialog, META_ID_LIST);
        // While busy, or with no selected item, Enter closes the dialog even when the list has
        // focus.
        if (GetFocus() == list && !is_busy(job)) {
            const int item = static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
            if (item >= 0) {
                activate_row(job, row_of_item(job, item));
                return;
            }
        }
        EndDialog(dialog, IDOK);
        return;
    }
    // Every other command is ignored while the read runs.
    if (is_busy(job))
        return;
    switch (id) {
    case META_ID_FILTER:
        if (code == CBN_SELCHANGE)
            meta_fill_list(job);
        break;
    case META_ID_COPY:
        copy_all(job);
        break;
    case META_ID_EXPORT:
        meta_save_report(job);
        break;
    case META_ID_EDIT:
        // These conditions repeat those of enable_actions, so each command does nothing when its
        // button would be disabled.
        if (job->ok && job->list.jpeg_editable)
            metaedit_open_dialog(job, 0);
        break;
    case META_ID_MAP:
        if (job->ok)
            open_map(job);
        break;
    case META_ID_PREVIEW:
        if (job->ok && job->list.jpeg_editable)
            open_preview(job);
        break;
    default:
        break;
    }
}

// Same name, ignoring case (the file system's own comparison of names).
bool same_path_text(const wchar_t* a, const wchar_t* b)
{
    return CompareStringOrdinal(a, -1, b, -1, TRUE) == CSTR_EQUAL;
}

}  // namespace

void meta_set_open_address_hook(MetaOpenAddressHook hook, void* context)
{
    // Both values are read by open_map; a null hook restores the shell call.
    g_open_address_hook = hook;
    g_open_address_context = context;
}

void meta_set_file_calls(const AtomicFileCalls* calls) { g_file_calls = calls; }

wchar_t* meta_utf8_to_wide(const char* text)
{
    if (!text)
        text = "";
    const auto* bytes = reinterpret_cast<const uint8_t*>(text);
    const uint64_t length = std::strlen(text);
    // Every code point takes at most two UTF-16 units and at least one byte.
    auto* out = static_cast<wchar_t*>(image_alloc_array(length + 1, sizeof(wchar_t)));
    if (!out)
        return nullptr;
    const uint8_t* cursor = bytes;
    const uint8_t* end = bytes + length;
    size_t n = 0;
    uint32_t cp = 0;
    while (cursor != end) {
        // Any sequence text_utf8_next rejects discards the whole text and returns null, never a
        // partial string.
        if (!text_utf8_next(&cursor, end, &cp)) {
            image_free(out);
            return nullptr;
        }
        // Code points above U+FFFF become a surrogate pair: U+1F600 minus 0x10000 is 0xF600; its
        // top ten bits 0x3D give 0xD83D and its low ten bits 0x200 give 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out[n++] = static_cast<wchar_t>(0xD800 + (cp >> 10));
            out[n++] = static_cast<wchar_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out[n++] = static_cast<wchar_t>(cp);
        }
    }
    out[n] = 0;
    return out;
}

void meta_set_dialog_text(HWND dialog, int control, const char* utf8)
{
    wchar_t* wide = meta_utf8_to_wide(utf8);
    if (!wide) {
        SetDlgItemTextW(dialog, control, L"");
        return;
    }
    // Counts the LFs that have no CR right before them, because a multi-line edit control breaks
    // lines only at CR LF.
    size_t lone = 0, n = 0;
    for (; wide[n]; ++n)
        if (wide[n] == L'\n' && (n == 0 || wide[n - 1] != L'\r'))
            ++lone;
    wchar_t* shown = wide;
    if (lone) {
        // Each lone LF gains one CR, so a\nb (n 3, lone 1) becomes a\r\nb in 5 units with the
        // terminator. If this allocation fails, shown is null and the control is emptied.
        shown = static_cast<wchar_t*>(image_alloc_array(n + lone + 1, sizeof(wchar_t)));
        if (shown) {
            size_t o = 0;
            for (size_t i = 0; i < n; ++i) {
                if (wide[i] == L'\n' && (i == 0 || wide[i - 1] != L'\r'))
                    shown[o++] = L'\r';
                shown[o++] = wide[i];
            }
            shown[o] = 0;
        }
    }
    SetDlgItemTextW(dialog, control, shown ? shown : L"");
    // shown is freed only when it is a separate copy; wide is always freed.
    if (shown != wide)
        image_free(shown);
    image_free(wide);
}

void meta_window_title(HWND owner, const wchar_t* text)
{
    // Every error of this dialog and of the editor goes through this modal box with the shared
    // title.
    ui_message_box_tr(owner, text, kTitle, MB_OK | MB_ICONERROR);
}

void meta_status_text(MetaReadJob* job)
{
    // Collects the facts meta_status_format needs: busy state, read result, error code and the
    // list's counts. The interface language flag is passed along with them.
    MetaStatusFacts facts = {};
    facts.busy = is_busy(job);
    facts.ok = job->ok != 0;
    facts.error = job->error;
    facts.container_kind = job->list.container_kind;
    facts.row_count = job->list.row_count;
    facts.problem_count = job->list.problem_count;
    facts.truncated = job->list.truncated;
    wchar_t text[512];
    meta_status_format(&facts, ui_lang_is_english(), text, 512);
    SetDlgItemTextW(job->owner, META_ID_STATUS, text);
}

void meta_fill_list(MetaReadJob* job)
{
    HWND dialog = job->owner;
    HWND list = GetDlgItem(dialog, META_ID_LIST);
    // A missing selection (CB_ERR, -1) or an out-of-range index falls back to filter 0.
    int filter = static_cast<int>(SendDlgItemMessageW(dialog, META_ID_FILTER, CB_GETCURSEL, 0, 0));
    if (filter < 0 || filter >= META_FILTER_COUNT)
        filter = 0;
    // Redraw is off while rows are removed and added, so the list is painted once after the loop.
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
    int items = 0;
    for (uint64_t i = 0; i < job->list.row_count; ++i) {
        const MetaRow& row = job->list.rows[i];
        if (!meta_filter_shows(filter, row.area))
            continue;
        LVITEMW item = {};
        item.mask = LVIF_PARAM | LVIF_TEXT;
        // Items are appended at the running count of shown rows, while lParam keeps the row's
        // index in job->list.rows for row_of_item.
        item.iItem = items;
        item.lParam = static_cast<LPARAM>(i);
        item.pszText = const_cast<wchar_t*>(L"");
        const int at = static_cast<int>(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
        // A failed insert skips the row without counting it, so later rows still go to the next
        // free position.
        if (at < 0)
            continue;
        // Area and label are translated; tag and value are shown as read.
        set_item_text(list, at, 0, row.area, true);
        set_item_text(list, at, 1, row.tag, false);
        set_item_text(list, at, 2, row.label, true);
        set_item_text(list, at, 3, row.value, false);
        ++items;
    }
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, nullptr, TRUE);
    // The value box is cleared first; selecting item 0 below sends LVN_ITEMCHANGED, and on_notify
    // then shows that row's value.
    SetDlgItemTextW(dialog, META_ID_VALUE, L"");
    if (items > 0) {
        LVITEMW state = {};
        state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        state.state = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageW(list, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&state));
        SetFocus(list);
    }
    meta_status_text(job);
}

void meta_layout(MetaReadJob* job)
{
    HWND dialog = job->owner;
    RECT client;
    GetClientRect(dialog, &client);
    HDC dc = GetDC(dialog);
    // Horizontal DPI of the dialog's device context, or 96 when none can be had; it is passed to
    // meta_dialog_layout with the client size.
    const int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSX) : 96;
    if (dc)
        ReleaseDC(dialog, dc);
    MetaDialogLayout l;
    meta_dialog_layout(client.right, client.bottom, dpi, &l);
    auto place = [dialog](int id, const MetaRect& r) {
        MoveWindow(GetDlgItem(dialog, id), r.x, r.y, r.width, r.height, TRUE);
    };
    place(META_ID_PATH, l.path);
    place(META_ID_FILTER, l.filter);
    place(META_ID_LIST, l.list);
    place(META_ID_VALUE, l.value);
    place(META_ID_STATUS, l.status);
    // Button i of the layout goes to kActionButtons[i].
    for (int i = 0; i < 5; ++i)
        place(kActionButtons[i], l.buttons[i]);
    place(IDOK, l.close);
}

int metaedit_file_identity(HANDLE open_file, const wchar_t* path)
{
    BY_HANDLE_FILE_INFORMATION open_info, path_info;
    // A null or invalid handle, or one whose information cannot be read, counts as a different
    // file.
    if (open_file == INVALID_HANDLE_VALUE || !open_file || !GetFileInformationByHandle(open_file, &open_info))
        return 0;
    // Only attributes are requested, with every share mode, so the existing open handle does not
    // prevent the open; FILE_FLAG_BACKUP_SEMANTICS lets a directory path open too.
    HANDLE other = CreateFileW(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (other == INVALID_HANDLE_VALUE)
        return 0;
    const BOOL got = GetFileInformationByHandle(other, &path_info);
    CloseHandle(other);
    // Equal volume serial number and file index mean the same file even when the paths differ, for
    // example through a hard link or another spelling.
    return got && open_info.dwVolumeSerialNumber == path_info.dwVolumeSerialNumber &&
           open_info.nFileIndexHigh == path_info.nFileIndexHigh && open_info.nFileIndexLow == path_info.nFileIndexLow;
}

void meta_save_report(MetaReadJob* job)
{
    HWND dialog = job->owner;
    auto* target = static_cast<wchar_t*>(image_alloc_array(kSaveNameUnits, sizeof(wchar_t)));
    if (!target) {
        meta_window_title(dialog, L"Nicht genügend Speicher.");
        return;
    }
    if (!ui_file_dialog_save_proposed(dialog, job->path, L"_metadaten.txt", L"Textdatei (*.txt)\0*.txt\0", L"txt",
                                      L"Metadatenbericht speichern", target, kSaveNameUnits)) {
        image_free(target);
        return;
    }
    // Refuses a target that names the open image, either as the same text ignoring case or by file
    // identity.
    if (same_path_text(target, job->path) || metaedit_file_identity(job->file, target)) {
        meta_window_title(dialog, L"Bitte einen anderen Dateinamen wählen.");
        image_free(target);
        return;
    }
    char* report = meta_build_report(&job->list);
    if (!report) {
        meta_window_title(dialog, L"Nicht genügend Speicher.");
        image_free(target);
        return;
    }
    const AtomicFileCalls* calls = file_calls();
    wchar_t temp[FILE_PATH_CAPACITY];
    // The report goes into a temporary file beside the target, which is moved over the target only
    // when every step succeeded; a failed save never reaches the move, so an existing target stays
    // as it was.
    HANDLE file = encode_create_temp_beside_with(calls, target, temp);
    if (file == INVALID_HANDLE_VALUE) {
        meta_window_title(dialog, L"Die Ausgabedatei konnte nicht angelegt werden.");
        image_free(report);
        image_free(target);
        return;
    }
    static const uint8_t kBom[3] = {0xEF, 0xBB, 0xBF};
    // The length is counted in bytes; with the three-byte BOM in front, the file reads as UTF-8.
    const DWORD length = static_cast<DWORD>(std::strlen(report));
    DWORD written = 0;
    bool ok = calls->write(calls->context, file, kBom, 3, &written) && written == 3;
    written = 0;
    ok = ok && calls->write(calls->context, file, report, length, &written) && written == length;
    // The call comes before && ok, so flush and close always run, even after a failed write, and
    // the handle is released.
    ok = calls->flush(calls->context, file) && ok;
    ok = calls->close(calls->context, file) && ok;
    // The move runs only when everything before it succeeded; on any failure the temporary file is
    // removed.
    ok = ok && calls->move(calls->context, temp, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!ok) {
        calls->remove(calls->context, temp);
        meta_window_title(dialog, L"Der Bericht konnte nicht vollständig gespeichert werden.");
    }
    image_free(report);
    image_free(target);
}

INT_PTR CALLBACK meta_dlg_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_INITDIALOG) {
        on_init(dialog, reinterpret_cast<MetaReadJob*>(lparam));
        return FALSE;  // the focus stays where on_init put it
    }
    MetaReadJob* job = job_of(dialog);
    // Messages that come before WM_INITDIALOG find no job and get default handling.
    if (!job)
        return FALSE;
    switch (message) {
    case WM_TIMER:
        if (wparam == META_TIMER)
            on_timer(job);
        return TRUE;
    case WM_SIZE:
        meta_layout(job);
        return TRUE;
    case WM_GETMINMAXINFO: {
        auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
        // Sets the smallest size the user can drag the dialog to.
        info->ptMinTrackSize.x = META_DIALOG_MIN_WIDTH;
        info->ptMinTrackSize.y = META_DIALOG_MIN_HEIGHT;
        return TRUE;
    }
    case WM_NOTIFY:
        on_notify(job, reinterpret_cast<const NMHDR*>(lparam));
        return TRUE;
    case WM_COMMAND:
        on_command(dialog, job, LOWORD(wparam), HIWORD(wparam));
        return TRUE;
    case WM_DESTROY:
        // The timer is killed here as well, because the dialog can close while the read is still
        // running.
        KillTimer(dialog, META_TIMER);
        return FALSE;
    default:
        return FALSE;
    }
}

void meta_open_dialog(HWND owner, HINSTANCE instance, const wchar_t* path)
{
    if (!path || !path[0]) {
        info_box(owner, L"Bitte zuerst eine gespeicherte Bilddatei öffnen.");
        return;
    }
    MetaReadJob* job = meta_read_job_create(owner, instance, path);
    if (!job) {
        meta_window_title(owner, L"Nicht genügend Speicher.");
        return;
    }
    // Blocks until the dialog ends; the job reaches meta_dlg_proc as the WM_INITDIALOG parameter.
    ui_modal_dialog_box(instance, MAKEINTRESOURCEW(META_DIALOG_ID), owner, meta_dlg_proc, reinterpret_cast<LPARAM>(job));
    // The view is unmapped only after the dialog, and any editor opened from it, have closed.
    meta_unmap_view(job);
}
