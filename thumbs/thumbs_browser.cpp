// The thumbnail browser window: folder tree, search field, date switch,
// thumbnail list and cache controls; its messages and timers. The list flow
// (scan, hand-over, rebuild, thumbnails) is in thumbs_browser_list.cpp.
#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>
#include <knownfolders.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "catalog/catalog.h"
#include "catalog/catalog_scan.h"
#include "catalog/catalog_tree.h"
#include "core/file_drive_names.h"
#include "core/settings.h"
#include "core/ui_dpi.h"
#include "core/ui_text.h"
#include "core/ui_window_identity.h"
#include "thumbs/thumbcache_commands.h"
#include "thumbs/thumbcache_load.h"
#include "thumbs/thumbs_browser.h"
#include "thumbs/thumbs_browser_menu.h"
#include "thumbs/thumbs_browser_state.h"
#include "thumbs/thumbs_grid.h"
#include "thumbs/thumbs_hover.h"
#include "thumbs/thumbs_pool.h"
#include "viewer/clip_dragout.h"
#include "viewer/viewer_open.h"
#include "viewer/viewer_wnd.h"
#include "video/video_extension.h"
#include "video/video_window.h"

// The single browser's state. It is allocated with calloc in thumbs_open_browser and freed on
// WM_NCDESTROY, and browser_proc reads it for every message, so at most one browser window works
// at a time.
ThumbBrowser* g_thumbs_browser = nullptr;

namespace {

// register_class checks whether this class already exists and only registers it when it does not.
const wchar_t kClass[] = L"VELISK_THUMBNAILS_V01";
const COLORREF kGrey = RGB(192, 192, 192);
// Null means a double-click opens the file through thumbs_open_selected.
ThumbOpenRoutine g_open_routine = nullptr;

struct StandardFolder {
    const GUID* id;
    const wchar_t* label;
};
// Index i here matches b->standard_nodes[i]. The German labels pass through ui_tr when they are
// inserted and again in thumbs_retranslate.
const StandardFolder kStandardFolders[5] = {
    {&FOLDERID_Desktop, L"Desktop"}, {&FOLDERID_Documents, L"Dokumente"}, {&FOLDERID_Pictures, L"Bilder"},
    {&FOLDERID_Music, L"Musik"},     {&FOLDERID_Videos, L"Videos"},
};

// Returns a malloc'd copy including the terminator, or null when allocation fails; tree paths made
// this way are released with std::free in TVN_DELETEITEM.
wchar_t* copy_text(const wchar_t* text)
{
    const size_t units = std::wcslen(text) + 1;
    wchar_t* copy = static_cast<wchar_t*>(std::malloc(units * sizeof(wchar_t)));
    if (copy)
        std::memcpy(copy, text, units * sizeof(wchar_t));
    return copy;
}

// A tree item's lParam holds its own path copy. Tags and albums roots and the empty dummy children
// have none, so a null result is also how a dummy is recognised.
const wchar_t* item_path(HWND tree, HTREEITEM item)
{
    TVITEMW it = {};
    it.mask = TVIF_PARAM;
    it.hItem = item;
    return item && SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it))
               ? reinterpret_cast<const wchar_t*>(it.lParam)
               : nullptr;
}

// Hidden, system and reparse-point folders (such as junctions) are left out, as are the "." and
// ".." entries.
bool is_listed_folder(const WIN32_FIND_DATAW& found)
{
    return (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !(found.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_REPARSE_POINT)) &&
           std::wcscmp(found.cFileName, L".") != 0 && std::wcscmp(found.cFileName, L"..") != 0;
}

// Calls visit for every listed sub-folder until it returns false.
template <typename Visit>
void for_each_subfolder(const wchar_t* folder, Visit visit)
{
    // 32768 wide characters is the longest path Windows accepts; the same bound is used for every
    // path buffer in this file.
    wchar_t pattern[32768];
    if (!thumbs_search_pattern_path(folder, pattern, 32768))
        return;
    WIN32_FIND_DATAW found;
    // Asking for directories only does not rule out files, so is_listed_folder still tests the
    // directory attribute of each result.
    HANDLE find = FindFirstFileExW(pattern, FindExInfoBasic, &found, FindExSearchLimitToDirectories, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        if (is_listed_folder(found) && !visit(found.cFileName))
            break;
    } while (FindNextFileW(find, &found));
    FindClose(find);
}

bool thumbs_folder_has_subfolders(const wchar_t* folder)
{
    bool any = false;
    // Returning false at the first listed sub-folder means at most one match is read.
    for_each_subfolder(folder, [&](const wchar_t*) {
        any = true;
        return false;
    });
    return any;
}

// Inserts one tree item that owns a copy of path. If the insert fails, the copy is freed here;
// otherwise TVN_DELETEITEM frees it. A folder with sub-folders gets an empty dummy child with no
// path, so the tree shows an expand button before the folder is ever listed.
HTREEITEM add_tree_item(HWND tree, HTREEITEM parent, const wchar_t* text, const wchar_t* path, bool sorted)
{
    TVINSERTSTRUCTW insert = {};
    insert.hParent = parent;
    insert.hInsertAfter = sorted ? TVI_SORT : TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_PARAM;
    insert.item.pszText = const_cast<wchar_t*>(text);
    wchar_t* copy = path ? copy_text(path) : nullptr;
    insert.item.lParam = reinterpret_cast<LPARAM>(copy);
    HTREEITEM item = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
    if (!item) {
        std::free(copy);
        return nullptr;
    }
    if (path && thumbs_folder_has_subfolders(path)) {
        insert.hParent = item;
        insert.item.mask = TVIF_TEXT;
        insert.item.pszText = const_cast<wchar_t*>(L"");
        SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert));
    }
    return item;
}

