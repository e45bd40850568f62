// Image > Resize (1036, Ctrl+R).
#include "edit/edit_draw.h"
#include "edit/edit_resize.h"
#include "edit/edit_undo.h"
#include "viewer/viewer_commands_handlers.h"
#include "viewer/viewer_playback.h"
#include "viewer/viewer_state.h"

// Drops a running stroke's preview before anything else, even when no image is shown and the
// command then ends.
void viewer_cmd_resize(HWND window, int)
{
    if (edit_draw_stroke_running())
        edit_draw_discard_preview();
    if (!g_viewer.image)
        return;
    viewer_stop_slideshow();
    Gdiplus::GpImage* result = nullptr;
    uint32_t width = 0, height = 0;
    // The shown image and its size go into the dialog; only a true result replaces the shown
    // image, so any other result leaves it untouched.
    if (edit_resize_image(window, g_viewer.instance, g_viewer.image, g_viewer.width, g_viewer.height, &result, &width,
                          &height))
        edit_replace_image(result, width, height, 0, 1);
}
