// The tag editor and the virtual album editor: the dialogs, their layout,
// their lists and commands, and the start of the tag-save thread.
#include <windows.h>
#include <commctrl.h>

#include <cstdlib>
#include <cwchar>
#include <cwctype>

#include "catalog/catalog.h"
#include "catalog/catalog_tag_editor.h"
#include "catalog/catalog_tags_dialog.h"
#include "core/text_table.h"
#include "core/ui_modal.h"
#include "core/ui_text.h"
#include "resources/resource_ids.h"

namespace {

// Timer that on_init sets and WM_DESTROY kills; while a save runs, each tick lets on_timer rewrite
// the title with the save's progress.
enum : UINT_PTR { kProgressTimer = 4811 };
enum : UINT { kProgressMs = 150 };
// Layout units of the tag editor.
enum : int { kMargin = 14, kGap = 8, kText = 22, kControl = 28, kButton = 100, kCurrentList = 86, kCurrentThreshold = 146,
             // These values are never pixels: catalog_dlu_to_pixels scales each one, so kMinWidth
             // 440 becomes 440 pixels when 8 vertical dialog units map to 16 pixels, and 660 when
             // they map to 24.
             kMinWidth = 440, kMinHeight = 460, kScreenMargin = 12, kTipWidth = 420, kComboDrop = 180 };

// The pointer is stored by on_init, so it is null for any message that arrives before
// WM_INITDIALOG.
TagEditor* editor_of(HWND dialog) { return reinterpret_cast<TagEditor*>(GetWindowLongPtrW(dialog, DWLP_USER)); }

const wchar_t* title_of(const TagEditor* editor)
{
    // on_save_done calls this to restore the plain title after on_timer has replaced it with
    // progress text.
    return ui_tr_lookup(editor->job.album_mode ? L"Virtuelle Alben" : L"Tags bearbeiten");
}

// A missing control is skipped. Negative sizes are clamped to zero because the layout arithmetic
// goes negative when the client area is small.
void place(HWND dialog, int id, int x, int y, int width, int height)
{
    HWND control = GetDlgItem(dialog, id);
    if (control)
        SetWindowPos(control, nullptr, x, y, width > 0 ? width : 0, height > 0 ? height : 0,
                     SWP_NOZORDER | SWP_NOACTIVATE);
}

// Same as place, but takes a handle for the chip list windows held in the editor; a null handle is
// skipped.
void place_window(HWND window, int x, int y, int width, int height)
{
    if (window)
        SetWindowPos(window, nullptr, x, y, width > 0 ? width : 0, height > 0 ? height : 0,
                     SWP_NOZORDER | SWP_NOACTIVATE);
}

// The focused chip's tag of a list, or -1.
int64_t focused_tag(const TagEditor* editor, const TagChipList* list)
{
    // Returns -1 when nothing is focused or there are no records yet, as on the first fill. The
    // uint32_t tag widens to int64_t, so -1 never equals a real tag.
    if (list->focused < 0 || list->focused >= list->count || !editor->records)
        return -1;
    return editor->records[list->chips[list->focused].record].tag;
}

// After a rebuild the chips are renumbered, so focus is found again by tag. If the tag is gone, or
// -1 was passed, the list is left with no focused chip. The repaint does not erase the background.
void restore_focus(TagEditor* editor, TagChipList* list, int64_t tag)
{
    list->focused = -1;
    for (int i = 0; tag >= 0 && i < list->count; ++i) {
        if (editor->records[list->chips[i].record].tag == tag)
            list->focused = i;
    }
    InvalidateRect(list->window, nullptr, FALSE);
}

void memory_box(HWND dialog)
{
    ui_message_box_tr(dialog, L"Nicht genügend Speicher für die Tag-Auswahl.", L"Velisk", MB_OK | MB_ICONERROR);
}

// Copies of every name of one kind, in catalog order, with their indices.
wchar_t** names_of_kind(uint32_t kind, uint32_t** indices, uint32_t* count)
{
    *count = 0;
    *indices = nullptr;
    // The shared lock keeps tag_count and the names consistent while they are copied. The copies
    // let the caller use them after the lock is released.
    AcquireSRWLockShared(&g_catalog_lock);
    const uint32_t total = g_catalog.tag_count;
    // At least one slot is allocated, so an empty catalog still yields a non-null array. A null
    // return therefore always means a failure, which callers report as lack of memory.
    wchar_t** names = static_cast<wchar_t**>(calloc(total ? total : 1, sizeof(wchar_t*)));
    *indices = static_cast<uint32_t*>(calloc(total ? total : 1, sizeof(uint32_t)));
    bool ok = names && *indices;
    for (uint32_t i = 0; ok && i < total; ++i) {
        if (g_catalog.tags[i].kind != kind)
            continue;
        // The slot is counted even when the copy fails, so the cleanup below covers it, and the
        // loop stops at that point.
        names[*count] = catalog_copy_path_for_use(g_catalog.tags[i].name, 0);
        ok = names[*count] != nullptr;
        (*indices)[(*count)++] = i;
    }
    ReleaseSRWLockShared(&g_catalog_lock);
    // On failure everything is freed and all three outputs are reset, so the caller sees null, no
    // indices and a count of zero.
    if (!ok) {
        catalog_free_paths(names, *count);
        free(*indices);
        *indices = nullptr;
        *count = 0;
        return nullptr;
    }
    return names;
}

// Resolves the combo text to a catalog tag under the exclusive lock, creating the tag when the
// rules allow it. It then fills the shared job, disables the inputs and starts the save thread.
// on_save_done joins that thread when CATALOG_MSG_TAG_SAVE_DONE arrives.
void start_save(TagEditor* editor, bool add)
{
    // The job is shared with a running thread, so a second save must not touch it.
    if (editor->saving)
        return;
    // The buffer holds CATALOG_NAME_MAX characters plus the terminator, which matches the
    // CB_LIMITTEXT set in on_init.
    wchar_t text[CATALOG_NAME_MAX + 1] = {};
    GetWindowTextW(editor->combo, text, CATALOG_NAME_MAX + 1);
    const uint32_t kind = editor->job.album_mode ? CATALOG_KIND_ALBUM : CATALOG_KIND_TAG;
    // A name the catalog holds is taken as it stands, blanks and all: the
    // keyword scan stores other programs' keywords verbatim, and a chip or
    // the combo box's list puts exactly that name here. Trimmed, it would
    // name another tag, and the file's keyword could never be removed.
    // Only a new name loses its blanks.
    AcquireSRWLockExclusive(&g_catalog_lock);
    const wchar_t* start = text;
    // A lookup without creation, done first so that an existing name with blanks is matched
    // exactly.
    int32_t tag = catalog_find_tag(&g_catalog, text, kind, false);
    if (tag < 0) {
        // Trims in place. For example, "  sea  " becomes "sea", with start pointing past the
        // leading blanks.
        wchar_t* trimmed = text;
        while (*trimmed && iswspace(*trimmed))
            ++trimmed;
        size_t length = wcslen(trimmed);
        while (length > 0 && iswspace(trimmed[length - 1]))
            trimmed[--length] = 0;
        // A name made only of blanks does nothing and shows no message.
        if (length == 0) {
            ReleaseSRWLockExclusive(&g_catalog_lock);
            return;
        }
        start = trimmed;
        // A tag is created for a removal too: the catalog keeps its removal
        // mark, so that the keyword scan does not bring it back from the file.
        tag = catalog_find_tag(&g_catalog, start, kind, add || kind == CATALOG_KIND_TAG);
    }
    ReleaseSRWLockExclusive(&g_catalog_lock);
    // Only a failed add is reported; a removal of a name that cannot be resolved is dropped
    // silently.
    if (tag < 0) {
        if (add)
            catalog_error_box(editor->dialog);
        return;
    }
    TagSaveJob* job = &editor->job;
    job->tag = static_cast<uint32_t>(tag);
    job->add = add ? 1 : 0;
    // At most 255 characters are copied, and the terminator is set explicitly because wcsncpy
    // leaves none when it truncates.
    wcsncpy(job->name, start, 255);
    job->name[255] = 0;
    catalog_tag_job_reset(job);
    job->dialog = editor->dialog;
    // The saving flag is set and the inputs are disabled before the thread exists, so no further
    // command can start a second save.
    editor->saving = 1;
    catalog_editor_enable(editor, false);
    job->thread = CreateThread(nullptr, 0, catalog_tag_save_thread, job, 0, nullptr);
    // If the thread cannot start, the editor is returned to its idle state. job->thread stays
    // null, so catalog_tag_dialog has nothing to wait for.
    if (!job->thread) {
        editor->saving = 0;
        catalog_editor_enable(editor, true);
        ui_message_box_tr(editor->dialog, L"Das Speichern der Tags konnte nicht gestartet werden.", L"Tags",
                          MB_OK | MB_ICONERROR);
    }
}

// When idle, the dialog ends at once. During a save it only marks the close and sets the stop flag
// atomically for the thread. on_save_done then ends the dialog, so the dialog never ends while the
// thread runs.
void request_close(TagEditor* editor)
{
    if (!editor->saving) {
        EndDialog(editor->dialog, IDOK);
        return;
    }
    editor->close_requested = 1;
    InterlockedExchange(&editor->job.stop, 1);
    SetDlgItemTextW(editor->dialog, IDC_CATALOG_STATUS, ui_tr_lookup(L"Die aktuelle Datei wird noch abgeschlossen..."));
}

// True for the window itself or any of its descendants, such as the edit field inside the combo
// box.
bool is_in(HWND focus, HWND window) { return focus && window && (focus == window || IsChild(window, focus)); }

// In tag mode, Enter is routed by focus. From the search field it moves to the all-tags list, from
// the combo box it adds the name, and from a chip list it toggles the focused chip. In album mode,
// during a save, or with focus elsewhere, it closes the dialog.
void on_ok(TagEditor* editor)
{
    if (!editor->job.album_mode && !editor->saving) {
        HWND focus = GetFocus();
        if (is_in(focus, GetDlgItem(editor->dialog, IDC_CATALOG_SEARCH))) {
            SetFocus(editor->lists[1].window);
            return;
        }
        if (is_in(focus, editor->combo)) {
            start_save(editor, true);
            return;
        }
        for (TagChipList& list : editor->lists) {
            if (focus && focus == list.window) {
                catalog_tag_list_activate(&list);
                return;
            }
        }
    }
    request_close(editor);
}

// Joins the thread first, so every job counter read below is final.
void on_save_done(TagEditor* editor)
{
    TagSaveJob* job = &editor->job;
    if (job->thread) {
        WaitForSingleObject(job->thread, INFINITE);
        CloseHandle(job->thread);
        job->thread = nullptr;
    }
    editor->saving = 0;
    catalog_editor_enable(editor, true);
    SetWindowTextW(editor->dialog, title_of(editor));
    wchar_t status[256];
    ui_snformat_tr(status, 256, L"JPG gespeichert: %u; bereits gespeichert: %u; nur Katalog: %u; Fehler: %u",
                   job->saved, job->already, job->catalog_only, job->errors);
    SetDlgItemTextW(editor->dialog, IDC_CATALOG_STATUS, status);
    // A failed catalog save ends the dialog without refilling the lists. Closing the thread handle
    // first keeps catalog_tag_dialog from waiting on it again.
    if (job->catalog_save_failed) {
        ui_message_box_tr(editor->dialog,
                          L"Der Katalog konnte nicht gespeichert werden. Einige JPG-Dateien können die Änderungen "
                          L"bereits enthalten. Velisk neu öffnen und diese Dateien prüfen.",
                          L"Tags", MB_OK | MB_ICONERROR);
        EndDialog(editor->dialog, IDOK);
        return;
    }
    // The refill updates the carrying counts after the save, before any warning is shown.
    catalog_fill_tag_list(editor->dialog, editor);
    if (job->errors > 0) {
        // The warning with a file path needs more room than a stack buffer of the usual size; if
        // allocation fails, only the status counts remain.
        wchar_t* text = static_cast<wchar_t*>(malloc(2048 * sizeof(wchar_t)));
        if (text) {
            ui_snformat_tr(text, 2048,
                           L"%u Datei(en) konnten nicht aktualisiert werden; ihre Tagzuordnungen wurden nicht "
                           L"geändert.\nErste Datei: %ls\nFehler: %lu\n\nSchreibrechte prüfen. Nicht unterstütztes "
                           L"oder mehrdeutiges XMP, erweitertes XMP, MPO, signierte JPGs und Hardlinks werden nicht "
                           L"überschrieben.",
                           job->errors, job->first_error_path, static_cast<unsigned long>(job->first_error));
            ui_modal_message_box(editor->dialog, text, L"Tags", MB_OK | MB_ICONWARNING);
            free(text);
        }
    }
    // A close requested during the save takes effect only after the results and any warning are
    // shown.
    if (editor->close_requested)
        EndDialog(editor->dialog, IDOK);
}

// Does nothing when no save is running, so the title is left alone once on_save_done has restored
// it.
void on_timer(TagEditor* editor)
{
    if (!editor->saving)
        return;
    wchar_t title[256];
    // InterlockedCompareExchange with 0 and 0 reads the thread's counter atomically without
    // changing it. The result is a title such as "3/10", with the closing suffix once a close has
    // been requested.
    ui_snformat_tr(title, 256, L"Tags speichern – %ld/%u%ls", static_cast<long>(InterlockedCompareExchange(&editor->job.done, 0, 0)),
                   editor->job.count, editor->close_requested ? ui_tr_lookup(L" – wird beendet...") : L"");
    SetWindowTextW(editor->dialog, title);
}

// Tag mode: the two chip lists with a tooltip each, the texts, the size.
bool create_chip_lists(TagEditor* editor)
{
    // Builds list 0 (current tags) and list 1 (all tags). Each TagChipList is passed as the
    // window's creation parameter. A false return makes on_init end the dialog.
    HWND dialog = editor->dialog;
    const HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(dialog, GWLP_HINSTANCE));
    if (!catalog_tag_list_register(instance))
        return false;
    HWND after = GetDlgItem(dialog, IDC_CATALOG_SEARCH);
    for (int i = 0; i < 2; ++i) {
        TagChipList* list = &editor->lists[i];
        list->owner = editor;
        // Only list 0 is marked current; the rest of each list's state starts with no focused or
        // hot chip.
        list->current = i == 0 ? 1 : 0;
        list->focused = -1;
        list->hot = -1;
        HWND window = CreateWindowExW(WS_EX_CLIENTEDGE, L"Velisk.TagFlow15",
                                      i == 0 ? L"Aktuell verwendete Tags" : L"Alle Tags",
                                      WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP, 0, 0, 10, 10, dialog,
                                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(i == 0 ? IDC_CATALOG_CURRENT_TAGS
                                                                                           : IDC_CATALOG_ALL_TAGS)),
                                      instance, list);
        if (!window)
            return false;
        SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(editor->font), FALSE);
        // Each list is placed after the previous window in z-order, starting from the search
        // field, which makes the Tab order search, current tags, all tags.
        SetWindowPos(window, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        after = window;
        // The tooltip is owned by its list window. TTF_SUBCLASS makes it watch that window's mouse
        // messages itself. Its one tool covers the whole client area and starts with empty text.
        // WM_DESTROY destroys it explicitly.
        list->tooltip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                                        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window, nullptr,
                                        instance, nullptr);
        if (list->tooltip) {
            TOOLINFOW info = {};
            info.cbSize = sizeof info;
            info.uFlags = TTF_SUBCLASS;
            info.hwnd = window;
            info.uId = 1;
            info.rect = RECT{0, 0, 32767, 32767};
            info.lpszText = const_cast<wchar_t*>(L"");
            SendMessageW(list->tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
            // The maximum width is given in layout units, so long tips wrap at a width that scales
            // with the dialog font.
            SendMessageW(list->tooltip, TTM_SETMAXTIPWIDTH, 0, catalog_dlu_to_pixels(editor, kTipWidth));
        }
    }
    return true;
}

