// The catalog's tag editor as the thumbnail browser calls it.
#pragma once
#include <windows.h>

#include <cstdint>

// Tag editor (dialog 481) for the paths, or with album_mode the dialog that
// adds them to or removes them from virtual albums (dialog 480).
void catalog_tag_dialog(HWND owner, const wchar_t* const* paths, uint32_t count, int album_mode);
