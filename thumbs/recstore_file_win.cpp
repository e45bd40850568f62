// The record store's file calls on Win32 handles. Sharing follows the
// C library's _wfsopen modes the store is defined by: a writer denies other
// writers (_SH_DENYWR), a reader denies nothing (_SH_DENYNO), so one process
// writes a cache while any number read it, and a second writer's open fails
// with a sharing violation. Writes go straight to the system (no buffer of
// our own), which is what the flush after every append asks for: a record is
// whole in the file once its last write returned, even if the process is
// killed right after.
#include <windows.h>

#include "thumbs/recstore.h"

namespace {

// Why the last open on this thread failed; read by win_open_found_nothing.
thread_local DWORD t_open_error;

wchar_t* utf8_to_utf16(const char* text)
{
    const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0);
    if (units <= 0)
        return nullptr;
    wchar_t* wide = static_cast<wchar_t*>(HeapAlloc(GetProcessHeap(), 0, static_cast<size_t>(units) * sizeof(wchar_t)));
    if (wide && MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, wide, units) != units) {
        HeapFree(GetProcessHeap(), 0, wide);
        wide = nullptr;
    }
    return wide;
}

void* win_open(void*, const char* path_utf8, RecordStoreOpenMode mode)
{
    t_open_error = ERROR_INVALID_NAME;
    wchar_t* path = utf8_to_utf16(path_utf8);
    if (!path)
        return nullptr;
    DWORD access = GENERIC_READ | GENERIC_WRITE;
    DWORD share = FILE_SHARE_READ;
    DWORD disposition = OPEN_EXISTING;
    if (mode == RECSTORE_OPEN_CREATE) {
        disposition = CREATE_ALWAYS;
    } else if (mode == RECSTORE_OPEN_READ) {
        access = GENERIC_READ;
        share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    }
    HANDLE file = CreateFileW(path, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    t_open_error = file == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
    HeapFree(GetProcessHeap(), 0, path);
    return file == INVALID_HANDLE_VALUE ? nullptr : file;
}

void win_close(void*, void* file) { CloseHandle(static_cast<HANDLE>(file)); }

bool seek_to(HANDLE file, uint64_t offset)
{
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(offset);
    return offset <= static_cast<uint64_t>(INT64_MAX) && SetFilePointerEx(file, at, nullptr, FILE_BEGIN);
}

int64_t win_read_at(void*, void* file, uint64_t offset, void* buffer, size_t size)
{
    HANDLE handle = static_cast<HANDLE>(file);
    if (!seek_to(handle, offset))
        return -1;
    size_t done = 0;
    while (done < size) {
        const DWORD piece = size - done > (1u << 20) ? (1u << 20) : static_cast<DWORD>(size - done);
        DWORD got = 0;
        if (!ReadFile(handle, static_cast<uint8_t*>(buffer) + done, piece, &got, nullptr))
            return -1;
        if (got == 0)
            break;
        done += got;
    }
    return static_cast<int64_t>(done);
}

bool win_write_at(void*, void* file, uint64_t offset, const void* data, size_t size)
{
    HANDLE handle = static_cast<HANDLE>(file);
    if (!seek_to(handle, offset))
        return false;
    size_t done = 0;
    while (done < size) {
        const DWORD piece = size - done > (1u << 20) ? (1u << 20) : static_cast<DWORD>(size - done);
        DWORD wrote = 0;
        if (!WriteFile(handle, static_cast<const uint8_t*>(data) + done, piece, &wrote, nullptr) || wrote != piece)
            return false;
        done += wrote;
    }
    return true;
}

bool win_flush(void*, void*) { return true; }

bool win_size(void*, void* file, uint64_t* size)
{
    LARGE_INTEGER length;
    if (!GetFileSizeEx(static_cast<HANDLE>(file), &length))
        return false;
    *size = static_cast<uint64_t>(length.QuadPart);
    return true;
}

bool win_truncate(void*, void* file, uint64_t length)
{
    HANDLE handle = static_cast<HANDLE>(file);
    return seek_to(handle, length) && SetEndOfFile(handle);
}

bool win_open_found_nothing(void*)
{
    return t_open_error == ERROR_FILE_NOT_FOUND || t_open_error == ERROR_PATH_NOT_FOUND;
}

const RecordStoreFileCalls kSystemCalls = {nullptr,      win_open,  win_close, win_read_at,
                                           win_write_at, win_flush, win_size,  win_truncate,
                                           win_open_found_nothing};

}  // namespace

const RecordStoreFileCalls* recstore_system_file_calls() { return &kSystemCalls; }

RecordStore* recstore_open(const char* path, int writable, int create)
{
    return recstore_open_with(&kSystemCalls, path, writable, create);
}