// At most the work area less a margin on each side, centred in it.
void fit_to_monitor(TagEditor* editor)
{
    // Shrinks the dialog to the work area less a margin on each side, then centres it. For
    // example, a 900x1200 window on a 1920x1040 work area at the origin, with a 12-pixel margin,
    // becomes 900x1016 at x 510, y 12.
    HWND dialog = editor->dialog;
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof monitor;
    // Without monitor information the dialog keeps its template size and position.
    if (!GetMonitorInfoW(MonitorFromWindow(dialog, MONITOR_DEFAULTTONEAREST), &monitor))
        return;
    const int margin = catalog_dlu_to_pixels(editor, kScreenMargin);
    const RECT& area = monitor.rcWork;
    RECT window;
    GetWindowRect(dialog, &window);
    int width = window.right - window.left, height = window.bottom - window.top;
    const int most_width = area.right - area.left - 2 * margin, most_height = area.bottom - area.top - 2 * margin;
    if (width > most_width)
        width = most_width;
    if (height > most_height)
        height = most_height;
    SetWindowPos(dialog, nullptr, area.left + (area.right - area.left - width) / 2,
                 area.top + (area.bottom - area.top - height) / 2, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// The editor pointer is stored before anything else so later messages can find it. The order that
// follows is: creating the chip lists, fitting to the monitor, the layout, and then the fill.
BOOL on_init(HWND dialog, TagEditor* editor)
{
    SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(editor));
    editor->dialog = dialog;
    editor->list_box = GetDlgItem(dialog, IDC_CATALOG_LIST);
    editor->combo = GetDlgItem(dialog, IDC_CATALOG_NAME);
    EnumChildWindows(dialog, ui_retranslate_child, 0);
    SetWindowTextW(dialog, title_of(editor));
    SendMessageW(editor->combo, CB_LIMITTEXT, CATALOG_NAME_MAX, 0);
    const bool tags = !editor->job.album_mode;
    SetDlgItemTextW(dialog, IDC_CATALOG_STATUS,
                    ui_tr_lookup(tags ? L"JPG: Tags im Bild speichern. Andere Formate: nur Katalog."
                                      : L"Alben enthalten nur Verweise."));
    if (tags) {
        // The chip lists use the dialog's font, with the stock GUI font as a fallback when the
        // dialog reports none.
        editor->font = reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0));
        if (!editor->font)
            editor->font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
        // The dialog is ended with IDCANCEL before any list is filled; TRUE still finishes
        // WM_INITDIALOG normally.
        if (!create_chip_lists(editor)) {
            memory_box(dialog);
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        SendDlgItemMessageW(dialog, IDC_CATALOG_SEARCH, EM_LIMITTEXT, CATALOG_NAME_MAX, 0);
        SetDlgItemTextW(dialog, IDC_CATALOG_SEARCH_LABEL, ui_tr_lookup(L"Alle Tags durchsuchen:"));
        SetDlgItemTextW(dialog, IDC_CATALOG_NOTE, ui_tr_lookup(L"Änderungen werden sofort gespeichert."));
        SetDlgItemTextW(dialog, IDC_CATALOG_ADD, ui_tr_lookup(L"Hinzufügen"));
        SetDlgItemTextW(dialog, IDC_CATALOG_REMOVE, ui_tr_lookup(L"Entfernen"));
        SetDlgItemTextW(dialog, IDOK, ui_tr_lookup(L"Schließen"));
        COMBOBOXINFO combo = {};
        combo.cbSize = sizeof combo;
        if (GetComboBoxInfo(editor->combo, &combo) && combo.hwndItem)
            SendMessageW(combo.hwndItem, EM_SETCUEBANNER, TRUE,
                         reinterpret_cast<LPARAM>(ui_tr_lookup(L"Neuer oder ausgewählter Tag")));
        // The dialog is fitted before the layout runs, so the layout uses the final client size.
        fit_to_monitor(editor);
        catalog_editor_layout(editor);
        // Replaces the shorter status text set above with the tag-mode hint.
        SetDlgItemTextW(dialog, IDC_CATALOG_STATUS,
                        ui_tr_lookup(L"Klick: hinzufügen / entfernen. Blau: allen zugewiesen; Gelb: teilweise.\n"
                                     L"JPG: Tags im Bild gespeichert. Andere Formate: nur Katalog."));
    }
    // Runs in both modes. It fills the combo box, plus the album list or the records and chips.
    catalog_fill_tag_list(dialog, editor);
    SetTimer(dialog, kProgressTimer, kProgressMs, nullptr);
    return TRUE;
}

