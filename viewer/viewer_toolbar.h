// The main window's tool bar: 26 buttons with 24 × 24 icons (scaled by the
// screen DPI) from the icon resources 4100..4123, tips in the interface
// language.
#pragma once
#include <windows.h>
#include <commctrl.h>

enum { VIEWER_TOOLBAR_ICON_FIRST = 4100 };

// Looks GIMP up (its result enables the GIMP button and command), builds the
// image list (kept in g_viewer.toolbar_images) and the tool bar. Null when
// the tool bar cannot be created.
HWND viewer_create_toolbar(HWND main);

// Changes one button's state only when it differs.
void viewer_toolbar_enable(int command, int enabled);

// Height of the tool bar: 30 pixels scaled, or more when the tool bar puts
// its buttons lower (some versions keep a top margin), so that no button is
// clipped away by TBSTYLE_EX_HIDECLIPPEDBUTTONS.
int viewer_toolbar_height(void);

// Notifications of the tool bar: TBN_GETINFOTIPW copies the command's tip
// into the tool tip's buffer; NM_CUSTOMDRAW before erasing fills the
// background with the button face colour (the class need not bring a
// brush). 1 when handled, with the message result in *result.
int viewer_toolbar_on_notify(const NMHDR* header, LRESULT* result);
