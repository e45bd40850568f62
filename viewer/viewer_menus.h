// The main window's menu bar: six pop-ups and the language item, built from
// viewer/viewer_menus_table.h. The compact menu bar shows it.
#pragma once
#include <windows.h>

// The menu bar with its pop-ups and items (texts through the translating
// wrapper), the six pop-ups also into popups[]; null (and popups[] null)
// when a menu cannot be created. The caller destroys the bar, which
// destroys the pop-ups with it.
HMENU viewer_build_menus(HMENU popups[6]);

// WM_MEASUREITEM / WM_DRAWITEM of the owner-drawn language item: 1 when the
// message was for it.
int viewer_menu_measure_item(MEASUREITEMSTRUCT* item);
int viewer_menu_draw_item(const DRAWITEMSTRUCT* item);
