/*
 * Decides, without side effects, what the message loop does with one input message.
 * viewer_route_key walks the stages in a fixed order: menu bar, browser, video, drawing panel,
 * main-window table, then re-send. It starts at the stage the caller names, and the first stage
 * that decides fills the returned KeyRoute. Each stage helper returns 1 when it decided and 0 to
 * hand the message on. The menu-bar stage may also choose the next stage and report a change to
 * its Alt-pending flag. When no stage decides, the default route dispatches normally, and
 * viewer_video_seek_target separately turns a seek step into a clamped position.
 */
#include "viewer/key_router.h"

#include <cstdint>
#include <limits>

namespace {

// Count of items on the compact menu bar; Left and Right wrap the hot item modulo this number.
constexpr int kMenuItems = 6;

// Builds a route with alt_pending -1 and resume_stage at the menu bar; callers that need another
// resume stage overwrite it, and viewer_route_key always overwrites alt_pending.
KeyRoute route(KeyRouteAction action, int consumed, int arg = 0)
{
    return KeyRoute{action, arg, consumed, -1, KR_STAGE_MENUBAR};
}

bool has(const KeyRouteInput* in, uint32_t mod) { return (in->modifiers & mod) != 0; }

// One main-window shortcut: it matches when key equals the message's key, every bit of required is
// down and no bit of forbidden is down; arg is the command id or external program number.
struct MainKeyRow {
    uint32_t key;
    uint32_t required;   // all of these modifiers down
    uint32_t forbidden;  // none of these down
    KeyRouteAction action;
    int arg;
};

// First matching row wins; the order matters (Ctrl+S before S, and so on).
const MainKeyRow kMainKeys[] = {
    {'E', KEYMOD_CTRL, KEYMOD_ALT, KR_SEND_COMMAND, 1019},
    {'S', KEYMOD_CTRL, KEYMOD_ALT, KR_SEND_COMMAND, 1038},
    {'S', 0, KEYMOD_ALT, KR_SEND_COMMAND, 1001},
    {'R', KEYMOD_CTRL, KEYMOD_SHIFT, KR_SEND_COMMAND, 1036},
    {'L', 0, KEYMOD_CTRL | KEYMOD_SHIFT | KEYMOD_ALT, KR_SEND_COMMAND, 1039},
    {'R', 0, KEYMOD_CTRL | KEYMOD_SHIFT | KEYMOD_ALT, KR_SEND_COMMAND, 1040},
    {'B', 0, KEYMOD_CTRL | KEYMOD_ALT, KR_SEND_COMMAND, 1037},
    {'I', 0, KEYMOD_CTRL | KEYMOD_ALT, KR_SEND_COMMAND, 1006},
    {KR_VK_F2, 0, 0, KR_SEND_COMMAND, 1033},
    {KR_VK_PRIOR, KEYMOD_CTRL, 0, KR_SEND_COMMAND, 1016},
    {KR_VK_NEXT, KEYMOD_CTRL, 0, KR_SEND_COMMAND, 1017},
    {'1', KEYMOD_SHIFT, KEYMOD_CTRL, KR_RUN_EXTERNAL, 1},
    {'2', KEYMOD_SHIFT, KEYMOD_CTRL, KR_RUN_EXTERNAL, 2},
    {'3', KEYMOD_SHIFT, KEYMOD_CTRL, KR_RUN_EXTERNAL, 3},
    {'4', KEYMOD_SHIFT, KEYMOD_CTRL, KR_RUN_EXTERNAL, 4},
    {'5', KEYMOD_SHIFT, KEYMOD_CTRL, KR_RUN_EXTERNAL, 5},
    {'R', KEYMOD_SHIFT, KEYMOD_CTRL, KR_SEND_COMMAND, 1009},
    {'H', KEYMOD_CTRL, KEYMOD_ALT, KR_SEND_COMMAND, 1015},
    {'P', KEYMOD_CTRL, 0, KR_SEND_COMMAND, 1002},
    {'O', KEYMOD_CTRL, 0, KR_SEND_COMMAND, 1000},
    {'A', KEYMOD_CTRL, 0, KR_SELECT_ALL, 0},
    {'C', KEYMOD_CTRL, 0, KR_SEND_COMMAND, 1004},
    {'X', KEYMOD_CTRL, 0, KR_SEND_COMMAND, 1024},
    {'V', KEYMOD_CTRL, 0, KR_SEND_COMMAND, 1025},
    {'D', 0, KEYMOD_CTRL | KEYMOD_SHIFT, KR_SEND_COMMAND, 1031},
    {'J', KEYMOD_CTRL, KEYMOD_ALT, KR_SEND_COMMAND, 1043},
    {'Z', KEYMOD_CTRL, 0, KR_SEND_COMMAND, 1005},
    {'C', 0, KEYMOD_CTRL, KR_SEND_COMMAND, 1020},
    {'E', 0, KEYMOD_CTRL, KR_SEND_COMMAND, 1023},
    {'T', 0, KEYMOD_CTRL, KR_SEND_COMMAND, 1021},
};

// Stage A. Returns 1 with *out set when the bar decided; 0 with *next set
// to the stage where routing goes on. `alt_pending` collects the bar's flag
// change, which survives a hand-over to a later stage.
int route_menubar(const KeyRouteInput* in, KeyRoute* out, int* next, int* alt_pending)
{
    *next = KR_STAGE_VIDEO;
    // When the bar does not apply, the browser stage comes next; early returns that leave *next
    // alone continue at the video stage instead.
    if (!in->menubar_applies) {
        *next = KR_STAGE_BROWSER;
        return 0;
    }
    const uint32_t msg = in->message;
    const bool ctrl = has(in, KEYMOD_CTRL);
    const bool shift = has(in, KEYMOD_SHIFT);

    // Every F10 key-up is swallowed here, with or without focus, so only the key-down below acts
    // on F10.
    if (msg == KR_WM_KEYUP && in->key == KR_VK_F10) {
        *out = route(KR_CONSUME, 1);
        return 1;
    }
    // Ctrl with any system message clears the pending Alt flag and hands the message to the
    // browser stage.
    if ((msg == KR_WM_SYSKEYDOWN || msg == KR_WM_SYSKEYUP || msg == KR_WM_SYSCHAR) && ctrl) {
        *alt_pending = 0;
        *next = KR_STAGE_BROWSER;
        return 0;
    }
    // Alt alone going down marks Alt as pending and is swallowed; other system key-downs continue
    // at the video stage with the flag unchanged.
    if (msg == KR_WM_SYSKEYDOWN) {
        if (in->key != KR_VK_MENU)
            return 0;
        *alt_pending = 1;
        *out = route(KR_CONSUME, 1);
        return 1;
    }
    if (msg == KR_WM_SYSKEYUP) {
        if (in->key != KR_VK_MENU)
            return 0;
        // Alt released with no press pending, for example after Ctrl cleared it, is only
        // swallowed; with one pending, the flag is cleared and keyboard mode is toggled.
        if (!in->menubar_alt_pending) {
            *out = route(KR_CONSUME, 1);
            return 1;
        }
        *alt_pending = 0;
        *out = route(in->menubar_keyboard_mode ? KR_MENU_END_KEYBOARD_MODE : KR_MENU_KEYBOARD_MODE, 1);
        return 1;
    }
    // A system character always clears the pending flag; one matching a mnemonic opens that item,
    // any other goes to the browser stage.
    if (msg == KR_WM_SYSCHAR) {
        *alt_pending = 0;
        if (in->menubar_mnemonic < 0) {
            *next = KR_STAGE_BROWSER;
            return 0;
        }
        *out = route(KR_MENU_OPEN_POPUP, 1, in->menubar_mnemonic);
        return 1;
    }
    // Remaining non-key-down messages, such as other key-ups and mouse messages, continue at the
    // video stage.
    if (msg != KR_WM_KEYDOWN)
        return 0;

    // Plain F10 enters keyboard mode even without focus; auto-repeats of the held key are only
    // swallowed.
    if (in->key == KR_VK_F10 && !shift && !ctrl) {
        *out = route(in->repeat ? KR_CONSUME : KR_MENU_KEYBOARD_MODE, 1);
        return 1;
    }
    if (!in->menubar_has_focus) {
        *next = KR_STAGE_BROWSER;
        return 0;
    }
    switch (in->key) {
    case KR_VK_RETURN:
    case KR_VK_UP:
    case KR_VK_DOWN:
        *out = in->repeat ? route(KR_CONSUME, 1)
                          : route(KR_MENU_OPEN_POPUP, 1, in->menubar_hot >= 0 ? in->menubar_hot : 0);
        return 1;
    // Left wraps: hot 0 gives (0 + 6 - 1) % 6 = 5, the last item, and hot -1 gives 4.
    case KR_VK_LEFT:
        *out = route(KR_MENU_SET_HOT, 1, (in->menubar_hot + kMenuItems - 1) % kMenuItems);
        return 1;
    // Right from hot 5 gives 0; from hot -1 it gives (-1 + 1) % 6 = 0.
    case KR_VK_RIGHT:
        *out = route(KR_MENU_SET_HOT, 1, (in->menubar_hot + 1) % kMenuItems);
        return 1;
    case KR_VK_ESCAPE:
        *out = route(KR_MENU_END_KEYBOARD_MODE, 1);
        return 1;
    default:
        break;
    }
    // Ctrl shortcuts still reach the later stages while the bar has focus.
    if (ctrl) {
        *next = KR_STAGE_BROWSER;
        return 0;
    }
    // Any other key is swallowed while the bar has focus, unless its first press names a mnemonic.
    if (in->menubar_mnemonic >= 0 && !in->repeat)
        *out = route(KR_MENU_OPEN_POPUP, 1, in->menubar_mnemonic);
    else
        *out = route(KR_CONSUME, 1);
    return 1;
}

int route_video(const KeyRouteInput* in, KeyRoute* out)
{
    if (!in->in_video)
        return 0;
    const uint32_t msg = in->message;
    // Only a wheel over the volume control is taken; other wheel messages go on to later stages.
    if (msg == KR_WM_MOUSEWHEEL && in->wheel_in_volume) {
        *out = route(KR_VIDEO_VOLUME_WHEEL, 1);
        return 1;
    }
    // Mouse moves are reported with consumed 0, so the loop still translates and dispatches them.
    if (msg == KR_WM_MOUSEMOVE) {
        *out = route(KR_VIDEO_MOUSE_MOVED, 0);
        return 1;
    }
    if (msg != KR_WM_KEYDOWN && msg != KR_WM_SYSKEYDOWN)
        return 0;
    // Alt+Enter arrives as a system key-down with the context bit set; repeats of the held key are
    // swallowed.
    if (in->key == KR_VK_RETURN && in->alt_context) {
        *out = route(in->repeat ? KR_CONSUME : KR_VIDEO_TOGGLE_FULLSCREEN, 1);
        return 1;
    }
    // Keys typed into the go-to field are the field's, Esc included; only
    // Alt+Enter, Tab and Enter (below) act on the window from there.
    if (in->key == KR_VK_ESCAPE && !in->in_time_input) {
        *out = route(in->video_fullscreen ? KR_VIDEO_LEAVE_FULLSCREEN : KR_VIDEO_DESTROY, 1);
        return 1;
    }
    // Tab, also inside the time field, goes to dialog navigation; if the dialog does not take it,
    // routing resumes at the drawing-panel stage.
    if (in->key == KR_VK_TAB) {
        *out = route(KR_VIDEO_DIALOG_NAV, 1);
        out->resume_stage = KR_STAGE_PANEL;
        return 1;
    }
    if (in->in_time_input) {
        if (in->key == KR_VK_RETURN) {
            *out = route(KR_VIDEO_GOTO_TIME, 1);
            return 1;
        }
        return 0;
    }
    if (msg != KR_WM_KEYDOWN)
        return 0;
    switch (in->key) {
    case KR_VK_SPACE:
        *out = route(KR_VIDEO_TOGGLE_PLAY, 1);
        return 1;
    case KR_VK_LEFT:
    case KR_VK_RIGHT: {
        // Ctrl wins over Shift: Ctrl+Shift+Left seeks -30 seconds, Shift+Left -1, plain Left -5.
        const int step = has(in, KEYMOD_CTRL) ? 30 : has(in, KEYMOD_SHIFT) ? 1 : 5;
        *out = route(KR_VIDEO_SEEK, 1, in->key == KR_VK_LEFT ? -step : step);
        return 1;
    }
    case KR_VK_UP:
        *out = route(KR_VIDEO_VOLUME_STEP, 1, 1);
        return 1;
    case KR_VK_DOWN:
        *out = route(KR_VIDEO_VOLUME_STEP, 1, -1);
        return 1;
    default:
        return 0;
    }
}

// Takes the first kMainKeys row whose key and masks match. Example: Ctrl+Shift+R fails the Ctrl
// row (Shift forbidden), the plain row, and the Shift row (Ctrl forbidden), so it returns 0 and
// the re-send stage follows.
int route_main_keys(const KeyRouteInput* in, KeyRoute* out)
{
    for (const MainKeyRow& row : kMainKeys) {
        if (row.key != in->key)
            continue;
        if ((in->modifiers & row.required) != row.required || (in->modifiers & row.forbidden) != 0)
            continue;
        *out = route(row.action, 1, row.arg);
        return 1;
    }
    return 0;
}

// Enter is re-sent unless it is the language toggle, Esc only in full screen, and Left and Right
// always; every other key is dispatched as usual.
KeyRoute route_resend(const KeyRouteInput* in)
{
    switch (in->key) {
    case KR_VK_RETURN:
        return route(in->is_language_toggle ? KR_DISPATCH : KR_RESEND_KEYDOWN, !in->is_language_toggle);
    case KR_VK_ESCAPE:
        return route(in->fullscreen ? KR_RESEND_KEYDOWN : KR_DISPATCH, in->fullscreen);
    case KR_VK_LEFT:
    case KR_VK_RIGHT:
        return route(KR_RESEND_KEYDOWN, 1);
    default:
        return route(KR_DISPATCH, 0);
    }
}

}  // namespace

