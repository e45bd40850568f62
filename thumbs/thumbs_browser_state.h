// The thumbnail browser's window state, shared by its window code
// (thumbs_browser.cpp) and its list flow (thumbs_browser_list.cpp). One
// browser window per process; everything here belongs to the UI thread.
#pragma once
#include <windows.h>
#include <commctrl.h>

#include <cstdint>

#include "thumbs/thumbs_draw_cache.h"
#include "thumbs/thumbs_list_fill.h"
#include "thumbs/thumbs_scan_session.h"
#include "thumbs/thumbs_search_edit.h"

enum : int {
    THUMBS_ID_PATH = 0x13EF,
    THUMBS_ID_SEARCH = 0x13F1,
    THUMBS_ID_SORT_DATE = 0x13F0,
    THUMBS_ID_TREE = 0x13ED,
    THUMBS_ID_CACHE_SUBFOLDERS = 0x13F6,
    THUMBS_ID_CACHE_IN_FOLDER = 0x13F7,
    THUMBS_ID_CACHE_DELETE = 0x13F8,
    THUMBS_ID_CACHE_COMPACT = 0x13F9,
};
enum : UINT_PTR { THUMBS_TIMER_CACHE_STATUS = 4 };

struct ThumbBrowser {
    HWND window, viewer;
    HINSTANCE instance;
    HWND path_label, search, sort_date, tree, list;
    HWND cache_subfolders, cache_in_folder, cache_status, cache_sizes, cache_delete, cache_compact;
    HIMAGELIST images;
    ThumbDrawCache draw_cache;  // compact and 256-colour modes; reset with the item model
    ThumbScanSession session;
    ThumbListFill fill;       // the rebuild's state, over the session's items
    int32_t inserting;        // timer 8 runs
    int32_t rebuild_pending;  // grid: a failed video asks for a rebuild once all thumbnails are in
    wchar_t folder[32768];    // the shown folder, empty: none
    int32_t folder_mode;
    int32_t album_id;
    int32_t multi_drive;        // the album view's files lie on more than one drive
    uint32_t catalog_flags;     // the last keyword scan's result bits
    uint32_t unreadable_files;  // and its count of unreadable files
    int32_t by_date;
    int32_t colour_mode;
    wchar_t search_text[THUMBS_SEARCH_TEXT_MAX + 1];
    ThumbFilter filter;
    int32_t thumbs_done, thumbs_total;
    int32_t fallback_next;    // timer 1: next path the UI thread makes
    wchar_t** batch_paths;    // the published paths, item order
    int32_t batch_count;
    int32_t suppress_tree_selection;
    HTREEITEM tags_node, albums_node, standard_nodes[5];
};

extern ThumbBrowser* g_thumbs_browser;

// What makes the thumbnails (thumbs_set_production_hooks).
const ThumbPoolHooks* thumbs_production_hooks(void);

// thumbs_browser_list.cpp: the scan -> list -> pool flow.
void thumbs_select_folder(ThumbBrowser* b, const wchar_t* folder);
void thumbs_start_search(ThumbBrowser* b, const wchar_t* folder, int include_subfolders);
void thumbs_stop_search(ThumbBrowser* b);
void thumbs_load_folder(ThumbBrowser* b, int32_t generation);
void thumbs_take_tick(ThumbBrowser* b);
void thumbs_scan_finished(ThumbBrowser* b);
void thumbs_apply_search(void* browser);
void thumbs_rebuild_list(ThumbBrowser* b);
void thumbs_insert_tick(ThumbBrowser* b);
void thumbs_collect_thumbnails(ThumbBrowser* b, int32_t generation, bool from_message);
void thumbs_fallback_timer(ThumbBrowser* b);
void thumbs_update_title(ThumbBrowser* b);
// 0x821C: the catalog's keyword scan ended with these result bits.
void thumbs_on_keyword_scan_done(ThumbBrowser* b, uint32_t flags, uint32_t unreadable);
// A tag or album as a virtual folder (the catalog's album view). Without
// files: when the browser already shows a catalog view holding every one
// of the tag's paths (videos skipped while hidden), only the shown tag
// changes and the list is rebuilt; false when that is not so (then nothing
// changed). With files (the collected existing ones, taken over): the
// folder view stops and the files are fed to the list as a new view.
bool thumbs_show_album(ThumbBrowser* b, const wchar_t* const* tag_paths, uint32_t path_count, ScanFile* files,
                       int32_t file_count, int32_t tag, const wchar_t* title);
// The videos-without-preview header in the current language.
void thumbs_relabel_failed_video_group(ThumbBrowser* b);
void thumbs_recreate_image_list(ThumbBrowser* b);
// Everything the list shows goes: batch, timers, list items, item model.
void thumbs_clear_list(ThumbBrowser* b);
// Custom draw of the list view and the grid.
LRESULT thumbs_list_custom_draw(ThumbBrowser* b, NMLVCUSTOMDRAW* draw);
bool thumbs_index_in_range(const ThumbBrowser* b, int32_t index);
// Takes over a finished thumbnail (null: none) for item `index`.
void thumbs_set_item_thumbnail(ThumbBrowser* b, int32_t index, HBITMAP bitmap);
