#include "core/settings_path_fallback.h"

#include <shlobj.h>

namespace {

int join_limited(wchar_t* out, const wchar_t* folder, const wchar_t* name, size_t limit)
{
    if (!out || !folder || !name)
        return 0;
    const size_t folder_length = lstrlenW(folder);
    const size_t name_length = lstrlenW(name);
    if (folder_length + name_length + 2 > limit)
        return 0;
    const size_t separator = folder_length > 0 && folder[folder_length - 1] != L'\\';
    // The name moves first, so out may be the folder's buffer (already in
    // place) or the name's (it leaves before the folder lands on it).
    MoveMemory(out + folder_length + separator, name, name_length * sizeof(wchar_t));
    out[folder_length + separator + name_length] = 0;
    MoveMemory(out, folder, folder_length * sizeof(wchar_t));
    if (separator)
        out[folder_length] = L'\\';
    return 1;
}

}  // namespace

int settings_path_join(wchar_t* out, const wchar_t* folder, const wchar_t* name)
{
    return join_limited(out, folder, name, 32768);
}

int settings_path_combine(wchar_t* out, const wchar_t* folder, const wchar_t* name)
{
    return join_limited(out, folder, name, 32767);
}

int settings_create_dir_tree(const wchar_t* path)
{
    if (!path || !*path)
        return 0;
    const int result = SHCreateDirectoryExW(nullptr, path, nullptr);
    return result == ERROR_SUCCESS || result == ERROR_ALREADY_EXISTS || result == ERROR_FILE_EXISTS;
}
