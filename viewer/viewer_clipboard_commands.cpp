// The clipboard commands on the viewer's document. The paste result goes in
// with one undo step (edit_replace_image): a new unsaved document, or the
// composite in place of the shown image.
#include "edit/edit_undo.h"
#include "viewer/viewer_clipboard.h"
#include "viewer/viewer_commands.h"
#include "viewer/viewer_state.h"

namespace {

const RECT* active_selection(void)
{
    return g_viewer.selection.active ? &g_viewer.selection.rect : nullptr;
}

}  // namespace

int clip_copy_command(void)
{
    if (!g_viewer.image)
        return 0;
    const int result = clip_copy_with(g_viewer.main_window, g_viewer.image, active_selection());
    viewer_update_command_states();
    return result;
}

void clip_paste(int mode)
{
    ClipPasteResult result;
    if (clip_paste_with(g_viewer.main_window, mode, g_viewer.image, g_viewer.width, g_viewer.height,
                        g_viewer.image ? active_selection() : nullptr, &result))
        edit_replace_image(result.image, result.width, result.height, result.new_document, 0);
}