// Lists the folder of item into its children once (the dummy child goes).
void thumbs_tree_enum_folders(HWND tree, HTREEITEM item)
{
    const wchar_t* folder = item_path(tree, item);
    if (!folder)
        return;
    // A first child that has a path means the folder was already listed, so repeated expansion
    // does nothing. A first child without a path is the dummy and is deleted before listing.
    HTREEITEM first = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item)));
    if (first && item_path(tree, first))
        return;
    if (first)
        SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(first));
    // Sub-folders are inserted sorted, and a name whose joined path does not fit is skipped. The
    // lambda returns true so every sub-folder is visited.
    for_each_subfolder(folder, [&](const wchar_t* name) {
        wchar_t path[32768];
        if (thumbs_join_path(folder, name, path, 32768))
            add_tree_item(tree, item, name, path, true);
        return true;
    });
}

void fill_tree_roots(ThumbBrowser* b)
{
    // The Tags and albums roots carry no path, so selecting them starts no folder load in
    // on_notify.
    b->tags_node = add_tree_item(b->tree, TVI_ROOT, ui_tr(L"Tags"), nullptr, false);
    b->albums_node = add_tree_item(b->tree, TVI_ROOT, ui_tr(L"Virtuelle Alben"), nullptr, false);
    catalog_tree_fill();
    for (int i = 0; i < 5; ++i) {
        wchar_t* path = nullptr;
        // path is freed whether or not the call succeeded; CoTaskMemFree accepts null.
        if (SUCCEEDED(SHGetKnownFolderPath(*kStandardFolders[i].id, 0, nullptr, &path)) && path)
            b->standard_nodes[i] = add_tree_item(b->tree, TVI_ROOT, ui_tr(kStandardFolders[i].label), path, false);
        CoTaskMemFree(path);
    }
    wchar_t drives[1024];
    // The drive list is a run of strings ending in an empty one, such as "C:\" then "D:\". A
    // return of 0 means failure, and a return above 1023 is the size that would have been needed,
    // so nothing is added in either case.
    const DWORD length = GetLogicalDriveStringsW(1023, drives);
    if (length == 0 || length > 1023)
        return;
    for (const wchar_t* drive = drives; *drive; drive += std::wcslen(drive) + 1)
        add_tree_item(b->tree, TVI_ROOT, drive, drive, false);
}

// Null on either side never matches; otherwise the comparison is ordinal and ignores case.
bool same_path(const wchar_t* a, const wchar_t* b) { return a && b && thumbs_ordinal_nocase(a, b) == 0; }

// Follows the start folder down from its drive's root item, listing each
// level, and selects the deepest match.
void select_start_folder(ThumbBrowser* b, const wchar_t* start)
{
    // A start needs more than a drive letter and colon: "C:" returns here, while "C:\" goes on
    // with an empty rest and selects the drive item.
    if (std::wcslen(start) <= 2)
        return;
    // The drive root is rebuilt from the first two characters. For example, "D:\Fotos\2020" gives
    // "D:\". A start that is no drive path matches no root item and returns.
    const wchar_t root[4] = {start[0], start[1], L'\\', 0};
    HTREEITEM item = reinterpret_cast<HTREEITEM>(SendMessageW(b->tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
    while (item && !same_path(item_path(b->tree, item), root))
        item = reinterpret_cast<HTREEITEM>(SendMessageW(b->tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)));
    if (!item)
        return;
    HTREEITEM deepest = item;
    wchar_t accumulated[32768];
    std::wcscpy(accumulated, root);
    const wchar_t* rest = start + 3;
    // Each component between separators is joined to the path so far, and the matching child is
    // searched for under the deepest item found. For "D:\Fotos\2020" the steps are "Fotos" and
    // then "2020".
    while (*rest) {
        const wchar_t* end = rest;
        while (*end && *end != L'\\' && *end != L'/')
            ++end;
        // Doubled separators give empty components, which are skipped.
        if (end > rest) {
            wchar_t name[32768];
            std::wmemcpy(name, rest, static_cast<size_t>(end - rest));
            name[end - rest] = 0;
            wchar_t next[32768];
            if (!thumbs_join_path(accumulated, name, next, 32768))
                break;
            std::wcscpy(accumulated, next);
            // Children are only listed on demand, so the current item is listed and expanded
            // before its children are searched.
            thumbs_tree_enum_folders(b->tree, deepest);
            SendMessageW(b->tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(deepest));
            HTREEITEM child = reinterpret_cast<HTREEITEM>(
                SendMessageW(b->tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(deepest)));
            while (child && !same_path(item_path(b->tree, child), accumulated))
                child = reinterpret_cast<HTREEITEM>(
                    SendMessageW(b->tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(child)));
            // A component with no tree item (hidden, gone, or too long to join) stops the descent;
            // the deepest match so far is selected.
            if (!child)
                break;
            deepest = child;
        }
        rest = *end ? end + 1 : end;
    }
    // Selecting the item sends TVN_SELCHANGED, which loads that folder through
    // thumbs_select_folder.
    SendMessageW(b->tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(deepest));
    SendMessageW(b->tree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(deepest));
}

// The viewer's path when a folder; else its folder part; else the current
// directory, or "C:\".
void start_folder(const wchar_t* viewer_path, wchar_t* out)
{
    // out must hold 32768 wide characters.
    if (viewer_path && *viewer_path) {
        const DWORD attributes = GetFileAttributesW(viewer_path);
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
            std::wcslen(viewer_path) < 32768) {
            std::wcscpy(out, viewer_path);
            return;
        }
        const wchar_t* cut = nullptr;
        for (const wchar_t* p = viewer_path; *p; ++p)
            if (*p == L'\\' || *p == L'/')
                cut = p;
        // The folder part ends at the last separator. "C:\pic.jpg" cuts at index 2, and since a
        // drive root keeps its backslash, the result is "C:\".
        if (cut && cut - viewer_path < 32760) {
            size_t length = static_cast<size_t>(cut - viewer_path);
            if (length == 2 && viewer_path[1] == L':')
                ++length;  // a drive root keeps its backslash
            std::wmemcpy(out, viewer_path, length);
            out[length] = 0;
            return;
        }
    }
    // A return of 32768 or more is the size that would have been needed, meaning the directory did
    // not fit, so it counts as a failure like 0.
    const DWORD length = GetCurrentDirectoryW(32768, out);
    if (length == 0 || length >= 32768)
        std::wcscpy(out, L"C:\\");
}

