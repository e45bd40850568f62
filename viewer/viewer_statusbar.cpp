/*
 * Creates, lays out and refreshes the main window's three-part status bar, and sets the window
 * title. viewer_update_status_bar collects the shown image's facts from g_viewer into a
 * StatusImageFacts. The text helpers format the first part and the zoom part from those facts. The
 * middle part shows the drive of the file, or of the executable when no saved image is shown. The
 * folder position comes from a one-entry cache keyed by path and tick.
 */
#include "viewer/viewer_statusbar.h"

#include <commctrl.h>

#include <cwchar>

#include "core/drive_entry.h"
#include "core/file_drive_names.h"
#include "core/file_path.h"
#include "core/settings.h"
#include "core/text_table.h"
#include "core/ui_dpi.h"
#include "core/ui_text.h"
#include "thumbs/folder_position.h"
#include "viewer/pdf_view.h"
#include "viewer/viewer_state.h"
#include "viewer/viewer_statusbar_text.h"

namespace {

// The folder listing behind the position is the expensive part of the
// status bar, which is refreshed on every selection change and zoom step.
struct FolderPositionCache {
    // Path the cached position belongs to, compared without regard to case.
    wchar_t path[FILE_PATH_CAPACITY];
    // GetTickCount when the entry was filled; the staleness rule compares it with the current
    // tick.
    uint32_t tick;
    int valid;
    int position;
    int count;
};

FolderPositionCache g_position_cache;

void folder_position(int* position, int* count)
{
    FolderPositionCache& c = g_position_cache;
    const uint32_t now = GetTickCount();
    // A cache that was never filled skips the path comparison and counts as not the same.
    const int same = c.valid && CompareStringOrdinal(c.path, -1, g_viewer.path, -1, TRUE) == CSTR_EQUAL;
    if (viewer_folder_position_stale(c.valid, same, now, c.tick)) {
        // Zeroed before the lookup, so a failing lookup caches 0 of 0 rather than stale numbers.
        c.position = c.count = 0;
        thumbs_current_folder_position(nullptr, 0, &c.position, &c.count);
        // wcsncpy leaves a full-length path unterminated, hence the explicit zero.
        wcsncpy(c.path, g_viewer.path, FILE_PATH_CAPACITY - 1);
        c.path[FILE_PATH_CAPACITY - 1] = 0;
        c.tick = now;
        c.valid = 1;
    }
    *position = c.position;
    *count = c.count;
}

uint32_t image_bits_per_pixel(void)
{
    Gdiplus::PixelFormat format = 0;
    // A failed format query counts as format 0, leaving the bit depth to viewer_bits_per_pixel.
    if (Gdiplus::DllExports::GdipGetImagePixelFormat(g_viewer.image, &format) != Gdiplus::Ok)
        format = 0;
    return viewer_bits_per_pixel(static_cast<uint32_t>(format));
}

void set_part(int part, const wchar_t* text)
{
    ui_send_message_tr(g_viewer.status_bar, SB_SETTEXTW, static_cast<WPARAM>(part), reinterpret_cast<LPARAM>(text));
}

}  // namespace

HWND viewer_create_status_bar(HWND main)
{
    return CreateWindowExW(0, STATUSCLASSNAMEW, nullptr, WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP | SBARS_TOOLTIPS, 0, 0,
                           0, 0, main, nullptr, g_viewer.instance, nullptr);
}

void viewer_status_bar_set_parts(int client_width)
{
    if (!g_viewer.status_bar)
        return;
    int edges[3];
    // Edges derive from the client width and two part widths, 300 and 170, scaled to the screen
    // DPI.
    viewer_status_part_edges(client_width, ui_scale_by_screen_dpi(300), ui_scale_by_screen_dpi(170), edges);
    SendMessageW(g_viewer.status_bar, SB_SETPARTS, 3, reinterpret_cast<LPARAM>(edges));
}

