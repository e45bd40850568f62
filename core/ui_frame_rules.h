// Geometry of the self-drawn window frame as plain functions: hit-testing,
// caption buttons, the own drag with its size limits, the client area and
// the maximised placement. Coordinates are window coordinates (0,0 at the
// window's top-left) unless a function says screen.
//
// The frame: 1-pixel outline and 2-pixel bevel (a 3-pixel border), caption
// bar y 3..19 with its bottom line at y 20, caption height 21 (or the system
// caption's inset for windows that keep a menu bar), caption buttons at the
// right, y 4..19: close W-19..W-4; on main windows minimise W-39..W-21 and
// always-on-top W-59..W-41.
#pragma once
#include <cstdint>

enum {
    UI_FRAME_BORDER = 3,
    UI_FRAME_CAPTION = 21,
    UI_FRAME_COLLAPSED_HEIGHT = 23,
    UI_FRAME_MIN_DRAG_WIDTH = 80,
    UI_FRAME_MIN_DRAG_HEIGHT = 40,
};

// Hit-test codes, with the values Windows gives them.
enum : int {
    UI_HT_CLIENT = 1,
    UI_HT_CAPTION = 2,
    UI_HT_MENU = 5,
    UI_HT_MINBUTTON = 8,
    UI_HT_LEFT = 10,
    UI_HT_RIGHT = 11,
    UI_HT_TOP = 12,
    UI_HT_TOPLEFT = 13,
    UI_HT_TOPRIGHT = 14,
    UI_HT_BOTTOM = 15,
    UI_HT_BOTTOMLEFT = 16,
    UI_HT_BOTTOMRIGHT = 17,
    UI_HT_CLOSE = 20,
    UI_HT_ONTOP = 21,  // the always-on-top button (no system code)
};

// Caption buttons: 0 none.
enum { UI_FRAME_BUTTON_NONE = 0, UI_FRAME_BUTTON_CLOSE, UI_FRAME_BUTTON_MINIMIZE, UI_FRAME_BUTTON_ONTOP };

struct FrameBox {
    int left, top, right, bottom;
};

struct FrameHitInput {
    int width, height;    // window size
    int is_main;          // minimise and always-on-top buttons
    int sizable;
    int collapsed;
    int maximized;
    int borderless;
    int has_menu_bar;     // a system menu bar below the caption
    int caption_height;   // 21, or larger with a menu bar
    int client_top;       // top of the client area in window coordinates
};

// Caption button under (x, y) of a window `width` wide.
int ui_frame_caption_button_hit(int is_main, int x, int y, int width);

// WM_NCHITTEST in window coordinates.
int ui_frame_hit_test(const FrameHitInput* in, int x, int y);

// The window rectangle during an own drag: the offsets (dx, dy) from the
// start cursor position applied to `start` for `grab` (UI_HT_CAPTION moves;
// edge and corner codes move their edges). The size never goes below
// max(min_width, 80) x max(min_height, 40): a moving edge stops there and
// the opposite edge stays. Any other grab returns `start`. Arithmetic is
// 64-bit and the result is kept within the 32-bit range.
FrameBox ui_frame_drag_rect(int grab, FrameBox start, int64_t dx, int64_t dy, int min_width, int min_height);

// WM_NCCALCSIZE: the client rectangle inside `window` (inset 3, 21, 3, 3),
// never of negative size.
FrameBox ui_frame_client_rect(FrameBox window);

// WM_GETMINMAXINFO of a maximised main window: the work area of its monitor,
// at the work area's offset inside the monitor (both screen rectangles).
struct FrameMaxPlacement {
    int x, y, width, height;
};
FrameMaxPlacement ui_frame_max_placement(FrameBox monitor, FrameBox work);
