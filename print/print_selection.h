// Output of the thumbnail browser's selection: a contact sheet, a
// multi-page PDF or a multi-page TIFF (the mode dialog 216 starts with).
#pragma once
#include <windows.h>

#include <cstdint>

enum : int {
    PRINT_SELECTION_INDEX_SHEET = 0,
    PRINT_SELECTION_PDF = 1,
    PRINT_SELECTION_TIFF = 2,
};

// Asks for the output (dialog 216 with `mode`, 4 columns and 5 rows) and
// makes it from the paths (at most 100,000; the caller keeps them): for a
// PDF or TIFF a save dialog asks for a file that does not exist yet, the
// work runs behind the wait dialog, and a message tells the page count or
// the file that failed; index sheets open the print dialog with every sheet.
// Returns when all dialogs are closed.
void print_output_selected(HWND owner, HINSTANCE instance, const wchar_t* const* paths, uint32_t count, int mode);
