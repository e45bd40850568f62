// Key routing of the viewer's message loop as a pure decision.
//
// The loop gathers facts about a message (which window it is for, what the
// compact menu bar, the thumbnail browser, the video window and the drawing
// panel are doing) into a KeyRouteInput and performs the KeyRoute it gets
// back. No accelerator table is involved; the order of the stages is fixed:
// A menu bar, B thumbnail browser, C video window, D drawing panel,
// E main-window keys, F keys re-sent to the main window.
//
// Dialog navigation is the one step whose outcome only Windows knows: for
// KR_*_DIALOG_NAV the loop calls IsDialogMessage and, when it was not
// handled, routes the message again with `stage` = route.resume_stage.
#pragma once

#include <cstdint>

// Message and virtual-key numbers as Windows defines them, so the loop can
// pass its raw values through.
enum : uint32_t {
    KR_WM_KEYDOWN = 0x0100,
    KR_WM_KEYUP = 0x0101,
    KR_WM_SYSKEYDOWN = 0x0104,
    KR_WM_SYSKEYUP = 0x0105,
    KR_WM_SYSCHAR = 0x0106,
    KR_WM_MOUSEMOVE = 0x0200,
    KR_WM_MOUSEWHEEL = 0x020A,

    KR_VK_TAB = 0x09,
    KR_VK_RETURN = 0x0D,
    KR_VK_MENU = 0x12,
    KR_VK_ESCAPE = 0x1B,
    KR_VK_SPACE = 0x20,
    KR_VK_PRIOR = 0x21,
    KR_VK_NEXT = 0x22,
    KR_VK_LEFT = 0x25,
    KR_VK_UP = 0x26,
    KR_VK_RIGHT = 0x27,
    KR_VK_DOWN = 0x28,
    KR_VK_F2 = 0x71,
    KR_VK_F5 = 0x74,
    KR_VK_F10 = 0x79,
    KR_VK_F12 = 0x7B,
};

enum KeyModifiers : uint32_t {
    KEYMOD_SHIFT = 1,
    KEYMOD_CTRL = 2,
    KEYMOD_ALT = 4,
};

enum KeyRouteStage {
    KR_STAGE_MENUBAR = 0,  // A
    KR_STAGE_BROWSER,      // B
    KR_STAGE_VIDEO,        // C
    KR_STAGE_PANEL,        // D
    KR_STAGE_MAIN_KEYS,    // E
    KR_STAGE_RESEND,       // F
};

struct KeyRouteInput {
    uint32_t message;
    uint32_t key;        // wParam: virtual key, or the character of WM_SYSCHAR
    uint32_t modifiers;  // KEYMOD_* as read while the message is processed
    int repeat;          // bit 30 of lParam: the key was already down
    int alt_context;     // bit 29 of lParam
    int stage;           // first stage to try (KR_STAGE_MENUBAR normally)

    // A: the bar exists with its state, is visible, its owner is enabled and
    // the message's window is the owner or inside it.
    int menubar_applies;
    int menubar_has_focus;
    int menubar_keyboard_mode;
    int menubar_alt_pending;
    int menubar_hot;       // -1 when no item is hot
    int menubar_mnemonic;  // item matching `key` as a mnemonic, or -1

    // B: browser exists, is enabled, and the message's window is inside it.
    int in_browser;

    // C: video window exists with its player state and the message's window is inside it.
    int in_video;
    int video_fullscreen;
    int in_time_input;
    int wheel_in_volume;  // the wheel's screen point is on the volume control

    // D: the message's window belongs to the drawing panel.
    int in_drawing_panel;

    // E/F: the message's window is the main window or one of its descendants.
    int in_main;
    int is_language_toggle;
    int fullscreen;
};

enum KeyRouteAction {
    KR_DISPATCH = 0,            // translate and dispatch as usual
    KR_CONSUME,                 // nothing more to do
    KR_MENU_KEYBOARD_MODE,      // enter keyboard mode on the bar
    KR_MENU_END_KEYBOARD_MODE,  // hot item -1, mode off, focus back, invalidate
    KR_MENU_OPEN_POPUP,         // arg = item, opened with the keyboard flag
    KR_MENU_SET_HOT,            // arg = item
    KR_THUMBS_REFRESH_TREE,
    KR_VIDEO_VOLUME_WHEEL,      // the wheel delta goes to the volume control
    KR_VIDEO_MOUSE_MOVED,       // show the controls if the cursor really moved
    KR_VIDEO_TOGGLE_FULLSCREEN,
    KR_VIDEO_LEAVE_FULLSCREEN,
    KR_VIDEO_DESTROY,
    KR_VIDEO_DIALOG_NAV,
    KR_VIDEO_GOTO_TIME,
    KR_VIDEO_TOGGLE_PLAY,
    KR_VIDEO_SEEK,              // arg = signed step in seconds
    KR_VIDEO_VOLUME_STEP,       // arg = +1 or -1
    KR_PANEL_DIALOG_NAV,
    KR_SEND_COMMAND,            // arg = command id, sent to the main window
    KR_RUN_EXTERNAL,            // arg = external program 1..5
    KR_SELECT_ALL,
    KR_RESEND_KEYDOWN,          // send the key as WM_KEYDOWN to the main window
};

struct KeyRoute {
    KeyRouteAction action;
    int arg;
    int consumed;      // 1: neither translated nor dispatched after the action
    int alt_pending;   // new Alt-pending flag of the menu bar: -1 unchanged, 0, 1
    int resume_stage;  // for the dialog-navigation actions: where to go on
};

KeyRoute viewer_route_key(const KeyRouteInput* in);

// Seek target of the video keys in 100-ns units: base + step, clamped to 0
// below and to the largest signed 64-bit value above.
int64_t viewer_video_seek_target(int64_t base, int step_seconds);
