// The self-drawn dark frame of Velisk's and Tamsel's main windows, the video
// window and the dialogs they own: outline and bevel, 21-pixel caption with
// a pixel-art icon and pixel-font text, caption buttons, sizing by the
// 3-pixel border, maximising into the work area, rolling up to the caption,
// a borderless mode for full screen and an alternate colour scheme.
//
//   ui_skin_init(main_window);          // once, after the main window exists
//   ui_frame_attach(video_window, 1);   // further main-like windows
//   ui_frame_set_borderless(main_window, 1);   // full screen
//
// A framed window is subclassed; everything is released at WM_NCDESTROY.
// The switch for both programs is `NoSkin` under Software\Marnoth\Tamsel:
// 1 keeps the system frame everywhere. User-interface thread only.
#pragma once
#include <windows.h>

#include "core/ui_frame_rules.h"

// Re-applies the frame effects (posted, no parameters).
constexpr UINT kUiMsgFrameEffects = WM_APP + 0x63;

struct FrameState {
    int is_main;
    int sizable;
    int collapsed;
    int saved_height;
    int alternate;
    int pressed;  // UI_FRAME_BUTTON_*
    int borderless;
    HFONT caption_font;
    HMENU removed_menu;  // the menu bar taken away while collapsed
    int region_width, region_height;
    int region_busy;
    int compact_menu;  // the window has a "Velisk.CompactMenu" bar
    int wine;
    int grab;  // hit-test code of a running own move or resize, 0 none
    int has_menu_bar;
    int layered;
    POINT drag_cursor;
    RECT drag_window;
};

// Reads `NoSkin` (a missing value is written as 0 when the key can be
// written); with 1 nothing happens and 0 is returned. Otherwise frames
// `main_window` as a main window, remembers it and installs the thread's
// WH_CBT hook that frames its dialogs; returns the hook (removed again when
// the main window is destroyed).
HHOOK ui_skin_init(HWND main_window);
// 1 while skinning is on (ui_skin_init found no NoSkin = 1).
int ui_skin_enabled(void);

// Frames one top-level window. Nothing when skinning is off, the window is
// already framed or is a child.
void ui_frame_attach(HWND window, int is_main);
// The frame state of a framed window, else null.
FrameState* ui_frame_state(HWND window);

LRESULT CALLBACK ui_frame_cbt_hook_proc(int code, WPARAM wparam, LPARAM lparam);

void ui_frame_set_borderless(HWND window, int on);
// Always empty: the client area is the whole inside of the frame.
void ui_frame_insets(HWND window, RECT* out);

int ui_frame_caption_height(HWND window, const FrameState* state);
void ui_frame_toggle_menu_bar(HWND window, FrameState* state);  // collapse or expand
void ui_frame_drag(HWND window, FrameState* state);
void ui_frame_update_region(HWND window, FrameState* state, int force);
void ui_frame_paint_nonclient(HWND window, FrameState* state);
void ui_frame_paint_menu_bar(HWND window, FrameState* state);
void ui_frame_draw_caption_text(HDC dc, HWND window, const FrameState* state, int right);
POINT ui_frame_screen_to_window(HWND window, POINT point);
void ui_frame_redraw(HWND window);
void ui_frame_apply_wine_styles(HWND window, FrameState* state);

// 1 under Wine (ntdll exports wine_get_version), tested once.
int ui_is_wine(void);
// Tests: -1 asks ntdll again, 0 takes the Windows branches, 1 the Wine ones.
void ui_frame_force_wine(int wine);

// Screen rectangles of the monitor and work area that a window is on.
// Tests install their own (Xvfb has one monitor and no task bar); null
// restores the system query.
typedef BOOL (*UiFrameMonitorGetter)(HWND window, RECT* monitor, RECT* work);
void ui_frame_set_monitor_getter(UiFrameMonitorGetter getter);
