/*
 * Dispatches the viewer's command IDs to their handlers, and enables or greys menu items and
 * toolbar buttons to match the document and the clipboard. viewer_on_command first looks the ID up
 * in a table. It then asks the PDF print or save question and leaves the continuous PDF view when
 * the command needs that, and only after both calls the handler. viewer_command_state_input
 * gathers one snapshot of g_viewer and the clipboard. viewer_update_command_states passes that
 * snapshot to viewer_command_state for every menu item, recursing into submenus, and for every
 * toolbar button with an icon, then updates the drawing panel when it is open.
 */
#include "viewer/viewer_commands.h"

#include "batch/batch_convert.h"
#include "batch/batch_rename.h"
#include "batch/batch_single.h"
#include "core/file_io.h"
#include "core/ui_text.h"
#include "edit/edit_paint_panel.h"
#include "viewer/viewer_commands_handlers.h"
#include "viewer/viewer_external.h"
#include "viewer/viewer_menus_table.h"
#include "viewer/viewer_open.h"
#include "viewer/viewer_playback.h"
#include "viewer/viewer_save.h"
#include "viewer/viewer_state.h"
#include "viewer/viewer_toolbar.h"
#include "viewer/viewer_toolbar_table.h"

namespace {

// Each handler receives the command ID, so one function can serve several related commands, such
// as viewer_cmd_zoom for zoom in, zoom out, fit and 100%.
typedef void (*ViewerCommandHandler)(HWND window, int id);

struct ViewerCommandEntry {
    int id;
    ViewerCommandHandler handler;
};

// find_handler searches this table linearly and returns the first match, so a later duplicate ID
// would never run. An ID that is missing here makes viewer_on_command return 0 even when
// viewer_command_is_known accepts it.
const ViewerCommandEntry kCommands[] = {
    {VCMD_OPEN, viewer_cmd_open},
    {VCMD_SAVE_AS, viewer_cmd_save},
    {VCMD_PRINT, viewer_cmd_print},
    {VCMD_DELETE, [](HWND, int) { batch_delete_to_recycle_bin(); }},
    {VCMD_COPY, viewer_cmd_copy},
    {VCMD_UNDO, viewer_cmd_undo_redo},
    {VCMD_INFO, viewer_cmd_info},
    {VCMD_ABOUT, viewer_cmd_about},
    {VCMD_CROP, viewer_cmd_crop},
    {VCMD_REOPEN, viewer_cmd_reopen},
    {VCMD_ZOOM_IN, viewer_cmd_zoom},
    {VCMD_ZOOM_OUT, viewer_cmd_zoom},
    {VCMD_PREV_IMAGE, viewer_cmd_step_file},
    {VCMD_NEXT_IMAGE, viewer_cmd_step_file},
    {VCMD_FIT, viewer_cmd_zoom},
    {VCMD_ZOOM_100, viewer_cmd_zoom},
    {VCMD_PREV_PAGE, viewer_cmd_step_page},
    {VCMD_NEXT_PAGE, viewer_cmd_step_page},
    {VCMD_FULL_SCREEN, viewer_cmd_full_screen},
    {VCMD_EFFECTS, viewer_cmd_effects},
    {VCMD_CAPTURE, viewer_cmd_capture},
    {VCMD_THUMBNAILS, viewer_cmd_thumbnails},
    {VCMD_SLIDESHOW, viewer_cmd_slideshow},
    {VCMD_METADATA, viewer_cmd_metadata},
    {VCMD_CUT, viewer_cmd_cut},
    {VCMD_PASTE, viewer_cmd_paste},
    {VCMD_APPEND_RIGHT, viewer_cmd_paste},
    {VCMD_APPEND_LEFT, viewer_cmd_paste},
    {VCMD_APPEND_BELOW, viewer_cmd_paste},
    {VCMD_APPEND_ABOVE, viewer_cmd_paste},
    {VCMD_EDIT_SETTINGS, viewer_cmd_settings},
    {VCMD_CLEAR_DISPLAY, viewer_cmd_clear_display},
    {VCMD_EMPTY_CLIPBOARD, viewer_cmd_empty_clipboard},
    {VCMD_RENAME, [](HWND, int) { batch_rename_shown_image(); }},
    {VCMD_PDF_DPI, viewer_cmd_pdf_dpi},
    {VCMD_DRAWING, viewer_cmd_drawing},
    {VCMD_RESIZE, viewer_cmd_resize},
    {VCMD_BATCH_CONVERT,
     [](HWND window, int) {
         // The slideshow is stopped before the dialog opens, and the dialog's start folder is
         // derived from the shown image's path; the rename entry below follows the same order.
         viewer_stop_slideshow();
         wchar_t folder[FILE_PATH_CAPACITY];
         file_dialog_start_folder(g_viewer.path, folder);
         batch_convert_open(window, g_viewer.instance, folder, nullptr, 0);
     }},
    {VCMD_SAVE, viewer_cmd_save},
    {VCMD_ROTATE_LEFT, viewer_cmd_rotate},
    {VCMD_ROTATE_RIGHT, viewer_cmd_rotate},
    {VCMD_GIMP, viewer_cmd_gimp},
    {VCMD_FUSION, viewer_cmd_fusion},
    {VCMD_REDO, viewer_cmd_undo_redo},
    {VCMD_AUTO_LUCKY, viewer_cmd_auto_adjust},
    {VCMD_AUTO_CONTRAST, viewer_cmd_auto_adjust},
    {VCMD_AUTO_COLOR, viewer_cmd_auto_adjust},
    {VCMD_SETTINGS, viewer_cmd_settings},
    {VCMD_TAMSEL, viewer_cmd_tamsel},
    {VCMD_EXIT, viewer_cmd_exit},
    {VCMD_BATCH_RENAME,
     [](HWND window, int) {
         viewer_stop_slideshow();
         wchar_t folder[FILE_PATH_CAPACITY];
         file_dialog_start_folder(g_viewer.path, folder);
         batch_rename_open(window, g_viewer.instance, folder, nullptr, 0);
     }},
    {VCMD_LANGUAGE, viewer_cmd_language},
};

// Null for an ID that has no entry, which viewer_on_command reports as an unhandled command.
ViewerCommandHandler find_handler(int id)
{
    for (const ViewerCommandEntry& entry : kCommands) {
        if (entry.id == id)
            return entry.handler;
    }
    return nullptr;
}

// The PDF questions before print and save. 1 when the command goes on with
// the current page, 0 when it ends here (cancelled, or the whole-document
// variant ran instead).
int ask_pdf_question(HWND window, int id)
{
    // The question depends on the command, the document kind and whether the continuous PDF view
    // is active; VIEWER_PDF_ASK_NONE lets every other command through untouched.
    const int question = viewer_command_pdf_question(id, g_viewer.doc_kind, g_viewer.pdf_view_active);
    if (question == VIEWER_PDF_ASK_NONE)
        return 1;
    viewer_stop_slideshow();
    const wchar_t* text = question == VIEWER_PDF_ASK_PRINT
                              ? L"Alle PDF-Seiten drucken?\nJa: gesamtes Dokument. Nein: aktuelle Seite."
                              : L"Alle PDF-Seiten als ein langes Bild speichern?\nJa: gesamtes Dokument. Nein: aktuelle Seite.";
    const int answer = ui_message_box_tr(window, text, viewer_app_title(), MB_YESNOCANCEL | MB_ICONQUESTION);
    // Yes runs the whole-document variant instead.
    if (answer == IDYES && question == VIEWER_PDF_ASK_SAVE)
        viewer_save_whole_pdf(window, id == VCMD_SAVE);
    if (answer == IDYES && question == VIEWER_PDF_ASK_PRINT)
        viewer_print_whole_pdf(window);
    return answer == IDNO;
}

// Submenu entries recurse with the same input, and separators are skipped. A negative state leaves
// the item as it is, 0 greys it and any positive value enables it.
void set_menu_state(HMENU menu, const ViewerMenuItem* items, int count, const CommandStateInput* in)
{
    for (int i = 0; i < count; ++i) {
        if (items[i].sub) {
            set_menu_state(menu, items[i].sub, items[i].sub_count, in);
            continue;
        }
        if (items[i].flags & VMI_SEPARATOR)
            continue;
        const int state = viewer_command_state(in, items[i].id);
        if (state >= 0)
            EnableMenuItem(menu, static_cast<UINT>(items[i].id), MF_BYCOMMAND | (state ? MF_ENABLED : MF_GRAYED));
    }
}

}  // namespace

