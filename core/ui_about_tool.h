// Tamsel's about dialog (resource 200): the about text, the components, and
// the 34 language buttons through which the user picks Tamsel's language.
//
//   AboutToolFonts fonts = {small_font, nullptr};
//   ui_about_tool_run(main_window, &fonts);
//   ... delete fonts.small_font and, when set, fonts.bold_font ...
#pragma once
#include <windows.h>

// The fonts the dialog works with: the caller's small font for the path and
// link lines; the bold font the dialog makes for its about text (null when
// it made none). The caller deletes both after the dialog ended.
struct AboutToolFonts {
    HFONT small_font;
    HFONT bold_font;
};

// Runs the dialog modally over `owner`; the dialog's end result.
INT_PTR ui_about_tool_run(HWND owner, AboutToolFonts* fonts);
