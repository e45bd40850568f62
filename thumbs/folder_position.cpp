/*
 * Works out where a file stands in its folder: the folder is listed with FindFirstFileW, filtered
 * to supported files that are not directories, sorted by name or write time as the
 * ThumbnailSortDate setting asks, and searched for the current name. The list is built and freed
 * on each call. The neighbour path, when asked for, joins the folder part of the current path with
 * the neighbour's name.
 */
#include "thumbs/folder_position.h"

#include <cwchar>

#include "core/file_path.h"
#include "core/settings.h"
#include "decode/supported_extensions.h"
#include "thumbs/folder_file_list.h"
#include "viewer/viewer_state.h"

namespace {

// The longest folder (with its separator) that still leaves room for "*" or a
// name and the terminator.
enum { kMaxFolderUnits = FILE_PATH_CAPACITY - 3 };

// Subtracting CSTR_EQUAL turns the three answers into -1, 0 and 1, the sign convention
// folder_list_sort uses.
int compare_ordinal_nocase(const wchar_t* a, const wchar_t* b)
{
    // CompareStringOrdinal answers CSTR_LESS_THAN (1), CSTR_EQUAL (2), CSTR_GREATER_THAN (3).
    return CompareStringOrdinal(a, -1, b, -1, TRUE) - CSTR_EQUAL;
}

// folder_list_find gets this lstrcmpiW comparison, while the sort gets the ordinal one above.
int compare_nocase(const wchar_t* a, const wchar_t* b) { return lstrcmpiW(a, b); }

int read_sort_by_date(void)
{
    SettingsKey key = nullptr;
    DWORD value = 0, type = 0, size = sizeof value;
    if (settings_open_key(HKEY_CURRENT_USER, SETTINGS_KEY_SETTINGS, KEY_READ, &key) != ERROR_SUCCESS)
        return 0;
    const LONG status = settings_query_value(key, L"ThumbnailSortDate", &type, &value, &size);
    settings_close_key(key);
    // A missing key, a read error, or a value that is not a 4-byte REG_DWORD all mean sorting by
    // name.
    return status == ERROR_SUCCESS && type == REG_DWORD && size == 4 && value != 0;
}

// Lists the supported files of `folder` (with its trailing backslash).
bool list_folder(const wchar_t* folder, size_t folder_length, FolderFileList* list)
{
    // Callers keep folder_length at most kMaxFolderUnits, so the folder, "*" and the terminator
    // fit.
    wchar_t pattern[FILE_PATH_CAPACITY];
    wmemcpy(pattern, folder, folder_length);
    pattern[folder_length] = L'*';
    pattern[folder_length + 1] = 0;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(pattern, &found);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    bool ok = true;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        if (!viewer_is_supported_ext(found.cFileName))
            continue;
        const uint64_t time =
            (static_cast<uint64_t>(found.ftLastWriteTime.dwHighDateTime) << 32) | found.ftLastWriteTime.dwLowDateTime;
        // On memory failure the entries added so far stay in the list for the caller to free.
        if (!folder_list_add(list, found.cFileName, time)) {
            ok = false;
            break;
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return ok;
}

}  // namespace

bool thumbs_folder_sorted_list(const wchar_t* folder, size_t folder_length, FolderFileList* list)
{
    // A listing that fails partway still leaves entries in the list, so the caller frees it either
    // way.
    if (folder_length == 0 || folder_length > kMaxFolderUnits || !list_folder(folder, folder_length, list))
        return false;
    folder_list_sort(list, read_sort_by_date(), compare_ordinal_nocase);
    return true;
}

bool thumbs_folder_position_of(const wchar_t* current, wchar_t* neighbour, int direction, int* position, int* count)
{
    *position = 0;
    *count = 0;
    if (!current || !*current)
        return false;
    const wchar_t* slash = std::wcsrchr(current, L'\\');
    if (!slash)
        return false;
    const size_t folder_length = static_cast<size_t>(slash - current) + 1;
    if (folder_length > kMaxFolderUnits)
        return false;

    FolderFileList list = {};
    bool written = false;
    if (thumbs_folder_sorted_list(current, folder_length, &list)) {
        const long index = folder_list_find(&list, slash + 1, compare_nocase);
        *count = static_cast<int>(list.count);
        if (index >= 0) {
            *position = static_cast<int>(index) + 1;
            if (neighbour && direction != 0 && list.count > 0) {
                const wchar_t* name = list.entries[folder_list_neighbour(static_cast<size_t>(index), list.count, direction)].name;
                const size_t name_length = wcslen(name);
                // The joined path and its terminator must fit in FILE_PATH_CAPACITY units, else
                // nothing is written and false is returned.
                if (folder_length + name_length <= FILE_PATH_CAPACITY - 1) {
                    wmemcpy(neighbour, current, folder_length);
                    wmemcpy(neighbour + folder_length, name, name_length + 1);
                    written = true;
                }
            }
        }
    }
    // Runs on every path, including a list that failed to build.
    folder_list_free(&list);
    return written;
}

bool thumbs_current_folder_position(wchar_t* neighbour, int direction, int* position, int* count)
{
    return thumbs_folder_position_of(g_viewer.path, neighbour, direction, position, count);
}
