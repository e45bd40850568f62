// The browser's list flow: a folder choice starts a scan, its result is
// taken into the items and the list control in slices, the thumbnails are
// handed to the worker pool and arrive through timer 9 (or the fallback
// timer 1), and searches and the date switch rebuild the shown list.
#include <windows.h>
#include <commctrl.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "catalog/catalog.h"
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

const ThumbPoolHooks kProduction = {thumbcache_pool_work, nullptr, nullptr, nullptr, 0, 0};

uint32_t clock_ms(void*) { return GetTickCount(); }
int32_t no_catalog_row(void*, const wchar_t*) { return -1; }
bool is_video(void*, const wchar_t* path) { return video_has_video_extension(path); }

// Appends the item to the list and notes its place in the order.
int32_t append_item(void* context, const ThumbItem* item, int32_t item_number)
{
    ThumbBrowser* b = static_cast<ThumbBrowser*>(context);
    LVITEMW it = {};
    it.mask = LVIF_TEXT | LVIF_PARAM | LVIF_IMAGE;
    it.iItem = b->session.shown;
    it.pszText = item->display_name;
    it.lParam = reinterpret_cast<LPARAM>(item->path);
    it.iImage = item->image_index;
    const int32_t position = static_cast<int32_t>(SendMessageW(b->list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it)));
    if (position >= 0)
        b->session.order[position] = item_number;
    return position;
}

void begin_update(ThumbBrowser* b)
{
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

void refresh_filter(ThumbBrowser* b)
{
    b->filter.show_videos = thumbs_current_settings().show_videos;
    b->filter.album_id = b->album_id;
    b->filter.search = b->search_text;
}

void sync_fill(ThumbBrowser* b)
{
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
    thumbcache_status_text(&c, b->session.scanning);
}

// Hands every item's path to the pool in item order (the batch index is the
// item number).
void publish(ThumbBrowser* b)
{
    free_batch_paths(b);
    const int32_t count = b->session.item_count;
    b->thumbs_done = 0;
    b->thumbs_total = count;
    if (count <= 0)
        return;
    b->batch_paths = static_cast<wchar_t**>(std::calloc(static_cast<size_t>(count), sizeof(wchar_t*)));
    if (!b->batch_paths)
        return;
    b->batch_count = count;
    for (int32_t i = 0; i < count; ++i) {
        const size_t units = std::wcslen(b->session.items[i].path) + 1;
        b->batch_paths[i] = static_cast<wchar_t*>(std::malloc(units * sizeof(wchar_t)));
        if (!b->batch_paths[i]) {
            free_batch_paths(b);
            return;
        }
        std::memcpy(b->batch_paths[i], b->session.items[i].path, units * sizeof(wchar_t));
    }
    b->fallback_next = 0;
    if (!thumbs_pool_started() || thumbs_publish_batch(b->window, b->session.generation, b->batch_paths, count) ==
                                      THUMBS_PUBLISHED_FALLBACK)
        SetTimer(b->window, THUMBS_TIMER_FALLBACK, 10, nullptr);
}

void sink(void* context, int32_t index, HBITMAP bitmap)
{
    ThumbBrowser* b = static_cast<ThumbBrowser*>(context);
    ++b->thumbs_done;
    thumbs_set_item_thumbnail(b, index, bitmap);
}

void insert_done(ThumbBrowser* b)
{
    KillTimer(b->window, THUMBS_TIMER_INSERT);
    b->inserting = 0;
    thumbs_add_failed_video_group(&b->fill, b->rebuild_pending);
    end_update(b);
    if (b->session.item_count <= THUMBS_GRID_ABOVE)
        thumbs_place_failed_videos(&b->fill);
}

}  // namespace

bool thumbs_index_in_range(const ThumbBrowser* b, int32_t index)
{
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
    if (!b->inserting)
        s.shown = static_cast<int32_t>(SendMessageW(b->list, LVM_GETITEMCOUNT, 0, 0));
    wchar_t drive[FILE_DRIVE_TEXT_CAPACITY] = {};
    if (b->folder[0]) {
        file_drive_display_name(b->folder, drive, b->window);
        s.drive_text = drive[0] ? drive : nullptr;
    }
    wchar_t title[512];
    thumbs_progress_title(&s, ui_lang_is_english(), title, 512);
    SetWindowTextW(b->window, title);
}

