// The process-wide thumbnail cache: which RecordStore file serves the folder
// shown, the root records of this user (registry or portable INI) and the
// status the browser shows. Every field below is guarded by
// g_thumbcache_lock: shared for quick checks and snapshots, exclusive for
// every store access (the store's file has a position) and every change.
//
//   thumbcache_open_for_folder(L"D:\\Pics\\2024");       // the scan thread, at each scan
//   AcquireSRWLockExclusive(&g_thumbcache_lock);
//   if (g_thumbcache_active && !g_thumbcache_busy && g_thumbcache_store) ... recstore_read ...
//   ReleaseSRWLockExclusive(&g_thumbcache_lock);
//
// A cache file found in a folder above without an enabled root record of
// this user is only read: anyone who can write that folder (a shared drive,
// a stick) could have put it there to collect this user's thumbnails.
#pragma once
#include <windows.h>

#include <cstdint>

#include "core/cancel_flag.h"
#include "thumbs/recstore.h"
#include "thumbs/thumbcache_rules.h"

#define THUMBCACHE_FILE_NAME L"Velisk.thumbnails.cache"

extern SRWLOCK g_thumbcache_lock;
extern RecordStore* g_thumbcache_store;
extern int32_t g_thumbcache_writable;
extern int32_t g_thumbcache_active;
extern int32_t g_thumbcache_busy;
extern int32_t g_thumbcache_automatic;
extern int32_t g_thumbcache_in_root_folder;
extern wchar_t g_thumbcache_root[32768];
extern wchar_t g_thumbcache_file[32768];
extern wchar_t g_thumbcache_folder[32768];
extern uint64_t g_thumbcache_tool_signature;

// GetFullPathNameW into out (32768 units; the result 1..32767 units), '/'
// as '\', trailing '\' removed while longer than 3 units.
bool thumbcache_normalize_path(const wchar_t* path, wchar_t* out);

// The 16 hexadecimal digits naming the root's record: FNV-1a-64 over the
// UTF-16 units of the stored (portable drive as '@') path lower-cased in
// the invariant locale, high half first. out holds 17 units.
bool thumbcache_root_key(const wchar_t* root, wchar_t* out);

// "Velisk.thumbnails.cache" in the root folder; "Thumbs-<key>.cache" in the
// data folder. out holds 32768 units.
bool thumbcache_file_path(const wchar_t* root, wchar_t* out);
bool thumbcache_central_file_path(const wchar_t* root, wchar_t* out);
bool thumbcache_file_path_for(const wchar_t* root, int in_root_folder, wchar_t* out);

// The root record of path: succeeds when its key opens, Root is a REG_SZ of
// 2..65536 bytes equal to path (case ignored) and Enabled is a REG_DWORD.
bool thumbcache_read_root(const wchar_t* path, int* enabled, int* portable);
bool thumbcache_write_root(const wchar_t* path, int enabled, int portable);

// Last-write time and size of a file (fails for folders).
bool thumbcache_file_stamp(const wchar_t* path, uint64_t* write_time, uint64_t* size);

// Opens a cache file: writable, else read-only, else (may_create, not
// read_only, and no such file at all) created. *writable 1 when writable.
RecordStore* thumbcache_open_store(const wchar_t* file, int may_create, int read_only, int32_t* writable);

// Closes the store and clears the writable flag (caller holds the lock).
void thumbcache_close();

// The signature of the video tools as set now: the tools switch, then
// ffmpeg, ffplay and ffprobe beside ffmpeg.
uint64_t thumbcache_tool_signature();

// Chooses and opens the cache for a folder (see thumbcache_choose). Does
// nothing while a root change runs or when the folder cannot be normalised.
void thumbcache_open_for_folder(const wchar_t* folder);

// A snapshot under the shared lock; root and file point into the caller's
// buffers of 32768 units each.
void thumbcache_get_status(ThumbCacheStatus* out, wchar_t* root, wchar_t* file);
// The same only when the lock can be had at once (false: nothing taken).
bool thumbcache_try_get_status(ThumbCacheStatus* out, wchar_t* root, wchar_t* file);

// At the viewer's WM_DESTROY, once the workers are stopped: closes the store
// under the lock. A worker that did not end in time appends nothing after.
void thumbcache_shutdown();

// Copies the live records into "<file>.compacting-<pid>" outside the lock
// and puts the copy in place only when nothing was appended meanwhile and
// the cache is still the same file. Entered with the lock held
// exclusively; returns with it released. The temporary file never stays.
bool thumbcache_compact(const CancelFlag* cancel);
// Tests only: called after the copy, outside the lock, where another thread
// may append a thumbnail. Null: none.
void thumbcache_set_compact_copied_hook(void (*hook)(void* context), void* context);

// Deletes the current cache file (the browser asks first). Fails without a
// file or while a root change runs. When the file is gone the root is
// recorded as switched off. Chooses the cache again for the folder.
bool thumbcache_delete_file();

// After a complete scan of folder: deletes records of files under it that
// the scan did not find (deeper folders only when recursive).
void thumbcache_prune_folder(const wchar_t* folder, const wchar_t* const* files, size_t count, int recursive);

// Chooses the cache for folder, then drops the failure markers of the
// videos directly in it, so they are tried again.
void thumbcache_retry_failed_videos(const wchar_t* folder);

// One maintenance request, run behind the wait dialog: a compaction when
// compact is set, else a root change of folder.
struct ThumbCacheJob {
    wchar_t folder[32768];
    int32_t enable;
    int32_t portable;
    int32_t compact;
    int32_t result;
    CancelFlag cancel;
};
// The wait dialog's work function (argument: a ThumbCacheJob).
DWORD thumbcache_maintenance_task(void* job);

// Root change: enable moves the old cache file (if any) to the new place,
// records the root only when the file opened writable and its header was
// marked enabled, and merges the caches of enabled roots below it; disable
// marks the header and the record switched off and keeps the file. Refused
// while busy and for a folder strictly inside the active root. Ends by
// choosing the cache for folder again. Runs on the wait dialog's worker.
bool thumbcache_set_root(const wchar_t* folder, int enable, int portable, const CancelFlag* cancel);

// The copy of a root move. CopyFileExW, which Wine runs without calling the
// progress routine or reading the cancel flag; tests put in a copy that does.
typedef BOOL(WINAPI* ThumbCacheCopyFile)(LPCWSTR from, LPCWSTR to, LPPROGRESS_ROUTINE progress, LPVOID data,
                                         LPBOOL cancel, DWORD flags);
void thumbcache_set_copy_file(ThumbCacheCopyFile copy);  // null: CopyFileExW
// The progress routine: cancels the copy when the flag (data) is set.
DWORD CALLBACK thumbcache_copy_progress(LARGE_INTEGER, LARGE_INTEGER, LARGE_INTEGER, LARGE_INTEGER, DWORD, DWORD,
                                        HANDLE, HANDLE, LPVOID data);

// The flag read atomically; no flag is not cancelled.
int thumbcache_is_cancelled(const CancelFlag* flag);