HWND make_child(ThumbBrowser* b, DWORD ex_style, const wchar_t* cls, const wchar_t* text, DWORD style, int id)
{
    // Each child starts at 10 x 10 at the origin; on_size gives it its place.
    HWND child = ui_create_window_tr(ex_style, cls, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 10, 10, b->window,
                                     reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), b->instance, nullptr);
    if (child)
        SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
    return child;
}

void style_list(ThumbBrowser* b)
{
    const DWORD ex = LVS_EX_DOUBLEBUFFER | LVS_EX_LABELTIP;
    SendMessageW(b->list, LVM_SETEXTENDEDLISTVIEWSTYLE, ex, ex);
    SendMessageW(b->list, LVM_SETBKCOLOR, 0, kGrey);
    SendMessageW(b->list, LVM_SETTEXTBKCOLOR, 0, kGrey);
    SendMessageW(b->list, LVM_SETTEXTCOLOR, 0, RGB(0, 0, 0));
}

// Builds the controls and starts the production pool. It returns false when any control could not
// be made, and WM_CREATE then refuses the window. scanning starts at 1 (see thumbs_open_browser)
// and album_id at -1, meaning no album.
bool on_create(HWND window, ThumbBrowser* b)
{
    b->window = window;
    b->session.window = window;
    b->session.scanning = 1;
    b->album_id = -1;
    b->folder_mode = 1;
    b->fill.focused_item = -1;
    b->path_label = make_child(b, WS_EX_CLIENTEDGE, L"STATIC", L"", SS_LEFTNOWORDWRAP, THUMBS_ID_PATH);
    b->search = make_child(b, WS_EX_CLIENTEDGE, L"EDIT", L"", WS_TABSTOP | ES_AUTOHSCROLL, THUMBS_ID_SEARCH);
    SendMessageW(b->search, EM_LIMITTEXT, THUMBS_SEARCH_TEXT_MAX, 0);
    SendMessageW(b->search, EM_SETCUEBANNER, TRUE, reinterpret_cast<LPARAM>(ui_tr(L"Suche")));
    thumbs_search_edit_attach(b->search, thumbs_apply_search, b);
    b->sort_date = make_child(b, 0, L"BUTTON", L"Nach Datum sortieren (neueste zuerst)", WS_TABSTOP | BS_AUTOCHECKBOX,
                              THUMBS_ID_SORT_DATE);
    // The date sort choice is read from the settings and written back whenever the checkbox
    // changes.
    b->by_date = settings_read_dword(L"ThumbnailSortDate", 0) ? 1 : 0;
    SendMessageW(b->sort_date, BM_SETCHECK, b->by_date ? BST_CHECKED : BST_UNCHECKED, 0);
    b->tree = make_child(b, WS_EX_CLIENTEDGE, WC_TREEVIEWW, L"",
                         WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS,
                         THUMBS_ID_TREE);
    SendMessageW(b->tree, TVM_SETBKCOLOR, 0, kGrey);
    SendMessageW(b->tree, TVM_SETTEXTCOLOR, 0, RGB(0, 0, 0));
    b->list = thumbs_grid_create(window, nullptr, 0);
    b->cache_subfolders = make_child(b, 0, L"BUTTON", L"Vorschauen mit Unterordnern speichern", BS_AUTOCHECKBOX,
                                     THUMBS_ID_CACHE_SUBFOLDERS);
    b->cache_in_folder = make_child(b, 0, L"BUTTON", L"Cache-Datei im Bildordner speichern", BS_AUTOCHECKBOX,
                                    THUMBS_ID_CACHE_IN_FOLDER);
    b->cache_status = make_child(b, 0, L"STATIC", L"Cache ausgeschaltet", SS_PATHELLIPSIS, -1);
    b->cache_sizes = make_child(b, 0, L"STATIC", L"", 0, -1);
    b->cache_delete = make_child(b, 0, L"BUTTON", L"Cache löschen", BS_PUSHBUTTON, THUMBS_ID_CACHE_DELETE);
    b->cache_compact = make_child(b, 0, L"BUTTON", L"Bereinigen", BS_PUSHBUTTON, THUMBS_ID_CACHE_COMPACT);
    if (!b->path_label || !b->search || !b->sort_date || !b->tree || !b->list || !b->cache_subfolders ||
        !b->cache_in_folder || !b->cache_status || !b->cache_sizes || !b->cache_delete || !b->cache_compact)
        return false;
    // Once a second the cache status is redrawn and the catalog tree or title brought up to date
    // (see on_timer).
    SetTimer(window, THUMBS_TIMER_CACHE_STATUS, 1000, nullptr);
    const ThumbCacheControls c = {b->cache_subfolders, b->cache_in_folder, b->cache_delete, b->cache_compact,
                                  b->cache_status};
    thumbcache_status_text(&c, 0);
    thumbs_hover_attach(b->list);
    style_list(b);
    thumbs_load_settings();
    b->colour_mode = thumbs_colour_mode();
    b->search_text[0] = 0;
    // The pool is started once and then reused by later browser windows.
    if (!thumbs_pool_started())
        thumbs_pool_start(thumbs_production_hooks());
    thumbs_recreate_image_list(b);
    fill_tree_roots(b);
    return true;
}

