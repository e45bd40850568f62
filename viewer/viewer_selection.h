// The selection of the main window and the mouse that makes it: rubber band
// with the left button, edges and corners dragged, moving with the right
// button inside the selection, panning with the right button elsewhere,
// the cursors, and the hand-over of presses to the drawing panel. State
// lives in g_viewer.selection and g_viewer.panning; user-interface thread
// only. The decisions are in viewer/viewer_selection_rules.h.
#pragma once
#include <windows.h>

// Edge flags (1 left, 2 right, 4 top, 8 bottom) of the active selection's
// edges near a client point, within 5 pixels scaled by the screen DPI; 0
// without an active selection, while the drawing panel has a tool other
// than the selection tool, or when the selection maps to nothing.
int viewer_hit_test_selection_edge(POINT point);

// Sets the sizing cursor of edge flags.
void viewer_set_edge_cursor(int flags);

// Moves the edges being dragged (selection.edge_flags, from the rectangle at
// the start of the drag) to the pixel under a client point. A result
// outside the image is ignored. Command states follow only when the
// selection became active; returns 1 when the edges moved.
int viewer_drag_selection_edge(POINT point);

// The rubber band's moving corner goes to `pixel`; the selection becomes the
// rectangle between it and the anchor (active when not empty). Command
// states follow only when that changed whether a selection is active.
void viewer_track_selection(POINT pixel);

// No selection, and no rubber band, move or edge drag.
void viewer_clear_selection(void);

// The whole image becomes the selection (Ctrl+A); nothing without an image.
// Drops a drawing preview and mouse capture held by the main window first.
void viewer_select_all(void);

// Mouse messages of the main window: WM_LBUTTONDOWN/UP, WM_RBUTTONDOWN/UP,
// WM_MOUSEMOVE, WM_SETCURSOR, WM_CANCELMODE and WM_CAPTURECHANGED. 1 with
// *result set when the message was handled; 0 for default processing.
int viewer_on_mouse(HWND window, UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result);