// IDOK and IDCANCEL are handled even during a save so that closing stays possible. Every other
// command is dropped while saving.
void on_command(TagEditor* editor, int id, int code)
{
    switch (id) {
    case IDOK: on_ok(editor); return;
    case IDCANCEL: request_close(editor); return;
    default: break;
    }
    if (editor->saving)
        return;
    if (id == IDC_CATALOG_SEARCH && code == EN_CHANGE && !editor->job.album_mode) {
        // The filter text is kept in editor->search, and only the all-tags list is rebuilt, with
        // its scroll reset.
        GetDlgItemTextW(editor->dialog, IDC_CATALOG_SEARCH, editor->search, CATALOG_NAME_MAX + 1);
        catalog_tag_list_build(&editor->lists[1], true);
    } else if (id == IDC_CATALOG_LIST && code == LBN_SELCHANGE) {
        // The item data is the catalog tag index set by catalog_fill_tag_list; the album's name is
        // copied into the combo box for adding or removing.
        const LRESULT item = SendMessageW(editor->list_box, LB_GETCURSEL, 0, 0);
        if (item != LB_ERR) {
            uint32_t kind = 0;
            wchar_t* name = catalog_tag_name(static_cast<uint32_t>(SendMessageW(editor->list_box, LB_GETITEMDATA,
                                                                                static_cast<WPARAM>(item), 0)),
                                             &kind);
            if (name)
                SetWindowTextW(editor->combo, name);
            free(name);
        }
    } else if ((id == IDC_CATALOG_ADD || id == IDC_CATALOG_REMOVE) && code == BN_CLICKED) {
        start_save(editor, id == IDC_CATALOG_ADD);
    }
}

}  // namespace

