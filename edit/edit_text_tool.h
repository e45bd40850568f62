// The text tool (tool 8): dialog 213 for text, font, colour, alignment and
// a soft shadow, rendered into the drawing layer around the clicked pixel.
// User-interface thread only.
#pragma once
#include <windows.h>
#include <gdiplus.h>
#include <commdlg.h>

#include <cstdint>

// Runs the dialog for a click at pixel of image (width x height) and, on
// OK, renders the text as the movable element; the viewer then commits.
void edit_text_tool_run(Gdiplus::GpImage* image, uint32_t width, uint32_t height, POINT pixel);

// Dialog 213; its parameter is the TextRequest (edit/edit_text_render.h)
// it fills on OK.
INT_PTR CALLBACK edit_text_shadow_dlg_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

// Test hook for the font dialog: called with the prepared record in place of
// the common dialog; its answer is the dialog's. Null removes it.
typedef BOOL (*EditFontHook)(void* context, CHOOSEFONTW* dialog);
void edit_choose_font_set_hook(EditFontHook hook, void* context);

// Forgets the remembered values (tests start from the first use).
void edit_text_tool_reset_settings(void);
