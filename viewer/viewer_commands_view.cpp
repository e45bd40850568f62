// View, navigation, clipboard and language commands.
#include <windows.h>

#include "core/settings.h"
#include "core/text_table.h"
#include "core/ui_text.h"
#include "decode/pdf_pages.h"
#include "thumbs/thumbs_browser.h"
#include "viewer/pdf_view.h"
#include "viewer/viewer_commands.h"
#include "viewer/viewer_commands_handlers.h"
#include "viewer/viewer_info.h"
#include "viewer/viewer_layout.h"
#include "viewer/viewer_open.h"
#include "viewer/viewer_playback.h"
#include "viewer/viewer_state.h"

void viewer_cmd_info(HWND window, int)
{
    if (!g_viewer.image) {
        // Without an image there is nothing to count, so only the notice shows.
        ui_message_box_tr(window, L"Es ist kein Bild geöffnet.", L"Bildinformationen", MB_OK | MB_ICONINFORMATION);
        return;
    }
    viewer_stop_slideshow();
    // The load time is measured at the first complete paint; a visible
    // window paints now so the dialog can show it.
    if (g_viewer.load_time_pending && IsWindowVisible(window) && !IsIconic(window))
        UpdateWindow(window);
    // The job starts zeroed for each run of the dialog.
    InfoCountJob job = {};
    viewer_info_run(window, &job);
}

void viewer_cmd_zoom(HWND, int id)
{
    switch (id) {
    // Fit and 100 % both pass 100; only the second argument tells them apart.
    case VCMD_FIT: viewer_set_zoom(100, 1); break;
    case VCMD_ZOOM_100: viewer_set_zoom(100, 0); break;
    // The step is taken from the current zoom and is not clamped here.
    case VCMD_ZOOM_IN: viewer_set_zoom(viewer_zoom_in_step(g_viewer.zoom_percent), 0); break;
    case VCMD_ZOOM_OUT: viewer_set_zoom(viewer_zoom_out_step(g_viewer.zoom_percent), 0); break;
    default: break;
    }
}

// Any id other than previous steps forward.
void viewer_cmd_step_file(HWND, int id) { viewer_step_file(id == VCMD_PREV_IMAGE ? -1 : 1); }

void viewer_cmd_step_page(HWND, int id) { viewer_step_page(id == VCMD_PREV_PAGE ? -1 : 1); }

void viewer_cmd_clear_display(HWND, int) { viewer_clear_display(); }

void viewer_cmd_empty_clipboard(HWND window, int)
{
    // An already empty clipboard is not opened at all.
    if (CountClipboardFormats() > 0) {
        int emptied = 0;
        // OpenClipboard fails while another window holds the clipboard; that case, like a failed
        // EmptyClipboard, gets the message.
        if (OpenClipboard(window)) {
            emptied = EmptyClipboard() != 0;
            CloseClipboard();
        }
        if (!emptied)
            ui_message_box_tr(window, L"Die Zwischenablage konnte gerade nicht geleert werden.", viewer_app_title(),
                              MB_OK | MB_ICONERROR);
    }
    // The states are refreshed on every path, so the buttons follow the clipboard even after a
    // failure.
    viewer_update_command_states();
}

void viewer_cmd_pdf_dpi(HWND window, int)
{
    viewer_stop_slideshow();
    const uint32_t current = static_cast<uint32_t>(g_viewer.pdf_dpi);
    const uint32_t chosen = pdf_dpi_dialog_run(window, g_viewer.instance, current);
    // A value outside PDF_DPI_MIN..PDF_DPI_MAX, or the unchanged value, leaves everything as is,
    // and the setting is not written.
    if (chosen < PDF_DPI_MIN || chosen > PDF_DPI_MAX || chosen == current)
        return;
    if (g_viewer.pdf_view_active)
        g_viewer.page_index = pdf_view_page_at(g_viewer.scroll_y);
    g_viewer.pdf_dpi = static_cast<int>(chosen);
    // A PDF on screen is rendered again at the new resolution; when that
    // fails the old resolution stays, also for the next start.
    if (g_viewer.doc_kind == VIEWER_DOC_PDF && !viewer_reopen()) {
        g_viewer.pdf_dpi = static_cast<int>(current);
        return;
    }
    // Written only after a successful re-render, or when no PDF is on screen.
    settings_write_dword(L"PdfDpi", chosen);
}

// Switches to whichever language is not active now.
void viewer_cmd_language(HWND, int) { settings_set_language(!ui_lang_is_english()); }

void viewer_cmd_thumbnails(HWND window, int)
{
    // Whatever handle thumbs_open_browser returns replaces the stored one.
    g_viewer.thumbs_window = thumbs_open_browser(g_viewer.instance, window, g_viewer.path);
}