uint64_t viewer_file_size(const wchar_t* path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!path || !path[0] || !GetFileAttributesExW(path, GetFileExInfoStandard, &data))
        return 0;
    // Joins the two 32-bit halves. A null, empty or unreadable path gives 0.
    return (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

void viewer_update_status_bar(void)
{
    if (!g_viewer.status_bar)
        return;
    const int english = ui_lang_is_english();
    static wchar_t part0[VIEWER_STATUS_TEXT_UNITS];
    wchar_t part2[VIEWER_SIZE_TEXT_UNITS] = L"";
    const wchar_t* first = L"Bereit";
    if (g_viewer.image) {
        StatusImageFacts facts = {};
        facts.width = g_viewer.width;
        facts.height = g_viewer.height;
        facts.has_selection = g_viewer.selection.active;
        facts.selection_width = g_viewer.selection.rect.right - g_viewer.selection.rect.left;
        facts.selection_height = g_viewer.selection.rect.bottom - g_viewer.selection.rect.top;
        facts.doc_kind = g_viewer.doc_kind;
        // In the continuous PDF view, the page is derived from the vertical scroll position
        // instead of page_index.
        facts.shown_page = g_viewer.pdf_view_active ? pdf_view_page_at(g_viewer.scroll_y) : g_viewer.page_index;
        facts.page_count = g_viewer.page_count;
        folder_position(&facts.folder_position, &facts.folder_count);
        // The file size is read from disk on each refresh. The memory figure comes from width,
        // height and the image's bit depth.
        facts.file_bytes = viewer_file_size(g_viewer.path);
        facts.memory_bytes = viewer_image_memory_bytes(g_viewer.width, g_viewer.height, image_bits_per_pixel());
        viewer_status_image_text(part0, &facts, english);
        first = part0;
        viewer_status_zoom_text(part2, g_viewer.fit_mode, g_viewer.zoom_percent, english);
    }

    static wchar_t module_path[FILE_PATH_CAPACITY];
    const wchar_t* drive_of = g_viewer.path;
    // With no image or an unsaved one, the drive of the running executable is shown instead.
    if (!g_viewer.image || !g_viewer.path[0]) {
        const DWORD n = GetModuleFileNameW(nullptr, module_path, FILE_PATH_CAPACITY - 1);
        // The buffer is terminated at the length GetModuleFileNameW returned.
        module_path[n < FILE_PATH_CAPACITY ? n : 0] = 0;
        drive_of = module_path;
    }
    wchar_t drive[FILE_DRIVE_TEXT_CAPACITY];
    file_drive_display_name(drive_of, drive, g_viewer.main_window);

    set_part(0, first);
    set_part(1, drive);
    // The drive text is also set as part 1's tooltip, which SBARS_TOOLTIPS at creation allows.
    SendMessageW(g_viewer.status_bar, SB_SETTIPTEXTW, 1, reinterpret_cast<LPARAM>(drive));
    set_part(2, part2);
}

void viewer_format_title(const wchar_t* path, wchar_t* out)
{
    wchar_t name[FILE_NAME_PART_CAPACITY];
    file_copy_name_part(path, name);
    // Titles from a path always pass 1, 1 to the composer; without a path, viewer_update_title
    // passes 0 and whether an image is shown.
    viewer_compose_title(out, name, 1, 1, settings_is_portable());
}

void viewer_update_title(const wchar_t* path)
{
    if (!g_viewer.main_window)
        return;
    static wchar_t title[VIEWER_TITLE_UNITS];
    const wchar_t* text;
    // A non-empty path names the file. Otherwise the title depends only on whether an image is
    // loaded.
    if (path && path[0]) {
        viewer_format_title(path, title);
        text = title;
    } else {
        text = viewer_compose_title(title, L"", 0, g_viewer.image != nullptr, settings_is_portable());
    }
    ui_set_window_text_tr(g_viewer.main_window, text);
}
