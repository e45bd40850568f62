// Handlers of the Edit menu's undo and clipboard commands.
#include "edit/edit_draw.h"
#include "edit/edit_settings.h"
#include "edit/edit_undo.h"
#include "viewer/viewer_clipboard.h"
#include "viewer/viewer_commands_handlers.h"
#include "viewer/viewer_commands_rules.h"
#include "viewer/viewer_main.h"
#include "viewer/viewer_state.h"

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