// Maps 8 vertical dialog units to pixels and scales by 1/16 of that height. It falls back to 16
// pixels without a dialog or when mapping fails. For example, at 20 pixels, 14 units give
// MulDiv(14, 20, 16) = 18.
int catalog_dlu_to_pixels(const TagEditor* editor, int units)
{
    RECT r = {0, 0, 0, 8};
    if (!editor || !editor->dialog || !MapDialogRect(editor->dialog, &r) || r.bottom <= 0)
        r.bottom = 16;
    return MulDiv(units, r.bottom, 16);
}

// A qsort comparator that orders case-insensitively by name; equal names may end up in either
// order.
int catalog_compare_tag_names(const void* a, const void* b)
{
    return _wcsicmp(static_cast<const TagRecord*>(a)->name, static_cast<const TagRecord*>(b)->name);
}

// Produces, for example, "sea  (2/5)" when catalog_tag_chip_shows_counts accepts 2 carrying files
// of 5, and otherwise the bare name.
void catalog_tag_chip_text(const TagEditor* editor, const TagRecord* record, wchar_t* text, int capacity)
{
    if (catalog_tag_chip_shows_counts(record->carrying, editor->job.count))
        swprintf(text, static_cast<size_t>(capacity), L"%ls  (%u/%u)", record->name, record->carrying,
                 editor->job.count);
    else
        swprintf(text, static_cast<size_t>(capacity), L"%ls", record->name);
}

