// The catalog of this process: the file beside the other data files, its
// single owner among processes, the crash-safe save and the reload after a
// failed one.
#include "catalog/catalog.h"

#include <io.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "core/file_path.h"
#include "core/settings.h"
#include "core/settings_portable.h"
#include "core/text_table.h"
#include "core/ui_modal.h"

// The one in-memory catalog. Every function here reaches it under g_catalog_lock, except
// catalog_read, whose callers take that lock themselves.
Catalog g_catalog;
SRWLOCK g_catalog_lock = SRWLOCK_INIT;

namespace {

// -1 before the first catalog_open, then its answer until exit.
int g_open_state = -1;
// Named mutex that gives one process ownership of the catalog file. catalog_open creates and
// probes it once; catalog_shutdown releases and closes it.
HANDLE g_mutex;
// True only after the zero-timeout wait succeeded, so catalog_shutdown releases only a mutex this
// process actually holds.
bool g_mutex_owned;
// Full path of the catalog file. It stays empty before catalog_open finds the data path and after
// catalog_shutdown; catalog_save refuses while it is empty.
wchar_t g_path[FILE_PATH_CAPACITY];
// Set by tests; while null, calls() falls back to kSystemCalls.
const CatalogFileCalls* g_test_calls;

// Fits ReplaceFileW to the CatalogFileCalls shape: the context is ignored, the flags are 0, and
// the error code is taken right after the failing call.
BOOL WINAPI system_replace(void*, const wchar_t* target, const wchar_t* replacement, const wchar_t* backup,
                           DWORD* error)
{
    if (ReplaceFileW(target, replacement, backup, 0, nullptr, nullptr))
        return TRUE;
    *error = GetLastError();
    return FALSE;
}

// Fits MoveFileExW to the CatalogFileCalls shape; the context is ignored.
BOOL WINAPI system_move(void*, const wchar_t* from, const wchar_t* to, DWORD flags)
{
    return MoveFileExW(from, to, flags);
}

const CatalogFileCalls kSystemCalls = {nullptr, &system_replace, &system_move};

// Every move and replace in this file goes through here, so one test table swaps both operations
// at once.
const CatalogFileCalls* calls() { return g_test_calls ? g_test_calls : &kSystemCalls; }

// Unbuffered reader, used by catalog_read when its buffer cannot be allocated, and as the unused
// read side of catalog_save's stream.
size_t file_read(void* context, void* buffer, size_t size) { return fread(buffer, 1, size, static_cast<FILE*>(context)); }

// Succeeds only when every byte was written, so a short write fails catalog_write_stream.
bool file_write(void* context, const void* data, size_t size)
{
    return fwrite(data, 1, size, static_cast<FILE*>(context)) == size;
}

// The reader asks for a few bytes at a time; the C library's fread locks
// the stream on every call, which made reading 100,000 entries some twenty
// times slower than reading the file. A buffer of our own reads in blocks.
struct BufferedFile {
    // The stream read from; its caller closes it.
    FILE* file;
    // position is the next unread byte in bytes and length how many the last fread filled; equal
    // values mean the block is used up.
    size_t position, length;
    // A 64 KiB block, which is why catalog_read puts the struct on the heap.
    uint8_t bytes[1 << 16];
};

// Copies from the block and refills it with one fread whenever it runs out. Example: with 65,536
// bytes held and position 65,534, a 4-byte request copies 2, refills, then copies 2 more. It
// returns fewer than size only when fread yields nothing.
size_t buffered_read(void* context, void* buffer, size_t size)
{
    BufferedFile* b = static_cast<BufferedFile*>(context);
    uint8_t* out = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    while (done < size) {
        if (b->position == b->length) {
            b->position = 0;
            b->length = fread(b->bytes, 1, sizeof b->bytes, b->file);
            if (b->length == 0)
                break;
        }
        // The smaller of what is still wanted and what the block still holds.
        const size_t n = size - done < b->length - b->position ? size - done : b->length - b->position;
        std::memcpy(out + done, b->bytes + b->position, n);
        b->position += n;
        done += n;
    }
    return done;
}

bool exists(const wchar_t* path) { return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }

// Only a definite ERROR_FILE_NOT_FOUND counts as missing. An access error or ERROR_PATH_NOT_FOUND
// does not, so catalog_open reports failure rather than starting empty, and catalog_save takes the
// replace path.
bool missing(const wchar_t* path)
{
    return GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES && GetLastError() == ERROR_FILE_NOT_FOUND;
}

// ReplaceFileW with a backup is two renames (the catalog to ".bak", then the
// new file to the catalog); failing between them (error 1177) leaves no
// catalog at all. Whatever the call reported, the files decide: with the
// catalog gone and ".bak" present, ".bak" goes back, so the next start
// reads the last good catalog and the next save cannot overwrite it.
void restore_from_backup(const wchar_t* backup)
{
    // The backup goes back only when the catalog really is gone, so a surviving catalog is never
    // overwritten by the older ".bak". If the move fails, the catalog simply stays missing.
    if (missing(g_path) && exists(backup))
        calls()->move(calls()->context, backup, g_path, MOVEFILE_WRITE_THROUGH);
}

// Appends the suffix to g_path, e.g. ".tmp". It returns false when swprintf reports an error, as
// it does for a result longer than FILE_PATH_CAPACITY.
bool side_name(wchar_t* out, const wchar_t* suffix)
{
    return swprintf(out, FILE_PATH_CAPACITY, L"%ls%ls", g_path, suffix) > 0;
}

}  // namespace

