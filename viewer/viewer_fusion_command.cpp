// Image > Exposure fusion (1042).
#include "edit/effect_fusion.h"
#include "edit/edit_undo.h"
#include "image/image_gdiplus.h"
#include "viewer/viewer_commands_handlers.h"
#include "viewer/viewer_open.h"
#include "viewer/viewer_playback.h"
#include "viewer/viewer_state.h"

void viewer_cmd_fusion(HWND window, int)
{
    viewer_stop_slideshow();
    Gdiplus::GpImage* result = nullptr;
    uint32_t width = 0, height = 0;
    if (!effect_fusion_start(window, g_viewer.instance, &result, &width, &height))
        return;
    // The fused image replaces the document, so a continuous PDF view is
    // left first; when that fails the result is dropped and the view stays.
    if (viewer_reload_continuous_pdf() != 1) {
        image_dispose(result);
        return;
    }
    edit_replace_image(result, width, height, 1, 0);
}