// Lays out the window. The top row, T high, holds the path label, a 150-wide search field and a
// 205-wide checkbox. A left column L wide holds the tree above the cache controls, and the list
// fills the rest. All sizes pass through ui_scale_dpi.
void on_size(ThumbBrowser* b)
{
    RECT client;
    GetClientRect(b->window, &client);
    const int dpi = ui_screen_dpi();
    auto s = [dpi](int n) { return ui_scale_dpi(n, dpi); };
    const int W = client.right, H = client.bottom, m = s(4), T = s(26), L = s(260);
    // c is where the search field begins. If ui_scale_dpi leaves these values as they are, W =
    // 1000 gives c = 1000 - (4 + 205 + 4 + 150) = 637, so the path label is 629 wide.
    const int c = W - (m + s(205) + m + s(150));
    MoveWindow(b->path_label, m, m, c - 2 * m > 1 ? c - 2 * m : 1, T - m, TRUE);
    MoveWindow(b->search, c, m, s(150), T - m, TRUE);
    MoveWindow(b->sort_date, W - m - s(205), m, s(205), T - m, TRUE);
    // The cache controls take the bottom 148 plus the margin, but y never rises above T + 80, so
    // the tree keeps at least 80 in height on a short window.
    int y = H - s(148) - m;
    if (y < T + s(80))
        y = T + s(80);
    MoveWindow(b->tree, m, T, L - 2 * m, y - T, TRUE);
    MoveWindow(b->cache_subfolders, m, y, L - 2 * m, s(22), TRUE);
    MoveWindow(b->cache_in_folder, m, y + s(24), L - 2 * m, s(22), TRUE);
    MoveWindow(b->cache_status, m + s(2), y + s(48), L - 2 * m - s(2), s(21), TRUE);
    MoveWindow(b->cache_sizes, m + s(2), y + s(71), L - 2 * m - s(2), s(37), TRUE);
    MoveWindow(b->cache_delete, m, y + s(111), s(120), s(24), TRUE);
    MoveWindow(b->cache_compact, s(132), y + s(111), L - m - s(132), s(24), TRUE);
    MoveWindow(b->list, L, T, W - m - L, H - m - T, TRUE);
}