// IDOK is not in the list, so Close stays usable during a save.
void catalog_editor_enable(TagEditor* editor, bool enable)
{
    const int ids[] = {IDC_CATALOG_LIST, IDC_CATALOG_NAME, IDC_CATALOG_ADD, IDC_CATALOG_REMOVE, IDC_CATALOG_SEARCH};
    for (int id : ids) {
        HWND control = GetDlgItem(editor->dialog, id);
        if (control)
            EnableWindow(control, enable);
    }
    for (TagChipList& list : editor->lists) {
        if (list.window)
            EnableWindow(list.window, enable);
    }
}

// Works from the bottom up, placing the close row, the add row and the hint, then splitting what
// remains between the lists. With 1 unit equal to 1 pixel and a 500x600 client, close_y is 558,
// row_y 522, hint_y 470, list_top 94 and free_height 330.
void catalog_editor_layout(TagEditor* editor)
{
    if (editor->job.album_mode)
        return;
    HWND dialog = editor->dialog;
    RECT client;
    GetClientRect(dialog, &client);
    auto u = [editor](int n) { return catalog_dlu_to_pixels(editor, n); };
    const int m = u(kMargin), g = u(kGap), t = u(kText), c = u(kControl), button = u(kButton);
    const int w = client.right - 2 * m;
    place(dialog, IDC_CATALOG_SEARCH_LABEL, m, m, w, t);
    place(dialog, IDC_CATALOG_SEARCH, m, m + t, w, c);
    const int header_y = m + t + c + g;
    place(dialog, IDC_CATALOG_CURRENT_HEADER, m, header_y, w, t);
    const int close_y = client.bottom - m - c;
    const int row_y = close_y - g - c;
    const int hint_y = row_y - g - 2 * t;
    const int list_top = header_y + t;
    // Besides the current list, the free height must hold the all-tags header and the gaps around
    // it.
    const int free_height = hint_y - g - list_top - t - 2 * g;
    const int current = catalog_tag_current_list_height(free_height, u(kCurrentList), u(kCurrentThreshold), t);
    place_window(editor->lists[0].window, m, list_top, w, current);
    const int all_header = list_top + current + g;
    place(dialog, IDC_CATALOG_ALL_HEADER, m, all_header, w, t);
    // The all-tags list takes what is left, but never less than one text height.
    int all_height = hint_y - g - (all_header + t);
    if (all_height < t)
        all_height = t;
    place_window(editor->lists[1].window, m, all_header + t, w, all_height);
    place(dialog, IDC_CATALOG_STATUS, m, hint_y, w, 2 * t);
    // The combo box gets what remains after two buttons and their gaps; 472 wide gives 256.
    const int combo_width = w - 2 * (button + g);
    // The combo box's height includes its drop-down list.
    place(dialog, IDC_CATALOG_NAME, m, row_y, combo_width, c + u(kComboDrop));
    place(dialog, IDC_CATALOG_ADD, m + combo_width + g, row_y, button, c);
    place(dialog, IDC_CATALOG_REMOVE, m + combo_width + g + button + g, row_y, button, c);
    place(dialog, IDC_CATALOG_NOTE, m, close_y, w - button - g, c);
    place(dialog, IDOK, client.right - m - button, close_y, button, c);
    // Everything is repainted with erase because controls moved.
    InvalidateRect(dialog, nullptr, TRUE);
}