KeyRoute viewer_route_key(const KeyRouteInput* in)
{
    // -1 leaves the bar's Alt flag unchanged; only the menu-bar stage writes another value, so a
    // pass resumed after dialog navigation never changes it.
    int alt_pending = -1;
    int stage = in->stage;
    KeyRoute out = route(KR_DISPATCH, 0);
    int decided = 0;

    if (stage <= KR_STAGE_MENUBAR) {
        int next = KR_STAGE_BROWSER;
        decided = route_menubar(in, &out, &next, &alt_pending);
        stage = next;
    }
    if (!decided && stage <= KR_STAGE_BROWSER) {
        if (in->message == KR_WM_KEYDOWN && in->key == KR_VK_F5 && in->in_browser) {
            out = route(in->repeat ? KR_CONSUME : KR_THUMBS_REFRESH_TREE, 1);
            decided = 1;
        }
        stage = KR_STAGE_VIDEO;
    }
    if (!decided && stage <= KR_STAGE_VIDEO) {
        decided = route_video(in, &out);
        stage = KR_STAGE_PANEL;
    }
    if (!decided && stage <= KR_STAGE_PANEL) {
        if (in->message == KR_WM_KEYDOWN && in->key == KR_VK_F12 && (in->in_drawing_panel || in->in_main)) {
            out = route(KR_SEND_COMMAND, 1, 1035);
            decided = 1;
        } else if (in->in_drawing_panel) {
            out = route(KR_PANEL_DIALOG_NAV, 1);
            out.resume_stage = KR_STAGE_MAIN_KEYS;
            decided = 1;
        }
        stage = KR_STAGE_MAIN_KEYS;
    }
    // Computed outside the stage checks so re-send also runs when routing resumes past stage E;
    // drawing-panel messages are excluded, so one resumed after dialog navigation ends in the
    // default dispatch.
    const bool main_key = in->message == KR_WM_KEYDOWN && in->in_main && !in->in_drawing_panel;
    if (!decided && stage <= KR_STAGE_MAIN_KEYS) {
        if (main_key)
            decided = route_main_keys(in, &out);
        stage = KR_STAGE_RESEND;
    }
    if (!decided && main_key)
        out = route_resend(in);

    out.alt_pending = alt_pending;
    return out;
}

// Example: base 30,000,000 (3 s) and step -5 give step -50,000,000; the early check does not fire,
// base + step is -20,000,000, and the last line returns 0.
int64_t viewer_video_seek_target(int64_t base, int step_seconds)
{
    constexpr int64_t kUnitsPerSecond = 10000000;
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    const int64_t step = static_cast<int64_t>(step_seconds) * kUnitsPerSecond;
    // Comparing with kMax - step before adding keeps the sum from overflowing; +30 seconds from a
    // base near the maximum returns kMax.
    if (step > 0 && base > kMax - step)
        return kMax;
    if (step < 0 && base < step)  // base + step would be negative (and might wrap)
        return 0;
    const int64_t target = base + step;
    return target < 0 ? 0 : target;
}