// The table calls() uses when no test table is set.
const CatalogFileCalls* catalog_system_file_calls(void) { return &kSystemCalls; }

// Null restores the system calls.
void catalog_use_file_calls_for_test(const CatalogFileCalls* file_calls) { g_test_calls = file_calls; }

int catalog_open(void)
{
    // g_open_state is set to 0 before any check, so every early return below leaves a cached
    // failure and later calls never retry.
    if (g_open_state >= 0)
        return g_open_state;
    g_open_state = 0;
    if (!settings_data_path(g_path, L"Velisk.catalog"))
        return 0;
    wchar_t name[64];
    // The name comes from a 32-bit hash of the full path, written as eight hex digits, so each
    // data folder has its own mutex; "Local\\" limits it to the session.
    swprintf(name, 64, L"Local\\Velisk.Catalog.%08x", catalog_text_hash32(g_path));
    g_mutex = CreateMutexW(nullptr, FALSE, name);
    if (!g_mutex)
        return 0;
    // A zero timeout lets a second process find the mutex held and return 0 at once.
    // WAIT_ABANDONED means an earlier owner ended without releasing it, and ownership passes here
    // anyway.
    DWORD wait = WaitForSingleObject(g_mutex, 0);
    if (wait != WAIT_OBJECT_0 && wait != WAIT_ABANDONED)
        return 0;
    g_mutex_owned = true;
    wchar_t backup[FILE_PATH_CAPACITY];
    // Recovery runs before reading, so a save cut off between ReplaceFileW's two renames is
    // repaired at the next start.
    if (side_name(backup, L".bak"))
        restore_from_backup(backup);
    FILE* file = _wfopen(g_path, L"rb");
    if (file) {
        AcquireSRWLockExclusive(&g_catalog_lock);
        // An invalid file gives 0: the catalog stays unusable and the file is left untouched.
        g_open_state = catalog_read(file);
        ReleaseSRWLockExclusive(&g_catalog_lock);
        fclose(file);
    } else {
        // No file at all is a fresh, usable start; any other open failure, such as a sharing
        // violation, is not.
        g_open_state = missing(g_path) ? 1 : 0;
    }
    return g_open_state;
}

int catalog_read(FILE* file)
{
    // If the 64 KiB buffer cannot be had, reading falls back to unbuffered fread through file_read
    // instead of failing.
    BufferedFile* buffered = static_cast<BufferedFile*>(malloc(sizeof(BufferedFile)));
    if (buffered) {
        buffered->file = file;
        buffered->position = buffered->length = 0;
    }
    CatalogStream stream = {buffered ? static_cast<void*>(buffered) : file, buffered ? &buffered_read : &file_read,
                            &file_write};
    const int read = catalog_read_stream(&stream, &g_catalog) ? 1 : 0;
    free(buffered);
    return read;
}