// Album mode fills the list box with the albums the selection carries. Tag mode rebuilds the
// sorted records and both chip lists.
void catalog_fill_tag_list(HWND dialog, TagEditor* editor)
{
    const TagSaveJob* job = &editor->job;
    const uint32_t kind = job->album_mode ? CATALOG_KIND_ALBUM : CATALOG_KIND_TAG;
    uint32_t* indices = nullptr;
    uint32_t count = 0;
    wchar_t** names = names_of_kind(kind, &indices, &count);
    if (!names) {
        memory_box(dialog);
        return;
    }
    SendMessageW(editor->combo, CB_RESETCONTENT, 0, 0);
    for (uint32_t i = 0; i < count; ++i)
        SendMessageW(editor->combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(names[i]));
    if (job->album_mode) {
        SendMessageW(editor->list_box, LB_RESETCONTENT, 0, 0);
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t carrying = catalog_count_selected_with_tag(job->paths, job->count, indices[i]);
            // Only albums that at least one selected file belongs to are listed.
            if (carrying == 0)
                continue;
            wchar_t line[300];
            swprintf(line, 300, L"%ls  (%u/%u)", names[i], carrying, job->count);
            const LRESULT item = SendMessageW(editor->list_box, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line));
            // The catalog index is stored per line for LBN_SELCHANGE in on_command.
            if (item >= 0)
                SendMessageW(editor->list_box, LB_SETITEMDATA, static_cast<WPARAM>(item), indices[i]);
        }
    } else {
        // The focused tags are read before the records are replaced, because focused_tag looks
        // them up in the old records.
        const int64_t focus[2] = {focused_tag(editor, &editor->lists[0]), focused_tag(editor, &editor->lists[1])};
        // Nothing is allocated for an empty kind. If allocation fails, the old records and chips
        // stay in place.
        auto* records = count ? static_cast<TagRecord*>(calloc(count, sizeof(TagRecord))) : nullptr;
        if (count && !records) {
            memory_box(dialog);
        } else {
            for (uint32_t i = 0; i < count; ++i) {
                records[i].tag = indices[i];
                records[i].carrying = catalog_count_selected_with_tag(job->paths, job->count, indices[i]);
                // calloc zeroed the name, so the terminator at index 255 survives even when
                // wcsncpy truncates.
                wcsncpy(records[i].name, names[i], 255);
            }
            if (count)
                qsort(records, count, sizeof(TagRecord), catalog_compare_tag_names);
            free(editor->records);
            editor->records = records;
            editor->record_count = count;
            for (int i = 0; i < 2; ++i) {
                catalog_tag_list_build(&editor->lists[i], true);
                restore_focus(editor, &editor->lists[i], focus[i]);
            }
        }
    }
    catalog_free_paths(names, count);
    free(indices);
    // The combo text is cleared after every refill, including the refill after a save.
    SetWindowTextW(editor->combo, L"");
}