// The drain timer and the catalog scan are stopped first, then searches, the session and the
// remaining timers, so no result arrives while the list and tree are taken apart.
void on_destroy(ThumbBrowser* b)
{
    HWND window = b->window;
    KillTimer(window, THUMBS_TIMER_DRAIN);
    catalog_stop_scan();
    catalog_tree_forget();
    // The node handles are cleared before the tree items are deleted, so nothing uses handles that
    // no longer exist.
    b->tags_node = b->albums_node = nullptr;
    for (HTREEITEM& node : b->standard_nodes)
        node = nullptr;
    thumbs_stop_search(b);
    thumbs_session_cancel(&b->session);
    KillTimer(window, THUMBS_TIMER_SEARCH);
    KillTimer(window, THUMBS_TIMER_CACHE_STATUS);
    KillTimer(window, THUMBS_TIMER_FALLBACK);
    KillTimer(window, THUMBS_TIMER_SCAN_POLL);
    thumbs_clear_list(b);
    // Deleting TVI_ROOT sends TVN_DELETEITEM for every item, which frees all the path copies.
    SendMessageW(b->tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
    // The image list is detached from the list before it is destroyed.
    SendMessageW(b->list, LVM_SETIMAGELIST, LVSIL_NORMAL, 0);
    if (b->images)
        ImageList_Destroy(b->images);
    b->images = nullptr;
    // The viewer is told by a posted message that the browser is closing.
    if (b->viewer && IsWindow(b->viewer))
        PostMessageW(b->viewer, VIEWER_MSG_THUMBS_CLOSED, 0, 0);
}

// A disabled viewer has a modal window open. Its last active popup is brought forward and false is
// returned, which blocks opening files. No viewer, or an enabled one, gives true.
bool viewer_free(ThumbBrowser* b)
{
    if (!b->viewer || !IsWindow(b->viewer) || IsWindowEnabled(b->viewer))
        return true;
    SetForegroundWindow(GetLastActivePopup(b->viewer));
    return false;
}

// The selected items' paths (pointers into the items), or null.
const wchar_t** selected_paths(ThumbBrowser* b, uint32_t* count)
{
    const int32_t selected = static_cast<int32_t>(SendMessageW(b->list, LVM_GETSELECTEDCOUNT, 0, 0));
    *count = 0;
    if (selected <= 0)
        return nullptr;
    const wchar_t** paths = static_cast<const wchar_t**>(std::calloc(static_cast<size_t>(selected), sizeof(wchar_t*)));
    if (!paths)
        return nullptr;
    int index = -1;
    while (*count < static_cast<uint32_t>(selected) &&
           (index = static_cast<int>(SendMessageW(b->list, LVM_GETNEXTITEM, static_cast<WPARAM>(index), LVNI_SELECTED))) >= 0) {
        LVITEMW it = {};
        it.mask = LVIF_PARAM;
        it.iItem = index;
        if (SendMessageW(b->list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it)) && it.lParam)
            paths[(*count)++] = reinterpret_cast<const wchar_t*>(it.lParam);
    }
    return paths;
}

void on_double_click(ThumbBrowser* b)
{
    if (!viewer_free(b))
        return;
    // Only the first selected item is opened.
    const int index = static_cast<int>(SendMessageW(b->list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    if (index < 0)
        return;
    LVITEMW it = {};
    it.mask = LVIF_PARAM;
    it.iItem = index;
    if (!SendMessageW(b->list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it)) || !it.lParam)
        return;
    // The item's path lives in the model, which opening may change: copy it.
    wchar_t* path = copy_text(reinterpret_cast<const wchar_t*>(it.lParam));
    if (path)
        (g_open_routine ? g_open_routine : thumbs_open_selected)(path);
    std::free(path);
}

void select_all(ThumbBrowser* b)
{
    LVITEMW it = {};
    // An index of -1 in LVM_SETITEMSTATE applies the state to every item.
    it.stateMask = LVIS_SELECTED;
    it.state = LVIS_SELECTED;
    SendMessageW(b->list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&it));
}

LRESULT on_notify(ThumbBrowser* b, NMHDR* header)
{
    if (header->idFrom == THUMBS_ID_TREE) {
        switch (header->code) {
        case TVN_ITEMEXPANDINGW: {
            NMTREEVIEWW* tv = reinterpret_cast<NMTREEVIEWW*>(header);
            // Listing on expansion fills a folder the first time it is opened. Returning 0 lets
            // the expansion go ahead.
            if (tv->action & TVE_EXPAND)
                thumbs_tree_enum_folders(b->tree, tv->itemNew.hItem);
            return 0;
        }
        case TVN_SELCHANGEDW: {
            NMTREEVIEWW* tv = reinterpret_cast<NMTREEVIEWW*>(header);
            const wchar_t* path = reinterpret_cast<const wchar_t*>(tv->itemNew.lParam);
            // suppress_tree_selection is set while thumbs_refresh_tree rebuilds children. Null
            // paths belong to the Tags and albums roots and to dummies; neither starts a load.
            if (b->suppress_tree_selection || !path)
                return 0;
            // For a catalog path the album number is read from the eleventh character on.
            if (catalog_is_tree_path(path))
                catalog_open_album(static_cast<uint32_t>(std::wcstoul(path + 10, nullptr, 10)));
            else
                thumbs_select_folder(b, path);
            return 0;
        }
        // Each tree item's path copy is freed as the item goes; items without one pass null, which
        // std::free ignores.
        case TVN_DELETEITEMW: std::free(reinterpret_cast<void*>(reinterpret_cast<NMTREEVIEWW*>(header)->itemOld.lParam)); return 0;
        default: return 0;
        }
    }
    // Of the other controls, only the thumbnail list's notifications are handled.
    if (header->idFrom != static_cast<UINT_PTR>(THUMBS_LIST_ID))
        return 0;
    switch (header->code) {
    case NM_DBLCLK: on_double_click(b); return 0;
    case LVN_KEYDOWN:
        // Ctrl+A selects every item; the high bit of GetKeyState means the key is down at the time
        // of the message.
        if (reinterpret_cast<NMLVKEYDOWN*>(header)->wVKey == 'A' && (GetKeyState(VK_CONTROL) & 0x8000))
            select_all(b);
        return 0;
    case LVN_BEGINDRAG: {
        uint32_t count = 0;
        const wchar_t** paths = selected_paths(b, &count);
        if (paths && count)
            clip_dragout_run(b->window, paths, count, nullptr);
        // Only the array is freed; the paths it points at belong to the list items.
        std::free(paths);
        return 0;
    }
    // Custom drawing of the list is delegated, and its result goes back to the list unchanged.
    case NM_CUSTOMDRAW: return thumbs_list_custom_draw(b, reinterpret_cast<NMLVCUSTOMDRAW*>(header));
    default: return 0;
    }
}

