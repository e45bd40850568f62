// The browser's list flow: a folder choice starts a scan, its result is
// taken into the items and the list control in slices, the thumbnails are
// handed to the worker pool and arrive through timer 9 (or the fallback
// timer 1), and searches and the date switch rebuild the shown list.
#include <windows.h>
#include <commctrl.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>

#include "catalog/catalog.h"
#include "catalog/catalog_scan.h"
#include "catalog/catalog_tree.h"
#include "core/file_drive_names.h"
#include "core/text_table.h"
#include "core/ui_text.h"
#include "thumbs/thumbcache_commands.h"
#include "thumbs/thumbcache_load.h"
#include "thumbs/thumbs_browser_state.h"
#include "thumbs/thumbs_grid.h"
#include "thumbs/thumbs_hover.h"
#include "thumbs/thumbs_pool.h"
#include "thumbs/thumbs_title.h"
#include "video/video_extension.h"

namespace {

// The pool hooks used whenever no override with a work function is set: only the work function is
// filled, and every other hook is null and every number zero.
const ThumbPoolHooks kProduction = {thumbcache_pool_work, nullptr, nullptr, nullptr, 0, 0};
// Cleared again by thumbs_set_production_hooks(nullptr), which brings kProduction back.
ThumbPoolHooks g_production_override = {};  // work null: none

// The millisecond clock handed to the take tick through ThumbTakeHooks. GetTickCount wraps to zero
// after about 49.7 days.
uint32_t clock_ms(void*) { return GetTickCount(); }
// The listed file's catalog entry (made when missing), so that the album
// filter and the search through tag names can ask about it; -1 without a
// usable catalog.
int32_t catalog_row(void*, const wchar_t* path) { return catalog_open() ? catalog_add_path(path) : -1; }

// Rows are checked against the catalog as it is now: after a reload the
// items may keep rows of entries that are gone.
bool entry_has_tag(void*, int32_t row, int32_t tag)
{
    // A negative row is what catalog_row returns without a catalog, so it and a negative tag
    // answer false without taking the lock.
    if (row < 0 || tag < 0)
        return false;
    // The read happens under the shared side of g_catalog_lock, so several readers may run at once
    // while writers are kept out.
    AcquireSRWLockShared(&g_catalog_lock);
    const bool has = catalog_entry_has_tag(&g_catalog, static_cast<uint32_t>(row), static_cast<uint32_t>(tag));
    ReleaseSRWLockShared(&g_catalog_lock);
    return has;
}

// The name argument is ignored; only the entry behind the catalog row is matched against the
// search text.
bool entry_matches_search(void*, int32_t row, const wchar_t*, const wchar_t* search)
{
    if (row < 0)
        return false;
    AcquireSRWLockShared(&g_catalog_lock);
    const bool match = catalog_entry_matches_search(&g_catalog, static_cast<uint32_t>(row), search);
    ReleaseSRWLockShared(&g_catalog_lock);
    return match;
}
bool is_video(void*, const wchar_t* path) { return video_has_video_extension(path); }

// Appends the item to the list and notes its place in the order.
int32_t append_item(void* context, const ThumbItem* item, int32_t item_number)
{
    // The context is the browser, passed as the first member of the hooks built in
    // thumbs_take_tick.
    ThumbBrowser* b = static_cast<ThumbBrowser*>(context);
    LVITEMW it = {};
    it.mask = LVIF_TEXT | LVIF_PARAM | LVIF_IMAGE;
    // The row is asked for at session.shown, but the control reports the position it actually
    // used, and only that position indexes order.
    it.iItem = b->session.shown;
    it.pszText = item->display_name;
    // lParam holds the item's own path pointer, so the item must stay alive as long as the row
    // does; copy_selection reads it back from here.
    it.lParam = reinterpret_cast<LPARAM>(item->path);
    it.iImage = item->image_index;
    const int32_t position = static_cast<int32_t>(SendMessageW(b->list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it)));
    // A failed insert returns -1, which leaves order untouched and goes back to the caller.
    if (position >= 0)
        b->session.order[position] = item_number;
    return position;
}

