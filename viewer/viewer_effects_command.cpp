// Image > Effects (1019, Ctrl+E): the effects dialog on the shown image (or
// its selection) and the result kept with one undo step.
#include "edit/edit_draw.h"
#include "edit/edit_undo.h"
#include "edit/effect_dialog.h"
#include "image/image_gdiplus.h"
#include "viewer/viewer_commands.h"
#include "viewer/viewer_commands_handlers.h"
#include "viewer/viewer_hq_scale.h"
#include "viewer/viewer_layout.h"
#include "viewer/viewer_paint.h"
#include "viewer/viewer_playback.h"
#include "viewer/viewer_state.h"
#include "viewer/viewer_statusbar.h"

void viewer_cmd_effects(HWND window, int)
{
    if (edit_draw_stroke_running())
        edit_draw_discard_preview();
    if (!g_viewer.image)
        return;
    RECT area;
    viewer_get_image_area(&area);
    // The image area goes from client to screen coordinates, which is the form in which the dialog
    // receives it.
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&area), 2);
    viewer_stop_slideshow();
    Gdiplus::GpImage* unedited = nullptr;
    uint32_t width = 0, height = 0;
    // On success the dialog has put its result into g_viewer.image and handed back the previous
    // image in unedited, with its size. A false return means nothing changed.
    if (!effect_dialog_open(window, g_viewer.instance, &g_viewer.image, g_viewer.width, g_viewer.height, &unedited,
                            &width, &height, g_viewer.selection.active ? &g_viewer.selection.rect : nullptr, &area))
        return;
    edit_draw_drop_working_copy();
    Gdiplus::GpImage* result = g_viewer.image;
    // The result takes over the unedited image's DPI.
    image_copy_dpi(unedited, result);
    // The unedited image becomes the undo entry.
    if (!edit_undo_push(unedited, width, height)) {
        // No undo step, no change: the unedited image goes back.
        image_dispose(result);
        g_viewer.image = unedited;
        // Even this rollback advances generation and drops the cached renderings, because the
        // shown image object has changed.
        g_viewer.generation += 1;
        viewer_backbuffer_mark_invalid();
        viewer_hq_bitmap_drop();
        InvalidateRect(window, nullptr, TRUE);
        return;
    }
    // After a kept edit the image no longer matches its file: the animation stops, the pending
    // load time is dropped and the source bytes are released.
    viewer_stop_animation();
    g_viewer.load_time_pending = 0;
    image_bytes_release(g_viewer.source_bytes);
    g_viewer.source_bytes = nullptr;
    viewer_update_command_states();
    viewer_update_status_bar();
    InvalidateRect(window, nullptr, TRUE);
}
