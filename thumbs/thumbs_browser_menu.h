// The thumbnail browser's context menus (WM_CONTEXTMENU on the tree or the
// list). UI thread only.
#pragma once
#include <windows.h>

#include <cstdint>

struct ThumbBrowser;

// Shows the menu of `control` (the tree or the list) at the cursor, or for
// lparam -1 (the keyboard) 20 pixels inside its top-left corner, and carries
// out the chosen command. Nothing while the viewer shows a modal dialog.
void thumbs_on_context_menu(ThumbBrowser* browser, HWND control, LPARAM lparam);

// Frees paths copied from the selection.
void thumbs_free_selection(wchar_t** paths, uint32_t count);

// Tests: replaces TrackPopupMenu; gets the menu and the screen point and
// returns the chosen command (0: none). Null: the real menu.
typedef UINT (*ThumbMenuTracker)(HMENU menu, POINT at);
void thumbs_set_menu_tracker(ThumbMenuTracker tracker);