int catalog_save(void)
{
    if (!g_path[0] || wcslen(g_path) + 5 > CATALOG_STRING_MAX)
        return 0;
    wchar_t temporary[FILE_PATH_CAPACITY], backup[FILE_PATH_CAPACITY];
    if (!side_name(temporary, L".tmp") || !side_name(backup, L".bak"))
        return 0;
    FILE* file = _wfopen(temporary, L"wb");
    if (!file)
        return 0;
    CatalogStream stream = {file, &file_read, &file_write};
    // Each step below runs even after an earlier one failed, because ok comes last in each &&; so
    // the file is always closed.
    bool ok = catalog_write_stream(&stream, &g_catalog);
    ok = fflush(file) == 0 && ok;
    // _commit forces the data to disk before the rename, so the catalog name never points at
    // contents that are still only cached.
    ok = _commit(_fileno(file)) == 0 && ok;
    ok = fclose(file) == 0 && ok;
    if (ok) {
        // A first save has nothing to replace, so the temporary file is simply renamed onto the
        // catalog.
        if (missing(g_path)) {
            ok = calls()->move(calls()->context, temporary, g_path, MOVEFILE_WRITE_THROUGH) != FALSE;
        } else {
            DWORD error = 0;
            // On failure, restore_from_backup judges from the files themselves which state
            // ReplaceFileW left behind.
            ok = calls()->replace(calls()->context, g_path, temporary, backup, &error) != FALSE;
            if (!ok)
                restore_from_backup(backup);
        }
    }
    // After any failure the temporary file is deleted; after success it has already been renamed
    // away.
    if (!ok)
        DeleteFileW(temporary);
    return ok ? 1 : 0;
}

void catalog_reload(void)
{
    AcquireSRWLockExclusive(&g_catalog_lock);
    FILE* file = g_path[0] ? _wfopen(g_path, L"rb") : nullptr;
    if (file) {
        // An invalid file leaves memory as it is; a valid one replaces it.
        catalog_read(file);
        fclose(file);
    } else {
        // Without a readable file, memory is emptied.
        catalog_clear(&g_catalog);
    }
    // Set to 0 whatever the read gave. catalog_is_usable_locked then answers 0 and catalog_open
    // returns the cached 0 until catalog_shutdown resets the state.
    g_open_state = 0;
    ReleaseSRWLockExclusive(&g_catalog_lock);
}

// Does not synchronise by itself: callers hold g_catalog_lock, which catalog_reload also holds
// when it writes the state.
int catalog_is_usable_locked(void) { return g_open_state == 1 ? 1 : 0; }

int32_t catalog_add_path(const wchar_t* path)
{
    if (!catalog_open())
        return -1;
    wchar_t stored[FILE_PATH_CAPACITY];
    // The path is converted to its stored form before the lookup; a failed conversion gives -1.
    // The new entry lives only in memory until a later catalog_save.
    if (!path || !settings_path_to_stored(stored, path))
        return -1;
    AcquireSRWLockExclusive(&g_catalog_lock);
    int32_t index = catalog_find_entry(&g_catalog, stored, true);
    ReleaseSRWLockExclusive(&g_catalog_lock);
    return index;
}

void catalog_error_box(HWND owner)
{
    ui_modal_message_box(owner,
                         ui_tr_lookup(L"Der Tag-/Albumkatalog konnte nicht sicher gespeichert oder geöffnet werden. "
                                      L"Möglicherweise ist er bereits in einer anderen Velisk-Instanz geöffnet, "
                                      L"beschädigt oder nicht beschreibbar. Vorhandene Katalogdateien und "
                                      L"Bilddateien bleiben erhalten."),
                         ui_tr_lookup(L"Tags / Alben"), MB_OK | MB_ICONERROR);
}

void catalog_shutdown(void)
{
    AcquireSRWLockExclusive(&g_catalog_lock);
    catalog_clear(&g_catalog);
    ReleaseSRWLockExclusive(&g_catalog_lock);
    // The mutex is released only if catalog_open's wait succeeded; the handle is closed either
    // way.
    if (g_mutex) {
        if (g_mutex_owned)
            ReleaseMutex(g_mutex);
        CloseHandle(g_mutex);
    }
    g_mutex = nullptr;
    g_mutex_owned = false;
    // Back to -1, so a later catalog_open starts over with a new path, mutex and read.
    g_open_state = -1;
    g_path[0] = 0;
}

