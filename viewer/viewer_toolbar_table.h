// The tool bar as data: its 24 buttons and two separators in order, and the
// tip texts its tool tips ask for.
#pragma once

enum { VIEWER_TOOLBAR_ICON_COUNT = 24, VIEWER_TOOLBAR_ENTRY_COUNT = 26 };

struct ViewerToolbarButton {
    int icon;     // index into the image list (icon resource 4100 + icon); -1 for a separator
    int command;  // 0 for a separator
    int enabled;  // initial state
};

extern const ViewerToolbarButton g_viewer_toolbar_buttons[VIEWER_TOOLBAR_ENTRY_COUNT];

// The German tip of a tool-bar command (a program literal), "" for any
// other id. The slide-show button says what a click would do.
const wchar_t* viewer_toolbar_tip(int command, int slideshow_running);
