// Stand-in: batch rename and batch conversion of the browser's selection
// (batch_rename_selected, batch_convert_selected).
// Until the batch dialogs exist the commands do nothing.
#include "batch/batch_browser.h"

void batch_rename_selected(HWND, const wchar_t*, const wchar_t* const*, uint32_t) {}
void batch_convert_selected(HWND, const wchar_t* const*, uint32_t) {}
