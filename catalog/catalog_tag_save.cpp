// The tag-save thread and the rewrite of one JPEG over real files.
#include "catalog/catalog_tag_save.h"

#include <cstdlib>
#include <cwchar>

#include "catalog/catalog.h"
#include "catalog/catalog_tag_rewrite.h"
#include "core/file_path.h"
#include "core/settings.h"
#include "save/atomic_names.h"
#include "save/atomic_write.h"

namespace {

enum : unsigned { kTempAttempts = 64 };

BOOL system_at_point(void*, int) { return TRUE; }
BOOL system_move(void*, const wchar_t* from, const wchar_t* to, DWORD flags) { return MoveFileExW(from, to, flags); }
BOOL system_replace(void*, const wchar_t* target, const wchar_t* replacement)
{
    return ReplaceFileW(target, replacement, nullptr, 0, nullptr, nullptr);
}
const CatalogTagFileCalls kSystemCalls = {nullptr, &system_at_point, &system_move, &system_replace};
const CatalogTagFileCalls* g_test_calls;

int64_t file_read(void* context, void* buffer, size_t size)
{
    DWORD got = 0;
    if (!ReadFile(static_cast<HANDLE>(context), buffer, static_cast<DWORD>(size), &got, nullptr))
        return -1;
    return got;
}

struct FileSink {
    HANDLE file;
    DWORD error;
};

int file_write(void* context, const uint8_t* bytes, uint64_t length)
{
    auto* sink = static_cast<FileSink*>(context);
    while (length > 0) {
        const DWORD part = length > 0x100000 ? 0x100000 : static_cast<DWORD>(length);
        DWORD written = 0;
        if (!WriteFile(sink->file, bytes, part, &written, nullptr) || written != part) {
            sink->error = GetLastError();
            return 0;
        }
        bytes += part;
        length -= part;
    }
    return 1;
}

// Length of the last path component.
size_t name_length(const wchar_t* path)
{
    const size_t folder = encode_temp_folder_length(path);
    return wcslen(path) - folder;
}

// "<path>.vl-tags-<pid>-<tick>-<try>.tmp" beside the original, created new
// and unshared; when that name would pass the 255 units a file name may
// have, or the whole path would reach MAX_PATH (which a photo's own path may
// stay below), the short name of encode_create_temp_beside in the same folder.
HANDLE create_temporary(const wchar_t* path, wchar_t* name, DWORD* error)
{
    const DWORD process = GetCurrentProcessId();
    for (unsigned attempt = 0; attempt < kTempAttempts; ++attempt) {
        wchar_t suffix[64];
        swprintf(suffix, 64, L".vl-tags-%lu-%llu-%u.tmp", static_cast<unsigned long>(process),
                 static_cast<unsigned long long>(GetTickCount64()), attempt);
        if (name_length(path) + wcslen(suffix) > ENCODE_NAME_COMPONENT_MAX ||
            wcslen(path) + wcslen(suffix) >= ENCODE_SHORT_PATH_LIMIT) {
            HANDLE file = encode_create_temp_beside(path, name);
            *error = file == INVALID_HANDLE_VALUE ? (GetLastError() ? GetLastError() : ERROR_FILE_EXISTS) : 0;
            return file;
        }
        if (swprintf(name, FILE_PATH_CAPACITY, L"%ls%ls", path, suffix) < 0) {
            *error = ERROR_FILENAME_EXCED_RANGE;
            return INVALID_HANDLE_VALUE;
        }
        HANDLE file = CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE)
            return file;
        *error = GetLastError();
        if (*error != ERROR_FILE_EXISTS && *error != ERROR_ALREADY_EXISTS)
            return INVALID_HANDLE_VALUE;
    }
    return INVALID_HANDLE_VALUE;
}

bool same_file_state(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b)
{
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
           a.nFileIndexLow == b.nFileIndexLow && a.nFileSizeHigh == b.nFileSizeHigh &&
           a.nFileSizeLow == b.nFileSizeLow && a.ftLastWriteTime.dwLowDateTime == b.ftLastWriteTime.dwLowDateTime &&
           a.ftLastWriteTime.dwHighDateTime == b.ftLastWriteTime.dwHighDateTime;
}

enum OriginalState { ORIGINAL_UNCHANGED, ORIGINAL_CHANGED, ORIGINAL_MISSING };

