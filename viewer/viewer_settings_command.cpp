// Commands 1030 (Edit > Settings, on the editing page) and 1090 (Options >
// Settings, on the first page): the settings dialog, then the viewer takes
// over the new values.
#include <windows.h>
#include <commctrl.h>

#include "core/file_path.h"
#include "core/settings.h"
#include "thumbs/thumbs_browser.h"
#include "viewer/viewer_commands.h"
#include "viewer/viewer_commands_handlers.h"
#include "viewer/viewer_commands_rules.h"
#include "viewer/viewer_document.h"
#include "viewer/viewer_external.h"
#include "viewer/viewer_main.h"
#include "viewer/viewer_open.h"
#include "viewer/viewer_paint.h"
#include "viewer/viewer_playback.h"
#include "viewer/viewer_selection.h"
#include "viewer/viewer_settings_dialog.h"
#include "viewer/viewer_state.h"
#include "viewer/viewer_statusbar.h"

namespace {

// A PDF on screen follows a changed PdfContinuous: the continuous view starts
// when it is now on (as after loading, unless the image was edited or the
// drawing panel is open), and ends when it is now off.
void follow_pdf_continuous(HWND window)
{
    if (g_viewer.doc_kind != VIEWER_DOC_PDF)
        return;
    const bool continuous = settings_read_catalog(SETTING_PDF_CONTINUOUS) != 0;
    if (continuous && !g_viewer.pdf_view_active && g_viewer.generation == g_viewer.loaded_generation &&
        !g_viewer.drawing_panel) {
        g_viewer.pdf_view_declined = 0;
        viewer_clear_selection();
        viewer_begin_continuous_pdf(g_viewer.page_index, 1);
    } else if (!continuous && g_viewer.pdf_view_active) {
        viewer_reload_continuous_pdf();
    }
    viewer_update_status_bar();
    InvalidateRect(window, nullptr, TRUE);
}

}  // namespace

void viewer_cmd_settings(HWND window, int id)
{
    viewer_stop_slideshow();
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_LINK_CLASS};
    InitCommonControlsEx(&controls);
    viewer_settings_dialog_run(window, g_viewer.instance,
                               id == VCMD_EDIT_SETTINGS ? SETTINGS_PAGE_EDIT : SETTINGS_PAGE_FILE_TYPES);
    viewer_reload_display_settings();
    if (id == VCMD_SETTINGS) {
        follow_pdf_continuous(window);
        wchar_t gimp[FILE_PATH_CAPACITY];
        g_viewer.gimp_found = viewer_find_gimp(gimp);
    }
    thumbs_apply_settings();
    viewer_apply_undo_limit();
    viewer_update_command_states();
}
