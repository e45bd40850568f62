// Stand-in: the contact sheet and multi-page output of the browser's
// selection (print_output_selected).
// Until dialog 216 and the multi-page writers exist the command does nothing.
#include "print/print_selection.h"

void print_output_selected(HWND, HINSTANCE, const wchar_t* const*, uint32_t, int) {}