INT_PTR CALLBACK catalog_tag_editor_dlg_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    // The TagEditor arrives as the creation parameter.
    if (message == WM_INITDIALOG)
        return on_init(dialog, reinterpret_cast<TagEditor*>(lparam));
    TagEditor* editor = editor_of(dialog);
    if (!editor)
        return FALSE;
    switch (message) {
    case WM_COMMAND: on_command(editor, LOWORD(wparam), HIWORD(wparam)); return TRUE;
    case WM_CLOSE: request_close(editor); return TRUE;
    case WM_TIMER:
        if (wparam == kProgressTimer)
            on_timer(editor);
        return TRUE;
    case CATALOG_MSG_TAG_SAVE_DONE: on_save_done(editor); return TRUE;
    // Album mode has no runtime layout; catalog_editor_layout returns at once for it.
    case WM_SIZE:
        catalog_editor_layout(editor);
        return TRUE;
    // A minimum size is enforced only in tag mode.
    case WM_GETMINMAXINFO:
        if (!editor->job.album_mode) {
            auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
            info->ptMinTrackSize.x = catalog_dlu_to_pixels(editor, kMinWidth);
            info->ptMinTrackSize.y = catalog_dlu_to_pixels(editor, kMinHeight);
        }
        return TRUE;
    // The tooltips are destroyed and their handles cleared here; the timer is killed so no tick
    // reaches a closing dialog.
    case WM_DESTROY:
        KillTimer(dialog, kProgressTimer);
        for (TagChipList& list : editor->lists) {
            if (list.tooltip)
                DestroyWindow(list.tooltip);
            list.tooltip = nullptr;
        }
        return TRUE;
    default: return FALSE;
    }
}