void begin_update(ThumbBrowser* b)
{
    // fill.list is pointed at the current control first, because prepare_list may have replaced
    // b->list with a new grid control.
    b->fill.list = b->list;
    thumbs_list_begin_update(&b->fill);
}

void end_update(ThumbBrowser* b)
{
    b->fill.list = b->list;
    thumbs_invalidate_list(&b->fill);
}

void enable_inputs(ThumbBrowser* b, BOOL enable)
{
    EnableWindow(b->search, enable);
    EnableWindow(b->sort_date, enable);
}

void enable_folder_controls(ThumbBrowser* b, BOOL enable)
{
    EnableWindow(b->cache_subfolders, enable);
    EnableWindow(b->cache_in_folder, enable);
    EnableWindow(b->cache_delete, enable);
    EnableWindow(b->cache_compact, enable);
}

void refresh_filter(ThumbBrowser* b)
{
    // The show-videos setting is read again on every refresh, so a changed setting takes effect at
    // the next rebuild.
    b->filter.show_videos = thumbs_current_settings().show_videos;
    b->filter.album_id = b->album_id;
    b->filter.search = b->search_text;
    // Without an open catalog both callbacks are null, so tag and search matching get no catalog
    // lookups.
    const bool catalog = catalog_open() != 0;
    b->filter.entry_has_tag = catalog ? entry_has_tag : nullptr;
    b->filter.entry_matches_search = catalog ? entry_matches_search : nullptr;
}

void sync_fill(ThumbBrowser* b)
{
    // fill holds raw pointers into the session. It must be synced again after the items are
    // replaced or the list control is swapped.
    ThumbListFill* f = &b->fill;
    f->list = b->list;
    f->items = b->session.items;
    f->count = b->session.item_count;
    f->order = b->session.order;
    f->by_date = b->by_date;
    f->filter = &b->filter;
    f->compare = thumbs_ordinal_nocase;
    f->group_header = ui_tr(L"Videos ohne Vorschaubild");
}

void free_batch_paths(ThumbBrowser* b)
{
    // When batch_paths is null, batch_count is 0 here, so only free(nullptr) runs.
    for (int32_t i = 0; i < b->batch_count; ++i)
        std::free(b->batch_paths[i]);
    std::free(b->batch_paths);
    b->batch_paths = nullptr;
    b->batch_count = 0;
}

void error_box(ThumbBrowser* b, const wchar_t* text, UINT icon)
{
    ui_message_box_tr(b->window, text, L"Thumbnails", MB_OK | icon);
}

void cache_status(ThumbBrowser* b)
{
    const ThumbCacheControls c = {b->cache_subfolders, b->cache_in_folder, b->cache_delete, b->cache_compact,
                                  b->cache_status};
    // The status text depends on whether a scan is running.
    thumbcache_status_text(&c, b->session.scanning);
}

// Hands every item's path to the pool in item order (the batch index is the
// item number).
void publish(ThumbBrowser* b)
{
    // The previous batch is released and the progress counters are reset, so the title starts
    // again from 0 of count.
    free_batch_paths(b);
    const int32_t count = b->session.item_count;
    b->thumbs_done = 0;
    b->thumbs_total = count;
    // With no items, nothing is published and no timer is set.
    if (count <= 0)
        return;
    b->batch_paths = static_cast<wchar_t**>(std::calloc(static_cast<size_t>(count), sizeof(wchar_t*)));
    // If the array cannot be allocated, the function returns with no batch and batch_count still
    // 0.
    if (!b->batch_paths)
        return;
    b->batch_count = count;
    // Each path is copied, so the batch owns its strings; free_batch_paths releases them.
    for (int32_t i = 0; i < count; ++i) {
        const size_t units = std::wcslen(b->session.items[i].path) + 1;
        b->batch_paths[i] = static_cast<wchar_t*>(std::malloc(units * sizeof(wchar_t)));
        // One failed copy drops the whole batch, including the copies already made.
        if (!b->batch_paths[i]) {
            free_batch_paths(b);
            return;
        }
        std::memcpy(b->batch_paths[i], b->session.items[i].path, units * sizeof(wchar_t));
    }
    // The fallback walk starts again from item 0.
    b->fallback_next = 0;
    // If the pool is not running or the publish falls back, a 10 ms timer drives
    // thumbs_fallback_timer, which works through batch_paths from fallback_next.
    if (!thumbs_pool_started() || thumbs_publish_batch(b->window, b->session.generation, b->batch_paths, count) ==
                                      THUMBS_PUBLISHED_FALLBACK)
        SetTimer(b->window, THUMBS_TIMER_FALLBACK, 10, nullptr);
}

