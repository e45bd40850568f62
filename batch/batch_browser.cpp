// The browser's batch commands open the same dialogs as the viewer's, with
// the selection in place of an open dialog.
#include "batch/batch_browser.h"

#include "batch/batch_convert.h"
#include "batch/batch_rename.h"

void batch_rename_selected(HWND owner, const wchar_t* folder, const wchar_t* const* paths, uint32_t count)
{
    batch_rename_open(owner, GetModuleHandleW(nullptr), folder, paths, count);
}

void batch_convert_selected(HWND owner, const wchar_t* folder, const wchar_t* const* paths, uint32_t count)
{
    batch_convert_open(owner, GetModuleHandleW(nullptr), folder, paths, count);
}
