// Where the system keeps its data files: the local application-data folder,
// or the portable data folder.
#include <shlobj.h>

#include "core/file_io.h"
#include "core/settings.h"
#include "core/settings_ini_codec.h"
#include "core/settings_portable.h"

// out is emptied first, so a failed call in either mode leaves an empty string.
int settings_data_path(wchar_t* out, const wchar_t* sub)
{
    if (!out)
        return 0;
    out[0] = 0;
    return settings_is_portable() ? settings_portable_data_path(out, sub) : settings_appdata_path(out, sub);
}

int settings_appdata_path(wchar_t* out, const wchar_t* sub)
{
    if (!out)
        return 0;
    out[0] = 0;
    wchar_t local[MAX_PATH] = {};
    // CSIDL_FLAG_CREATE has the shell create the local application-data folder when it is absent.
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, local)))
        return 0;
    if (!file_path_combine(out, local, L"Velisk"))
        return 0;
    // CreateDirectoryW also says "already exists" for a file of that name,
    // below which nothing can be stored.
    if (!CreateDirectoryW(out, nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        out[0] = 0;
    else if (!file_is_folder(out))
        out[0] = 0;
    else if (sub && sub[0] && !file_path_combine(out, out, sub))
        out[0] = 0;
    // sub is only appended to the Velisk folder and is not created; only the Velisk folder itself
    // is made here.
    return out[0] != 0;
}

int settings_portable_data_path(wchar_t* out, const wchar_t* sub)
{
    if (!out)
        return 0;
    out[0] = 0;
    const PortableState* state = settings_portable_state();
    // Returns 0 unless the process is portable and its data folder was created.
    if (!state->portable || !state->data_folder_ready)
        return 0;
    if (sub && sub[0])
        return file_path_join(out, state->data_folder, sub);
    lstrcpynW(out, state->data_folder, FILE_PATH_CAPACITY);
    return 1;
}

int settings_path_to_stored(wchar_t* out, const wchar_t* path)
{
    if (!out)
        return 0;
    out[0] = 0;
    // Over-long paths are refused rather than cut, so the stored text differs from the given path
    // at most in its first unit.
    if (!path || lstrlenW(path) >= FILE_PATH_CAPACITY)
        return 0;
    lstrcpynW(out, path, FILE_PATH_CAPACITY);
    const PortableState* state = settings_portable_state();
    // In portable mode a path on the program's own drive is stored with '@' in place of the
    // letter, so "E:\Pictures\a.png" becomes "@:\Pictures\a.png".
    if (state->portable && out[0] && out[1] == L':' &&
        settings_same_drive_letter(static_cast<uint32_t>(out[0]), state->drive_letter))
        out[0] = L'@';
    return 1;
}
