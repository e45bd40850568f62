// Up-down controls beside dialog edit fields, and the drawing panel's tool
// pictures on push buttons.
#pragma once
#include <windows.h>
#include <commctrl.h>

// Up-down (right-aligned, arrow keys, no thousands separators) with control
// number id, buddy = the edit control edit_id, range -32768..32767. The
// up-down does not write into the edit; the dialog handles UDN_DELTAPOS.
// Returns the control or null.
HWND ui_attach_updown(HWND dialog, int edit_id, int id);

// Up-down that writes its position into the edit (UDS_SETBUDDYINT, hot
// tracking), no control number, range minimum..maximum. Position := the
// edit's number (signed when minimum < 0), the minimum when the text is no
// number or below it, the maximum when above.
HWND ui_attach_updown_range(HWND dialog, int edit_id, int minimum, int maximum);

// Up-down that writes its position into the edit, control number id, range
// minimum..maximum, position := the edit's unsigned number.
HWND ui_attach_updown_id(HWND dialog, int edit_id, int id, int minimum, int maximum);

enum { UI_PANEL_IMAGE_LIST_MAX = 16 };

// The drawing panel's image lists (one per tool picture). The panel publishes
// them when it creates them and withdraws them (null, 0) before destroying
// them. The lists stay the panel's.
void ui_set_panel_image_lists(const HIMAGELIST* lists, int count);
HIMAGELIST ui_panel_image_list(int index);  // null when there is no such list

// Shows panel image list index on a push button, left aligned with 4 pixels
// of margin left and right; nothing when that list does not exist.
void ui_button_set_image(HWND dialog, int control, int index);
