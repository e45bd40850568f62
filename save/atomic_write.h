// Atomic replacement of whole files. A file is first written to a new
// temporary file in its target's folder, flushed, and then moved onto the
// target name in one rename, so a failed, cancelled or killed write never
// leaves a truncated target and never changes an existing file that is not
// to be replaced. (A process killed before the move leaves its temporary
// file behind; the target is whole either way.)
//
//   IStream* stream = ...the encoded bytes, any seek position...;
//   if (!encode_atomic_write(stream, path, &job->cancel, 1))
//       ...the caller words the message; the old file is unchanged and no
//       temporary file is left...
//
// Callers that write and move themselves take a temporary file from
// encode_create_temp_beside and delete it when they do not move it.
//
// Temporary names (save/atomic_names.h): "<target>.velisk-<pid>-<tick>-<try>.tmp",
// or ".velisk-<pid>-<tick>-<try>.tmp" in the target's folder when the first
// form would reach MAX_PATH or pass the 255 units a file name may have.
// Paths of MAX_PATH units and more reach the file calls in the "\\?\"
// form. CREATE_NEW with retries on ERROR_FILE_EXISTS keeps concurrent
// writers (threads and processes) apart.
#pragma once
#include <windows.h>
#include <objidl.h>

#include "core/cancel_flag.h"
#include "core/file_path.h"

// A path as the file calls take it: below MAX_PATH units as given, longer
// ones in the "\\?\" form of their full path, which Windows opens without
// the system's long-path setting (the manifest's longPathAware counts only
// with it); as given when that form cannot be made. Holds its own buffer.
struct EncodeSystemPath {
    const wchar_t* path;  // valid while this lives and `given` does
    wchar_t* long_form = nullptr;

    explicit EncodeSystemPath(const wchar_t* given);
    ~EncodeSystemPath();
    EncodeSystemPath(const EncodeSystemPath&) = delete;
    EncodeSystemPath& operator=(const EncodeSystemPath&) = delete;
};

// Writes the content of stream from position 0 to its end to target_path.
// replace 1 moves the result over an existing target, replace 0 fails when
// the target exists. cancel_flag (the job's own flag; may be null) is polled
// before every 64 KiB block and once more before the move. Returns 1 when the
// target now holds the whole content and no temporary file remains; 0 on any
// failure, including a target longer than ENCODE_ATOMIC_TARGET_MAX units,
// and then the target is as it was and the temporary file is deleted. The
// stream's position is left wherever the copy stopped. Safe to call from
// several threads at once.
int encode_atomic_write(IStream* stream, const wchar_t* target_path, const CancelFlag* cancel_flag, int replace);

// Creates a new, empty temporary file in the folder of target_path (the text
// up to its last '\\' or '/'; the current directory when it has none),
// opened for writing without sharing. name_out (FILE_PATH_CAPACITY
// units) receives its full path; valid only when a handle is returned. The
// caller closes the handle and deletes the file unless it moves it.
// INVALID_HANDLE_VALUE when the folder part is longer than
// ENCODE_TEMP_FOLDER_MAX units, after 32 names that all existed, or when the
// creation fails otherwise.
HANDLE encode_create_temp_beside(const wchar_t* target_path, wchar_t* name_out);

// The file and stream calls both functions make, so that tests can fail any
// one of them or stop a process at it. Every function receives `context`.
// The product uses encode_atomic_system_calls().
struct AtomicFileCalls {
    void* context;
    // CreateFileW(GENERIC_WRITE, no sharing, CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
    // on failure INVALID_HANDLE_VALUE and *error := GetLastError().
    HANDLE (*create_new)(void* context, const wchar_t* path, DWORD* error);
    HRESULT (*seek_start)(void* context, IStream* stream);
    HRESULT (*read)(void* context, IStream* stream, void* buffer, ULONG size, ULONG* got);
    BOOL (*write)(void* context, HANDLE file, const void* data, DWORD size, DWORD* written);
    BOOL (*flush)(void* context, HANDLE file);
    BOOL (*close)(void* context, HANDLE file);
    // MoveFileExW
    BOOL (*move)(void* context, const wchar_t* from, const wchar_t* to, DWORD flags);
    // DeleteFileW
    BOOL (*remove)(void* context, const wchar_t* path);
};

// The real Win32 and IStream calls (context unused).
const AtomicFileCalls* encode_atomic_system_calls();

// encode_atomic_write and encode_create_temp_beside through `calls`.
int encode_atomic_write_with(const AtomicFileCalls* calls, IStream* stream, const wchar_t* target_path,
                             const CancelFlag* cancel_flag, int replace);
HANDLE encode_create_temp_beside_with(const AtomicFileCalls* calls, const wchar_t* target_path, wchar_t* name_out);