// The keyword scan reads the listed files' keywords into the catalog.
void start_keyword_scan(ThumbBrowser* b)
{
    const int32_t count = b->session.item_count;
    // The array only borrows the items' strings and is freed as soon as catalog_start_scan
    // returns. The only caller calls this with a count above 0.
    const wchar_t** paths = static_cast<const wchar_t**>(std::calloc(static_cast<size_t>(count), sizeof(wchar_t*)));
    if (!paths)
        return;
    for (int32_t i = 0; i < count; ++i)
        paths[i] = b->session.items[i].path;
    catalog_start_scan(b->window, paths, static_cast<uint32_t>(count));
    std::free(paths);
}

void sink(void* context, int32_t index, HBITMAP bitmap)
{
    // Called once per delivered thumbnail. Index is the item number, because publish keeps the
    // batch in item order.
    ThumbBrowser* b = static_cast<ThumbBrowser*>(context);
    ++b->thumbs_done;
    thumbs_set_item_thumbnail(b, index, bitmap);
}

// What waits for the thumbnails once they arrive: videos whose preview
// state became known go to their places (list view), and failed videos of
// the grid ask for a rebuild once all thumbnails are in. Neither runs while
// items are being inserted. True while something still waits, so that the
// timer that brought the thumbnails keeps running.
bool follow_up_thumbnails(ThumbBrowser* b, bool all_in)
{
    if (!b->inserting && b->fill.place_pending) {
        // fill is synced first, because placing the failed videos works on fill's copies of the
        // item arrays.
        sync_fill(b);
        thumbs_place_failed_videos(&b->fill);
    }
    if (all_in && b->rebuild_pending && !b->inserting) {
        // The flag is cleared before the rebuild, so one request causes one rebuild.
        b->rebuild_pending = 0;
        thumbs_rebuild_list(b);
    }
    return b->fill.place_pending || b->rebuild_pending;
}

// Without a drain timer (it could not be set) the workers post the results
// message, but none comes once every thumbnail is in: the browser posts it
// itself while something waits. Not while inserting: posted messages come
// before timer 8's, which would never run; the insertion's end posts then.
void post_follow_up(ThumbBrowser* b)
{
    // Posts only once every published thumbnail is counted. For example, with 40 of 40 done,
    // nothing else would wake the handler.
    if (!b->inserting && b->thumbs_done >= b->thumbs_total)
        PostMessageW(b->window, THUMBS_MSG_RESULTS, static_cast<WPARAM>(b->session.generation), 0);
}

void insert_done(ThumbBrowser* b)
{
    // The timer is stopped and inserting is cleared first, because follow_up_thumbnails and
    // post_follow_up do nothing while inserting is set.
    KillTimer(b->window, THUMBS_TIMER_INSERT);
    b->inserting = 0;
    thumbs_add_failed_video_group(&b->fill, b->rebuild_pending);
    end_update(b);
    // Lists of up to THUMBS_GRID_ABOVE items place their failed videos at once; larger ones wait
    // for follow_up_thumbnails.
    if (b->session.item_count <= THUMBS_GRID_ABOVE)
        thumbs_place_failed_videos(&b->fill);
    if (b->fill.place_pending || b->rebuild_pending)
        post_follow_up(b);
}

}  // namespace