void on_cache_command(ThumbBrowser* b, int id)
{
    // Cache commands do nothing without a folder or while a scan runs.
    if (!b->folder[0] || b->session.scanning)
        return;
    // Any batch still queued is dropped before the cache is deleted, compacted or moved.
    thumbs_drop_pending_batch();
    switch (id) {
    case THUMBS_ID_CACHE_DELETE: thumbcache_command_delete(b->window); break;
    case THUMBS_ID_CACHE_COMPACT: thumbcache_command_compact(b->window, b->instance); break;
    // Either checkbox sets the cache root for the current folder from both checkboxes' present
    // states.
    default:
        thumbcache_command_set_root(b->window, b->instance, b->folder,
                                    SendMessageW(b->cache_subfolders, BM_GETCHECK, 0, 0) == BST_CHECKED,
                                    SendMessageW(b->cache_in_folder, BM_GETCHECK, 0, 0) == BST_CHECKED);
        break;
    }
    const ThumbCacheControls c = {b->cache_subfolders, b->cache_in_folder, b->cache_delete, b->cache_compact,
                                  b->cache_status};
    thumbcache_status_text(&c, 0);
    // Afterwards the status line is redrawn and the view refreshed, so thumbnails come from the
    // changed cache.
    thumbs_refresh();
}

void on_command(ThumbBrowser* b, int id, int code)
{
    switch (id) {
    case THUMBS_ID_SEARCH:
        if (code == EN_CHANGE && thumbs_search_changed(b->window, b->search))
            thumbs_apply_search(b);
        return;
    case THUMBS_ID_SORT_DATE:
        if (code == BN_CLICKED) {
            // The new sort order is stored before the list is rebuilt.
            b->by_date = SendMessageW(b->sort_date, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0;
            settings_write_dword(L"ThumbnailSortDate", static_cast<DWORD>(b->by_date));
            thumbs_rebuild_list(b);
        }
        return;
    case THUMBS_ID_CACHE_SUBFOLDERS:
    case THUMBS_ID_CACHE_IN_FOLDER:
    case THUMBS_ID_CACHE_DELETE:
    case THUMBS_ID_CACHE_COMPACT:
        if (code == BN_CLICKED)
            on_cache_command(b, id);
        return;
    default: return;
    }
}

void on_timer(ThumbBrowser* b, UINT_PTR id)
{
    switch (id) {
    case THUMBS_TIMER_FALLBACK: thumbs_fallback_timer(b); break;
    // The poll and drain timers pass the session's current generation.
    case THUMBS_TIMER_SCAN_POLL: thumbs_load_folder(b, b->session.generation); break;
    case THUMBS_TIMER_SEARCH: thumbs_apply_search(b); break;
    case THUMBS_TIMER_CACHE_STATUS: {
        const ThumbCacheControls c = {b->cache_subfolders, b->cache_in_folder, b->cache_delete, b->cache_compact,
                                      b->cache_status};
        // While a catalog scan runs only the title is updated; otherwise the catalog tree is
        // filled again.
        thumbcache_status_text(&c, b->session.scanning);
        if (catalog_scan_running())
            thumbs_update_title(b);
        else
            catalog_tree_fill();
        break;
    }
    case THUMBS_TIMER_SCAN_TAKE: thumbs_take_tick(b); break;
    case THUMBS_TIMER_INSERT: thumbs_insert_tick(b); break;
    case THUMBS_TIMER_DRAIN: thumbs_collect_thumbnails(b, b->session.generation, false); break;
    default: break;
    }
}

LRESULT CALLBACK browser_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    ThumbBrowser* b = g_thumbs_browser;
    // Messages for any other window of this class, or arriving while no browser state exists, get
    // default handling. b->window is null until WM_CREATE, so the first messages of the new window
    // pass this check.
    if (!b || (b->window && b->window != window))
        return DefWindowProcW(window, message, wparam, lparam);
    switch (message) {
    // -1 makes window creation fail; WM_NCDESTROY still follows and frees b.
    case WM_CREATE: return on_create(window, b) ? 0 : -1;
    case WM_SIZE: on_size(b); return 0;
    case WM_GETMINMAXINFO: {
        MINMAXINFO* info = reinterpret_cast<MINMAXINFO*>(lparam);
        // The window cannot be made smaller than 650 x 400, scaled for the screen's dpi.
        info->ptMinTrackSize.x = ui_scale_dpi(650, ui_screen_dpi());
        info->ptMinTrackSize.y = ui_scale_dpi(400, ui_screen_dpi());
        return 0;
    }
    case WM_NOTIFY: return on_notify(b, reinterpret_cast<NMHDR*>(lparam));
    case WM_CONTEXTMENU: thumbs_on_context_menu(b, reinterpret_cast<HWND>(wparam), lparam); return 0;
    case WM_COMMAND: on_command(b, LOWORD(wparam), HIWORD(wparam)); return 0;
    case WM_TIMER: on_timer(b, wparam); return 0;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
        // Static texts and checkboxes are painted on the same grey as the window. The stock brush
        // is returned and is never deleted.
        SetBkColor(reinterpret_cast<HDC>(wparam), kGrey);
        return reinterpret_cast<LRESULT>(GetStockObject(LTGRAY_BRUSH));
    // wparam carries the generation the results or scan belong to.
    case THUMBS_MSG_RESULTS: thumbs_collect_thumbnails(b, static_cast<int32_t>(wparam), true); return 0;
    case THUMBS_MSG_SCAN_DONE: thumbs_load_folder(b, static_cast<int32_t>(wparam)); return 0;
    case CATALOG_MSG_SCAN_DONE: thumbs_on_keyword_scan_done(b, static_cast<uint32_t>(wparam), static_cast<uint32_t>(lparam)); return 0;
    case FILE_DRIVE_NAMES_MESSAGE: thumbs_update_title(b); return 0;
    case WM_DEVICECHANGE:
        file_drive_cache_reset();
        thumbs_update_title(b);
        // TRUE accepts the device change after the cached drive names are reset and the title
        // redrawn.
        return TRUE;
    case WM_DESTROY: on_destroy(b); return 0;
    case WM_NCDESTROY:
        // The global is cleared before the state is freed, so later calls see no browser.
        g_thumbs_browser = nullptr;
        std::free(b);
        break;
    default: break;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

bool register_class(HINSTANCE instance)
{
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    if (GetClassInfoExW(instance, kClass, &wc))
        return true;
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = browser_proc;
    wc.hInstance = instance;
    wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(101));
    wc.hIconSm = wc.hIcon;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
    wc.lpszClassName = kClass;
    return RegisterClassExW(&wc) != 0;
}

}  // namespace

