/*
 * Routes opening, page stepping and reloading of the shown document to a replaceable pair of load
 * functions. Videos, recognised by extension, go to the video window instead. Every reload of the
 * current file goes through load_shown_path, which passes a heap copy of g_viewer.path. In the
 * continuous PDF view a page step only scrolls, and leaving that view reloads the page at the top
 * in VIEWER_DOC_PDF mode.
 */
#include "viewer/viewer_open.h"

#include <cwchar>
#include <new>

#include "core/file_io.h"
#include "core/ui_text.h"
#include "diag/diag.h"
#include "thumbs/folder_position.h"
#include "video/video_extension.h"
#include "video/video_window.h"
#include "viewer/pdf_view.h"
#include "viewer/viewer_layout.h"
#include "viewer/viewer_load.h"

namespace {

bool loader_sniff_and_open(const wchar_t* path) { return decode_sniff_and_open(path); }
bool loader_load_for_viewer(const wchar_t* path, uint32_t index, int mode)
{
    return decode_load_for_viewer(path, index, mode);
}

const ViewerImageSource kLoader = {loader_sniff_and_open, loader_load_for_viewer};
// Every load calls through g_source; the assignment at 52 copies the struct, so a caller's
// ViewerImageSource need not outlive that call.
ViewerImageSource g_source = kLoader;

// Loads page `index` of the shown file in `mode`. The load ends in a commit
// that closes the shown document, and with it empties g_viewer.path, before
// it stores the new path: the loader gets a copy, never the live buffer.
int load_shown_path(uint32_t index, int mode)
{
    // Allocation failure returns 0, the same as a failed load, instead of throwing.
    wchar_t* copy = new (std::nothrow) wchar_t[FILE_PATH_CAPACITY];
    if (!copy)
        return 0;
    viewer_copy_path(copy, g_viewer.path);
    const int result = g_source.load_for_viewer(copy, index, mode) ? 1 : 0;
    delete[] copy;
    return result;
}

HWND main_window(void) { return g_viewer.main_window; }

void invalidate(BOOL erase)
{
    if (main_window())
        InvalidateRect(main_window(), nullptr, erase);
}

}  // namespace

void viewer_set_image_source(const ViewerImageSource* source) { g_source = source ? *source : kLoader; }

int viewer_open_path(const wchar_t* path)
{
    diag_log_action("viewer-open-file", path, 0);
    // Reset before the null check, so even a rejected path clears it.
    g_viewer.pdf_view_declined = 0;
    if (!path || !*path)
        return 0;
    if (video_has_video_extension(path))
        return video_open_player(g_viewer.main_window, g_viewer.instance, path) ? 1 : 0;
    return g_source.sniff_and_open(path) ? 1 : 0;
}

void viewer_clear_display(void)
{
    viewer_stop_slideshow();
    viewer_close_image();
    viewer_hide_scrollbars();
    if (main_window())
        ui_set_window_text_tr(main_window(), viewer_app_title());
    viewer_update_command_states();
    viewer_update_status_bar();
    invalidate(TRUE);
}

void viewer_step_file(int direction)
{
    wchar_t* neighbour = new (std::nothrow) wchar_t[FILE_PATH_CAPACITY];
    if (!neighbour)
        return;
    int position = 0, count = 0;
    // Exact comparison: in a case-sensitive folder a.jpg and A.jpg are two
    // files, and stepping from one must reach the other.
    if (thumbs_current_folder_position(neighbour, direction < 0 ? -1 : 1, &position, &count) &&
        wcscmp(neighbour, g_viewer.path) != 0)
        viewer_open_path(neighbour);
    delete[] neighbour;
}

void viewer_step_page(int direction)
{
    if (g_viewer.pdf_view_active) {
        // In the continuous view the current page is the one at scroll_y, not page_index. Example:
        // page 0 and direction -1 returns unchanged; with page_count 5, page 4 and +1 also
        // returns.
        const uint32_t page = pdf_view_page_at(g_viewer.scroll_y);
        uint32_t target;
        if (direction < 0 && page > 0)
            target = page - 1;
        else if (direction > 0 && page + 1 < g_viewer.page_count)
            target = page + 1;
        else
            return;
        g_viewer.scroll_y = static_cast<int32_t>(pdf_view_page_top(target));
        viewer_layout_scrollbars();
        viewer_update_status_bar();
        invalidate(FALSE);
        return;
    }
    // Single images have no pages to step, and an empty path leaves nothing to reload.
    if (!g_viewer.image || g_viewer.doc_kind == VIEWER_DOC_IMAGE || !g_viewer.path[0])
        return;
    uint32_t target;
    if (direction < 0 && g_viewer.page_index > 0)
        target = g_viewer.page_index - 1;
    else if (direction > 0 && g_viewer.page_index + 1 < g_viewer.page_count)
        target = g_viewer.page_index + 1;
    else
        return;
    viewer_stop_slideshow();
    // doc_kind is passed as the mode, so the reload keeps the document's kind.
    load_shown_path(target, g_viewer.doc_kind);
}

int viewer_reopen(void)
{
    // A file deleted since it was shown returns 0 without calling the loader.
    if (!g_viewer.image || !file_current_image_exists(g_viewer.path))
        return 0;
    return load_shown_path(g_viewer.page_index, g_viewer.doc_kind);
}

int viewer_reload_at_page(void)
{
    const uint32_t page = pdf_view_page_at(g_viewer.scroll_y);
    // Set before the load and cleared on failure, so it stays 1 only after a successful reload.
    g_viewer.pdf_view_declined = 1;
    const int result = load_shown_path(page, VIEWER_DOC_PDF);
    if (!result)
        g_viewer.pdf_view_declined = 0;
    return result;
}

int viewer_reload_continuous_pdf(void)
{
    // Outside the continuous view there is nothing to leave, which counts as success.
    return g_viewer.pdf_view_active ? viewer_reload_at_page() : 1;
}
