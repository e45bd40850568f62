// File > Metadata (1023, E): the metadata dialog on the shown file as saved.
#include "metadata/meta_dialog.h"
#include "viewer/viewer_commands_handlers.h"
#include "viewer/viewer_state.h"

void viewer_cmd_metadata(HWND window, int)
{
    meta_open_dialog(window, g_viewer.instance, g_viewer.path);
}
