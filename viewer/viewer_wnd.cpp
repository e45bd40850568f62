#include "viewer/viewer_wnd.h"

#include "viewer/viewer_main.h"
#include "viewer/viewer_state.h"

namespace {

void viewer_on_destroy(HWND window)
{
    viewer_unhook_cbt();
    if (g_viewer.main_window == window)
        g_viewer.main_window = nullptr;
    PostQuitMessage(0);
}

}  // namespace

LRESULT CALLBACK viewer_wnd_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_DESTROY:
        viewer_on_destroy(window);
        return 0;
    default:
        return DefWindowProcW(window, message, wparam, lparam);
    }
}
