// Path texts: joining, the name part, extensions and drive letters.
// Paths are UTF-16 (wchar_t on Windows), at most FILE_PATH_CAPACITY units
// with the terminator. Both '\\' and '/' separate folders, as Windows
// accepts both. Out buffers may be the folder's or the name's own buffer.
// A failing call leaves out unchanged.
#pragma once
#include <cstddef>

enum {
    FILE_PATH_CAPACITY = 32768,
    FILE_NAME_PART_CAPACITY = 512,
    // Longest path file_replace_extension accepts (32699): room is left for
    // an extension of up to 68 units.
    FILE_REPLACE_EXTENSION_MAX_PATH = FILE_PATH_CAPACITY - 1 - 68,
};

// out := folder, a backslash unless folder is empty or already ends in one,
// name. 0 when length(folder) + length(name) + 2 exceeds 32768 or an argument
// is null. out holds FILE_PATH_CAPACITY units.
int file_path_join(wchar_t* out, const wchar_t* folder, const wchar_t* name);

// The same with the limit 32767.
int file_path_combine(wchar_t* out, const wchar_t* folder, const wchar_t* name);

// out := folder + name with a backslash between unless folder ends in '\\'
// or '/'. 0 for an empty folder and when the result would exceed 32767 units.
int file_path_join_nonempty(const wchar_t* folder, const wchar_t* name, wchar_t* out);

// The text after the last '/' or '\\' (the whole path when there is none).
const wchar_t* file_name_part(const wchar_t* path);

// Copies that name part into out (FILE_NAME_PART_CAPACITY units), at most
// 511 units, terminated. Returns the copied length.
size_t file_copy_name_part(const wchar_t* path, wchar_t* out);

// out := path without the extension of its name part (cut at the last '.'
// after the last separator; a dot in a folder name is no extension), then
// extension (given with its dot, may be empty). Fails (0) when the path is
// longer than FILE_REPLACE_EXTENSION_MAX_PATH units or the result would not
// fit FILE_PATH_CAPACITY: a cut path would name a different file.
int file_replace_extension(const wchar_t* path, wchar_t* out, const wchar_t* extension);

// Upper-case drive letter of a path that starts with an ASCII letter, ':' and
// '\\' or '/', also after the long-path prefix "\\\\?\\"; else 0. "c:" alone is 0.
wchar_t file_drive_letter(const wchar_t* path);

// Folder of path: cut at the last '\\' or '/', keeping the separator when it
// is the third character (a drive root, "C:\\"). False when there is no separator
// or the folder does not fit capacity.
bool file_path_folder_part(const wchar_t* path, wchar_t* out, size_t capacity);