void catalog_apply_renames(const wchar_t* const* old_paths, const wchar_t* const* new_paths, int count)
{
    if (count <= 0 || !old_paths || !new_paths)
        return;
    // One array holds both halves: old paths at [0, count) and new paths at [count, 2*count). With
    // count 2, the old paths sit at 0 and 1 and the new at 2 and 3. calloc zeroes the slots, so
    // the loop freeing them also frees unreached slots, which are null.
    wchar_t** stored = static_cast<wchar_t**>(calloc(2 * static_cast<size_t>(count), sizeof(wchar_t*)));
    bool ok = stored != nullptr;
    // Stops at the first failed allocation or conversion; a null path fails the whole batch too.
    for (int i = 0; ok && i < 2 * count; ++i) {
        const wchar_t* path = i < count ? old_paths[i] : new_paths[i - count];
        stored[i] = static_cast<wchar_t*>(malloc(FILE_PATH_CAPACITY * sizeof(wchar_t)));
        ok = stored[i] && path && settings_path_to_stored(stored[i], path);
    }
    // Nothing else writes now, but the lock keeps readers on other threads
    // (tree labels, counts) from seeing half-moved chains.
    AcquireSRWLockExclusive(&g_catalog_lock);
    // Only a result of 1 leads to a save. Any other non-negative result neither saves nor reloads.
    int result = ok ? catalog_rename_entries(&g_catalog, stored, stored + count, count) : -1;
    if (result == 1 && !catalog_save())
        result = -1;
    ReleaseSRWLockExclusive(&g_catalog_lock);
    if (stored) {
        for (int i = 0; i < 2 * count; ++i)
            free(stored[i]);
    }
    free(stored);
    // The reload runs after the lock is released, because catalog_reload takes the lock itself and
    // SRW locks are not recursive.
    if (result < 0) {
        catalog_reload();
        catalog_error_box(nullptr);
    }
}

wchar_t* catalog_tag_name(uint32_t tag, uint32_t* kind)
{
    // Never blocks: while a writer holds the lock the answer is null, and the caller must cope
    // with that.
    if (!TryAcquireSRWLockShared(&g_catalog_lock))
        return nullptr;
    wchar_t* name = nullptr;
    if (tag < g_catalog.tag_count) {
        name = catalog_copy_path_for_use(g_catalog.tags[tag].name, 0);
        if (name && kind)
            *kind = g_catalog.tags[tag].kind;
    }
    ReleaseSRWLockShared(&g_catalog_lock);
    return name;
}

wchar_t** catalog_paths_with_tag(uint32_t tag, uint32_t* count)
{
    *count = 0;
    if (!catalog_open())
        return nullptr;
    AcquireSRWLockShared(&g_catalog_lock);
    wchar_t** paths =
        catalog_collect_paths_with_tag(&g_catalog, tag, settings_portable_state()->drive_letter, count);
    ReleaseSRWLockShared(&g_catalog_lock);
    return paths;
}

uint32_t catalog_count_selected_with_tag(const wchar_t* const* paths, uint32_t count, uint32_t tag)
{
    wchar_t* stored = static_cast<wchar_t*>(malloc(FILE_PATH_CAPACITY * sizeof(wchar_t)));
    if (!stored)
        return 0;
    uint32_t found = 0;
    AcquireSRWLockShared(&g_catalog_lock);
    // Null or unconvertible paths are skipped, and a file without an entry counts as untagged.
    // false keeps catalog_find_entry from creating entries under a shared lock.
    for (uint32_t i = 0; i < count; ++i) {
        if (!paths[i] || !settings_path_to_stored(stored, paths[i]))
            continue;
        int32_t entry = catalog_find_entry(&g_catalog, stored, false);
        if (entry >= 0 && catalog_entry_has_tag(&g_catalog, static_cast<uint32_t>(entry), tag))
            ++found;
    }
    ReleaseSRWLockShared(&g_catalog_lock);
    free(stored);
    return found;
}
