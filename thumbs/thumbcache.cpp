/*
 * Keeps one process-wide thumbnail cache store for the folder being shown, with the g_thumbcache_*
 * state describing it. thumbcache_open_for_folder chooses the root and file outside the lock and
 * then swaps the store under the exclusive lock; status readers take the lock shared. Compaction
 * and root changes do their long copies without the lock: compaction rechecks the state before
 * replacing the file, and a root change sets g_thumbcache_busy so that opens, deletes and writes
 * back off until it is done. Root records sit under SETTINGS_KEY_THUMBNAIL_CACHES, one subkey per
 * root, named by 16 hex digits hashed from the root path.
 */
#include "thumbs/thumbcache.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "core/file_path.h"
#include "core/settings.h"
#include "core/settings_portable.h"
#include "core/text_chars.h"
#include "core/text_win.h"

// Guards every g_thumbcache_* variable below: writers take it exclusively, status snapshots
// shared.
SRWLOCK g_thumbcache_lock = SRWLOCK_INIT;
RecordStore* g_thumbcache_store = nullptr;
// Non-zero only while g_thumbcache_store was opened for writing.
int32_t g_thumbcache_writable = 0;
// Non-zero when an enabled, found or automatic cache applies to g_thumbcache_folder; a disabled
// cache opened only for the status leaves it 0.
int32_t g_thumbcache_active = 0;
// Set by thumbcache_set_root for its unlocked work; opens, deletes, prunes and compaction leave
// the state alone while it is set.
int32_t g_thumbcache_busy = 0;
int32_t g_thumbcache_automatic = 0;
int32_t g_thumbcache_in_root_folder = 0;
// Each path buffer holds kUnits units, so callers copying out of them need buffers at least that
// large.
wchar_t g_thumbcache_root[32768];
wchar_t g_thumbcache_file[32768];
wchar_t g_thumbcache_folder[32768];
// The thumbcache_tool_signature result of the last thumbcache_open_for_folder that got past the
// busy check.
uint64_t g_thumbcache_tool_signature = 0;

namespace {

// The active cache is a file found above without a root record of this
// user: it neither counts as a root the user set up nor keeps one out.
int32_t g_thumbcache_found_only = 0;

}  // namespace

namespace {

// Units in every path buffer here, the same as the g_thumbcache_* path arrays.
const size_t kUnits = 32768;

// The record's key path below HKEY_CURRENT_USER into out (at least 80 units).
bool record_key_path(const wchar_t* root, wchar_t* out, size_t capacity)
{
    // Sixteen hex digits and the terminator.
    wchar_t digits[17];
    if (!thumbcache_root_key(root, digits))
        return false;
    // The result is "<caches key>\<16 digits>", which is why the callers' 128-unit buffers are
    // enough.
    return swprintf(out, capacity, L"%ls\\%ls", SETTINGS_KEY_THUMBNAIL_CACHES, digits) > 0;
}

// The level view of the choice over the settings and the file system.
int view_read_root(void*, const wchar_t* folder, int* enabled, int* portable)
{
    // Adapts thumbcache_read_root to the view's callback shape; the context is unused.
    return thumbcache_read_root(folder, enabled, portable) ? 1 : 0;
}

// Returns thumbcache_header_flags of the folder's cache file header, or -1 when there is no
// memory, no path, no file or fewer than 32 bytes.
int64_t view_probe_file(void*, const wchar_t* folder)
{
    wchar_t* file = static_cast<wchar_t*>(malloc(kUnits * sizeof(wchar_t)));
    if (!file)
        return -1;
    int64_t flags = -1;
    if (thumbcache_file_path(folder, file)) {
        // Read access that shares write and delete, so the probe succeeds while a store writer
        // holds the file.
        HANDLE h = CreateFileW(file, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            uint8_t header[32];
            DWORD got = 0;
            if (ReadFile(h, header, sizeof header, &got, nullptr) && got == sizeof header)
                flags = thumbcache_header_flags(header, sizeof header);
            CloseHandle(h);
        }
    }
    free(file);
    return flags;
}

}  // namespace

// Fails on null or empty input and when the full path needs kUnits units or more, leaving out
// empty in the second case.
bool thumbcache_normalize_path(const wchar_t* path, wchar_t* out)
{
    if (!path || !out || !path[0])
        return false;
    const DWORD length = GetFullPathNameW(path, static_cast<DWORD>(kUnits), out, nullptr);
    // When the buffer is too small, GetFullPathNameW returns the size it needs, which is kUnits or
    // more.
    if (length < 1 || length > kUnits - 1) {
        out[0] = 0;
        return false;
    }
    thumbcache_tidy_path(out);
    return true;
}

