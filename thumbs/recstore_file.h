// The file calls of the record store. The system's (recstore_system_file_calls,
// Win32) open with the sharing that lets one writer and any number of readers
// share a store; tests and fuzz targets pass files in memory and writes that
// fail on purpose.
#pragma once

#include <cstddef>
#include <cstdint>

enum RecordStoreOpenMode {
    RECSTORE_OPEN_READ = 0,    // existing file, read-only; other writers allowed
    RECSTORE_OPEN_WRITE = 1,   // existing file, read and write; other writers denied
    RECSTORE_OPEN_CREATE = 2,  // new or emptied file, read and write; other writers denied
};

struct RecordStoreFileCalls {
    void* context;
    // The open file, or null (also for an invalid UTF-8 path or a sharing
    // violation).
    void* (*open)(void* context, const char* path_utf8, RecordStoreOpenMode mode);
    void (*close)(void* context, void* file);
    // Bytes read at offset (fewer at the end of the file); -1 on failure.
    int64_t (*read_at)(void* context, void* file, uint64_t offset, void* buffer, size_t size);
    // All bytes written at offset, or false.
    bool (*write_at)(void* context, void* file, uint64_t offset, const void* data, size_t size);
    // Hands everything written to the system, or false.
    bool (*flush)(void* context, void* file);
    bool (*size)(void* context, void* file, uint64_t* size);
    // Cuts (or extends) the file to length.
    bool (*truncate)(void* context, void* file, uint64_t length);
    // Optional (null: never). Asked on the opening thread right after open
    // gave null: true when no such file (or folder) exists, false when it
    // exists but could not be opened (sharing, rights, memory). Users that
    // would replace a missing file must not replace one that is only busy.
    bool (*open_found_nothing)(void* context);
};

// Win32 file calls (thumbs/recstore_file_win.cpp; Windows build only).
const RecordStoreFileCalls* recstore_system_file_calls();