const ThumbPoolHooks* thumbs_production_hooks(void)
{
    // The override wins only while its work function is non-null. An override set with a null work
    // function falls back to kProduction.
    return g_production_override.work ? &g_production_override : &kProduction;
}

void thumbs_set_production_hooks(const ThumbPoolHooks* hooks)
{
    // Null resets the override to empty, which restores kProduction.
    g_production_override = hooks ? *hooks : ThumbPoolHooks{};
}

bool thumbs_index_in_range(const ThumbBrowser* b, int32_t index)
{
    // Null browsers and indexes outside 0..item_count-1 give false. With 5 items, index 5 is
    // refused.
    return b && index >= 0 && index < b->session.item_count;
}

void thumbs_update_title(ThumbBrowser* b)
{
    ThumbTitleState s = {};
    s.scanning = b->session.scanning;
    s.consuming = b->session.consuming;
    s.consumed = b->session.hand_over.consumed;
    s.total = b->session.hand_over.total;
    s.include_subfolders = b->session.include_subfolders;
    s.inserting = b->inserting;
    s.shown = b->fill.shown;
    s.to_insert = b->fill.to_insert;
    s.search_active = b->search_text[0] != 0;
    s.item_count = b->session.item_count;
    s.thumbs_done = b->thumbs_done;
    s.thumbs_total = b->thumbs_total;
    s.keyword_scan_running = catalog_scan_running();
    s.catalog_flags = b->catalog_flags;
    s.unreadable_files = b->unreadable_files;
    // While inserting, fill.shown counts the rows placed so far; otherwise the control's own row
    // count is shown.
    if (!b->inserting)
        s.shown = static_cast<int32_t>(SendMessageW(b->list, LVM_GETITEMCOUNT, 0, 0));
    // An album spread over several drives shows no drive name; folder mode always shows the
    // folder's drive.
    s.multi_drive = b->folder_mode ? 0 : b->multi_drive;
    wchar_t drive[FILE_DRIVE_TEXT_CAPACITY] = {};
    // The path whose drive is named: the folder in folder mode, else the first item's path, else
    // empty, which names no drive.
    const wchar_t* shown = b->folder_mode ? b->folder : b->session.item_count > 0 ? b->session.items[0].path : L"";
    if (shown[0] && !s.multi_drive) {
        file_drive_display_name(shown, drive, b->window);
        s.drive_text = drive[0] ? drive : nullptr;
    }
    wchar_t title[512];
    thumbs_progress_title(&s, ui_lang_is_english(), title, 512);
    SetWindowTextW(b->window, title);
}

void thumbs_recreate_image_list(ThumbBrowser* b)
{
    // The initial capacity is 32 images in normal colour mode and 1 otherwise; the list grows by
    // 64 at a time.
    const int initial = b->colour_mode == THUMBS_COLOUR_NORMAL ? 32 : 1;
    HIMAGELIST images = ImageList_Create(200, 200, ILC_COLOR32 | ILC_MASK, initial, 64);
    if (images) {
        ImageList_SetBkColor(images, THUMBCACHE_BACKGROUND);
        HDC screen = GetDC(nullptr);
        // A grey 200×200 placeholder, the first image added to the new list and so image index 0.
        HBITMAP placeholder = CreateCompatibleBitmap(screen, 200, 200);
        ReleaseDC(nullptr, screen);
        // If the bitmap cannot be made, the new list stays empty.
        if (placeholder) {
            HDC dc = CreateCompatibleDC(nullptr);
            HGDIOBJ old = SelectObject(dc, placeholder);
            HBRUSH grey = CreateSolidBrush(THUMBCACHE_BACKGROUND);
            const RECT all = {0, 0, 200, 200};
            FillRect(dc, &all, grey);
            DeleteObject(grey);
            SelectObject(dc, old);
            DeleteDC(dc);
            ImageList_Add(images, placeholder, nullptr);
            DeleteObject(placeholder);
        }
    }
    // The new list, even a null one, is given to the control before the old one is destroyed, so
    // the control never holds a destroyed list.
    SendMessageW(b->list, LVM_SETIMAGELIST, LVSIL_NORMAL, reinterpret_cast<LPARAM>(images));
    if (b->images)
        ImageList_Destroy(b->images);
    b->images = images;
}

