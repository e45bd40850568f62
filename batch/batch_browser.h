// Batch work started from the thumbnail browser's context menu with the
// selected files. The owner window is disabled by the caller meanwhile.
#pragma once
#include <windows.h>

#include <cstdint>

// Batch rename of the selected files of `folder` (dialog 231).
void batch_rename_selected(HWND owner, const wchar_t* folder, const wchar_t* const* paths, uint32_t count);
// Batch conversion of the selected images (dialog 215), with the target
// folder "Velisk_Batch" in the shown `folder`.
void batch_convert_selected(HWND owner, const wchar_t* folder, const wchar_t* const* paths, uint32_t count);
