// Files: existence, whole reads and writes, folders, and a stable identity.
// Path texts without Win32 are in core/file_path.h; system libraries by full
// path in core/system_library.h.
#pragma once
#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "core/file_path.h"
#include "core/system_library.h"

// Recognises a file across renames and in-place rewrites on one volume: two
// paths name the same file when all three fields agree.
struct FileIdentity {
    uint32_t volume_serial;
    uint64_t file_index;     // high part << 32 | low part
    uint64_t creation_time;  // FILETIME
};

// GetFileAttributesW succeeds (file or folder).
int file_exists(const wchar_t* path);

// The path exists and is a folder.
int file_is_folder(const wchar_t* path);

// The path exists and is not a folder.
int file_is_file(const wchar_t* path);

// shown_path (the viewer's current path) is set and names an existing file,
// not a folder. Null counts as empty.
int file_current_image_exists(const wchar_t* shown_path);

// Where a file dialog starts: the folder of shown_path (the viewer's current
// path; a drive root keeps its separator); without one the current
// directory; when that fails "C:\\". out holds FILE_PATH_CAPACITY units.
void file_dialog_start_folder(const wchar_t* shown_path, wchar_t* out);

// Creates the folder and its parents; 1 also when it exists already.
int file_create_dir_tree(const wchar_t* path);

// 1 only when all count bytes were read.
int file_read_exact(HANDLE file, void* buffer, size_t count);

// Writes length bytes in pieces of at most 1 MiB; 0 on any failure or short
// write.
int file_write_all(HANDLE file, const void* data, size_t length);

// Identity of a file; 0 for a folder, a symbolic link or junction (not
// followed, even when its target exists) or a file that cannot be opened.
int file_get_identity(const wchar_t* path, FileIdentity* out);
