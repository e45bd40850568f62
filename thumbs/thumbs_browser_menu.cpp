// The browser's two context menus: on the tree (load a folder with or
// without its sub-folders, retry failed video previews, refresh an album)
// and on the list (tags, albums, batch work, output, select all), both with
// Refresh.
#include <windows.h>
#include <commctrl.h>

#include <cstdlib>
#include <cstring>

#include "batch/batch_browser.h"
#include "catalog/catalog.h"
#include "catalog/catalog_tags_dialog.h"
#include "catalog/catalog_tree.h"
#include "core/ui_text.h"
#include "print/print_selection.h"
#include "thumbs/thumbcache.h"
#include "thumbs/thumbs_browser.h"
#include "thumbs/thumbs_browser_menu.h"
#include "thumbs/thumbs_browser_state.h"
#include "thumbs/thumbs_grid.h"
#include "thumbs/thumbs_pool.h"

namespace {

// Command ids of both menus, each tracked on its own. 0 stays free for a dismissed menu, and
// MENU_REFRESH is shared by both.
enum : UINT {
    TREE_ALL_SUBFOLDERS = 1,
    TREE_THIS_FOLDER = 2,
    TREE_RETRY_VIDEOS = 6,
    TREE_REFRESH_ALBUM = 10,
    LIST_CONVERT = 1,
    LIST_INDEX_SHEET = 2,
    LIST_PDF = 3,
    LIST_TIFF = 4,
    LIST_SELECT_ALL = 5,
    LIST_RENAME = 7,
    LIST_TAGS = 8,
    LIST_ALBUMS = 9,
    MENU_REFRESH = 11,
};
// More than this many selected paths makes the output commands do nothing.
constexpr uint32_t kOutputMax = 100000;

// When set, it replaces TrackPopupMenu: it gets the menu and the point and returns the chosen id.
ThumbMenuTracker g_tracker = nullptr;

UINT track(HMENU menu, HWND owner, POINT at)
{
    if (g_tracker)
        return g_tracker(menu, at);
    // TPM_RETURNCMD returns the chosen id, or 0 when dismissed; TPM_NONOTIFY sends no WM_COMMAND.
    return static_cast<UINT>(
        TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, at.x, at.y, 0, owner, nullptr));
}

// Where the menu opens: at the cursor, or from the keyboard 20 pixels inside
// the control's top-left corner.
POINT menu_point(HWND control, LPARAM lparam, bool* from_mouse)
{
    // The short casts keep negative coordinates on monitors left of or above the primary one. An
    // lparam of -1 means the menu was opened from the keyboard.
    POINT at = {static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
    *from_mouse = lparam != static_cast<LPARAM>(-1);
    if (!*from_mouse) {
        at = {20, 20};
        ClientToScreen(control, &at);
    }
    return at;
}

// Heap copies of the selected paths, in list order; null when memory runs out.
wchar_t** copy_selection(HWND list, uint32_t* count)
{
    // The loop stops after `selected` copies or when no selected row remains. Rows without a path
    // are skipped, so count may end below `selected`.
    const int32_t selected = static_cast<int32_t>(SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0));
    *count = 0;
    if (selected <= 0)
        return nullptr;
    wchar_t** paths = static_cast<wchar_t**>(std::calloc(static_cast<size_t>(selected), sizeof(wchar_t*)));
    if (!paths)
        return nullptr;
    int index = -1;
    while (*count < static_cast<uint32_t>(selected) &&
           (index = static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(index), LVNI_SELECTED))) >= 0) {
        LVITEMW it = {};
        it.mask = LVIF_PARAM;
        it.iItem = index;
        if (!SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it)) || !it.lParam)
            continue;
        const wchar_t* path = reinterpret_cast<const wchar_t*>(it.lParam);
        const size_t units = std::wcslen(path) + 1;
        wchar_t* copy = static_cast<wchar_t*>(std::malloc(units * sizeof(wchar_t)));
        if (!copy) {
            // On an allocation failure, the copies made so far are freed along with the array.
            thumbs_free_selection(paths, *count);
            *count = 0;
            return nullptr;
        }
        std::memcpy(copy, path, units * sizeof(wchar_t));
        paths[(*count)++] = copy;
    }
    return paths;
}

