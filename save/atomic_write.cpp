/*
 * Writes a stream to a file through a freshly created temporary file and one final rename. Every
 * file and stream call goes through an AtomicFileCalls table, so tests can swap in their own.
 * create_first_free picks and creates the temporary name, and copy_and_flush fills and flushes it.
 * encode_atomic_write_with then closes the temporary and either moves it onto the target or
 * removes it. EncodeSystemPath converts each path only at the moment it reaches a Win32 call, so
 * names are built in their given form. The public functions just bind the system table.
 */
#include "save/atomic_write.h"

#include <cstdlib>
#include <cwchar>

#include "save/atomic_names.h"

namespace {

// One read's worth of bytes. It also bounds the count a read may report, so a larger count is
// taken as failure rather than trusted.
enum : ULONG { ATOMIC_COPY_BLOCK = 65536 };

// CREATE_NEW makes an existing name fail with ERROR_FILE_EXISTS, which is the one error
// create_first_free answers with another try.
HANDLE system_create_new(void*, const wchar_t* path, DWORD* error)
{
    const EncodeSystemPath system_path(path);
    HANDLE file =
        CreateFileW(system_path.path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    *error = file == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
    return file;
}

HRESULT system_seek_start(void*, IStream* stream)
{
    // Offset 0 from STREAM_SEEK_SET: the copy starts at the stream's beginning, wherever the
    // caller left its position.
    LARGE_INTEGER zero = {};
    return stream->Seek(zero, STREAM_SEEK_SET, nullptr);
}

HRESULT system_read(void*, IStream* stream, void* buffer, ULONG size, ULONG* got)
{
    return stream->Read(buffer, size, got);
}

BOOL system_write(void*, HANDLE file, const void* data, DWORD size, DWORD* written)
{
    return WriteFile(file, data, size, written, nullptr);
}

BOOL system_flush(void*, HANDLE file) { return FlushFileBuffers(file); }

BOOL system_close(void*, HANDLE file) { return CloseHandle(file); }

BOOL system_move(void*, const wchar_t* from, const wchar_t* to, DWORD flags)
{
    const EncodeSystemPath system_from(from), system_to(to);
    return MoveFileExW(system_from.path, system_to.path, flags);
}

BOOL system_remove(void*, const wchar_t* path)
{
    const EncodeSystemPath system_path(path);
    return DeleteFileW(system_path.path);
}

// Initialiser order follows the fields of AtomicFileCalls: context, then create_new through
// remove.
const AtomicFileCalls g_system_calls = {nullptr,      system_create_new, system_seek_start, system_read, system_write,
                                        system_flush, system_close,      system_move,       system_remove};

enum TempNameKind { TEMP_FOR_TARGET, TEMP_BESIDE };

// Creates the first free temporary name for target (try 0, 1, ... below
// tries), moving on only while the name exists already. The handle with its
// name in out, or INVALID_HANDLE_VALUE with nothing created.
HANDLE create_first_free(const AtomicFileCalls* calls, const wchar_t* target, TempNameKind kind, unsigned tries,
                         wchar_t* out)
{
    // The process id, a fresh tick on each attempt and the attempt number keep concurrent writers
    // apart. For example, pid 1234, tick 5678 and try 0 give "a.png.velisk-1234-5678-0.tmp".
    const DWORD process_id = GetCurrentProcessId();
    for (unsigned attempt = 0; attempt < tries; ++attempt) {
        const DWORD tick = GetTickCount();
        const bool named = kind == TEMP_BESIDE ? encode_temp_name_beside(target, process_id, tick, attempt, out)
                                              : encode_temp_name_for_target(target, process_id, tick, attempt, out);
        // Naming fails only for a null or overlong target, which no later try number changes.
        if (!named)
            break;
        DWORD error = ERROR_SUCCESS;
        HANDLE file = calls->create_new(calls->context, out, &error);
        if (file != INVALID_HANDLE_VALUE)
            return file;
        // Only a name collision is worth another name; any other error, such as a missing folder
        // or denied access, would repeat for every name.
        if (error != ERROR_FILE_EXISTS)
            break;
    }
    return INVALID_HANDLE_VALUE;
}

// Copies the whole stream into file and flushes it. false on a failed call,
// a short write or a raised cancel flag.
bool copy_and_flush(const AtomicFileCalls* calls, IStream* stream, HANDLE file, unsigned char* buffer,
                   const CancelFlag* cancel_flag)
{
    if (FAILED(calls->seek_start(calls->context, stream)))
        return false;
    for (;;) {
        // Polled before each block, so a cancel stops the copy within one 64 KiB block.
        if (util_flag_test(cancel_flag))
            return false;
        ULONG got = 0;
        if (FAILED(calls->read(calls->context, stream, buffer, ATOMIC_COPY_BLOCK, &got)) || got > ATOMIC_COPY_BLOCK)
            return false;
        // Zero bytes read marks the end; an empty stream therefore yields an empty, flushed file.
        if (got == 0)
            break;
        DWORD written = 0;
        // written != got also catches a write that reports success but wrote less.
        if (!calls->write(calls->context, file, buffer, got, &written) || written != got)
            return false;
    }
    // Flushed before the rename, so the data reaches the disk before the target name can refer to
    // it.
    return calls->flush(calls->context, file) != FALSE;
}

}  // namespace

EncodeSystemPath::EncodeSystemPath(const wchar_t* given) : path(given)
{
    // Null and short paths (under 260 units) keep the given pointer, and long_form stays null for
    // the destructor.
    if (!given || std::wcslen(given) < ENCODE_SHORT_PATH_LIMIT)
        return;
    wchar_t* full = static_cast<wchar_t*>(std::malloc(FILE_PATH_CAPACITY * sizeof(wchar_t)));
    long_form = static_cast<wchar_t*>(std::malloc(FILE_PATH_CAPACITY * sizeof(wchar_t)));
    // GetFullPathNameW returns the needed size when the buffer is too small, so a length at or
    // above the capacity means nothing usable was written.
    const DWORD length = full ? GetFullPathNameW(given, FILE_PATH_CAPACITY, full, nullptr) : 0;
    // Any failed step leaves path as given; long_form, once allocated, is freed by the destructor
    // either way.
    if (long_form && length > 0 && length < FILE_PATH_CAPACITY && encode_long_path_form(full, long_form))
        path = long_form;
    std::free(full);
}

EncodeSystemPath::~EncodeSystemPath() { std::free(long_form); }

const AtomicFileCalls* encode_atomic_system_calls() { return &g_system_calls; }

int encode_atomic_write_with(const AtomicFileCalls* calls, IStream* stream, const wchar_t* target_path,
                             const CancelFlag* cancel_flag, int replace)
{
    // Uses the same limit encode_temp_name_for_target applies, so an overlong target fails before
    // any allocation.
    if (!calls || !stream || !target_path || wcslen(target_path) > ENCODE_ATOMIC_TARGET_MAX)
        return 0;
    // On the heap: the name and the block together take 128 KiB, an eighth of
    // a worker thread's default stack.
    wchar_t* temp = static_cast<wchar_t*>(std::malloc(FILE_PATH_CAPACITY * sizeof(wchar_t)));
    unsigned char* buffer = static_cast<unsigned char*>(std::malloc(ATOMIC_COPY_BLOCK));
    int saved = 0;
    if (temp && buffer) {
        HANDLE file = create_first_free(calls, target_path, TEMP_FOR_TARGET, ENCODE_ATOMIC_TRIES, temp);
        if (file != INVALID_HANDLE_VALUE) {
            const bool copied = copy_and_flush(calls, stream, file, buffer, cancel_flag);
            // Closed before the move: a move of a file that is still open fails.
            calls->close(calls->context, file);
            // One rename on one volume: at every moment the target name holds
            // the old or the new file, never neither (ReplaceFileW moves the old
            // file aside first).
            const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
            // Cancel is tested once more after the flush, so a late cancel still keeps the old
            // target. Every failure removes the temporary, so none is left behind.
            if (copied && !util_flag_test(cancel_flag) && calls->move(calls->context, temp, target_path, flags))
                saved = 1;
            else
                calls->remove(calls->context, temp);
        }
    }
    // Reached on every path; free of a null pointer does nothing when an allocation failed.
    std::free(buffer);
    std::free(temp);
    return saved;
}

HANDLE encode_create_temp_beside_with(const AtomicFileCalls* calls, const wchar_t* target_path, wchar_t* name_out)
{
    // The folder limit leaves room for the temporary suffix within FILE_PATH_CAPACITY.
    if (!calls || !target_path || !name_out || encode_temp_folder_length(target_path) > ENCODE_TEMP_FOLDER_MAX)
        return INVALID_HANDLE_VALUE;
    return create_first_free(calls, target_path, TEMP_BESIDE, ENCODE_TEMP_BESIDE_TRIES, name_out);
}

int encode_atomic_write(IStream* stream, const wchar_t* target_path, const CancelFlag* cancel_flag, int replace)
{
    return encode_atomic_write_with(&g_system_calls, stream, target_path, cancel_flag, replace);
}

HANDLE encode_create_temp_beside(const wchar_t* target_path, wchar_t* name_out)
{
    return encode_create_temp_beside_with(&g_system_calls, target_path, name_out);
}