void thumbs_clear_list(ThumbBrowser* b)
{
    // All three timers stop first, so no tick touches the batch or the items freed below.
    KillTimer(b->window, THUMBS_TIMER_DRAIN);
    KillTimer(b->window, THUMBS_TIMER_FALLBACK);
    KillTimer(b->window, THUMBS_TIMER_INSERT);
    b->inserting = 0;
    // The pool's pending batch is dropped before the browser's path copies are freed.
    thumbs_drop_pending_batch();
    free_batch_paths(b);
    b->thumbs_done = b->thumbs_total = 0;
    if (b->list) {
        // Group view is switched off and its groups removed before the rows go.
        SendMessageW(b->list, LVM_ENABLEGROUPVIEW, FALSE, 0);
        SendMessageW(b->list, LVM_REMOVEALLGROUPS, 0, 0);
        SendMessageW(b->list, LVM_DELETEALLITEMS, 0, 0);
    }
    thumbs_draw_cache_reset(&b->draw_cache);  // before the copies it is keyed by go
    thumbs_reset_item_model(&b->session);
    b->fill.shown = b->fill.to_insert = 0;
    // -1 means no focused item.
    b->fill.focused_item = -1;
    b->fill.video_cursor = 0;
    b->fill.groups_made = b->fill.group_view_on = 0;
    b->fill.place_pending = 0;
    b->rebuild_pending = 0;
}

void thumbs_stop_search(ThumbBrowser* b)
{
    // Ends a scan hand-over: the take timer stops, the taken file list is freed, the hand-over is
    // zeroed, and the list update ends with search and the date switch enabled again.
    KillTimer(b->window, THUMBS_TIMER_SCAN_TAKE);
    ThumbScanHandOver* h = &b->session.hand_over;
    thumbs_free_file_list(h->files, static_cast<size_t>(h->total));
    *h = ThumbScanHandOver{};
    b->session.consuming = 0;
    end_update(b);
    enable_inputs(b, TRUE);
}

void thumbs_select_folder(ThumbBrowser* b, const wchar_t* folder)
{
    // Choosing the current folder while in an album only drops the album filter and rebuilds; any
    // other choice starts a new scan without sub-folders.
    if (thumbs_select_folder_action(b->folder_mode, b->session.scanning, b->session.item_count, b->folder, folder,
                                    thumbs_ordinal_nocase) == THUMBS_SELECT_LEAVE_ALBUM) {
        b->album_id = -1;
        SetWindowTextW(b->path_label, b->folder);
        thumbs_rebuild_list(b);
        return;
    }
    thumbs_start_search(b, folder, 0);
}

void thumbs_start_search(ThumbBrowser* b, const wchar_t* folder, int include_subfolders)
{
    // A path that does not exist or is not a directory is ignored and leaves the browser as it
    // was.
    const DWORD attributes = GetFileAttributesW(folder);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return;
    wchar_t copy[32768];
    // Paths of 32768 units or more are ignored, so the copy always fits its terminator.
    if (std::wcslen(folder) >= 32768)
        return;
    std::wcscpy(copy, folder);  // folder may be b->folder itself
    b->folder_mode = 1;
    b->multi_drive = 0;
    enable_folder_controls(b, TRUE);
    b->catalog_flags = b->unreadable_files = 0;
    b->album_id = -1;
    // The keyword scan and the scan poll are stopped before the old session is torn down.
    catalog_stop_scan();
    KillTimer(b->window, THUMBS_TIMER_SCAN_POLL);
    thumbs_stop_search(b);
    thumbs_clear_list(b);
    b->session.window = b->window;
    enable_inputs(b, FALSE);
    // b->folder is overwritten only after the old session is stopped and cleared.
    std::wcscpy(b->folder, copy);
    SetWindowTextW(b->path_label, b->folder);
    refresh_filter(b);
    const ThumbScanStart started = thumbs_session_start(&b->session, b->folder, include_subfolders, b->by_date);
    thumbs_recreate_image_list(b);
    thumbs_update_title(b);
    // Once started, the list fills later through thumbs_load_folder and thumbs_take_tick.
    if (started == THUMBS_SCAN_STARTED)
        return;
    // On failure the inputs come back on, and the message separates a scan that did not start from
    // one that could not be watched.
    thumbs_stop_search(b);
    thumbs_update_title(b);
    error_box(b,
              started == THUMBS_SCAN_NOT_STARTED ? L"Die Ordnersuche konnte nicht gestartet werden."
                                                 : L"Die Ordnersuche konnte nicht überwacht werden.",
              MB_ICONERROR);
}

