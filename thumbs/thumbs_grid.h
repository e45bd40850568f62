// "Velisk.ThumbnailGrid": the owner-drawn thumbnail list that replaces the
// list view above 2048 items. It answers the list-view messages the browser
// sends (LVM_INSERTITEMW, LVM_SETITEMSTATE, LVM_GETNEXTITEM, LVM_HITTEST,
// ...) and sends the notifications it handles (NM_CUSTOMDRAW, LVN_KEYDOWN,
// NM_DBLCLK, LVN_BEGINDRAG), so one browser code path drives both controls.
// Item texts are borrowed: they must live as long as the item.
//
//   HWND list = thumbs_grid_create(browser, list, count);   // grid above 2048
//   SendMessageW(list, THUMBS_GRID_SET_GROUP, first_failed, (LPARAM)header);
//
// The geometry, selection and key rules are in thumbs/thumbs_grid_rules.h.
#pragma once
#include <windows.h>

#include <cstdint>

#define THUMBS_GRID_CLASS L"Velisk.ThumbnailGrid"

enum : UINT {
    // wParam: the second group's first item (outside the items: no second
    // group); lParam: its header text (borrowed).
    THUMBS_GRID_SET_GROUP = 0x8321,
};
enum : int {
    THUMBS_LIST_ID = 0x13EE,  // the list view's and the grid's control id
};
enum : int32_t {
    THUMBS_GRID_ABOVE = 2048,  // more items than this: the grid replaces the list view
};

// Registers the class once per process; false when it cannot be.
bool thumbs_grid_register(HINSTANCE instance);

// A grid child of parent at rect (parent client pixels) with control id
// THUMBS_LIST_ID: client edge, WS_CHILD | WS_VISIBLE | WS_VSCROLL |
// WS_TABSTOP. Null when the class or the state cannot be made.
HWND thumbs_grid_create_window(HWND parent, const RECT* rect);

// True when window is a thumbnail grid.
bool thumbs_is_grid(HWND window);

// The list control for `item_count` items: the grid above 2048, else a
// list view (icon view, selection always shown, auto-arrange, client edge,
// tab stop). When `current` is already the right kind it is returned as
// it is; otherwise the new control takes its place and rectangle, its
// normal image list and font, and the keyboard focus when it had it, and
// `current` is destroyed (the image list survives). Without a current
// control the new one starts empty-sized for the browser's layout. Null
// when the new control cannot be made (current is kept then).
HWND thumbs_grid_create(HWND parent, HWND current, int32_t item_count);
