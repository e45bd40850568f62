// Batch work started from the thumbnail browser's context menu with the
// selected files. The owner window is disabled by the caller meanwhile.
#pragma once
#include <windows.h>

#include <cstdint>

// Batch rename of the selected files of `folder`.
void batch_rename_selected(HWND owner, const wchar_t* folder, const wchar_t* const* paths, uint32_t count);
// Batch conversion of the selected images.
void batch_convert_selected(HWND owner, const wchar_t* const* paths, uint32_t count);