void run_list_command(ThumbBrowser* b, UINT command)
{
    // Refused with no selection, during a scan or an insertion, or while the viewer window is not
    // free.
    if (SendMessageW(b->list, LVM_GETSELECTEDCOUNT, 0, 0) <= 0 || b->session.scanning || b->inserting ||
        !thumbs_viewer_window_free())
        return;
    uint32_t count = 0;
    wchar_t** paths = copy_selection(b->list, &count);
    if (!paths) {
        ui_message_box_tr(b->window, L"Nicht genügend Speicher für die Auswahl.", L"Thumbnails", MB_OK | MB_ICONERROR);
        return;
    }
    const wchar_t* const* list = paths;
    const bool viewer = b->viewer && IsWindow(b->viewer);
    // The viewer is disabled while the command runs and enabled again afterwards.
    if (viewer)
        EnableWindow(b->viewer, FALSE);
    switch (command) {
    case LIST_TAGS:
    case LIST_ALBUMS:
        // The editor is the only catalog writer while it is open.
        catalog_stop_scan();
        if (catalog_open())
            catalog_tag_dialog(b->window, list, count, command == LIST_ALBUMS ? 1 : 0);
        else
            catalog_error_box(b->window);
        // The tree is refilled whether or not the catalog opened.
        catalog_tree_fill();
        break;
    case LIST_RENAME: batch_rename_selected(b->window, b->folder, list, count); break;
    case LIST_CONVERT: batch_convert_selected(b->window, b->folder, list, count); break;
    case LIST_INDEX_SHEET:
    case LIST_PDF:
    case LIST_TIFF:
        if (count <= kOutputMax)
            print_output_selected(b->window, b->instance, list, count,
                                  command == LIST_INDEX_SHEET ? PRINT_SELECTION_INDEX_SHEET
                                  : command == LIST_PDF       ? PRINT_SELECTION_PDF
                                                              : PRINT_SELECTION_TIFF);
        break;
    default: break;
    }
    if (viewer)
        EnableWindow(b->viewer, TRUE);
    thumbs_free_selection(paths, count);
    // Afterwards an album view is reloaded through the catalog; a folder view is rebuilt.
    if (!b->folder_mode && b->album_id >= 0)
        catalog_open_album(static_cast<uint32_t>(b->album_id));
    else
        thumbs_rebuild_list(b);
}

void list_menu(ThumbBrowser* b, LPARAM lparam)
{
    bool from_mouse = false;
    const POINT at = menu_point(b->list, lparam, &from_mouse);
    // A right-click on an unselected item makes it the only selected and focused item; a click on
    // a selected item keeps the selection.
    if (from_mouse) {
        LVHITTESTINFO hit = {};
        hit.pt = at;
        ScreenToClient(b->list, &hit.pt);
        const int index = static_cast<int>(SendMessageW(b->list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
        if (index >= 0 && !(SendMessageW(b->list, LVM_GETITEMSTATE, static_cast<WPARAM>(index), LVIS_SELECTED) & LVIS_SELECTED)) {
            LVITEMW none = {};
            none.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
            // Item -1 applies the state to every row; state 0 clears it.
            SendMessageW(b->list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&none));
            LVITEMW one = none;
            one.state = LVIS_SELECTED | LVIS_FOCUSED;
            SendMessageW(b->list, LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&one));
        }
    }
    HMENU menu = CreatePopupMenu();
    if (!menu)
        return;
    // Entries are grayed under the same conditions run_list_command refuses, apart from the viewer
    // check.
    const bool usable = SendMessageW(b->list, LVM_GETSELECTEDCOUNT, 0, 0) > 0 && !b->session.scanning && !b->inserting;
    const UINT state = MF_STRING | (usable ? 0 : MF_GRAYED);
    ui_append_menu_tr(menu, state, LIST_TAGS, L"Tags bearbeiten...");
    ui_append_menu_tr(menu, state, LIST_ALBUMS, L"Zu virtuellen Alben hinzufügen / entfernen...");
    ui_append_menu_tr(menu, state, LIST_RENAME, L"Batch-Umbenennung mit ausgewählten Dateien...");
    ui_append_menu_tr(menu, state, LIST_CONVERT, L"Batch-Konvertierung mit ausgewählten Bildern...");
    ui_append_menu_tr(menu, state, LIST_INDEX_SHEET, L"Index-Print mit ausgewählten Bildern...");
    ui_append_menu_tr(menu, state, LIST_PDF, L"Mehrseitige PDF mit ausgewählten Bildern...");
    ui_append_menu_tr(menu, state, LIST_TIFF, L"Mehrseitige TIFF mit ausgewählten Bildern...");
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    ui_append_menu_tr(menu, MF_STRING, LIST_SELECT_ALL, L"Alle auswählen");
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    ui_append_menu_tr(menu, MF_STRING, MENU_REFRESH, L"Aktualisieren\tF5");
    const UINT command = track(menu, b->window, at);
    DestroyMenu(menu);
    switch (command) {
    case 0: break;
    case LIST_SELECT_ALL: {
        LVITEMW all = {};
        all.stateMask = LVIS_SELECTED;
        all.state = LVIS_SELECTED;
        SendMessageW(b->list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&all));
        break;
    }
    case MENU_REFRESH: thumbs_refresh_tree(); break;
    default: run_list_command(b, command); break;
    }
}