namespace {

// The grid or list control for `total` items, and a fresh image list.
void prepare_list(ThumbBrowser* b, int32_t total)
{
    // thumbs_grid_create may keep the old control or make a new one. A new one gets hover tracking
    // and the colours, and a WM_SIZE with the current client size lays it out.
    HWND list = thumbs_grid_create(b->window, b->list, total);
    if (list && list != b->list) {
        b->list = list;
        thumbs_hover_attach(list);
        SendMessageW(list, LVM_SETBKCOLOR, 0, THUMBCACHE_BACKGROUND);
        SendMessageW(list, LVM_SETTEXTBKCOLOR, 0, THUMBCACHE_BACKGROUND);
        SendMessageW(list, LVM_SETTEXTCOLOR, 0, RGB(0, 0, 0));
        RECT client;
        GetClientRect(b->window, &client);
        SendMessageW(b->window, WM_SIZE, 0, MAKELPARAM(client.right, client.bottom));
    }
    thumbs_recreate_image_list(b);
    // The control is told the expected total up front.
    SendMessageW(b->list, LVM_SETITEMCOUNT, static_cast<WPARAM>(total), 0);
}

// Every path of the tag (videos skipped while hidden) is an item of the
// view: the item with the path's catalog entry, its path equal but for
// case. Items are found through their catalog rows (those below 1,000,000).
bool every_path_shown(ThumbBrowser* b, const wchar_t* const* paths, uint32_t count)
{
    // Rows of 1,000,000 and above are ignored. The table holds item number + 1, so 0 means no
    // item; rows 3 and 7 give limit 8.
    constexpr int32_t kRowLimit = 1000000;
    int32_t limit = 0;
    for (int32_t j = 0; j < b->session.item_count; ++j) {
        const int32_t row = b->session.items[j].catalog_row;
        if (row >= 0 && row < kRowLimit && row >= limit)
            limit = row + 1;
    }
    // With no usable rows, limit is 0 and one slot is allocated. Every lookup then fails, unless
    // there is no path to check, which gives true.
    int32_t* item_of_row = static_cast<int32_t*>(std::calloc(static_cast<size_t>(limit) + 1, sizeof(int32_t)));
    if (!item_of_row)
        return false;
    for (int32_t j = 0; j < b->session.item_count; ++j) {
        const int32_t row = b->session.items[j].catalog_row;
        // When two items share a row, the later item wins.
        if (row >= 0 && row < limit)
            item_of_row[row] = j + 1;
    }
    const bool show_videos = thumbs_current_settings().show_videos != 0;
    bool all = true;
    for (uint32_t i = 0; all && i < count; ++i) {
        if (!show_videos && video_has_video_extension(paths[i]))
            continue;
        // This may create a catalog entry. A new row is at least limit, so that path counts as not
        // shown.
        const int32_t row = catalog_add_path(paths[i]);
        const int32_t item = row >= 0 && row < limit ? item_of_row[row] - 1 : -1;
        // The row must map to an item whose path equals this one apart from case.
        all = item >= 0 && b->session.items[item].path &&
              thumbs_ordinal_nocase(b->session.items[item].path, paths[i]) == 0;
    }
    std::free(item_of_row);
    return all;
}

bool on_more_drives(const ScanFile* files, int32_t count)
{
    // Each path's first two units are compared with the first file's. Paths without a drive letter
    // and colon, such as UNC paths, count as another drive; one file or none gives false.
    for (int32_t i = 1; i < count; ++i) {
        const wchar_t* a = files[0].path;
        const wchar_t* b = files[i].path;
        if (towupper(a[0]) != towupper(b[0]) || a[1] != b[1] || a[1] != L':')
            return true;
    }
    return false;
}

}  // namespace

