/*
 * The tests describe a key message and the window that has focus as a KeyRouteInput, pass it to
 * viewer_route_key, and check the returned action, argument, consumed flag, alt_pending and
 * resume_stage. The helper input() gives every record the same starting point: the menu-bar stage,
 * no hot item and no mnemonic. It then sets the focus flags for one Target, and tests change
 * single fields afterwards. A table checks that the first matching row wins across the main
 * window, drawing panel, browser, menu bar and video cases. Other tests chain calls, feeding the
 * returned alt_pending or resume_stage back in, and the last test checks the seek clamp.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "viewer/key_router.h"

namespace {

// Each Target stands for one focus context. input() turns it into KeyRouteInput flags, and OTHER
// sets none of them.
enum Target { MAIN, MAIN_CHILD, LANGUAGE_TOGGLE, PANEL, BAR_FOCUSED, BROWSER, VIDEO, TIME_INPUT, OTHER };

// The record is zero-initialised, so every flag the switch leaves alone is 0. Routing starts at
// KR_STAGE_MENUBAR, and -1 in menubar_hot or menubar_mnemonic means no hot item and no mnemonic
// match.
KeyRouteInput input(uint32_t message, uint32_t key, uint32_t mods, Target target, int repeat = 0)
{
    KeyRouteInput in = {};
    in.message = message;
    in.key = key;
    in.modifiers = mods;
    in.repeat = repeat;
    in.stage = KR_STAGE_MENUBAR;
    in.menubar_hot = -1;
    in.menubar_mnemonic = -1;
    // MAIN and MAIN_CHILD get identical flags and differ only in how the case names read.
    // BAR_FOCUSED adds menu-bar focus and keyboard mode on top of the main-window flags.
    // TIME_INPUT is the video window with the time field focused.
    switch (target) {
    case MAIN:
    case MAIN_CHILD:
        in.in_main = 1;
        in.menubar_applies = 1;
        break;
    case LANGUAGE_TOGGLE:
        in.in_main = 1;
        in.menubar_applies = 1;
        in.is_language_toggle = 1;
        break;
    case PANEL:
        in.in_drawing_panel = 1;
        break;
    case BAR_FOCUSED:
        in.in_main = 1;
        in.menubar_applies = 1;
        in.menubar_has_focus = 1;
        in.menubar_keyboard_mode = 1;
        break;
    case BROWSER:
        in.in_browser = 1;
        break;
    case VIDEO:
        in.in_video = 1;
        break;
    case TIME_INPUT:
        in.in_video = 1;
        in.in_time_input = 1;
        break;
    case OTHER:
        break;
    }
    return in;
}

// arg carries the action's number: a command number, an external program index, seek seconds, a
// volume step or a popup index. It stays 0 for actions that take none. consumed 0 means the
// message still goes on to normal dispatch.
struct RouteCase {
    const char* name;
    KeyRouteInput in;
    KeyRouteAction action;
    int arg;
    int consumed;
};

// These are short names for the modifier masks. C | A is how the table writes AltGr, which the
// router must not treat as Ctrl.
const uint32_t C = KEYMOD_CTRL, S = KEYMOD_SHIFT, A = KEYMOD_ALT;

TEST(KeyRouter, RoutingTable)
{
    // Modifiers must match a row exactly: Ctrl+Shift+R and Ctrl+Shift+3 match nothing, while F2
    // accepts any modifier. A repeat of 1 turns F5, F10, Down and Alt+Enter into KR_CONSUME, so
    // holding a key fires its action only once.
    const RouteCase cases[] = {
        // Main-window keys, first matching row wins.
        {"Ctrl+S saves", input(KR_WM_KEYDOWN, 'S', C, MAIN), KR_SEND_COMMAND, 1038, 1},
        {"S is save as", input(KR_WM_KEYDOWN, 'S', 0, MAIN), KR_SEND_COMMAND, 1001, 1},
        {"Alt+S arrives as a system key: no command", input(KR_WM_SYSKEYDOWN, 'S', A, MAIN), KR_DISPATCH, 0, 0},
        {"AltGr+S (Ctrl+Alt) is no save", input(KR_WM_KEYDOWN, 'S', C | A, MAIN), KR_DISPATCH, 0, 0},
        {"Ctrl+R resizes", input(KR_WM_KEYDOWN, 'R', C, MAIN), KR_SEND_COMMAND, 1036, 1},
        {"Ctrl+Shift+R is not resize", input(KR_WM_KEYDOWN, 'R', C | S, MAIN), KR_DISPATCH, 0, 0},
        {"R rotates right", input(KR_WM_KEYDOWN, 'R', 0, MAIN), KR_SEND_COMMAND, 1040, 1},
        {"L rotates left", input(KR_WM_KEYDOWN, 'L', 0, MAIN), KR_SEND_COMMAND, 1039, 1},
        {"Shift+R reopens", input(KR_WM_KEYDOWN, 'R', S, MAIN), KR_SEND_COMMAND, 1009, 1},
        {"Shift+3 runs external program 3", input(KR_WM_KEYDOWN, '3', S, MAIN_CHILD), KR_RUN_EXTERNAL, 3, 1},
        {"Ctrl+Shift+3 runs nothing", input(KR_WM_KEYDOWN, '3', C | S, MAIN), KR_DISPATCH, 0, 0},
        {"Ctrl+E effects", input(KR_WM_KEYDOWN, 'E', C, MAIN), KR_SEND_COMMAND, 1019, 1},
        {"E metadata", input(KR_WM_KEYDOWN, 'E', 0, MAIN), KR_SEND_COMMAND, 1023, 1},
        {"F2 renames with any modifier", input(KR_WM_KEYDOWN, KR_VK_F2, C | S, MAIN), KR_SEND_COMMAND, 1033, 1},
        {"Ctrl+PgDn next page", input(KR_WM_KEYDOWN, KR_VK_NEXT, C, MAIN), KR_SEND_COMMAND, 1017, 1},
        {"PgDn alone is the window's", input(KR_WM_KEYDOWN, KR_VK_NEXT, 0, MAIN), KR_DISPATCH, 0, 0},
        {"Ctrl+A selects all", input(KR_WM_KEYDOWN, 'A', C, MAIN), KR_SELECT_ALL, 0, 1},
        {"Ctrl+C copies", input(KR_WM_KEYDOWN, 'C', C, MAIN), KR_SEND_COMMAND, 1004, 1},
        {"C captures", input(KR_WM_KEYDOWN, 'C', 0, MAIN), KR_SEND_COMMAND, 1020, 1},
        {"Shift+D is not clear display", input(KR_WM_KEYDOWN, 'D', S, MAIN), KR_DISPATCH, 0, 0},
        {"Ctrl+J redo", input(KR_WM_KEYDOWN, 'J', C, MAIN), KR_SEND_COMMAND, 1043, 1},
        {"Ctrl+Z undo", input(KR_WM_KEYDOWN, 'Z', C, MAIN), KR_SEND_COMMAND, 1005, 1},
        {"T thumbnails", input(KR_WM_KEYDOWN, 'T', 0, MAIN), KR_SEND_COMMAND, 1021, 1},
        {"keys outside the main window are not commands", input(KR_WM_KEYDOWN, 'S', C, OTHER), KR_DISPATCH, 0, 0},
        // Keys re-sent to the main window.
        {"Enter goes to the main window", input(KR_WM_KEYDOWN, KR_VK_RETURN, 0, MAIN_CHILD), KR_RESEND_KEYDOWN, 0, 1},
        {"Enter on the language toggle activates it", input(KR_WM_KEYDOWN, KR_VK_RETURN, 0, LANGUAGE_TOGGLE), KR_DISPATCH, 0, 0},
        {"Esc outside full screen is dispatched", input(KR_WM_KEYDOWN, KR_VK_ESCAPE, 0, MAIN_CHILD), KR_DISPATCH, 0, 0},
        {"Left always goes to the main window", input(KR_WM_KEYDOWN, KR_VK_LEFT, 0, MAIN_CHILD), KR_RESEND_KEYDOWN, 0, 1},
        {"F is dispatched", input(KR_WM_KEYDOWN, 'F', 0, MAIN), KR_DISPATCH, 0, 0},
        // Drawing panel.
        {"F12 in the panel toggles it", input(KR_WM_KEYDOWN, KR_VK_F12, 0, PANEL), KR_SEND_COMMAND, 1035, 1},
        {"F12 in the main window toggles the panel", input(KR_WM_KEYDOWN, KR_VK_F12, 0, MAIN), KR_SEND_COMMAND, 1035, 1},
        {"other panel keys try dialog navigation", input(KR_WM_KEYDOWN, KR_VK_TAB, 0, PANEL), KR_PANEL_DIALOG_NAV, 0, 1},
        // Thumbnail browser.
        {"F5 refreshes the tree", input(KR_WM_KEYDOWN, KR_VK_F5, 0, BROWSER), KR_THUMBS_REFRESH_TREE, 0, 1},
        {"a held F5 refreshes only once", input(KR_WM_KEYDOWN, KR_VK_F5, 0, BROWSER, 1), KR_CONSUME, 0, 1},
        // Compact menu bar.
        {"F10 enters keyboard mode", input(KR_WM_KEYDOWN, KR_VK_F10, 0, MAIN), KR_MENU_KEYBOARD_MODE, 0, 1},
        {"repeated F10 only consumed", input(KR_WM_KEYDOWN, KR_VK_F10, 0, MAIN, 1), KR_CONSUME, 0, 1},
        {"F10 key-up consumed", input(KR_WM_KEYUP, KR_VK_F10, 0, MAIN), KR_CONSUME, 0, 1},
        {"Ctrl+F10 is no menu key", input(KR_WM_KEYDOWN, KR_VK_F10, C, MAIN), KR_DISPATCH, 0, 0},
        {"Esc on the bar ends keyboard mode", input(KR_WM_KEYDOWN, KR_VK_ESCAPE, 0, BAR_FOCUSED), KR_MENU_END_KEYBOARD_MODE, 0, 1},
        {"Enter on the bar opens item 0 when none is hot", input(KR_WM_KEYDOWN, KR_VK_RETURN, 0, BAR_FOCUSED), KR_MENU_OPEN_POPUP, 0, 1},
        {"a repeated Down opens nothing", input(KR_WM_KEYDOWN, KR_VK_DOWN, 0, BAR_FOCUSED, 1), KR_CONSUME, 0, 1},
        {"an unknown letter on the bar is swallowed", input(KR_WM_KEYDOWN, 'Q', 0, BAR_FOCUSED), KR_CONSUME, 0, 1},
        {"Ctrl+S with the bar focused still saves", input(KR_WM_KEYDOWN, 'S', C, BAR_FOCUSED), KR_SEND_COMMAND, 1038, 1},
        // Video window.
        {"Space plays", input(KR_WM_KEYDOWN, KR_VK_SPACE, 0, VIDEO), KR_VIDEO_TOGGLE_PLAY, 0, 1},
        {"Ctrl+Left seeks 30 s back", input(KR_WM_KEYDOWN, KR_VK_LEFT, C, VIDEO), KR_VIDEO_SEEK, -30, 1},
        {"Shift+Right seeks 1 s", input(KR_WM_KEYDOWN, KR_VK_RIGHT, S, VIDEO), KR_VIDEO_SEEK, 1, 1},
        {"Right seeks 5 s", input(KR_WM_KEYDOWN, KR_VK_RIGHT, 0, VIDEO), KR_VIDEO_SEEK, 5, 1},
        {"Down lowers the volume", input(KR_WM_KEYDOWN, KR_VK_DOWN, 0, VIDEO), KR_VIDEO_VOLUME_STEP, -1, 1},
        {"Esc closes the video window", input(KR_WM_KEYDOWN, KR_VK_ESCAPE, 0, VIDEO), KR_VIDEO_DESTROY, 0, 1},
        {"Enter in the time field jumps", input(KR_WM_KEYDOWN, KR_VK_RETURN, 0, TIME_INPUT), KR_VIDEO_GOTO_TIME, 0, 1},
        {"Space in the time field is typed", input(KR_WM_KEYDOWN, KR_VK_SPACE, 0, TIME_INPUT), KR_DISPATCH, 0, 0},
        {"Esc in the time field stays with the field", input(KR_WM_KEYDOWN, KR_VK_ESCAPE, 0, TIME_INPUT), KR_DISPATCH, 0, 0},
        {"Tab leaves the time field", input(KR_WM_KEYDOWN, KR_VK_TAB, 0, TIME_INPUT), KR_VIDEO_DIALOG_NAV, 0, 1},
        {"Tab navigates the video window's controls", input(KR_WM_KEYDOWN, KR_VK_TAB, 0, VIDEO), KR_VIDEO_DIALOG_NAV, 0, 1},
        {"PgUp is not a video key", input(KR_WM_KEYDOWN, KR_VK_PRIOR, 0, VIDEO), KR_DISPATCH, 0, 0},
        {"mouse moves show the controls without consuming", input(KR_WM_MOUSEMOVE, 0, 0, VIDEO), KR_VIDEO_MOUSE_MOVED, 0, 0},
    };
    // Each case is routed on its own, and the case name is attached to every failure message.
    for (const RouteCase& c : cases) {
        const KeyRoute r = viewer_route_key(&c.in);
        EXPECT_EQ(r.action, c.action) << c.name;
        EXPECT_EQ(r.arg, c.arg) << c.name;
        EXPECT_EQ(r.consumed, c.consumed) << c.name;
    }
}

// Right from hot item 5 gives 0, and Left from 0 gives 5. So the router wraps over items 0 to 5
// and returns the new hot index in arg.
TEST(KeyRouter, MenuBarHotItemWrapsAround)
{
    KeyRouteInput in = input(KR_WM_KEYDOWN, KR_VK_RIGHT, 0, BAR_FOCUSED);
    in.menubar_hot = 5;
    EXPECT_EQ(viewer_route_key(&in).arg, 0);
    in.key = KR_VK_LEFT;
    in.menubar_hot = 0;
    const KeyRoute left = viewer_route_key(&in);
    EXPECT_EQ(left.action, KR_MENU_SET_HOT);
    EXPECT_EQ(left.arg, 5);
}

// Pressing Alt returns alt_pending 1, and the caller must store that in menubar_alt_pending before
// the key-up call. A release with the flag set enters keyboard mode, or ends it if it is already
// on, and returns 0. A release without the flag is only consumed and returns -1.
TEST(KeyRouter, AltTapTogglesKeyboardModeThroughThePendingFlag)
{
    KeyRouteInput down = input(KR_WM_SYSKEYDOWN, KR_VK_MENU, A, MAIN);
    const KeyRoute pressed = viewer_route_key(&down);
    EXPECT_EQ(pressed.alt_pending, 1);
    EXPECT_EQ(pressed.consumed, 1);

    KeyRouteInput up = input(KR_WM_SYSKEYUP, KR_VK_MENU, 0, MAIN);
    up.menubar_alt_pending = 1;
    const KeyRoute released = viewer_route_key(&up);
    EXPECT_EQ(released.action, KR_MENU_KEYBOARD_MODE);
    EXPECT_EQ(released.alt_pending, 0);

    up.menubar_keyboard_mode = 1;
    EXPECT_EQ(viewer_route_key(&up).action, KR_MENU_END_KEYBOARD_MODE);

    up.menubar_alt_pending = 0;  // Alt was used for something else meanwhile
    const KeyRoute stale = viewer_route_key(&up);
    EXPECT_EQ(stale.action, KR_CONSUME);
    EXPECT_EQ(stale.alt_pending, -1);
}

TEST(KeyRouter, MnemonicsOpenTheirPopup)
{
    // A system character with mnemonic 2 opens popup 2. With -1 it goes on to the system. Both
    // clear alt_pending, so a later Alt release does not toggle keyboard mode.
    KeyRouteInput syschar = input(KR_WM_SYSCHAR, 'd', A, MAIN);
    syschar.menubar_mnemonic = 2;
    KeyRoute r = viewer_route_key(&syschar);
    EXPECT_EQ(r.action, KR_MENU_OPEN_POPUP);
    EXPECT_EQ(r.arg, 2);
    EXPECT_EQ(r.alt_pending, 0);

    syschar.menubar_mnemonic = -1;  // no match: the system gets it, Alt no longer pending
    r = viewer_route_key(&syschar);
    EXPECT_EQ(r.action, KR_DISPATCH);
    EXPECT_EQ(r.alt_pending, 0);

    // In keyboard mode a typed mnemonic letter that arrives as an auto-repeat (repeat 1) is
    // swallowed instead of opening popup 1.
    KeyRouteInput typed = input(KR_WM_KEYDOWN, 'B', 0, BAR_FOCUSED, 1);
    typed.menubar_mnemonic = 1;
    EXPECT_EQ(viewer_route_key(&typed).action, KR_CONSUME) << "auto-repeat opens nothing";
}

TEST(KeyRouter, CtrlWithSystemKeysClearsAltPendingAndGoesOn)
{
    // With Ctrl held as well, Alt is not a menu tap: the pending flag is cleared and the message
    // is dispatched normally.
    KeyRouteInput in = input(KR_WM_SYSKEYDOWN, KR_VK_MENU, C | A, MAIN);
    const KeyRoute r = viewer_route_key(&in);
    EXPECT_EQ(r.alt_pending, 0);
    EXPECT_EQ(r.action, KR_DISPATCH);
}

TEST(KeyRouter, FullScreenTakesEscAndVideoTakesAltEnter)
{
    // The fullscreen flag turns Esc in the main window from a dispatch into a key re-sent to the
    // main window.
    KeyRouteInput esc = input(KR_WM_KEYDOWN, KR_VK_ESCAPE, 0, MAIN);
    esc.fullscreen = 1;
    EXPECT_EQ(viewer_route_key(&esc).action, KR_RESEND_KEYDOWN);

    // Alt+Enter reaches the video rule only when alt_context is set; a repeat of it is consumed
    // without toggling again.
    KeyRouteInput alt_enter = input(KR_WM_SYSKEYDOWN, KR_VK_RETURN, A, VIDEO);
    alt_enter.alt_context = 1;
    EXPECT_EQ(viewer_route_key(&alt_enter).action, KR_VIDEO_TOGGLE_FULLSCREEN);
    alt_enter.repeat = 1;
    const KeyRoute repeated = viewer_route_key(&alt_enter);
    EXPECT_EQ(repeated.action, KR_CONSUME);
    EXPECT_EQ(repeated.consumed, 1);

    // With the video window in full screen, Esc leaves full screen instead of destroying the
    // window. A focused time field still keeps Esc.
    KeyRouteInput video_esc = input(KR_WM_KEYDOWN, KR_VK_ESCAPE, 0, VIDEO);
    video_esc.video_fullscreen = 1;
    EXPECT_EQ(viewer_route_key(&video_esc).action, KR_VIDEO_LEAVE_FULLSCREEN);
    KeyRouteInput field_esc = input(KR_WM_KEYDOWN, KR_VK_ESCAPE, 0, TIME_INPUT);
    field_esc.video_fullscreen = 1;
    EXPECT_EQ(viewer_route_key(&field_esc).action, KR_DISPATCH) << "the time field keeps Esc in full screen too";
}

TEST(KeyRouter, DialogNavigationResumesAtTheNextStage)
{
    // The first pass returns KR_PANEL_DIALOG_NAV along with a resume_stage. If dialog navigation
    // does not take the key, the caller routes again from that stage. Because that stage lies past
    // the main-window table, Ctrl+S is dispatched rather than saved, even with in_main set.
    KeyRouteInput in = input(KR_WM_KEYDOWN, 'S', C, PANEL);
    in.in_main = 1;  // the panel may sit inside the main window
    KeyRoute r = viewer_route_key(&in);
    ASSERT_EQ(r.action, KR_PANEL_DIALOG_NAV);
    in.stage = r.resume_stage;
    r = viewer_route_key(&in);
    EXPECT_EQ(r.action, KR_DISPATCH) << "panel keys never reach the main-window table";

    // Video Tab follows the same two-pass order: after KR_VIDEO_DIALOG_NAV, resuming at the
    // returned stage gives a plain dispatch.
    KeyRouteInput video_tab = input(KR_WM_KEYDOWN, KR_VK_TAB, 0, VIDEO);
    r = viewer_route_key(&video_tab);
    ASSERT_EQ(r.action, KR_VIDEO_DIALOG_NAV);
    video_tab.stage = r.resume_stage;
    EXPECT_EQ(viewer_route_key(&video_tab).action, KR_DISPATCH);
}

TEST(KeyRouter, VideoSeekTargetIsClamped)
{
    const int64_t max = std::numeric_limits<int64_t>::max();
    // 100,000,000 plus 5 s gives 150,000,000, so one second is 10,000,000 units.
    EXPECT_EQ(viewer_video_seek_target(100000000, 5), 150000000);
    // 20,000,000 minus 5 s (50,000,000) would be negative, so it is clamped to 0.
    EXPECT_EQ(viewer_video_seek_target(20000000, -5), 0);
    // The sum saturates at the int64_t maximum instead of wrapping, and at the minimum a backward
    // seek still gives 0.
    EXPECT_EQ(viewer_video_seek_target(max - 10, 30), max);
    EXPECT_EQ(viewer_video_seek_target(std::numeric_limits<int64_t>::min(), -30), 0);
    EXPECT_EQ(viewer_video_seek_target(0, -1), 0);
}

}  // namespace