// Writes the root's 16-digit key into out (17 units), or an empty string on failure. The stored
// form of the path is lowercased with the invariant locale, so roots differing only in case get
// the same key.
bool thumbcache_root_key(const wchar_t* root, wchar_t* out)
{
    out[0] = 0;
    // One allocation for both the stored path and its lowercase copy.
    wchar_t* stored = static_cast<wchar_t*>(malloc(2 * kUnits * sizeof(wchar_t)));
    if (!stored)
        return false;
    wchar_t* lower = stored + kUnits;
    bool ok = false;
    if (settings_path_to_stored(stored, root)) {
        const int n = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, stored, -1, lower,
                                    static_cast<int>(kUnits), nullptr, nullptr, 0);
        if (n > 0) {
            uint64_t hash = 0xcbf29ce484222325ull;
            // Xors each UTF-16 unit into the 64-bit hash and then multiplies by the constant.
            for (const wchar_t* p = lower; *p; ++p) {
                hash ^= static_cast<uint16_t>(*p);
                hash *= 0x100000001b3ull;
            }
            // High and low halves as 8 uppercase hex digits each, 16 in all.
            swprintf(out, 17, L"%08X%08X", static_cast<unsigned>(hash >> 32), static_cast<unsigned>(hash));
            ok = true;
        }
    }
    free(stored);
    return ok;
}

bool thumbcache_file_path(const wchar_t* root, wchar_t* out)
{
    return file_path_combine(out, root, THUMBCACHE_FILE_NAME) != 0;
}

// The per-root file in the settings data folder: "Thumbs-" plus the 16 digits plus ".cache" is 29
// units, within the 40-unit name.
bool thumbcache_central_file_path(const wchar_t* root, wchar_t* out)
{
    wchar_t digits[17], name[40];
    if (!thumbcache_root_key(root, digits))
        return false;
    swprintf(name, 40, L"Thumbs-%ls.cache", digits);
    return settings_data_path(out, name) != 0;
}

// in_root_folder (passed in by callers as "portable") picks the file inside the root over the
// central one.
bool thumbcache_file_path_for(const wchar_t* root, int in_root_folder, wchar_t* out)
{
    return in_root_folder ? thumbcache_file_path(root, out) : thumbcache_central_file_path(root, out);
}