bool thumbs_show_album(ThumbBrowser* b, const wchar_t* const* tag_paths, uint32_t path_count, ScanFile* files,
                       int32_t file_count, int32_t tag, const wchar_t* title)
{
    if (!files) {
        // Without files, the tag only filters the album view already listed: not in folder mode or
        // while busy, and only when every tag path is already an item.
        if (b->folder_mode || b->session.scanning || b->inserting || !every_path_shown(b, tag_paths, path_count))
            return false;
        b->album_id = tag;
        SetWindowTextW(b->path_label, title);
        thumbs_rebuild_list(b);
        return true;
    }
    // With files, a new album view is built, torn down the same way as in thumbs_start_search.
    catalog_stop_scan();
    KillTimer(b->window, THUMBS_TIMER_SCAN_POLL);
    thumbs_stop_search(b);
    thumbs_clear_list(b);
    b->session.window = b->window;
    b->folder_mode = 0;
    b->folder[0] = 0;
    b->catalog_flags = b->unreadable_files = 0;
    // The flag hides the drive name in the title.
    b->multi_drive = on_more_drives(files, file_count) ? 1 : 0;
    b->album_id = tag;
    enable_folder_controls(b, FALSE);
    enable_inputs(b, FALSE);
    SetWindowTextW(b->path_label, title);
    refresh_filter(b);
    thumbs_session_take_files(&b->session, files, file_count);
    prepare_list(b, file_count);
    thumbs_update_title(b);
    // When the take leaves no scan running, the finish runs at once.
    if (!b->session.scanning)
        thumbs_scan_finished(b);
    return true;
}

void thumbs_on_keyword_scan_done(ThumbBrowser* b, uint32_t flags, uint32_t unreadable)
{
    // The flags and the unreadable count go to the title. A search or album view is rebuilt
    // because matching depends on the freshly read keywords.
    b->catalog_flags = flags;
    b->unreadable_files = unreadable;
    catalog_tree_fill();
    if (!b->session.scanning && (b->search_text[0] || b->album_id >= 0))
        thumbs_rebuild_list(b);
    thumbs_update_title(b);
}

void thumbs_load_folder(ThumbBrowser* b, int32_t generation)
{
    // Nothing happens unless the poll accepts this generation's result.
    if (!thumbs_session_poll(&b->session, generation))
        return;
    // The control is sized to the handed-over total before the items are taken in slices.
    prepare_list(b, b->session.hand_over.total);
    if (!b->session.scanning)
        thumbs_scan_finished(b);
}

void thumbs_take_tick(ThumbBrowser* b)
{
    if (!b->session.scanning)
        return;
    // An update is begun on every tick; thumbs_scan_finished ends it.
    begin_update(b);
    const ThumbTakeHooks hooks = {b, clock_ms, catalog_row, is_video, append_item};
    const bool finished = thumbs_session_take_tick(&b->session, &hooks, &b->filter);
    if (finished)
        thumbs_scan_finished(b);
    else
        thumbs_update_title(b);
}

