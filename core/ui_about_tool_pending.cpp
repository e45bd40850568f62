// Stand-in: Tamsel's about dialog. Shows nothing and returns 0 at once; the
// caller's font handling around it runs as it will with the dialog.
#include "core/ui_about_tool.h"

INT_PTR ui_about_tool_run(HWND, AboutToolFonts*) { return 0; }
