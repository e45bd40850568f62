/*
 * Text operations on Windows paths without file-system calls: joining a folder and a name, taking
 * the name, folder or drive letter, and replacing an extension. Both '\' and '/' count as
 * separators, except in join_limited's trailing test. Every result goes into a caller buffer
 * bounded by FILE_PATH_CAPACITY or a sibling constant. A result that would not fit gives 0 or
 * false and leaves out untouched.
 */
#include "core/file_path.h"

#include <cwchar>

namespace {

bool is_separator(wchar_t c) { return c == L'\\' || c == L'/'; }

// out := folder [separator] name; memmove because out may alias either input.
// The name moves first: when out is the folder's buffer the folder is already
// in place, and when out is the name's buffer the name leaves before the
// folder lands on it.
void join_into(wchar_t* out, const wchar_t* folder, size_t folder_len, bool separator, const wchar_t* name,
               size_t name_len)
{
    const size_t name_at = folder_len + (separator ? 1 : 0);
    std::wmemmove(out + name_at, name, name_len);
    out[name_at + name_len] = 0;
    std::wmemmove(out, folder, folder_len);
    if (separator)
        out[folder_len] = L'\\';
}

int join_limited(wchar_t* out, const wchar_t* folder, const wchar_t* name, size_t limit)
{
    if (!out || !folder || !name)
        return 0;
    const size_t folder_len = std::wcslen(folder);
    const size_t name_len = std::wcslen(name);
    // The +2 reserves room for a separator and the terminator even when no separator is added.
    // Example: with a limit of 260, a 200-unit folder and a 58-unit name fit; file_path_combine,
    // whose limit is one less, refuses them.
    if (folder_len + name_len + 2 > limit)
        return 0;
    // An empty folder yields the bare name. Only a trailing backslash suppresses the added
    // separator here, while file_path_join_nonempty also accepts '/'.
    const bool separator = folder_len > 0 && folder[folder_len - 1] != L'\\';
    join_into(out, folder, folder_len, separator, name, name_len);
    return 1;
}

}  // namespace

int file_path_join(wchar_t* out, const wchar_t* folder, const wchar_t* name)
{
    return join_limited(out, folder, name, FILE_PATH_CAPACITY);
}

int file_path_combine(wchar_t* out, const wchar_t* folder, const wchar_t* name)
{
    return join_limited(out, folder, name, FILE_PATH_CAPACITY - 1);
}

int file_path_join_nonempty(const wchar_t* folder, const wchar_t* name, wchar_t* out)
{
    if (!out || !folder || !name || !*folder)
        return 0;
    const size_t folder_len = std::wcslen(folder);
    const size_t name_len = std::wcslen(name);
    const bool separator = !is_separator(folder[folder_len - 1]);
    // Folder, optional separator and name must fit in FILE_PATH_CAPACITY − 1, which leaves room
    // for the terminator.
    if (folder_len + (separator ? 1 : 0) + name_len > FILE_PATH_CAPACITY - 1)
        return 0;
    join_into(out, folder, folder_len, separator, name, name_len);
    return 1;
}

const wchar_t* file_name_part(const wchar_t* path)
{
    if (!path)
        return nullptr;
    // The name starts after the last separator of either kind. A path ending in a separator gives
    // an empty name, and a path without one is all name.
    const wchar_t* name = path;
    for (const wchar_t* p = path; *p; ++p) {
        if (is_separator(*p))
            name = p + 1;
    }
    return name;
}

size_t file_copy_name_part(const wchar_t* path, wchar_t* out)
{
    if (!out)
        return 0;
    const wchar_t* name = path ? file_name_part(path) : L"";
    size_t n = 0;
    // The copy is cut at FILE_NAME_PART_CAPACITY − 1 units. The return value is the number of
    // units copied.
    while (name[n] && n < FILE_NAME_PART_CAPACITY - 1) {
        out[n] = name[n];
        ++n;
    }
    out[n] = 0;
    return n;
}

int file_replace_extension(const wchar_t* path, wchar_t* out, const wchar_t* extension)
{
    if (!path || !out)
        return 0;
    if (!extension)
        extension = L"";
    const size_t path_len = std::wcslen(path);
    if (path_len > FILE_REPLACE_EXTENSION_MAX_PATH)
        return 0;
    size_t stem_len = path_len;
    // The backward scan stops at the first dot or separator, so a dot in a folder name is never
    // taken. Example: "C:\x\photo.jpg" with ".png" gives "C:\x\photo.png", and "C:\a.b\c" gets the
    // extension appended.
    for (size_t i = path_len; i > 0; --i) {
        const wchar_t c = path[i - 1];
        if (is_separator(c))
            break;
        if (c == L'.') {
            stem_len = i - 1;
            break;
        }
    }
    const size_t extension_len = std::wcslen(extension);
    if (stem_len + extension_len > FILE_PATH_CAPACITY - 1)
        return 0;
    // wmemmove lets out be path itself: the stem is already in place and only the extension is
    // written after it.
    std::wmemmove(out, path, stem_len);
    std::wmemmove(out + stem_len, extension, extension_len);
    out[stem_len + extension_len] = 0;
    return 1;
}

wchar_t file_drive_letter(const wchar_t* path)
{
    if (!path)
        return 0;
    // "\\?\" opens a long path; the drive follows it. Reading p[0..2] below is
    // safe either way: each test stops at the terminator.
    if (path[0] == L'\\' && path[1] == L'\\' && path[2] == L'?' && path[3] == L'\\' && std::wcslen(path) > 5)
        path += 4;
    wchar_t letter = path[0];
    // Lower-case letters become upper-case: 'c' − 32 = 'C'.
    if (letter >= L'a' && letter <= L'z')
        letter = static_cast<wchar_t>(letter - 32);
    // A separator must follow the colon, so "C:" and "C:foo" give 0.
    if (letter < L'A' || letter > L'Z' || path[1] != L':' || !is_separator(path[2]))
        return 0;
    return letter;
}

bool file_path_folder_part(const wchar_t* path, wchar_t* out, size_t capacity)
{
    if (!path || !out)
        return false;
    const wchar_t* last = nullptr;
    for (const wchar_t* p = path; *p; ++p) {
        if (is_separator(*p))
            last = p;
    }
    if (!last)
        return false;
    size_t length = static_cast<size_t>(last - path);
    // Example: "C:\photo.jpg" gives "C:\", while "C:\a\b.jpg" gives "C:\a". A path without any
    // separator returns false.
    if (length == 2)
        length = 3;  // keep the separator of a drive root
    if (length + 1 > capacity)
        return false;
    std::wmemmove(out, path, length);
    out[length] = 0;
    return true;
}