void thumbs_scan_finished(ThumbBrowser* b)
{
    KillTimer(b->window, THUMBS_TIMER_SCAN_TAKE);
    const int32_t error = b->session.hand_over.error;
    b->session.scanning = 0;
    b->session.consuming = 0;
    enable_inputs(b, TRUE);
    sync_fill(b);
    // shown and to_insert are equal, so fill sees nothing left to insert after a scan.
    b->fill.shown = b->session.shown;
    b->fill.to_insert = b->session.shown;
    thumbs_add_failed_video_group(&b->fill, 0);
    end_update(b);
    if (b->session.item_count > 0) {
        // Any running keyword scan is stopped before one is started for the new items; thumbnails
        // are published either way.
        catalog_stop_scan();
        if (catalog_open())
            start_keyword_scan(b);
        publish(b);
    }
    thumbs_update_title(b);
    cache_status(b);
    if (error)
        error_box(b,
                  L"Ein Teil der Ordner/Dateien konnte nicht eingelesen werden (Zugriff, Pfadlänge, Speicher oder "
                  L"Dateigrenze). Verknüpfte Ordner werden nicht verfolgt.",
                  MB_ICONINFORMATION);
}

void thumbs_apply_search(void* browser)
{
    ThumbBrowser* b = static_cast<ThumbBrowser*>(browser);
    // The search timer is one-shot: it is killed when the search is applied.
    KillTimer(b->window, THUMBS_TIMER_SEARCH);
    thumbs_read_search_text(b->search, b->search_text);
    thumbs_rebuild_list(b);
}

void thumbs_rebuild_list(ThumbBrowser* b)
{
    // Rebuilding is refused during a scan; the scan's end shows the list.
    if (b->session.scanning)
        return;
    KillTimer(b->window, THUMBS_TIMER_INSERT);
    refresh_filter(b);
    sync_fill(b);
    begin_update(b);
    // The rebuild begins on fill, then inserting is set so follow-ups wait.
    thumbs_rebuild_begin(&b->fill);
    b->inserting = 1;
    if (!SetTimer(b->window, THUMBS_TIMER_INSERT, THUMBS_SCAN_TAKE_MS, nullptr)) {
        // Without a timer, everything is inserted at once with an unbounded budget and finished
        // here.
        thumbs_insert_pending_items(&b->fill, 0xFFFFFFFFu);
        insert_done(b);
    }
    thumbs_update_title(b);
}

void thumbs_insert_tick(ThumbBrowser* b)
{
    if (!b->inserting) {
        KillTimer(b->window, THUMBS_TIMER_INSERT);
        return;
    }
    // A true result means the last pending item went in this tick.
    if (thumbs_insert_pending_items(&b->fill, THUMBS_INSERT_BUDGET_MS))
        insert_done(b);
    thumbs_update_title(b);
}

void thumbs_collect_thumbnails(ThumbBrowser* b, int32_t generation, bool from_message)
{
    ThumbDrainResult result = {};
    // Message results are checked against the current generation; the timer path drains directly.
    if (from_message)
        thumbs_on_results_message(static_cast<WPARAM>(generation), b->session.generation, sink, b, &result);
    else
        thumbs_drain_results(b->session.generation, sink, b, &result);
    const bool waiting = follow_up_thumbnails(b, result.all_collected != 0);
    // The drain timer stops only when all results are in and nothing waits. Message-driven results
    // that still wait post themselves another message.
    if (result.all_collected && !waiting)
        KillTimer(b->window, THUMBS_TIMER_DRAIN);
    else if (result.all_collected && from_message)
        post_follow_up(b);
    if (result.taken)
        thumbs_update_title(b);
}

void thumbs_relabel_failed_video_group(ThumbBrowser* b)
{
    // Relabelling happens only where a group exists or the control is a grid.
    if (!b->fill.groups_made && !thumbs_is_grid(b->list))
        return;
    sync_fill(b);
    thumbs_add_failed_video_group(&b->fill, b->rebuild_pending);
}

void thumbs_fallback_timer(ThumbBrowser* b)
{
    // more stays true while batch paths remain past fallback_next.
    const bool more =
        thumbs_fallback_tick(thumbs_production_hooks(), b->batch_paths, b->batch_count, &b->fallback_next, sink, b);
    // The fallback timer stops once no path remains and nothing waits.
    if (!follow_up_thumbnails(b, !more) && !more)
        KillTimer(b->window, THUMBS_TIMER_FALLBACK);
    thumbs_update_title(b);
}
