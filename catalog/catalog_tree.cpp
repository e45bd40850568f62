// Tag and album nodes of the browser's folder tree and the album view.
#include "catalog/catalog_tree.h"

#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "catalog/catalog.h"
#include "core/text_table.h"
#include "core/ui_text.h"
#include "core/ui_wait_dialog.h"
#include "thumbs/thumbs_browser.h"
#include "thumbs/thumbs_browser_state.h"
#include "thumbs/thumbs_scan_rules.h"

namespace {

// At most 64 nodes are inserted per call to catalog_tree_insert_nodes; the loop also stops earlier
// when the time budget below runs out.
constexpr uint32_t kNodesPerBatch = 64;
// The time budget of one call, measured with GetTickCount. The check runs only after a node is
// inserted, so each call inserts at least one node when a tag can be read.
constexpr DWORD kBatchMs = 7;

// The nodes inserted so far belong to one pair of roots; a refilled tree
// has new ones and starts again. A closed browser's roots are forgotten
// (catalog_tree_forget): the next tree's may come at the same address.
HTREEITEM g_tags_root;
// Index of the next catalog tag to insert. It also serves as the tag number written into the
// node's path text.
uint32_t g_next_tag;
// Nodes inserted so far under each root. They are shown in the roots' texts and restart at 0
// whenever the roots change.
uint32_t g_tag_nodes, g_album_nodes;

void set_root_text(HWND tree, HTREEITEM root, const wchar_t* text)
{
    TVITEMW it = {};
    it.mask = TVIF_TEXT;
    it.hItem = root;
    it.pszText = const_cast<wchar_t*>(text);
    SendMessageW(tree, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&it));
}

// The node's lParam is a heap text "::catalog:<tag>", for example tag 7 gives "::catalog:7". On a
// failed insert the text is freed here; otherwise the node keeps it.
bool insert_node(HWND tree, HTREEITEM root, const wchar_t* name, uint32_t tag)
{
    // 32 units is enough: the 10-unit prefix, at most 10 digits of a uint32_t and the terminator.
    wchar_t* path = static_cast<wchar_t*>(std::malloc(32 * sizeof(wchar_t)));
    if (!path)
        return false;
    swprintf(path, 32, L"::catalog:%u", tag);
    TVINSERTSTRUCTW insert = {};
    insert.hParent = root;
    // TVI_SORT makes the tree itself keep each root's children in name order, so nodes can arrive
    // in tag order.
    insert.hInsertAfter = TVI_SORT;
    insert.item.mask = TVIF_TEXT | TVIF_PARAM;
    insert.item.pszText = const_cast<wchar_t*>(name);
    insert.item.lParam = reinterpret_cast<LPARAM>(path);
    if (!SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert))) {
        std::free(path);
        return false;
    }
    return true;
}

}  // namespace

void catalog_tree_fill(void)
{
    ThumbBrowser* b = g_thumbs_browser;
    if (b && b->tree && b->tags_node && b->albums_node)
        catalog_tree_insert_nodes();
}

void catalog_tree_forget(void)
{
    g_tags_root = nullptr;
    g_next_tag = g_tag_nodes = g_album_nodes = 0;
}

void catalog_tree_insert_nodes(void)
{
    ThumbBrowser* b = g_thumbs_browser;
    if (!b || !b->tree || !b->tags_node || !b->albums_node)
        return;
    // A different tags root means the tree was refilled, so insertion starts again from tag 0 with
    // zeroed counts.
    if (b->tags_node != g_tags_root) {
        g_tags_root = b->tags_node;
        g_next_tag = g_tag_nodes = g_album_nodes = 0;
    }
    // The Try form skips this call instead of blocking the window while the catalog is locked
    // exclusively. The lock is held only to read the count.
    if (!catalog_open() || !TryAcquireSRWLockShared(&g_catalog_lock))
        return;
    const uint32_t count = g_catalog.tag_count;
    ReleaseSRWLockShared(&g_catalog_lock);
    const DWORD start = GetTickCount();
    // Example: with 200 tags and no time-outs, four calls insert 64, 64, 64 and 8 nodes. A missing
    // name or a failed insert ends the batch without advancing g_next_tag, so the next call
    // retries the same tag.
    for (uint32_t inserted = 0; inserted < kNodesPerBatch && g_next_tag < count; ++inserted) {
        uint32_t kind = 0;
        wchar_t* name = catalog_tag_name(g_next_tag, &kind);
        if (!name)
            break;
        // Only CATALOG_KIND_ALBUM goes under the albums root; every other kind goes under the tags
        // root.
        const bool album = kind == CATALOG_KIND_ALBUM;
        const bool ok = insert_node(b->tree, album ? b->albums_node : b->tags_node, name, g_next_tag);
        std::free(name);
        if (!ok)
            break;
        ++g_next_tag;
        ++(album ? g_album_nodes : g_tag_nodes);
        // The unsigned subtraction stays correct when the tick counter wraps between the two
        // reads.
        if (GetTickCount() - start > kBatchMs)
            break;
    }
    // The root texts are rewritten after every call, even one that inserted nothing, so they
    // always show the current counts.
    wchar_t text[64];
    swprintf(text, 64, L"Tags (%u)", g_tag_nodes);
    set_root_text(b->tree, b->tags_node, text);
    swprintf(text, 64, ui_tr(L"Virtuelle Alben (%u)"), g_album_nodes);
    set_root_text(b->tree, b->albums_node, text);
}