// The original as it is now against what was read from it.
OriginalState original_state(const wchar_t* path, const BY_HANDLE_FILE_INFORMATION& before)
{
    HANDLE file = CreateFileW(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_FILE_NOT_FOUND ? ORIGINAL_MISSING : ORIGINAL_CHANGED;
    BY_HANDLE_FILE_INFORMATION now = {};
    const bool same = GetFileInformationByHandle(file, &now) && same_file_state(before, now);
    CloseHandle(file);
    return same ? ORIGINAL_UNCHANGED : ORIGINAL_CHANGED;
}

// Failures of ReplaceFileW after which both files still have their names
// and a plain move may still do the work: what failed is replacing as
// such (the file system or the share offers no way to carry streams and
// access lists over, or the right to write the access list is missing).
// A file another program holds, a full disk and the like fail a move too.
bool replace_cannot_be_used(DWORD error)
{
    switch (error) {
    case ERROR_UNABLE_TO_REMOVE_REPLACED:
    case ERROR_ACCESS_DENIED:
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION:
    case ERROR_INVALID_PARAMETER:
    case ERROR_CALL_NOT_IMPLEMENTED: return true;
    default: return false;
    }
}

DWORD move_error()
{
    const DWORD error = GetLastError();
    return error == ERROR_SUCCESS ? ERROR_WRITE_FAULT : error;
}

// Puts the complete temporary file in the checked original's place.
// ReplaceFileW keeps what belongs to the photo rather than to its bytes:
// alternate data streams (the internet zone mark "Zone.Identifier"), an
// explicit access list, the object id, the short name. A move keeps none
// of these and serves only where replacing cannot be used. False with
// *error; *delete_temporary says whether the temporary file is still to
// be deleted (not when it was consumed, nor when it holds the only copy).
bool put_in_place(const CatalogTagFileCalls* calls, const wchar_t* path, const wchar_t* temporary,
                  const BY_HANDLE_FILE_INFORMATION& before, bool* delete_temporary, DWORD* error)
{
    if (calls->replace(calls->context, path, temporary)) {
        *delete_temporary = false;
        return true;
    }
    const DWORD failure = move_error();
    if (GetFileAttributesW(temporary) == INVALID_FILE_ATTRIBUTES) {
        *delete_temporary = false;
        *error = failure;
        return false;
    }
    const OriginalState state = original_state(path, before);
    if (state == ORIGINAL_MISSING) {
        // Without a backup name, ReplaceFileW can fail after the original
        // left (errors 1176 and 1177): the temporary file is the photo now.
        // It goes in by a move, and where that fails too it stays.
        *delete_temporary = false;
        if (calls->move(calls->context, temporary, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return true;
        *error = move_error();
        return false;
    }
    if (!replace_cannot_be_used(failure)) {
        *error = failure;
        return false;
    }
    if (state != ORIGINAL_UNCHANGED) {
        *error = ERROR_FILE_INVALID;
        return false;
    }
    // One rename: at every moment the name holds the old or the new photo.
    if (!calls->move(calls->context, temporary, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        *error = move_error();
        return false;
    }
    *delete_temporary = false;
    return true;
}

DWORD error_of(CatalogTagFailure failure, DWORD system)
{
    switch (failure) {
    case CATALOG_TAG_READ_ERROR: return system ? system : ERROR_READ_FAULT;
    case CATALOG_TAG_WRITE_ERROR: return system ? system : ERROR_WRITE_FAULT;
    case CATALOG_TAG_NO_MEMORY: return ERROR_NOT_ENOUGH_MEMORY;
    default: return ERROR_INVALID_DATA;
    }
}

// The catalog side of one file, for the rollback.
struct EntryBefore {
    int32_t entry;
    uint32_t ref_count;
    int32_t position;  // of the reference or removal mark of the tag, or -1
    uint32_t value;
};

bool apply_to_catalog(const wchar_t* stored, uint32_t tag, bool add, EntryBefore* before, bool* changed)
{
    *changed = false;
    AcquireSRWLockExclusive(&g_catalog_lock);
    before->entry = catalog_find_entry(&g_catalog, stored, true);
    bool ok = before->entry >= 0;
    if (ok) {
        const CatalogEntry* entry = &g_catalog.entries[before->entry];
        before->ref_count = entry->ref_count;
        before->position = -1;
        for (uint32_t i = 0; i < entry->ref_count; ++i) {
            if ((entry->refs[i] & ~CATALOG_REMOVED) == tag) {
                before->position = static_cast<int32_t>(i);
                before->value = entry->refs[i];
                break;
            }
        }
        ok = catalog_set_tag(&g_catalog, static_cast<uint32_t>(before->entry), tag, add);
        if (ok) {
            const CatalogEntry* after = &g_catalog.entries[before->entry];
            *changed = after->ref_count != before->ref_count ||
                       (before->position >= 0 && after->refs[before->position] != before->value);
        }
    }
    ReleaseSRWLockExclusive(&g_catalog_lock);
    return ok;
}

void roll_back(const EntryBefore& before)
{
    AcquireSRWLockExclusive(&g_catalog_lock);
    if (before.entry >= 0 && static_cast<uint32_t>(before.entry) < g_catalog.entry_count) {
        CatalogEntry* entry = &g_catalog.entries[before.entry];
        // Adding appends and marking changes in place; neither moves the
        // other references.
        if (entry->ref_count > before.ref_count)
            entry->ref_count = before.ref_count;
        if (before.position >= 0 && static_cast<uint32_t>(before.position) < entry->ref_count)
            entry->refs[before.position] = before.value;
    }
    ReleaseSRWLockExclusive(&g_catalog_lock);
}

void note_error(TagSaveJob* job, const wchar_t* path, DWORD error)
{
    if (job->errors++ == 0) {
        job->first_error = error;
        wcsncpy(job->first_error_path, path, CATALOG_TAG_PATH_MAX);
        job->first_error_path[CATALOG_TAG_PATH_MAX] = 0;
    }
}

}  // namespace

const CatalogTagFileCalls* catalog_tag_system_file_calls(void) { return &kSystemCalls; }

void catalog_tag_use_file_calls_for_test(const CatalogTagFileCalls* calls) { g_test_calls = calls; }

bool catalog_tag_is_jpeg_name(const wchar_t* path)
{
    const wchar_t* dot = path ? wcsrchr(path, L'.') : nullptr;
    if (!dot || wcschr(dot, L'\\') || wcschr(dot, L'/'))
        return false;
    return !_wcsicmp(dot, L".jpg") || !_wcsicmp(dot, L".jpeg") || !_wcsicmp(dot, L".jpe");
}

int catalog_tag_write_jpeg(const wchar_t* path, const char* tag, size_t tag_length, int add,
                           const CatalogTagFileCalls* calls, DWORD* error)
{
    *error = ERROR_INVALID_DATA;
    if (!calls)
        calls = g_test_calls ? g_test_calls : &kSystemCalls;
    if (!path || wcslen(path) + 60 > 32767 || !tag || tag_length == 0 || tag_length > CATALOG_TAG_NAME_BYTES)
        return 0;
    HANDLE original = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (original == INVALID_HANDLE_VALUE) {
        *error = GetLastError();
        return 0;
    }
    wchar_t* temporary = static_cast<wchar_t*>(malloc(FILE_PATH_CAPACITY * sizeof(wchar_t)));
    HANDLE written = INVALID_HANDLE_VALUE;
    bool delete_temporary = false;
    int result = 0;
    CatalogTagPlan plan = {};
    CatalogTagReader reader = {original, &file_read};
    BY_HANDLE_FILE_INFORMATION info = {};
    if (!temporary) {
        *error = ERROR_NOT_ENOUGH_MEMORY;
        goto done;
    }
    if (!GetFileInformationByHandle(original, &info)) {
        *error = GetLastError();
        goto done;
    }
    if (info.dwFileAttributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) {
        *error = ERROR_ACCESS_DENIED;
        goto done;
    }
    if (info.nNumberOfLinks > 1) {
        // The other names would keep the old bytes, or lose the new ones.
        *error = ERROR_NOT_SUPPORTED;
        goto done;
    }
    // Everything is decided before the temporary file exists: a refusal
    // leaves nothing behind.
    result = catalog_tag_rewrite_plan(&reader, reinterpret_cast<const uint8_t*>(tag), tag_length, add, &plan);
    if (result != CATALOG_TAG_READY) {
        if (result == CATALOG_TAG_FAILED)
            *error = error_of(plan.failure, GetLastError());
        goto done;
    }
    result = 0;
    written = create_temporary(path, temporary, error);
    if (written == INVALID_HANDLE_VALUE)
        goto done;
    delete_temporary = true;
    if (!calls->at_point(calls->context, CATALOG_TAG_AT_TEMP_CREATED)) {
        *error = ERROR_CANCELLED;
        goto done;
    }
    {
        // The seam's mid-copy point: the new XMP is written, the image data
        // (the head's tail and the rest) not yet.
        struct Staged {
            FileSink file;
            const CatalogTagFileCalls* calls;
            const uint8_t* packet;
            bool packet_written;
            bool stopped;
        } staged = {{written, 0}, calls, plan.packet.bytes, false, false};
        MetaEditSink sink = {&staged, [](void* context, const uint8_t* bytes, uint64_t length) -> int {
                                 auto* s = static_cast<Staged*>(context);
                                 if (s->packet_written && !s->stopped) {
                                     s->stopped = true;
                                     if (!s->calls->at_point(s->calls->context, CATALOG_TAG_AT_MID_COPY))
                                         return 0;
                                     s->stopped = false;
                                     s->packet_written = false;
                                 }
                                 if (bytes == s->packet)
                                     s->packet_written = true;
                                 return file_write(&s->file, bytes, length);
                             }};
        if (!catalog_tag_rewrite_write(&plan, &reader, &sink)) {
            *error = staged.stopped ? ERROR_CANCELLED : error_of(plan.failure, staged.file.error);
            goto done;
        }
    }
    // The copy keeps the original's creation time and attributes: the
    // replacement is the same photo to every other program.
    if (!SetFileTime(written, &info.ftCreationTime, nullptr, nullptr) || !FlushFileBuffers(written)) {
        *error = ERROR_WRITE_FAULT;
        goto done;
    }
    {
        const BOOL closed = CloseHandle(written);
        written = INVALID_HANDLE_VALUE;
        if (!closed) {
            *error = ERROR_WRITE_FAULT;
            goto done;
        }
    }
    SetFileAttributesW(temporary, info.dwFileAttributes & (FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN |
                                                           FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED));
    // Closed before the replacement: Windows refuses to replace a file
    // that is still open without write sharing. The identity check right
    // before it sees any change another program made since the first read.
    CloseHandle(original);
    original = INVALID_HANDLE_VALUE;
    if (!calls->at_point(calls->context, CATALOG_TAG_AT_FLUSHED)) {
        *error = ERROR_CANCELLED;
        goto done;
    }
    if (original_state(path, info) != ORIGINAL_UNCHANGED) {
        *error = ERROR_FILE_INVALID;
        goto done;
    }
    if (!calls->at_point(calls->context, CATALOG_TAG_AT_BEFORE_MOVE)) {
        *error = ERROR_CANCELLED;
        goto done;
    }
    if (!put_in_place(calls, path, temporary, info, &delete_temporary, error))
        goto done;
    result = 1;
    calls->at_point(calls->context, CATALOG_TAG_AT_AFTER_MOVE);
done:
    if (written != INVALID_HANDLE_VALUE)
        CloseHandle(written);
    if (original != INVALID_HANDLE_VALUE)
        CloseHandle(original);
    if (delete_temporary)
        DeleteFileW(temporary);
    catalog_tag_plan_free(&plan);
    free(temporary);
    if (result)
        *error = ERROR_SUCCESS;
    return result;
}

void catalog_tag_job_reset(TagSaveJob* job)
{
    job->stop = 0;
    job->done = 0;
    job->saved = job->already = job->catalog_only = job->errors = 0;
    job->first_error = 0;
    job->first_error_path[0] = 0;
    job->catalog_save_failed = 0;
    job->catalog_changed = 0;
}

DWORD WINAPI catalog_tag_save_thread(void* parameter)
{
    auto* job = static_cast<TagSaveJob*>(parameter);
    wchar_t* stored = static_cast<wchar_t*>(malloc(FILE_PATH_CAPACITY * sizeof(wchar_t)));
    char tag[CATALOG_TAG_NAME_BYTES + 1];
    int tag_length = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, job->name, -1, tag, sizeof tag, nullptr,
                                         nullptr);
    tag_length = tag_length > 0 ? tag_length - 1 : 0;
    bool changed = false;
    for (uint32_t i = 0; i < job->count; ++i) {
        if (InterlockedCompareExchange(&job->stop, 0, 0))
            break;
        const wchar_t* path = job->paths[i];
        EntryBefore before = {-1, 0, -1, 0};
        bool entry_changed = false;
        if (!stored || !path || !settings_path_to_stored(stored, path) ||
            !apply_to_catalog(stored, job->tag, job->add != 0, &before, &entry_changed)) {
            note_error(job, path ? path : L"", ERROR_NOT_ENOUGH_MEMORY);
        } else if (job->album_mode || !catalog_tag_is_jpeg_name(path)) {
            ++job->catalog_only;
            changed = changed || entry_changed;
        } else {
            DWORD error = ERROR_INVALID_DATA;
            const int result =
                tag_length > 0 ? catalog_tag_write_jpeg(path, tag, static_cast<size_t>(tag_length), job->add,
                                                        job->calls, &error)
                               : 0;
            if (result == 1) {
                ++job->saved;
                changed = changed || entry_changed;
            } else if (result == 2) {
                ++job->already;
                changed = changed || entry_changed;
            } else {
                roll_back(before);
                note_error(job, path, error);
            }
        }
        InterlockedExchange(&job->done, static_cast<LONG>(i + 1));
    }
    free(stored);
    if (changed) {
        AcquireSRWLockExclusive(&g_catalog_lock);
        const int saved = catalog_save();
        ReleaseSRWLockExclusive(&g_catalog_lock);
        if (!saved) {
            catalog_reload();
            job->catalog_save_failed = 1;
        }
        job->catalog_changed = 1;
    }
    if (job->dialog)
        PostMessageW(job->dialog, CATALOG_MSG_TAG_SAVE_DONE, 0, 0);
    return 0;
}