// Returns 1 whenever the ID has a handler, even when the PDF question ended the command or the PDF
// reload failed, so the caller treats the command as consumed; 0 only for IDs that have no
// handler.
int viewer_on_command(HWND window, int id)
{
    ViewerCommandHandler handler = viewer_command_is_known(id) ? find_handler(id) : nullptr;
    if (!handler)
        return 0;
    if (!ask_pdf_question(window, id))
        return 1;
    // When the continuous PDF view cannot be reloaded for a command that leaves it, the handler is
    // skipped rather than run against that view.
    if (g_viewer.pdf_view_active && viewer_command_leaves_pdf_view(id) && !viewer_reload_continuous_pdf())
        return 1;
    handler(window, id);
    return 1;
}

CommandStateInput viewer_command_state_input(void)
{
    CommandStateInput in = {};
    in.has_image = g_viewer.image != nullptr;
    in.has_selection = g_viewer.selection.active;
    in.doc_kind = g_viewer.doc_kind;
    in.page_index = g_viewer.page_index;
    in.page_count = g_viewer.page_count;
    in.file_exists = file_current_image_exists(g_viewer.path);
    in.has_path = g_viewer.path[0] != 0;
    in.undo_available = g_viewer.undo.count > 0;
    in.redo_available = g_viewer.redo.count > 0;
    in.gimp_found = g_viewer.gimp_found;
    in.panel_open = g_viewer.drawing_panel != nullptr;

    // The two PNG formats are registered by name. A registration that fails yields 0, which the
    // availability loop skips, so present holds at most five formats, all of them available.
    const uint32_t candidates[5] = {CF_DIBV5, CF_DIB, CF_BITMAP, RegisterClipboardFormatW(L"PNG"),
                                    RegisterClipboardFormatW(L"image/png")};
    uint32_t present[5];
    int count = 0;
    for (uint32_t format : candidates) {
        if (format && IsClipboardFormatAvailable(format))
            present[count++] = format;
    }
    // The registered PNG IDs are passed separately so viewer_clipboard_has_image can tell them
    // apart from the standard formats in present.
    in.paste_available = viewer_clipboard_has_image(present, count, candidates[3], candidates[4]);
    // Counts formats of any kind, not only images, so this can be true when paste_available is
    // false.
    in.clipboard_any = CountClipboardFormats() > 0;
    return in;
}

void viewer_update_command_states(void)
{
    const CommandStateInput in = viewer_command_state_input();
    if (g_viewer.menu) {
        for (const ViewerMenuPopup& popup : g_viewer_menu_popups)
            set_menu_state(g_viewer.menu, popup.items, popup.count, &in);
    }
    // Buttons with a negative icon are skipped, and a negative state leaves a button unchanged, as
    // with menu items.
    for (const ViewerToolbarButton& button : g_viewer_toolbar_buttons) {
        if (button.icon < 0)
            continue;
        const int state = viewer_command_state(&in, button.command);
        if (state >= 0)
            viewer_toolbar_enable(button.command, state);
    }
    // The drawing panel only needs to know whether an image is shown and whether undo is
    // available.
    if (g_viewer.drawing_panel)
        edit_panel_update_enabled(in.has_image, in.undo_available);
}