DWORD catalog_album_collect_task(void* argument)
{
    CatalogAlbumJob* job = static_cast<CatalogAlbumJob*>(argument);
    // Allocates room for every path, at least one element, so an album with no paths still gets a
    // buffer. Kept files are packed from index 0, and file_count is how many are filled.
    job->files = static_cast<ScanFile*>(std::calloc(job->count ? job->count : 1, sizeof(ScanFile)));
    if (!job->files) {
        // Raising cancel on allocation failure makes the caller treat the job as not done.
        job->cancel.store(1);
        return 0;
    }
    // The loop ends early when the wait dialog's Cancel raises job->cancel, or when an allocation
    // below fails.
    for (uint32_t i = 0; i < job->count && !util_flag_test(&job->cancel); ++i) {
        const wchar_t* path = job->paths[i];
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (!GetFileAttributesExW(path, GetFileExInfoStandard, &data) ||
            (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !thumbs_is_supported_file(path))
            continue;
        const size_t units = std::wcslen(path) + 1;
        // Only a backslash separates the display name here. A path without one uses the whole path
        // as its name.
        const wchar_t* slash = std::wcsrchr(path, L'\\');
        const wchar_t* name = slash ? slash + 1 : path;
        const size_t name_units = std::wcslen(name) + 1;
        ScanFile* file = &job->files[job->file_count];
        file->path = static_cast<wchar_t*>(std::malloc(units * sizeof(wchar_t)));
        file->display_name = static_cast<wchar_t*>(std::malloc(name_units * sizeof(wchar_t)));
        // Both partial allocations are freed and the slot is zeroed. Because file_count is not
        // advanced, the caller's free over file_count entries never sees this slot.
        if (!file->path || !file->display_name) {
            std::free(file->path);
            std::free(file->display_name);
            *file = ScanFile{};
            job->cancel.store(1);
            break;
        }
        std::wmemcpy(file->path, path, units);
        std::wmemcpy(file->display_name, name, name_units);
        // The write time is the FILETIME as one 64-bit value (high << 32 | low).
        file->write_time = (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                           data.ftLastWriteTime.dwLowDateTime;
        ++job->file_count;
    }
    return 0;
}

namespace {

// Nothing happens without a browser window, or when thumbs_viewer_window_free reports false.
void open_album(uint32_t tag, bool refresh)
{
    ThumbBrowser* b = g_thumbs_browser;
    if (!b || !b->window || !thumbs_viewer_window_free())
        return;
    uint32_t count = 0;
    wchar_t** paths = catalog_paths_with_tag(tag, &count);
    wchar_t* name = catalog_tag_name(tag, nullptr);
    const wchar_t* title = name ? name : ui_tr(L"Album");
    // The view is first offered the bare paths (no file list). Only when that returns false, or
    // when refresh is set, are the files checked under the wait dialog.
    if (refresh || !thumbs_show_album(b, paths, count, nullptr, 0, static_cast<int32_t>(tag), title)) {
        catalog_stop_scan();
        CatalogAlbumJob job = {};
        job.paths = paths;
        job.count = count;
        const int ran = ui_run_with_progress_simple(b->window, b->instance, L"Virtuelles Album öffnen",
                                                    &catalog_album_collect_task, &job, &job.cancel, nullptr);
        // The list is handed to thumbs_show_album and job.files is set to null, so the free below
        // does not release it. After a cancel or a failed dialog, the list and its file_count
        // entries are freed instead.
        if (ran && !util_flag_test(&job.cancel)) {
            thumbs_show_album(b, paths, count, job.files, job.file_count, static_cast<int32_t>(tag), title);
            job.files = nullptr;
        }
        thumbs_free_file_list(job.files, static_cast<size_t>(job.file_count));
    }
    // The name and the path list are freed on every path once the window checks pass.
    std::free(name);
    catalog_free_paths(paths, count);
}

}  // namespace

void catalog_open_album(uint32_t tag) { open_album(tag, false); }

void catalog_refresh_album(uint32_t tag) { open_album(tag, true); }
