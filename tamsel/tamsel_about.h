// Tamsel's about dialog (resource 200): the about text, the components with
// links to their projects, and the 34 language buttons through which the
// user switches Tamsel's language at once. The controls other than the path
// line and the maker's link are created and laid out at run time so that
// the language names of every language fit.
#pragma once
#include <windows.h>

// Control ids made at run time.
enum {
    TAMSEL_ABOUT_TEXT = 300,
    TAMSEL_ABOUT_LANGUAGE_HEADING = 301,
    TAMSEL_ABOUT_SEPARATOR = 302,
    TAMSEL_ABOUT_FIRST_LINK = 310,  // 310..315
    TAMSEL_ABOUT_LINK_COUNT = 6,
    TAMSEL_ABOUT_PATH = 320,
    TAMSEL_ABOUT_MAKER_LINK = 321,
};

// Runs the dialog modally over Tamsel's main window `owner`.
INT_PTR tamsel_about_run(HWND owner);

INT_PTR CALLBACK about_tool_dlg_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

// A visible child of `dialog` with the dialog's font; the rectangle is in
// dialog units.
HWND about_create_child(HWND dialog, const wchar_t* class_name, const wchar_t* text, DWORD style, int x, int y,
                        int width, int height, int id);

// Sizes and places every control and the dialog; `first` centres the dialog
// on its owner within the owner's work area, later calls keep its position.
void about_tool_layout(HWND dialog, int first);
