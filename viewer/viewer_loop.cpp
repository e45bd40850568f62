// Pre-translation of the viewer's message loop: facts from the live windows
// go into the key router, and its decision is carried out here.
#include <windows.h>

#include "viewer/key_router.h"
#include "viewer/viewer_main.h"
#include "viewer/viewer_state.h"

namespace {

bool is_self_or_descendant(HWND ancestor, HWND window)
{
    return ancestor && window && (window == ancestor || IsChild(ancestor, window));
}

uint32_t current_modifiers(void)
{
    uint32_t mods = 0;
    if (GetKeyState(VK_SHIFT) < 0)
        mods |= KEYMOD_SHIFT;
    if (GetKeyState(VK_CONTROL) < 0)
        mods |= KEYMOD_CTRL;
    if (GetKeyState(VK_MENU) < 0)
        mods |= KEYMOD_ALT;
    return mods;
}

void send_command(int id)
{
    if (g_viewer.main_window)
        SendMessageW(g_viewer.main_window, WM_COMMAND, static_cast<WPARAM>(id), 0);
}

// Carries out a route. Returns 1 when the message is consumed.
int perform_route(MSG* msg, KeyRouteInput* in, KeyRoute route)
{
    for (;;) {
        switch (route.action) {
        case KR_SEND_COMMAND:
            send_command(route.arg);
            break;
        case KR_RESEND_KEYDOWN:
            SendMessageW(g_viewer.main_window, WM_KEYDOWN, msg->wParam, msg->lParam);
            break;
        case KR_PANEL_DIALOG_NAV:
            if (g_viewer.drawing_panel && IsDialogMessageW(g_viewer.drawing_panel, msg))
                return 1;
            in->stage = route.resume_stage;
            route = viewer_route_key(in);
            continue;
        case KR_VIDEO_DIALOG_NAV:
            if (g_viewer.video_window && IsDialogMessageW(g_viewer.video_window, msg))
                return 1;
            in->stage = route.resume_stage;
            route = viewer_route_key(in);
            continue;
        default:
            // Menu bar, thumbnail browser, video, external programs and the
            // selection act only through windows that report themselves in
            // the route's input; none of them exists without its owner.
            break;
        }
        return route.consumed;
    }
}

}  // namespace

KeyRouteInput viewer_key_route_input(const MSG* msg)
{
    KeyRouteInput in = {};
    in.message = msg->message;
    in.key = static_cast<uint32_t>(msg->wParam);
    in.modifiers = current_modifiers();
    in.repeat = (msg->lParam & (1L << 30)) != 0;
    in.alt_context = (msg->lParam & (1L << 29)) != 0;
    in.stage = KR_STAGE_MENUBAR;
    in.menubar_hot = -1;
    in.menubar_mnemonic = -1;
    in.in_browser = g_viewer.thumbs_window && IsWindowEnabled(g_viewer.thumbs_window) &&
                    is_self_or_descendant(g_viewer.thumbs_window, msg->hwnd);
    in.in_drawing_panel = is_self_or_descendant(g_viewer.drawing_panel, msg->hwnd);
    in.in_main = is_self_or_descendant(g_viewer.main_window, msg->hwnd);
    in.is_language_toggle = g_viewer.language_toggle && msg->hwnd == g_viewer.language_toggle;
    in.fullscreen = g_viewer.fullscreen;
    return in;
}

void viewer_process_message(MSG* msg)
{
    KeyRouteInput in = viewer_key_route_input(msg);
    const KeyRoute route = viewer_route_key(&in);
    if (perform_route(msg, &in, route))
        return;
    TranslateMessage(msg);
    DispatchMessageW(msg);
}
