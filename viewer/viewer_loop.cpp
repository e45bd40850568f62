// Pre-translation of the viewer's message loop: facts from the live windows
// go into the key router, and its decision is carried out here.
#include <windows.h>

#include <windowsx.h>

#include "core/ui_compact_menu.h"
#include "thumbs/thumbs_browser.h"
#include "video/video_window.h"
#include "viewer/key_router.h"
#include "viewer/viewer_menubar.h"
#include "viewer/viewer_external.h"
#include "viewer/viewer_main.h"
#include "viewer/viewer_selection.h"
#include "viewer/viewer_state.h"

namespace {

// Alt pressed and released alone toggles the bar's keyboard mode; any key
// in between cancels that.
int g_menubar_alt_pending;

bool is_self_or_descendant(HWND ancestor, HWND window)
{
    return ancestor && window && (window == ancestor || IsChild(ancestor, window));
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
        case KR_VIDEO_DIALOG_NAV: {
            // Tab and arrows move between the controls of the drawing panel
            // or the video window; a key they do not take routes on.
            HWND dialog = route.action == KR_PANEL_DIALOG_NAV ? g_viewer.drawing_panel : video_window_handle();
            if (dialog && IsDialogMessageW(dialog, msg))
                return 1;
            in->stage = route.resume_stage;
            route = viewer_route_key(in);
            if (route.alt_pending >= 0)
                g_menubar_alt_pending = route.alt_pending;
            continue;
        }
        case KR_MENU_KEYBOARD_MODE:
            viewer_menubar_keyboard_mode(g_viewer.menubar);
            break;
        case KR_MENU_END_KEYBOARD_MODE:
            viewer_menubar_end_keyboard_mode(g_viewer.menubar);
            break;
        case KR_MENU_OPEN_POPUP:
            ui_compact_menu_track_popup(ui_compact_menu_state(g_viewer.menubar), route.arg, 1);
            break;
        case KR_SELECT_ALL:
            viewer_select_all();
            break;
        case KR_THUMBS_REFRESH_TREE:
            thumbs_refresh_tree();
            break;
        case KR_MENU_SET_HOT:
            if (CompactMenuState* bar = ui_compact_menu_state(g_viewer.menubar)) {
                bar->hot = route.arg;
                InvalidateRect(g_viewer.menubar, nullptr, FALSE);
            }
            break;
        case KR_RUN_EXTERNAL:
            if (g_viewer.main_window)
                viewer_run_external_program(g_viewer.main_window, route.arg);
            break;
        case KR_VIDEO_VOLUME_WHEEL: video_action_volume_wheel(GET_WHEEL_DELTA_WPARAM(msg->wParam)); break;
        case KR_VIDEO_MOUSE_MOVED: video_action_mouse_moved(msg->pt); break;
        case KR_VIDEO_TOGGLE_FULLSCREEN: video_action_toggle_fullscreen(); break;
        case KR_VIDEO_LEAVE_FULLSCREEN: video_action_leave_fullscreen(); break;
        case KR_VIDEO_DESTROY: video_destroy_window(); break;
        case KR_VIDEO_GOTO_TIME: video_action_goto_time(); break;
        case KR_VIDEO_TOGGLE_PLAY: video_action_toggle_play(); break;
        case KR_VIDEO_SEEK: video_action_seek(route.arg); break;
        case KR_VIDEO_VOLUME_STEP: video_action_volume_step(route.arg); break;
        default:
            // The thumbnail browser acts only through windows that report
            // themselves in the route's input; none exists without its owner.
            break;
        }
        return route.consumed;
    }
}

// Stage A applies when the bar exists with its state, is visible, its owner
// is enabled and the message is for the owner or a window inside it.
void add_menubar_facts(const MSG* msg, KeyRouteInput* in)
{
    HWND bar = g_viewer.menubar;
    const CompactMenuState* state = ui_compact_menu_state(bar);
    if (!state || !IsWindowVisible(bar) || !state->owner || !IsWindowEnabled(state->owner) ||
        !is_self_or_descendant(state->owner, msg->hwnd))
        return;
    in->menubar_applies = 1;
    in->menubar_has_focus = GetFocus() == bar;
    in->menubar_keyboard_mode = state->keyboard_mode;
    in->menubar_alt_pending = g_menubar_alt_pending;
    in->menubar_hot = state->hot;
    if (msg->message == WM_SYSCHAR) {
        in->menubar_mnemonic = viewer_menubar_find_mnemonic(bar, static_cast<wchar_t>(msg->wParam));
    } else if (msg->message == WM_KEYDOWN && in->menubar_has_focus) {
        const UINT character = MapVirtualKeyW(static_cast<UINT>(msg->wParam), MAPVK_VK_TO_CHAR) & 0x7FFFFFFF;
        if (character)
            in->menubar_mnemonic = viewer_menubar_find_mnemonic(bar, static_cast<wchar_t>(character));
    }
}

}  // namespace

uint32_t viewer_key_modifiers(void)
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

KeyRouteInput viewer_key_route_input(const MSG* msg)
{
    KeyRouteInput in = {};
    in.message = msg->message;
    in.key = static_cast<uint32_t>(msg->wParam);
    in.modifiers = viewer_key_modifiers();
    in.repeat = (msg->lParam & (1L << 30)) != 0;
    in.alt_context = (msg->lParam & (1L << 29)) != 0;
    in.stage = KR_STAGE_MENUBAR;
    in.menubar_hot = -1;
    in.menubar_mnemonic = -1;
    // The bar's stage reads its facts only for these messages; any other
    // passes it by without them, so the window queries are skipped.
    switch (msg->message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_SYSCHAR: add_menubar_facts(msg, &in); break;
    default: break;
    }
    in.in_browser = g_viewer.thumbs_window && IsWindowEnabled(g_viewer.thumbs_window) &&
                    is_self_or_descendant(g_viewer.thumbs_window, msg->hwnd);
    // Stage C: the wheel's point is in its lParam (screen coordinates).
    const POINT point = msg->message == WM_MOUSEWHEEL ? POINT{GET_X_LPARAM(msg->lParam), GET_Y_LPARAM(msg->lParam)}
                                                      : msg->pt;
    VideoInputState video = {};
    if (video_input_state(msg->hwnd, point, &video)) {
        in.in_video = 1;
        in.video_fullscreen = video.fullscreen;
        in.in_time_input = video.in_time_input;
        in.wheel_in_volume = video.wheel_in_volume;
    }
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
    if (route.alt_pending >= 0)
        g_menubar_alt_pending = route.alt_pending;
    if (perform_route(msg, &in, route))
        return;
    TranslateMessage(msg);
    DispatchMessageW(msg);
}