void thumbs_recreate_image_list(ThumbBrowser* b)
{
    const int initial = b->colour_mode == THUMBS_COLOUR_NORMAL ? 32 : 1;
    HIMAGELIST images = ImageList_Create(200, 200, ILC_COLOR32 | ILC_MASK, initial, 64);
    if (images) {
        ImageList_SetBkColor(images, THUMBCACHE_BACKGROUND);
        HDC screen = GetDC(nullptr);
        HBITMAP placeholder = CreateCompatibleBitmap(screen, 200, 200);
        ReleaseDC(nullptr, screen);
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
    SendMessageW(b->list, LVM_SETIMAGELIST, LVSIL_NORMAL, reinterpret_cast<LPARAM>(images));
    if (b->images)
        ImageList_Destroy(b->images);
    b->images = images;
}

void thumbs_clear_list(ThumbBrowser* b)
{
    KillTimer(b->window, THUMBS_TIMER_DRAIN);
    KillTimer(b->window, THUMBS_TIMER_FALLBACK);
    KillTimer(b->window, THUMBS_TIMER_INSERT);
    b->inserting = 0;
    thumbs_drop_pending_batch();
    free_batch_paths(b);
    b->thumbs_done = b->thumbs_total = 0;
    if (b->list) {
        SendMessageW(b->list, LVM_ENABLEGROUPVIEW, FALSE, 0);
        SendMessageW(b->list, LVM_REMOVEALLGROUPS, 0, 0);
        SendMessageW(b->list, LVM_DELETEALLITEMS, 0, 0);
    }
    thumbs_draw_cache_reset(&b->draw_cache);  // before the copies it is keyed by go
    thumbs_reset_item_model(&b->session);
    b->fill.shown = b->fill.to_insert = 0;
    b->fill.focused_item = -1;
    b->fill.video_cursor = 0;
    b->fill.groups_made = b->fill.group_view_on = 0;
    b->rebuild_pending = 0;
}

void thumbs_stop_search(ThumbBrowser* b)
{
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
    const DWORD attributes = GetFileAttributesW(folder);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return;
    wchar_t copy[32768];
    if (std::wcslen(folder) >= 32768)
        return;
    std::wcscpy(copy, folder);  // folder may be b->folder itself
    b->folder_mode = 1;
    b->album_id = -1;
    catalog_stop_scan();
    KillTimer(b->window, THUMBS_TIMER_SCAN_POLL);
    thumbs_stop_search(b);
    thumbs_clear_list(b);
    b->session.window = b->window;
    enable_inputs(b, FALSE);
    std::wcscpy(b->folder, copy);
    SetWindowTextW(b->path_label, b->folder);
    refresh_filter(b);
    const ThumbScanStart started = thumbs_session_start(&b->session, b->folder, include_subfolders, b->by_date);
    thumbs_recreate_image_list(b);
    thumbs_update_title(b);
    if (started == THUMBS_SCAN_STARTED)
        return;
    thumbs_stop_search(b);
    thumbs_update_title(b);
    error_box(b,
              started == THUMBS_SCAN_NOT_STARTED ? L"Die Ordnersuche konnte nicht gestartet werden."
                                                 : L"Die Ordnersuche konnte nicht überwacht werden.",
              MB_ICONERROR);
}

void thumbs_load_folder(ThumbBrowser* b, int32_t generation)
{
    if (!thumbs_session_poll(&b->session, generation))
        return;
    HWND list = thumbs_grid_create(b->window, b->list, b->session.hand_over.total);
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
    SendMessageW(b->list, LVM_SETITEMCOUNT, static_cast<WPARAM>(b->session.hand_over.total), 0);
    if (!b->session.scanning)
        thumbs_scan_finished(b);
}

void thumbs_take_tick(ThumbBrowser* b)
{
    if (!b->session.scanning)
        return;
    begin_update(b);
    const ThumbTakeHooks hooks = {b, clock_ms, no_catalog_row, is_video, append_item};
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
    b->fill.shown = b->session.shown;
    b->fill.to_insert = b->session.shown;
    thumbs_add_failed_video_group(&b->fill, 0);
    end_update(b);
    if (b->session.item_count > 0) {
        catalog_stop_scan();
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
    KillTimer(b->window, THUMBS_TIMER_SEARCH);
    thumbs_read_search_text(b->search, b->search_text);
    thumbs_rebuild_list(b);
}

void thumbs_rebuild_list(ThumbBrowser* b)
{
    if (b->session.scanning)
        return;
    KillTimer(b->window, THUMBS_TIMER_INSERT);
    refresh_filter(b);
    sync_fill(b);
    begin_update(b);
    thumbs_rebuild_begin(&b->fill);
    b->inserting = 1;
    if (!SetTimer(b->window, THUMBS_TIMER_INSERT, THUMBS_SCAN_TAKE_MS, nullptr)) {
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
    if (thumbs_insert_pending_items(&b->fill, THUMBS_INSERT_BUDGET_MS))
        insert_done(b);
    thumbs_update_title(b);
}

void thumbs_collect_thumbnails(ThumbBrowser* b, int32_t generation, bool from_message)
{
    ThumbDrainResult result = {};
    if (from_message)
        thumbs_on_results_message(static_cast<WPARAM>(generation), b->session.generation, sink, b, &result);
    else
        thumbs_drain_results(b->session.generation, sink, b, &result);
    if (result.all_collected) {
        KillTimer(b->window, THUMBS_TIMER_DRAIN);
        if (b->rebuild_pending) {
            b->rebuild_pending = 0;
            thumbs_rebuild_list(b);
        }
    }
    if (b->session.item_count <= THUMBS_GRID_ABOVE && !b->inserting) {
        sync_fill(b);
        thumbs_place_failed_videos(&b->fill);
    }
    if (result.taken)
        thumbs_update_title(b);
}

void thumbs_relabel_failed_video_group(ThumbBrowser* b)
{
    if (!b->fill.groups_made && !thumbs_is_grid(b->list))
        return;
    sync_fill(b);
    thumbs_add_failed_video_group(&b->fill, b->rebuild_pending);
}

void thumbs_fallback_timer(ThumbBrowser* b)
{
    if (!thumbs_fallback_tick(&kProduction, b->batch_paths, b->batch_count, &b->fallback_next, sink, b))
        KillTimer(b->window, THUMBS_TIMER_FALLBACK);
    thumbs_update_title(b);
}
