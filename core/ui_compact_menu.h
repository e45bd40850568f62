// The compact menu bar: a child window across the top of the owner's client
// area that draws the first six top-level items of the owner's menu, opens
// their pop-ups, moves between them with mouse and arrow keys and posts the
// chosen command to the owner; with the "DE|EN" language toggle at its right.
//
//   HWND bar = ui_compact_menu_create(owner, menu);      // in WM_CREATE
//   MoveWindow(bar, 0, 0, width, ui_compact_menu_height(bar), TRUE);
//   ui_compact_menu_layout(ui_compact_menu_state(bar), dc);
//
// The bar frees its state itself when it is destroyed (with its owner).
// User-interface thread only; one pop-up at a time per process.
#pragma once
#include <windows.h>

#include "core/ui_compact_menu_rules.h"

#define UI_COMPACT_MENU_CLASS L"Velisk.CompactMenu"
#define UI_PIXEL_LANGUAGE_CLASS L"Velisk.PixelLanguage"
// Property of the owner: the bar window.
#define UI_COMPACT_MENU_PROP L"Velisk.CompactMenu"

struct CompactMenuState {
    HWND owner;
    HWND focus_before;  // refocused after menu use
    HMENU menu;
    HMENU top_popup;          // the bar item's pop-up being tracked
    HMENU selected_menu;      // reported by the owner from WM_MENUSELECT
    UINT selected_flags;
    HFONT font;
    int owns_font;
    RECT items[UI_COMPACT_MENU_ITEMS];
    int hot;         // -1 none
    int height;
    int next;        // item requested while a pop-up is open, -1 none
    int keyboard_mode;
    int popup_open;
    int destroyed;
    HHOOK msg_hook;
    HWND bar;
    HWND toggle;
};

// Registers both classes, creates the bar (zero size) and its toggle, sets
// the owner's property and records both windows for the language switch.
// Null on failure (nothing left behind).
HWND ui_compact_menu_create(HWND owner, HMENU menu);
// The bar height when the bar exists and is visible, else 0.
int ui_compact_menu_height(HWND bar);
// The bar's state, or null (not a bar, or already torn down).
CompactMenuState* ui_compact_menu_state(HWND bar);
// The DE|EN toggle of a bar, or null.
HWND ui_compact_menu_toggle(HWND bar);

LRESULT CALLBACK ui_compact_menu_wnd_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
void ui_compact_menu_layout(CompactMenuState* state, HDC dc);
int ui_compact_menu_hit_test(const CompactMenuState* state, POINT point);
void ui_compact_menu_track_popup(CompactMenuState* state, int item, int from_keyboard);
LRESULT CALLBACK ui_compact_menu_msg_hook_proc(int code, WPARAM wparam, LPARAM lparam);
void ui_compact_menu_update_font(CompactMenuState* state);
void ui_compact_menu_restore_focus(CompactMenuState* state);
void ui_compact_menu_free(CompactMenuState* state);
// Owner's WM_MENUSELECT: the menu and flags of the selected item, so the
// arrow keys know whether they are in the bar item's own pop-up.
void ui_compact_menu_menu_select(HWND bar, HMENU menu, UINT flags);

LRESULT CALLBACK ui_pixel_language_wnd_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Tests: how many bar states are allocated right now (each freed once).
int ui_compact_menu_live_states(void);