HWND thumbs_open_browser(HINSTANCE instance, HWND viewer, const wchar_t* viewer_path)
{
    // Only one browser exists: a second call restores and raises the open one.
    if (g_thumbs_browser && IsWindow(g_thumbs_browser->window)) {
        HWND window = g_thumbs_browser->window;
        ShowWindow(window, SW_RESTORE);
        SetForegroundWindow(window);
        return window;
    }
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_TREEVIEW_CLASSES | ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    if (!register_class(instance) || !thumbs_grid_register(instance))
        return nullptr;
    ThumbBrowser* b = static_cast<ThumbBrowser*>(std::calloc(1, sizeof(ThumbBrowser)));
    if (!b)
        return nullptr;
    b->instance = instance;
    b->viewer = viewer;
    g_thumbs_browser = b;
    const int screen_w = GetSystemMetrics(SM_CXSCREEN), screen_h = GetSystemMetrics(SM_CYSCREEN);
    // Screens up to 1124 wide get 900, and wider ones get four fifths (1920 gives 1536). Height
    // follows the same rule with 749 and 600 (1080 gives 864).
    const int width = screen_w <= 1124 ? 900 : screen_w * 4 / 5;
    const int height = screen_h <= 749 ? 600 : screen_h * 4 / 5;
    HWND window = ui_create_window_tr(WS_EX_APPWINDOW, kClass, L"Velisk Thumbnails",
                                      WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT, CW_USEDEFAULT, width,
                                      height, nullptr, nullptr, instance, nullptr);
    if (!window) {
        // A failed creation still ran WM_NCDESTROY when WM_CREATE refused.
        if (g_thumbs_browser == b) {
            g_thumbs_browser = nullptr;
            std::free(b);
        }
        return nullptr;
    }
    ui_set_window_identity(window, UI_IDENTITY_THUMBNAILS);
    // The 64 KiB path buffer is taken from the heap rather than the stack.
    wchar_t* start = static_cast<wchar_t*>(std::malloc(32768 * sizeof(wchar_t)));
    if (start) {
        start_folder(viewer_path, start);
        select_start_folder(b, start);
        // select_start_folder normally loads the folder through the tree's selection. When the
        // deepest item reached is not the start folder itself, the start folder is loaded
        // directly.
        if (!same_path(b->folder, start))
            thumbs_select_folder(b, start);
        std::free(start);
    }
    // A start folder that cannot be reached (a drive gone, no folder of it
    // in the tree) starts no scan: the flag set at creation must not leave
    // the browser waiting for one, its commands grey and "reading" in the title.
    if (b->session.scanning && !b->session.job && !b->session.consuming) {
        b->session.scanning = 0;
        thumbs_update_title(b);
    }
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    return window;
}

bool thumbs_window_exists(void) { return g_thumbs_browser && IsWindow(g_thumbs_browser->window); }

HWND thumbs_browser_window(void) { return thumbs_window_exists() ? g_thumbs_browser->window : nullptr; }

// Does nothing without a browser window. An album view refreshes that album; a folder view
// searches the same folder again with the same sub-folder choice.
void thumbs_refresh(void)
{
    ThumbBrowser* b = g_thumbs_browser;
    if (!b || !b->window)
        return;
    // An album's files are looked at again even when the view holds every
    // path: one may be gone, or the thumbnails must be made anew.
    if (!b->folder_mode && b->album_id >= 0)
        catalog_refresh_album(static_cast<uint32_t>(b->album_id));
    else if (b->folder[0])
        thumbs_start_search(b, b->folder, b->session.include_subfolders);
}

