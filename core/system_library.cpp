/*
 * Loads a DLL by name from the system folder through its full path, so no same-named file
 * elsewhere is picked up; returns null on failure.
 */
#include "core/system_library.h"

#include <cwchar>

HMODULE file_load_system_library(const wchar_t* name)
{
    wchar_t path[MAX_PATH];
    if (!name || !*name)
        return nullptr;
    const UINT dir_len = GetSystemDirectoryW(path, MAX_PATH);
    if (dir_len == 0 || dir_len >= MAX_PATH)
        return nullptr;
    const size_t name_len = wcslen(name);
    if (dir_len + 1 + name_len > MAX_PATH - 1)
        return nullptr;
    path[dir_len] = L'\\';
    wmemcpy(path + dir_len + 1, name, name_len + 1);
    return LoadLibraryW(path);
}
