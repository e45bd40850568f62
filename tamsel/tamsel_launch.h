// Starting Tamsel from the viewer (command 1091): a process of its own, the
// same executable with "-tamsel" and the shown file.
#pragma once
#include <windows.h>

// Stores the viewer's language for Tamsel ("en" when `viewer_english`, else
// "de") and starts the program's own executable with "-tamsel" and, when
// `shown_path` is neither null nor empty, the path in double quotes; the
// working folder is the program's folder. `owner` is the viewer's main
// window. Nothing starts when the program's path cannot be read whole; a
// failure of the start itself is not reported.
void tamsel_launch(HWND owner, int viewer_english, const wchar_t* shown_path);