void thumbs_apply_settings(void)
{
    // Nothing is redone when thumbs_load_settings returns false or no browser window exists.
    if (!thumbs_load_settings() || !thumbs_window_exists())
        return;
    g_thumbs_browser->colour_mode = thumbs_colour_mode();
    thumbs_refresh();
}

void thumbs_refresh_tree(void)
{
    ThumbBrowser* b = g_thumbs_browser;
    // A disabled browser window (a modal window is open) is left alone, refresh included.
    if (!thumbs_window_exists() || !IsWindowEnabled(b->window))
        return;
    if (b->folder_mode && b->folder[0]) {
        // Selection changes caused by deleting and adding children must not start a folder load.
        b->suppress_tree_selection = 1;
        // The current folder's item is found by an iterative depth-first walk. The stack holds up
        // to 256 ancestors; deeper items are not descended into and count as leaves.
        HTREEITEM stack[256];
        int depth = 0;
        HTREEITEM item = reinterpret_cast<HTREEITEM>(SendMessageW(b->tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
        HTREEITEM found = nullptr;
        while (item && !found) {
            if (same_path(item_path(b->tree, item), b->folder)) {
                found = item;
                break;
            }
            HTREEITEM child =
                reinterpret_cast<HTREEITEM>(SendMessageW(b->tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item)));
            // Only listed children are descended into. A dummy first child means the folder was
            // never listed, so its sub-tree is skipped.
            if (child && item_path(b->tree, child) && depth < 256) {
                stack[depth++] = item;
                item = child;
                continue;
            }
            // Moves to the next sibling, or climbs to parents until one has a next sibling; with
            // the stack empty the walk ends.
            for (;;) {
                HTREEITEM next = reinterpret_cast<HTREEITEM>(
                    SendMessageW(b->tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)));
                if (next) {
                    item = next;
                    break;
                }
                if (!depth) {
                    item = nullptr;
                    break;
                }
                item = stack[--depth];
            }
        }
        if (found) {
            HTREEITEM child;
            // All children are removed, dummy or not, then rebuilt from the disk as it is now.
            while ((child = reinterpret_cast<HTREEITEM>(
                        SendMessageW(b->tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(found)))) != nullptr)
                SendMessageW(b->tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(child));
            // An open node lists its sub-folders again at once; a closed one
            // gets its dummy back when it has any.
            const bool open = (SendMessageW(b->tree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(found), TVIS_EXPANDED) &
                               TVIS_EXPANDED) != 0;
            const wchar_t* folder = item_path(b->tree, found);
            if (open) {
                thumbs_tree_enum_folders(b->tree, found);
            } else if (thumbs_folder_has_subfolders(folder)) {
                TVINSERTSTRUCTW insert = {};
                insert.hParent = found;
                insert.hInsertAfter = TVI_LAST;
                insert.item.mask = TVIF_TEXT;
                insert.item.pszText = const_cast<wchar_t*>(L"");
                SendMessageW(b->tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert));
            }
        }
        b->suppress_tree_selection = 0;
    }
    // The view is refreshed even outside folder mode or when the folder's item was not found.
    thumbs_refresh();
}

void thumbs_retranslate(void)
{
    ThumbBrowser* b = g_thumbs_browser;
    if (!thumbs_window_exists())
        return;
    // The five standard folder labels and the albums label are set again in the current language.
    for (int i = 0; i < 5; ++i) {
        if (!b->standard_nodes[i])
            continue;
        TVITEMW it = {};
        it.mask = TVIF_TEXT;
        it.hItem = b->standard_nodes[i];
        it.pszText = const_cast<wchar_t*>(ui_tr(kStandardFolders[i].label));
        SendMessageW(b->tree, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&it));
    }
    if (b->albums_node) {
        TVITEMW it = {};
        it.mask = TVIF_TEXT;
        it.hItem = b->albums_node;
        it.pszText = const_cast<wchar_t*>(ui_tr(L"Virtuelle Alben"));
        SendMessageW(b->tree, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&it));
        catalog_tree_fill();  // with a usable catalog: the count too
    }
    SendMessageW(b->search, EM_SETCUEBANNER, TRUE, reinterpret_cast<LPARAM>(ui_tr(L"Suche")));
    thumbs_relabel_failed_video_group(b);
    thumbs_update_title(b);
}

void thumbs_open_selected(const wchar_t* path)
{
    ThumbBrowser* b = g_thumbs_browser;
    HWND viewer = b ? b->viewer : nullptr;
    if (video_has_video_extension(path)) {
        // With no browser, the process's own module handle is passed.
        video_open_player(viewer, b ? b->instance : GetModuleHandleW(nullptr), path);
        return;
    }
    // Pictures open in the viewer, which is then restored, brought forward and repainted at once.
    viewer_open_path(path);
    if (viewer && IsWindow(viewer)) {
        ShowWindow(viewer, SW_RESTORE);
        SetForegroundWindow(viewer);
        InvalidateRect(viewer, nullptr, FALSE);
        UpdateWindow(viewer);
    }
}

// True when no browser exists; otherwise the viewer check of viewer_free applies, which may raise
// the viewer's modal popup.
bool thumbs_viewer_window_free(void) { return !g_thumbs_browser || viewer_free(g_thumbs_browser); }

void thumbs_set_open_routine(ThumbOpenRoutine routine) { g_open_routine = routine; }
