// The drawing panel "Velisk.PaintPanel": a child of the main window with the
// ten tool buttons, stroke width, filled shapes, fill tolerance, the two
// colours, the eraser mode and the undo / close / apply buttons. Its values
// live in DrawToolState (edit/edit_draw_state.h) and outlast the panel.
//
//   HWND panel = edit_paint_panel_create(main, instance);   // null: failed
//   ...
//   edit_draw_read_fields();  DestroyWindow(panel);
//
// User-interface thread only.
#pragma once
#include <windows.h>
#include <commdlg.h>

#include <cstdint>

enum EditPanelId : int {
    EDIT_PANEL_TOOL_FIRST = 5000,  // 5000..5009 the tools
    EDIT_PANEL_WIDTH = 5020,
    EDIT_PANEL_TOLERANCE = 5021,
    EDIT_PANEL_FILLED = 5022,
    EDIT_PANEL_FOREGROUND = 5024,
    EDIT_PANEL_BACKGROUND = 5025,
    EDIT_PANEL_UNDO = 5026,
    EDIT_PANEL_CLOSE = 5027,
    EDIT_PANEL_APPLY = 5028,
    EDIT_PANEL_ERASER_MODE = 5029,
    EDIT_PANEL_WIDTH_ICON = 5040,
};

// Registers the class (an existing one is fine) and creates the panel as a
// child of owner, 206 x 465 pixels scaled by owner's DPI. Null on failure.
HWND edit_paint_panel_create(HWND owner, HINSTANCE instance);

LRESULT CALLBACK edit_paint_panel_wnd_proc(HWND panel, UINT message, WPARAM wparam, LPARAM lparam);

// True when window is the open panel or one of its descendants.
bool edit_is_paint_panel_window(HWND window);

// Stroke width, tolerance, filled shapes and eraser mode from the controls
// into the state (nothing while the panel is closed).
void edit_draw_read_fields(void);

// The control's unsigned value when it reads, is at most maximum and (for
// the stroke width) not 0; otherwise current.
uint32_t edit_panel_get_int(int id, uint32_t current, uint32_t maximum);

// "%s #%06X" with the translated label and the colour's low 24 bits on
// control id of the panel.
void edit_show_colour_text(int id, const wchar_t* label, uint32_t colour);

// Both colour buttons from the state (after a pick or a language switch).
void edit_panel_show_colours(void);

// The radio buttons from the state's tool.
void edit_draw_check_tool_radio(void);

// The enable rule of the panel's children: the undo button with a non-empty
// undo stack, the close button always, every other child with an image.
void edit_panel_update_enabled(bool has_image, bool undo_available);

// 0xFF000000 | the COLORREF's red, green and blue.
uint32_t edit_colorref_to_argb(COLORREF colour);

// The colour chooser (full dialog, initial colour, the process's custom
// colours); on OK *colour becomes the chosen colour, opaque.
bool edit_choose_colour(HWND owner, uint32_t* colour);

// Test hook: when set, called with the prepared record in place of the
// common dialog; its answer is the dialog's (it may set rgbResult). Null
// removes it.
typedef BOOL (*EditColourHook)(void* context, CHOOSECOLORW* dialog);
void edit_choose_colour_set_hook(EditColourHook hook, void* context);

// Scrolls the panel's children to position (clamped).
void edit_paint_scroll(int position);
