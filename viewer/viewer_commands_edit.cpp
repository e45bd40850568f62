// Handlers of the Edit menu's undo, clipboard, crop and cut commands and of
// the Image menu's rotations and automatic corrections.
#include "core/ui_text.h"
#include "edit/edit_auto_adjust.h"
#include "edit/edit_commands.h"
#include "edit/edit_draw.h"
#include "edit/edit_settings.h"
#include "edit/edit_undo.h"
#include "image/image_gdiplus.h"
#include "viewer/viewer_clipboard.h"
#include "viewer/viewer_commands_handlers.h"
#include "viewer/viewer_commands_rules.h"
#include "viewer/viewer_main.h"
#include "viewer/viewer_playback.h"
#include "viewer/viewer_state.h"

namespace {

// A command other than undo and redo first drops a running stroke's preview
// and then goes on.
void end_stroke(void)
{
    if (edit_draw_stroke_running())
        edit_draw_discard_preview();
}

void edit_error(const wchar_t* text)
{
    ui_message_box_tr(g_viewer.main_window, text, viewer_app_title(), MB_OK | MB_ICONERROR);
}

}  // namespace

void viewer_cmd_undo_redo(HWND, int id)
{
    // During a stroke, undo and redo only take back the stroke itself.
    if (edit_draw_stroke_running()) {
        edit_draw_discard_preview();
        return;
    }
    edit_undo_redo(id == VCMD_REDO ? 1 : 0);
}

void viewer_cmd_copy(HWND, int) { clip_copy_command(); }

void viewer_cmd_crop(HWND, int)
{
    end_stroke();
    if (!g_viewer.image || !g_viewer.selection.active)
        return;
    Gdiplus::GpImage* cropped = nullptr;
    uint32_t width = 0, height = 0;
    if (!edit_crop_image(g_viewer.image, g_viewer.width, g_viewer.height, g_viewer.selection.rect, &cropped, &width,
                         &height)) {
        edit_error(L"Der markierte Bereich konnte nicht freigestellt werden.");
        return;
    }
    edit_replace_image(cropped, width, height, 0, 0);
}

void viewer_cmd_cut(HWND, int)
{
    end_stroke();
    if (!g_viewer.image || !g_viewer.selection.active)
        return;
    EditSettings settings;
    edit_load_settings(&settings);
    Gdiplus::GpImage* filled = nullptr;
    if (!edit_cut_image(g_viewer.image, g_viewer.width, g_viewer.height, g_viewer.selection.rect,
                        edit_fill_argb(settings), &filled)) {
        edit_error(L"Der markierte Bereich konnte nicht ausgeschnitten werden.");
        return;
    }
    // The clipboard gets the selection of the still unchanged image; when it
    // refuses, the copy command has said so and the image stays.
    if (!clip_copy_command()) {
        image_dispose(filled);
        return;
    }
    edit_replace_image(filled, g_viewer.width, g_viewer.height, 0, 0);
}

void viewer_cmd_rotate(HWND, int id)
{
    end_stroke();
    edit_rotate(id == VCMD_ROTATE_RIGHT ? 1 : 0);
}

void viewer_cmd_auto_adjust(HWND, int id)
{
    end_stroke();
    if (!g_viewer.image)
        return;
    viewer_stop_slideshow();
    const HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    Gdiplus::GpImage* result = nullptr;
    const bool ok = edit_auto_adjust(g_viewer.image, g_viewer.width, g_viewer.height,
                                     g_viewer.selection.active ? &g_viewer.selection.rect : nullptr,
                                     id - VCMD_AUTO_LUCKY, &result);
    SetCursor(previous);
    if (!ok) {
        edit_error(L"Die automatische Korrektur konnte nicht angewendet werden. Das Bild bleibt unverändert.");
        return;
    }
    edit_draw_drop_working_copy();
    edit_replace_image_reset(result);
}

void viewer_cmd_paste(HWND, int id)
{
    clip_paste(id == VCMD_PASTE ? -1 : id - VCMD_APPEND_RIGHT);
}

void viewer_apply_undo_limit(void)
{
    EditSettings settings;
    edit_load_settings(&settings);
    edit_undo_set_limit(&g_viewer.undo, settings.undo_steps);
    edit_undo_set_limit(&g_viewer.redo, settings.undo_steps);
}