// Returns at once for an empty selection. The paths are not copied, so the caller's array must
// stay valid until this modal call returns.
void catalog_tag_dialog(HWND owner, const wchar_t* const* paths, uint32_t count, int album_mode)
{
    if (!paths || count == 0)
        return;
    // The scan would write the catalog beside the editor's thread.
    catalog_stop_scan();
    if (!catalog_open()) {
        catalog_error_box(owner);
        return;
    }
    // Zeroed memory leaves the handles, records, thread and flags null or zero, which the first
    // fill and the thread check rely on.
    auto* editor = static_cast<TagEditor*>(calloc(1, sizeof(TagEditor)));
    if (!editor) {
        ui_message_box_tr(owner, L"Nicht genügend Speicher für die Tag-Auswahl.", L"Velisk", MB_OK | MB_ICONERROR);
        return;
    }
    editor->job.paths = paths;
    editor->job.count = count;
    editor->job.album_mode = album_mode ? 1 : 0;
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    ui_modal_dialog_box(instance, MAKEINTRESOURCEW(album_mode ? IDD_CATALOG_ALBUMS : IDD_CATALOG_TAGS), owner,
                        catalog_tag_editor_dlg_proc, reinterpret_cast<LPARAM>(editor));
    // The dialog ends only with no save running; a failed start leaves none.
    if (editor->job.thread) {
        // Waits for a save thread whose handle on_save_done never closed, then closes it before
        // the editor is freed.
        WaitForSingleObject(editor->job.thread, INFINITE);
        CloseHandle(editor->job.thread);
    }
    free(editor->records);
    free(editor);
}