void tree_menu(ThumbBrowser* b, LPARAM lparam)
{
    bool from_mouse = false;
    const POINT at = menu_point(b->tree, lparam, &from_mouse);
    HTREEITEM item = nullptr;
    // A mouse click selects the item under the cursor; the keyboard uses the caret item.
    if (from_mouse) {
        TVHITTESTINFO hit = {};
        hit.pt = at;
        ScreenToClient(b->tree, &hit.pt);
        item = reinterpret_cast<HTREEITEM>(SendMessageW(b->tree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
        if (item)
            SendMessageW(b->tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
    } else {
        item = reinterpret_cast<HTREEITEM>(SendMessageW(b->tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
    }
    wchar_t text[32] = {};
    TVITEMW it = {};
    it.mask = TVIF_PARAM | TVIF_TEXT;
    it.hItem = item;
    it.pszText = text;
    // Only lParam is used; the text buffer is small.
    it.cchTextMax = 32;
    if (item)
        SendMessageW(b->tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it));
    const wchar_t* path = item ? reinterpret_cast<const wchar_t*>(it.lParam) : nullptr;
    const bool catalog_node = path && catalog_is_tree_path(path);
    HMENU menu = CreatePopupMenu();
    if (!menu)
        return;
    if (catalog_node) {
        ui_append_menu_tr(menu, MF_STRING, TREE_REFRESH_ALBUM, L"Album aktualisieren");
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    } else if (path) {
        ui_append_menu_tr(menu, MF_STRING, TREE_ALL_SUBFOLDERS, L"Thumbnails aus allen Unterordnern laden");
        ui_append_menu_tr(menu, MF_STRING, TREE_THIS_FOLDER, L"Nur diesen Ordner laden");
        ui_append_menu_tr(menu, MF_STRING, TREE_RETRY_VIDEOS, L"Fehlgeschlagene Video-Vorschauen erneut versuchen");
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    }
    ui_append_menu_tr(menu, MF_STRING, MENU_REFRESH, L"Aktualisieren\tF5");
    const UINT command = track(menu, b->window, at);
    DestroyMenu(menu);
    // The path belongs to the tree item; the commands below may rebuild it.
    wchar_t* folder = nullptr;
    if (path) {
        const size_t units = std::wcslen(path) + 1;
        folder = static_cast<wchar_t*>(std::malloc(units * sizeof(wchar_t)));
        if (folder)
            std::memcpy(folder, path, units * sizeof(wchar_t));
    }
    switch (command) {
    case TREE_ALL_SUBFOLDERS:
        if (folder)
            thumbs_start_search(b, folder, 1);
        break;
    case TREE_THIS_FOLDER:
        if (folder)
            thumbs_start_search(b, folder, 0);
        break;
    case TREE_RETRY_VIDEOS:
        if (folder) {
            // The fallback timer stops, the pending batch is dropped and the session is cancelled
            // before failures are cleared and the folder is rescanned.
            KillTimer(b->window, THUMBS_TIMER_FALLBACK);
            thumbs_drop_pending_batch();
            thumbs_session_cancel(&b->session);
            thumbcache_retry_failed_videos(folder);
            thumbs_start_search(b, folder, 0);
        }
        break;
    case TREE_REFRESH_ALBUM:
        if (folder && catalog_is_tree_path(folder))
            catalog_refresh_album(static_cast<uint32_t>(std::wcstoul(folder + 10, nullptr, 10)));
        break;
    case MENU_REFRESH: thumbs_refresh_tree(); break;
    default: break;
    }
    std::free(folder);
}

}  // namespace

void thumbs_free_selection(wchar_t** paths, uint32_t count)
{
    // A null array frees nothing but itself.
    for (uint32_t i = 0; paths && i < count; ++i)
        std::free(paths[i]);
    std::free(paths);
}

void thumbs_on_context_menu(ThumbBrowser* b, HWND control, LPARAM lparam)
{
    // No menu opens while the viewer window is not free.
    if (!thumbs_viewer_window_free())
        return;
    if (control == b->tree)
        tree_menu(b, lparam);
    else if (control == b->list)
        list_menu(b, lparam);
}

// Null restores TrackPopupMenu.
void thumbs_set_menu_tracker(ThumbMenuTracker tracker) { g_tracker = tracker; }
