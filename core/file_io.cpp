/*
 * Win32 wrappers for existence and folder tests, folder creation, reads and writes in bounded
 * pieces, a file dialog's start folder, and a file identity made of volume serial, file index and
 * creation time. They report results as 1 or 0 instead of error codes. The existence tests, folder
 * creation and the identity all return 0 for a null path.
 */
#include "core/file_io.h"

#include <shlobj.h>

#include <cwchar>


// A single ReadFile or WriteFile call takes a DWORD count. Reads go in pieces of up to 1 GiB and
// writes in pieces of 1 MiB, so any size_t length is split to fit.
enum : size_t { FILE_WRITE_PIECE = 1048576, FILE_READ_PIECE = 0x40000000 };

int file_exists(const wchar_t* path)
{
    return path && GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

int file_is_folder(const wchar_t* path)
{
    if (!path)
        return 0;
    const DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

int file_is_file(const wchar_t* path)
{
    if (!path)
        return 0;
    const DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

int file_current_image_exists(const wchar_t* shown_path)
{
    return shown_path && shown_path[0] && file_is_file(shown_path);
}

void file_dialog_start_folder(const wchar_t* shown_path, wchar_t* out)
{
    // The folder part is taken only when shown_path contains a separator. A bare name falls
    // through to the current directory.
    if (shown_path && shown_path[0] && file_path_folder_part(shown_path, out, FILE_PATH_CAPACITY))
        return;
    const DWORD length = GetCurrentDirectoryW(FILE_PATH_CAPACITY, out);
    // GetCurrentDirectoryW returns 0 on failure, or the needed size when the buffer is too small.
    // Both cases fall back to the drive root.
    if (length == 0 || length >= FILE_PATH_CAPACITY)
        wcscpy(out, L"C:\\");
}

int file_create_dir_tree(const wchar_t* path)
{
    if (!path || !*path)
        return 0;
    const int result = SHCreateDirectoryExW(nullptr, path, nullptr);
    // A folder that already exists counts as success, as the header promises.
    return result == ERROR_SUCCESS || result == ERROR_ALREADY_EXISTS || result == ERROR_FILE_EXISTS;
}

int file_read_exact(HANDLE file, void* buffer, size_t count)
{
    unsigned char* at = static_cast<unsigned char*>(buffer);
    while (count > 0) {
        const DWORD piece = static_cast<DWORD>(count < FILE_READ_PIECE ? count : FILE_READ_PIECE);
        DWORD read = 0;
        // A short read, such as reaching the end of the file, fails the whole call, and the buffer
        // may then hold partial data. A count of 0 reads nothing and returns 1.
        if (!ReadFile(file, at, piece, &read, nullptr) || read != piece)
            return 0;
        at += piece;
        count -= piece;
    }
    return 1;
}

int file_write_all(HANDLE file, const void* data, size_t length)
{
    const unsigned char* at = static_cast<const unsigned char*>(data);
    while (length > 0) {
        const DWORD piece = static_cast<DWORD>(length < FILE_WRITE_PIECE ? length : FILE_WRITE_PIECE);
        DWORD written = 0;
        // A short write fails the call. Bytes from earlier pieces stay written.
        if (!WriteFile(file, at, piece, &written, nullptr) || written != piece)
            return 0;
        at += piece;
        length -= piece;
    }
    return 1;
}

int file_get_identity(const wchar_t* path, FileIdentity* out)
{
    if (!path || !out)
        return 0;
    // FILE_READ_ATTRIBUTES only, every sharing mode: the identity is asked
    // for files that other programs (or our own save) hold open. The reparse
    // flag opens a link itself, so a link never borrows its target's identity.
    HANDLE file = CreateFileW(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    int ok = 0;
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileInformationByHandle(file, &info) &&
        !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
        out->volume_serial = info.dwVolumeSerialNumber;
        // Example: nFileIndexHigh 1 and nFileIndexLow 2 give 0x100000002.
        out->file_index = static_cast<uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
        out->creation_time = static_cast<uint64_t>(info.ftCreationTime.dwHighDateTime) << 32 |
                             info.ftCreationTime.dwLowDateTime;
        ok = 1;
    }
    CloseHandle(file);
    return ok;
}