// Succeeds only when the record's Root equals path case-insensitively and Enabled is a 4-byte
// DWORD, so a record another path hashed to is rejected; a missing or malformed Portable reads as
// 0.
bool thumbcache_read_root(const wchar_t* path, int* enabled, int* portable)
{
    wchar_t key_path[128];
    if (!path || !record_key_path(path, key_path, 128))
        return false;
    SettingsKey key = nullptr;
    if (settings_open_key(HKEY_CURRENT_USER, key_path, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    bool ok = false;
    // One unit over kUnits so the terminator always fits after the largest accepted value.
    wchar_t* stored = static_cast<wchar_t*>(malloc((kUnits + 1) * sizeof(wchar_t)));
    DWORD type = 0, size = static_cast<DWORD>(kUnits * sizeof(wchar_t));
    if (stored && settings_query_value(key, L"Root", &type, stored, &size) == ERROR_SUCCESS && type == REG_SZ &&
        size >= 2 && size <= 65536) {
        // Registry strings need not be terminated; size is at most 65536 bytes, so the index is at
        // most kUnits.
        stored[size / sizeof(wchar_t)] = 0;
        DWORD on = 0, on_size = sizeof on, on_type = 0;
        if (lstrcmpiW(stored, path) == 0 &&
            settings_query_value(key, L"Enabled", &on_type, &on, &on_size) == ERROR_SUCCESS && on_type == REG_DWORD &&
            on_size == sizeof on) {
            DWORD port = 0, port_size = sizeof port, port_type = 0;
            if (settings_query_value(key, L"Portable", &port_type, &port, &port_size) != ERROR_SUCCESS ||
                port_type != REG_DWORD || port_size != sizeof port)
                port = 0;
            if (enabled)
                *enabled = on != 0;
            if (portable)
                *portable = port != 0;
            ok = true;
        }
    }
    free(stored);
    settings_close_key(key);
    return ok;
}

// Creates the root's subkey and writes Root, Enabled and Portable in that order; it stops at the
// first failure, leaving earlier values written.
bool thumbcache_write_root(const wchar_t* path, int enabled, int portable)
{
    wchar_t key_path[128];
    if (!path || !record_key_path(path, key_path, 128))
        return false;
    SettingsKey key = nullptr;
    if (settings_create_key(key_path, KEY_WRITE, &key) != ERROR_SUCCESS)
        return false;
    const DWORD on = enabled ? 1 : 0, port = portable ? 1 : 0;
    // Byte count including the terminator.
    const DWORD bytes = static_cast<DWORD>((wcslen(path) + 1) * sizeof(wchar_t));
    const bool ok = settings_set_value(key, L"Root", REG_SZ, path, bytes) == ERROR_SUCCESS &&
                    settings_set_value(key, L"Enabled", REG_DWORD, &on, sizeof on) == ERROR_SUCCESS &&
                    settings_set_value(key, L"Portable", REG_DWORD, &port, sizeof port) == ERROR_SUCCESS;
    settings_close_key(key);
    return ok;
}

// Last write time as one 64-bit FILETIME value and the size; false for a missing path or a folder.
bool thumbcache_file_stamp(const wchar_t* path, uint64_t* write_time, uint64_t* size)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!path || !GetFileAttributesExW(path, GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    *write_time = static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32 | data.ftLastWriteTime.dwLowDateTime;
    *size = static_cast<uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
    return true;
}

// Converts the path to UTF-8 and opens it with the system calls; *writable is 0 whenever no store
// came back.
RecordStore* thumbcache_open_store(const wchar_t* file, int may_create, int read_only, int32_t* writable)
{
    int w = 0;
    RecordStore* store = nullptr;
    char* utf8 = text_utf16_to_utf8(file);
    if (utf8) {
        store = thumbcache_open_store_with(recstore_system_file_calls(), utf8, may_create, read_only, &w);
        free(utf8);
    }
    if (writable)
        *writable = store ? w : 0;
    return store;
}

// Called here only with the lock held exclusively.
void thumbcache_close()
{
    recstore_close(g_thumbcache_store);
    g_thumbcache_store = nullptr;
    g_thumbcache_writable = 0;
}

void thumbcache_shutdown()
{
    AcquireSRWLockExclusive(&g_thumbcache_lock);
    thumbcache_close();
    g_thumbcache_active = 0;
    ReleaseSRWLockExclusive(&g_thumbcache_lock);
}

namespace {

// A path that is empty or cannot be stamped folds size and time 0, so a tool being added, removed
// or replaced changes the signature.
uint64_t fold_tool(uint64_t hash, const wchar_t* path)
{
    uint64_t time = 0, size = 0;
    if (!path[0] || !thumbcache_file_stamp(path, &time, &size))
        time = size = 0;
    return thumbcache_signature_fold(hash, path, size, time);
}

}  // namespace

// Starts from the external-tools switch and folds in ffmpeg, ffplay and the ffprobe.exe beside
// ffmpeg.
uint64_t thumbcache_tool_signature()
{
    uint64_t hash = thumbcache_signature_start(settings_read_catalog(SETTING_VIDEO_EXTERNAL_TOOLS) != 0);
    wchar_t* ffmpeg = static_cast<wchar_t*>(malloc(3 * kUnits * sizeof(wchar_t)));
    if (!ffmpeg)
        return hash;
    wchar_t* ffplay = ffmpeg + kUnits;
    wchar_t* ffprobe = ffmpeg + 2 * kUnits;
    settings_read_string(L"VideoFFmpeg", ffmpeg);
    settings_read_string(L"VideoFFplay", ffplay);
    // Tool paths are at most 4095 characters.
    ffmpeg[SETTINGS_TOOL_PATH_MAX] = ffplay[SETTINGS_TOOL_PATH_MAX] = 0;
    // ffprobe stays empty unless it can be derived from the ffmpeg folder.
    ffprobe[0] = 0;
    const wchar_t* name = file_name_part(ffmpeg);
    const size_t folder = static_cast<size_t>(name - ffmpeg);
    // 12 is "ffprobe.exe" plus its terminator; for the folder "C:\ff\" (6 units) this gives
    // "C:\ff\ffprobe.exe".
    if (ffmpeg[0] && folder + 12 < SETTINGS_TOOL_PATH_MAX + 1) {
        wmemcpy(ffprobe, ffmpeg, folder);
        wcscpy(ffprobe + folder, L"ffprobe.exe");
    }
    hash = fold_tool(hash, ffmpeg);
    hash = fold_tool(hash, ffplay);
    hash = fold_tool(hash, ffprobe);
    free(ffmpeg);
    return hash;
}

// Chooses the cache for folder and installs it as the global state. The settings and file probes
// run before the lock is taken, and only the swap happens under it.
void thumbcache_open_for_folder(const wchar_t* folder)
{
    wchar_t* buffers = static_cast<wchar_t*>(malloc(3 * kUnits * sizeof(wchar_t)));
    if (!buffers)
        return;
    wchar_t* normal = buffers;
    wchar_t* root = buffers + kUnits;
    wchar_t* file = buffers + 2 * kUnits;
    if (!thumbcache_normalize_path(folder, normal)) {
        free(buffers);
        return;
    }
    // The choice reads settings and probes files: outside the lock.
    const uint64_t signature = thumbcache_tool_signature();
    // No context; the root records come from settings, the header flags from the files.
    const ThumbCacheTreeView view = {nullptr, view_read_root, view_probe_file};
    const ThumbCacheChoice choice =
        thumbcache_choose(normal, &view, settings_read_catalog(SETTING_THUMBNAIL_CACHE_ALL_FOLDERS) != 0);
    root[0] = file[0] = 0;
    if (choice.kind != THUMBCACHE_CHOICE_NONE) {
        // The root is the first root_length units of the normalized folder; wcsncpy adds no
        // terminator, hence the next line.
        wcsncpy(root, normal, choice.root_length);
        root[choice.root_length] = 0;
        if (!thumbcache_file_path_for(root, choice.in_root_folder, file))
            file[0] = 0;
    }

    AcquireSRWLockExclusive(&g_thumbcache_lock);
    // A root change is running and reopens for its own folder when it ends; the choice made here
    // is dropped.
    if (g_thumbcache_busy) {
        ReleaseSRWLockExclusive(&g_thumbcache_lock);
        free(buffers);
        return;
    }
    g_thumbcache_tool_signature = signature;
    wcscpy(g_thumbcache_folder, normal);
    if (choice.kind == THUMBCACHE_CHOICE_NONE || choice.kind == THUMBCACHE_CHOICE_DISABLED) {
        thumbcache_close();
        g_thumbcache_active = g_thumbcache_automatic = g_thumbcache_in_root_folder = g_thumbcache_found_only = 0;
        g_thumbcache_root[0] = g_thumbcache_file[0] = 0;
        if (choice.kind == THUMBCACHE_CHOICE_DISABLED && file[0]) {
            // Only for the status: the folder's own switched-off cache.
            wcscpy(g_thumbcache_root, root);
            wcscpy(g_thumbcache_file, file);
            g_thumbcache_in_root_folder = choice.in_root_folder;
            int32_t unused = 0;
            // may_create 0 and read-only: a missing file stays missing and the store stays null.
            g_thumbcache_store = thumbcache_open_store(file, 0, 1, &unused);
            g_thumbcache_writable = 0;
        }
    } else {
        // A found file is opened read-only; reopen when that changes too.
        const bool same = g_thumbcache_store && file[0] && lstrcmpiW(file, g_thumbcache_file) == 0 &&
                          !(choice.read_only && g_thumbcache_writable);
        if (!same) {
            thumbcache_close();
            wcscpy(g_thumbcache_root, root);
            wcscpy(g_thumbcache_file, file);
            if (file[0])
                g_thumbcache_store = thumbcache_open_store(file, 1, choice.read_only, &g_thumbcache_writable);
        }
        g_thumbcache_active = 1;
        g_thumbcache_found_only = choice.kind == THUMBCACHE_CHOICE_FOUND;
        g_thumbcache_in_root_folder = choice.in_root_folder;
        g_thumbcache_automatic = choice.kind == THUMBCACHE_CHOICE_AUTOMATIC;
    }
    ReleaseSRWLockExclusive(&g_thumbcache_lock);
    free(buffers);
}

namespace {

// The snapshot of thumbcache_get_status; the caller holds the lock shared.
void status_locked(ThumbCacheStatus* out, wchar_t* root, wchar_t* file)
{
    char* folder_key = nullptr;
    wcscpy(root, g_thumbcache_root);
    wcscpy(file, g_thumbcache_file);
    out->active = g_thumbcache_active;
    out->in_root_folder = g_thumbcache_in_root_folder;
    out->automatic = g_thumbcache_automatic;
    out->writable = g_thumbcache_writable;
    // Inherited means the cache's root is an ancestor of the folder rather than the folder itself.
    out->inherited = g_thumbcache_active && lstrcmpiW(g_thumbcache_root, g_thumbcache_folder) != 0;
    const bool open = g_thumbcache_store != nullptr;
    if (open) {
        // The end of the indexed records, which is not always the size on disk.
        out->file_size = g_thumbcache_store->append_offset;
        // The branch: live records under the current folder's key (all of
        // them for the root itself).
        char* key = static_cast<char*>(malloc(THUMBCACHE_KEY_CAPACITY));
        if (key && thumbcache_record_key(g_thumbcache_folder, g_thumbcache_root, key, THUMBCACHE_KEY_CAPACITY))
            folder_key = key;
        else
            free(key);
        // When no key could be made and the folder is the root itself, every live entry counts
        // toward the branch.
        const bool whole = !folder_key && lstrcmpiW(g_thumbcache_folder, g_thumbcache_root) == 0;
        for (size_t i = 0; i < g_thumbcache_store->entry_count; ++i) {
            const RecordStoreEntry& e = g_thumbcache_store->entries[i];
            // A data length of 0 marks a deleted or unwritten key.
            if (e.data_length == 0)
                continue;
            ++out->live_entries;
            if (whole || (folder_key && text_path_has_prefix(e.key, folder_key)))
                out->branch_bytes += e.data_length;
        }
    }
    free(folder_key);
    // True only when a store is open; status_end checks the disk otherwise.
    out->file_exists = open;
}

// Zeroes out and points its root and file at the caller's buffers before any lock is taken.
void status_begin(ThumbCacheStatus* out, wchar_t* root, wchar_t* file)
{
    std::memset(out, 0, sizeof *out);
    root[0] = file[0] = 0;
    out->root = root;
    out->file = file;
}

// The file's presence and size when no store is open: outside the lock.
void status_end(ThumbCacheStatus* out, const wchar_t* file)
{
    // A missing file leaves file_exists 0; the size comes from the stamp when the stamp works.
    if (out->file_exists || !file[0])
        return;
    out->file_exists = GetFileAttributesW(file) != INVALID_FILE_ATTRIBUTES;
    uint64_t time = 0, size = 0;
    if (thumbcache_file_stamp(file, &time, &size))
        out->file_size = size;
}

}  // namespace

void thumbcache_get_status(ThumbCacheStatus* out, wchar_t* root, wchar_t* file)
{
    status_begin(out, root, file);
    AcquireSRWLockShared(&g_thumbcache_lock);
    status_locked(out, root, file);
    ReleaseSRWLockShared(&g_thumbcache_lock);
    status_end(out, file);
}

// Returns false without waiting when a writer holds the lock, leaving out zeroed and the strings
// empty.
bool thumbcache_try_get_status(ThumbCacheStatus* out, wchar_t* root, wchar_t* file)
{
    status_begin(out, root, file);
    if (!TryAcquireSRWLockShared(&g_thumbcache_lock))
        return false;
    status_locked(out, root, file);
    ReleaseSRWLockShared(&g_thumbcache_lock);
    status_end(out, file);
    return true;
}

int thumbcache_is_cancelled(const CancelFlag* flag) { return util_flag_test(flag); }

namespace {

// The context is the job's CancelFlag.
int copy_cancelled(void* context) { return util_flag_test(static_cast<const CancelFlag*>(context)); }

// Reads globals, so the caller must hold the lock.
bool usable_for_writes()
{
    return g_thumbcache_active && !g_thumbcache_busy && g_thumbcache_store && g_thumbcache_writable;
}

}  // namespace

namespace {

// Runs after the unlocked copy and before the lock is taken again, so a caller can act in that
// window.
void (*g_compact_copied_hook)(void*) = nullptr;
void* g_compact_copied_context = nullptr;

}  // namespace

void thumbcache_set_compact_copied_hook(void (*hook)(void* context), void* context)
{
    g_compact_copied_hook = hook;
    g_compact_copied_context = context;
}

bool thumbcache_compact(const CancelFlag* cancel)
{
    wchar_t* file = static_cast<wchar_t*>(malloc(2 * kUnits * sizeof(wchar_t)));
    if (!file) {
        // The caller's lock is released here too, as every exit requires.
        ReleaseSRWLockExclusive(&g_thumbcache_lock);
        return false;
    }
    wchar_t* temp = file + kUnits;
    wcscpy(file, g_thumbcache_file);
    // Snapshot checked later: any append during the copy moves the offset and drops the result, so
    // no record is lost.
    const uint64_t offset = g_thumbcache_store ? g_thumbcache_store->append_offset : 0;
    ReleaseSRWLockExclusive(&g_thumbcache_lock);

    bool copied = false;
    const bool named = file[0] && swprintf(temp, kUnits, L"%ls.compacting-%lu", file,
                                           static_cast<unsigned long>(GetCurrentProcessId())) > 0;
    if (named) {
        int32_t unused = 0;
        // Read-only, because the global store already holds the file for writing and denies other
        // writers.
        RecordStore* source = thumbcache_open_store(file, 0, 1, &unused);
        char* temp_utf8 = text_utf16_to_utf8(temp);
        // Create mode empties any earlier temp of this name.
        RecordStore* target = source && temp_utf8 ? recstore_open(temp_utf8, 1, 1) : nullptr;
        free(temp_utf8);
        if (source && target && !util_flag_test(cancel))
            copied = recstore_copy_live(source, target, nullptr, copy_cancelled, const_cast<CancelFlag*>(cancel));
        recstore_close(target);
        recstore_close(source);
    }

    if (g_compact_copied_hook)
        g_compact_copied_hook(g_compact_copied_context);
    bool moved = false;
    AcquireSRWLockExclusive(&g_thumbcache_lock);
    if (copied && !util_flag_test(cancel) && !g_thumbcache_busy && g_thumbcache_store &&
        lstrcmpiW(file, g_thumbcache_file) == 0 && g_thumbcache_store->append_offset == offset) {
        // The store's handle does not share delete access, so it is closed before the replace.
        thumbcache_close();
        moved = MoveFileExW(temp, file, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
        // Reopened whether or not the move worked, so a failed move leaves the old file in use.
        g_thumbcache_store = thumbcache_open_store(file, 0, 0, &g_thumbcache_writable);
    }
    // Removes the temp file after a failed copy, a cancel, a changed state or a failed move.
    if (named && !moved)
        DeleteFileW(temp);
    ReleaseSRWLockExclusive(&g_thumbcache_lock);
    free(file);
    return moved;
}

// Closes and deletes the active cache file, treats an already missing file as deleted, and records
// the root as switched off. It then reopens for the same folder after releasing the lock, because
// thumbcache_open_for_folder takes the lock itself.
bool thumbcache_delete_file()
{
    wchar_t* folder = static_cast<wchar_t*>(malloc(kUnits * sizeof(wchar_t)));
    if (!folder)
        return false;
    bool deleted = false;
    AcquireSRWLockExclusive(&g_thumbcache_lock);
    wcscpy(folder, g_thumbcache_folder);
    if (g_thumbcache_file[0] && !g_thumbcache_busy) {
        thumbcache_close();
        g_thumbcache_active = 0;
        deleted = DeleteFileW(g_thumbcache_file) != 0;
        if (!deleted) {
            const DWORD error = GetLastError();
            deleted = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        }
        if (deleted && g_thumbcache_root[0])
            thumbcache_write_root(g_thumbcache_root, 0, g_thumbcache_in_root_folder);
    }
    ReleaseSRWLockExclusive(&g_thumbcache_lock);
    if (folder[0])
        thumbcache_open_for_folder(folder);
    free(folder);
    return deleted;
}

// Appends deletion records for keys under folder (all of them when recursive is set) whose files
// are missing from files. The keys are built under the lock, because they depend on the current
// root.
void thumbcache_prune_folder(const wchar_t* folder, const wchar_t* const* files, size_t count, int recursive)
{
    wchar_t* normal = static_cast<wchar_t*>(malloc(kUnits * sizeof(wchar_t)));
    if (!normal || !thumbcache_normalize_path(folder, normal)) {
        free(normal);
        return;
    }
    char* prefix = static_cast<char*>(malloc(THUMBCACHE_KEY_CAPACITY));
    // With no files, keys stays null and every child under the prefix is asked about with an empty
    // list.
    char** keys = count ? static_cast<char**>(calloc(count, sizeof(char*))) : nullptr;
    AcquireSRWLockExclusive(&g_thumbcache_lock);
    // Only a writable, active cache whose root contains folder is pruned.
    if (prefix && (keys || count == 0) && usable_for_writes() && thumbcache_path_under_root(normal, g_thumbcache_root)) {
        prefix[0] = 0;
        // An empty prefix means the folder is the root and every key is considered.
        if (lstrcmpiW(normal, g_thumbcache_root) == 0 ||
            thumbcache_record_key(normal, g_thumbcache_root, prefix, THUMBCACHE_KEY_CAPACITY)) {
            size_t made = 0;
            bool all = true;
            // A file whose key cannot be made is skipped, so its records are still pruned.
            for (size_t i = 0; i < count && all; ++i) {
                char* key = static_cast<char*>(malloc(THUMBCACHE_KEY_CAPACITY));
                if (key && files[i] && thumbcache_record_key(files[i], g_thumbcache_root, key, THUMBCACHE_KEY_CAPACITY))
                    keys[made++] = key;
                else if (!key)
                    all = false;  // no memory: better keep everything than drop records of files that exist
                else
                    free(key);
            }
            if (all) {
                // Sorted with strcmp, the order thumbcache_keep_listed_child receives in the list.
                qsort(keys, made, sizeof(char*),
                      [](const void* a, const void* b) { return strcmp(*(char* const*)a, *(char* const*)b); });
                ThumbCacheListedChildren list = {keys, made, strlen(prefix), recursive};
                // A failed delete leaves the remaining records in place.
                recstore_delete_filtered(g_thumbcache_store, prefix, thumbcache_keep_listed_child, &list);
            }
            for (size_t i = 0; i < made; ++i)
                free(keys[i]);
        }
    }
    ReleaseSRWLockExclusive(&g_thumbcache_lock);
    free(keys);
    free(prefix);
    free(normal);
}

// Reopens for folder first, then deletes the records that thumbcache_is_failure_entry flags under
// that folder's key, so their videos get tried again.
void thumbcache_retry_failed_videos(const wchar_t* folder)
{
    thumbcache_open_for_folder(folder);
    char* prefix = static_cast<char*>(malloc(THUMBCACHE_KEY_CAPACITY));
    if (!prefix)
        return;
    AcquireSRWLockExclusive(&g_thumbcache_lock);
    if (usable_for_writes()) {
        prefix[0] = 0;
        if (lstrcmpiW(g_thumbcache_folder, g_thumbcache_root) == 0 ||
            thumbcache_record_key(g_thumbcache_folder, g_thumbcache_root, prefix, THUMBCACHE_KEY_CAPACITY)) {
            ThumbCacheFailureFilter filter = {g_thumbcache_store, strlen(prefix), 0};
            recstore_delete_filtered(g_thumbcache_store, prefix, thumbcache_is_failure_entry, &filter);
        }
    }
    ReleaseSRWLockExclusive(&g_thumbcache_lock);
    free(prefix);
}

namespace {

// Replaces CopyFileExW for root moves when set; null uses the system call.
ThumbCacheCopyFile g_copy_file = nullptr;

bool file_present(const wchar_t* path)
{
    const DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Sets the store's flags to 1 or 0 and rewrites the header.
bool mark_header(RecordStore* store, int enabled)
{
    store->header_flags = enabled ? 1 : 0;
    return recstore_write_header(store);
}

// Moves every enabled root strictly below `root` into `target`: its live
// records under its key relative to root, then its header and record
// switched off and, when both worked, its file deleted.
void merge_one(const wchar_t* name, const wchar_t* root, RecordStore* target, const CancelFlag* cancel,
               wchar_t* sub, wchar_t* file)
{
    // The caches key, a backslash and a name under 256 units fit in 300.
    wchar_t key_path[300];
    if (swprintf(key_path, 300, L"%ls\\%ls", SETTINGS_KEY_THUMBNAIL_CACHES, name) <= 0)
        return;
    SettingsKey key = nullptr;
    if (settings_open_key(HKEY_CURRENT_USER, key_path, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    // One unit is kept back so the terminator written below fits.
    DWORD type = 0, size = static_cast<DWORD>((kUnits - 1) * sizeof(wchar_t));
    const bool read = settings_query_value(key, L"Root", &type, sub, &size) == ERROR_SUCCESS && type == REG_SZ;
    settings_close_key(key);
    if (!read)
        return;
    sub[size / sizeof(wchar_t)] = 0;
    int enabled = 0, portable = 0;
    // Skips roots outside root, root itself, and records that are missing, mismatched, disabled or
    // unresolvable.
    if (!thumbcache_path_under_root(sub, root) || lstrcmpiW(sub, root) == 0 ||
        !thumbcache_read_root(sub, &enabled, &portable) || !enabled || !thumbcache_file_path_for(sub, portable, file))
        return;
    char* prefix = static_cast<char*>(malloc(THUMBCACHE_KEY_CAPACITY));
    int32_t writable = 0;
    // A writable open fails while another process writes that cache, and the !writable test skips
    // it.
    RecordStore* source = prefix ? thumbcache_open_store(file, 0, 0, &writable) : nullptr;
    if (source && writable && thumbcache_record_key(sub, root, prefix, THUMBCACHE_KEY_CAPACITY) &&
        recstore_copy_live(source, target, prefix, copy_cancelled, const_cast<CancelFlag*>(cancel))) {
        // The header is switched off before the record, and the file is deleted only when both
        // worked; otherwise it stays, and its records are now also in target.
        const bool marked = mark_header(source, 0);
        const bool recorded = thumbcache_write_root(sub, 0, portable);
        recstore_close(source);
        source = nullptr;
        if (marked && recorded)
            DeleteFileW(file);
    }
    recstore_close(source);
    free(prefix);
}

// Walks every root record, from the portable ini's section names or the registry subkeys, and
// merges each enabled root below root into target until cancelled.
void merge_below(const wchar_t* root, RecordStore* target, const CancelFlag* cancel)
{
    wchar_t* sub = static_cast<wchar_t*>(malloc(2 * kUnits * sizeof(wchar_t)));
    if (!sub)
        return;
    wchar_t* file = sub + kUnits;
    if (settings_is_portable()) {
        // GetPrivateProfileSectionNamesW returns capacity - 2 when the list is cut, so only
        // results up to capacity - 3 are walked.
        const DWORD capacity = 262160;
        wchar_t* names = static_cast<wchar_t*>(malloc(capacity * sizeof(wchar_t)));
        const DWORD got = names ? GetPrivateProfileSectionNamesW(names, capacity, settings_portable_state()->ini_path) : 0;
        const size_t base = wcslen(SETTINGS_KEY_THUMBNAIL_CACHES);
        if (names && got <= 262157) {
            for (const wchar_t* p = names; *p && !util_flag_test(cancel); p += wcslen(p) + 1) {
                const size_t length = wcslen(p);
                // Ends the walk at the first name as long as the registry branch's 256-unit
                // buffer.
                if (length >= 256)
                    break;
                // Only sections exactly one level below the caches key: "<caches key>\<name>" with
                // no further backslash.
                if (length > base + 1 && _wcsnicmp(p, SETTINGS_KEY_THUMBNAIL_CACHES, base) == 0 && p[base] == L'\\' &&
                    !wcschr(p + base + 1, L'\\'))
                    merge_one(p + base + 1, root, target, cancel, sub, file);
            }
        }
        free(names);
    } else {
        HKEY caches = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, SETTINGS_KEY_THUMBNAIL_CACHES, 0, KEY_READ, &caches) == ERROR_SUCCESS) {
            for (DWORD index = 0; !util_flag_test(cancel); ++index) {
                wchar_t name[256];
                DWORD length = 256;
                // The loop ends at the first error, including when there are no more subkeys.
                const LONG r = RegEnumKeyExW(caches, index, name, &length, nullptr, nullptr, nullptr, nullptr);
                if (r != ERROR_SUCCESS)
                    break;
                merge_one(name, root, target, cancel, sub, file);
            }
            RegCloseKey(caches);
        }
    }
    free(sub);
}

}  // namespace

void thumbcache_set_copy_file(ThumbCacheCopyFile copy) { g_copy_file = copy; }

// Cancels the copy once the job's flag is set.
DWORD CALLBACK thumbcache_copy_progress(LARGE_INTEGER, LARGE_INTEGER, LARGE_INTEGER, LARGE_INTEGER, DWORD, DWORD,
                                        HANDLE, HANDLE, LPVOID data)
{
    return util_flag_test(static_cast<const CancelFlag*>(data)) ? PROGRESS_CANCEL : PROGRESS_CONTINUE;
}

// Enables or disables the cache of folder, moving its file when the portable choice changes. Under
// the lock it refuses while busy or when folder is strictly inside the active root, then closes
// the store and sets busy. The copy, merge and record writes run unlocked, and it always ends by
// clearing busy and reopening for folder.
bool thumbcache_set_root(const wchar_t* folder, int enable, int portable, const CancelFlag* cancel)
{
    // Four kUnits buffers: normalized folder, target file, old file, temp name.
    wchar_t* normal = static_cast<wchar_t*>(malloc(4 * kUnits * sizeof(wchar_t)));
    if (!normal)
        return false;
    wchar_t* target = normal + kUnits;
    wchar_t* old = normal + 2 * kUnits;
    wchar_t* temp = normal + 3 * kUnits;
    // portable chooses the file inside the folder over the central file.
    if (!thumbcache_normalize_path(folder, normal) || !thumbcache_file_path_for(normal, portable, target)) {
        free(normal);
        return false;
    }
    old[0] = 0;
    AcquireSRWLockExclusive(&g_thumbcache_lock);
    // A found-only cache does not count, so a root can be set up inside it.
    const bool inside = g_thumbcache_active && !g_thumbcache_found_only &&
                        thumbcache_path_under_root(normal, g_thumbcache_root) &&
                        lstrcmpiW(normal, g_thumbcache_root) != 0;
    if (g_thumbcache_busy || inside) {
        ReleaseSRWLockExclusive(&g_thumbcache_lock);
        free(normal);
        return false;
    }
    int enabled = 0, old_portable = 0;
    // The old file is the one in use for this root, or else the one its record names; without a
    // record it stays empty.
    if (g_thumbcache_active && lstrcmpiW(normal, g_thumbcache_root) == 0)
        wcscpy(old, g_thumbcache_file);
    else if (thumbcache_read_root(normal, &enabled, &old_portable) &&
             !thumbcache_file_path_for(normal, old_portable, old))
        old[0] = 0;
    thumbcache_close();
    g_thumbcache_active = 0;
    g_thumbcache_busy = 1;
    ReleaseSRWLockExclusive(&g_thumbcache_lock);

    bool result = false;
    if (enable) {
        bool placed = true;
        // For example, turning portable on for a root with a central file changes the target to
        // the folder's file, so the existing central file is copied across.
        const bool move = old[0] && lstrcmpiW(old, target) != 0 && file_present(old);
        if (move) {
            placed = swprintf(temp, kUnits, L"%ls.moving-%lu", target,
                              static_cast<unsigned long>(GetCurrentProcessId())) > 0;
            if (placed) {
                BOOL stop = FALSE;
                ThumbCacheCopyFile copy = g_copy_file ? g_copy_file : CopyFileExW;
                // The copy fails if a temp of that name already exists; cancel is checked again
                // before the rename.
                placed = copy(old, temp, thumbcache_copy_progress, const_cast<CancelFlag*>(cancel), &stop,
                              COPY_FILE_FAIL_IF_EXISTS) &&
                         !util_flag_test(cancel) &&
                         MoveFileExW(temp, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
                if (!placed)
                    DeleteFileW(temp);
            }
        }
        if (placed) {
            int32_t writable = 0;
            // may_create 1 makes an empty store when nothing was moved there.
            RecordStore* store = thumbcache_open_store(target, 1, 0, &writable);
            // The header is enabled before the record is written; the merge runs only when both
            // worked.
            result = store && writable && mark_header(store, 1) && thumbcache_write_root(normal, 1, portable);
            if (result)
                merge_below(normal, store, cancel);
            recstore_close(store);
            // The old file is removed only after the new one is in place and recorded.
            if (result && move)
                DeleteFileW(old);
        }
    } else {
        int32_t writable = 0;
        // No create: a root without a file only gets its record switched off.
        RecordStore* store = old[0] ? thumbcache_open_store(old, 0, 0, &writable) : nullptr;
        const bool read_only_open = store && !writable;
        bool header = true;
        if (store && writable)
            header = mark_header(store, 0);
        recstore_close(store);
        // A portable cache that another process holds for writing keeps its header enabled, so its
        // record is left alone and the call fails.
        if (header && !(read_only_open && portable))
            result = thumbcache_write_root(normal, 0, portable);
    }

    AcquireSRWLockExclusive(&g_thumbcache_lock);
    // Cleared before reopening, because thumbcache_open_for_folder returns early while busy.
    g_thumbcache_busy = 0;
    ReleaseSRWLockExclusive(&g_thumbcache_lock);
    thumbcache_open_for_folder(normal);
    free(normal);
    return result;
}

// Runs one maintenance job and sets job->result to 1 or 0: compaction when job->compact is set,
// otherwise a root change with the job's folder and switches.
DWORD thumbcache_maintenance_task(void* argument)
{
    ThumbCacheJob* job = static_cast<ThumbCacheJob*>(argument);
    if (!job)
        return 0;
    job->result = 0;
    if (job->compact) {
        AcquireSRWLockExclusive(&g_thumbcache_lock);
        // thumbcache_compact expects the exclusive lock to be held and releases it itself.
        if (usable_for_writes())
            job->result = thumbcache_compact(&job->cancel) ? 1 : 0;  // releases the lock
        else
            ReleaseSRWLockExclusive(&g_thumbcache_lock);
    } else {
        job->result = thumbcache_set_root(job->folder, job->enable, job->portable, &job->cancel) ? 1 : 0;
    }
    return 0;
}
