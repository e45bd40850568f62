// Edit > Drawing tools (1035, F12): opens and closes the drawing panel.
#include "core/ui_dpi.h"
#include "edit/edit_draw.h"
#include "edit/edit_paint_panel.h"
#include "viewer/viewer_commands.h"
#include "viewer/viewer_commands_handlers.h"
#include "viewer/viewer_layout.h"
#include "viewer/viewer_playback.h"
#include "viewer/viewer_selection.h"
#include "viewer/viewer_state.h"

void viewer_cmd_drawing(HWND window, int)
{
    const bool open = g_viewer.drawing_panel != nullptr;
    // With no image the command can still close an open panel, but it cannot open one.
    if (!g_viewer.image && !open)
        return;
    viewer_stop_slideshow();
    viewer_clear_selection();
    edit_draw_discard_preview();
    if (open) {
        // The panel's fields are read while the panel still exists. drawing_panel is set to null
        // before DestroyWindow, so code that runs during destruction already sees no panel.
        edit_draw_read_fields();
        HWND panel = g_viewer.drawing_panel;
        g_viewer.drawing_panel = nullptr;
        DestroyWindow(panel);
    } else {
        g_viewer.drawing_panel = edit_paint_panel_create(window, g_viewer.instance);
        if (!g_viewer.drawing_panel)
            edit_draw_error();
    }
    RECT client;
    GetClientRect(window, &client);
    // A synthetic WM_SIZE with the current client size lays the window out again around the panel
    // being opened or closed.
    SendMessageW(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
    // The zoom is applied again only when a panel is now open and an image is shown.
    if (g_viewer.image && g_viewer.drawing_panel)
        viewer_set_zoom(g_viewer.zoom_percent, 1);
    viewer_update_command_states();
    SetFocus(window);
}
