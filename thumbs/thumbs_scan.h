// The folder scan: a thread lists a folder's supported files (optionally
// with every sub-folder), chooses the thumbnail cache for it, sorts the
// list and prunes stale cache records, then posts THUMBS_MSG_SCAN_DONE with
// its generation. The browser polls the done flag (timer 2) or reacts to
// the message, takes the result and drops its reference; whichever side
// drops the last reference frees the job.
//
//   FolderScanJob* job = thumbs_scan_job_create(browser, generation, folder, subfolders, by_date);
//   if (!job || !thumbs_scan_job_start(job)) ...           // "could not be started"
//   ... on timer 2 or THUMBS_MSG_SCAN_DONE (current generation):
//   if (thumbs_scan_take_result(job, &files, &count, &error)) { thumbs_free_scan_result(job); job = nullptr; ... }
//   ... a new folder: thumbs_cancel_folder_thread(&job);    // never waits
#pragma once
#include <windows.h>

#include <cstdint>

#include "thumbs/thumbs_scan_rules.h"

enum : UINT { THUMBS_MSG_SCAN_DONE = 0x8200 };  // wParam = the job's generation
enum : UINT_PTR {
    THUMBS_TIMER_SCAN_POLL = 2,   // 100 ms: has the scan job finished?
    THUMBS_TIMER_SCAN_TAKE = 6,   // 10 ms: take scan results into the list
    THUMBS_TIMER_INSERT = 8,      // 10 ms: insert pending list items
};
enum : int32_t {
    THUMBS_SCAN_POLL_MS = 100,
    THUMBS_SCAN_TAKE_MS = 10,
    THUMBS_SCAN_TAKE_PER_TICK = 128,
    THUMBS_SCAN_TAKE_BUDGET_MS = 7,
};

struct FolderScanJob {
    volatile LONG references;  // 2 at creation: the browser's and the thread's
    volatile LONG stop;
    volatile LONG done;
    HWND window;
    UINT message;
    int32_t generation;
    wchar_t* folder;
    size_t folder_length;
    int32_t include_subfolders;
    int32_t sort_by_date;
    bool (*is_supported)(const wchar_t* path);
    void (*choose_cache)(const wchar_t* folder);
    void (*prune_cache)(const wchar_t* folder, const wchar_t* const* files, size_t count, int recursive);
    HANDLE thread;
    ScanFile* files;
    int32_t count;
    int32_t capacity;
    volatile LONG error;  // something could not be read or a limit was hit
};

// Serialises the cache callbacks of scan threads (an old thread that has
// not yet seen its stop flag, and the new one).
extern SRWLOCK g_thumbs_scan_callback_lock;

// A job for folder with two references and the default callbacks
// (thumbs_is_supported_file, thumbcache_watch_callback,
// thumbcache_prune_folder). Null when memory runs out.
FolderScanJob* thumbs_scan_job_create(HWND window, int32_t generation, const wchar_t* folder, int include_subfolders,
                                      int sort_by_date);
// Starts thumbs_folder_thread. On failure the thread's reference is dropped
// and false returned (the caller still holds its own).
bool thumbs_scan_job_start(FolderScanJob* job);
// Drops one reference; at zero frees the job, its folder and its files.
// Null is fine.
void thumbs_free_scan_result(FolderScanJob* job);
// Sets the stop flag, closes the thread handle and drops the browser's
// reference; *job becomes null. The thread is not waited for.
void thumbs_cancel_folder_thread(FolderScanJob** job);
// Once the done flag is set: moves the files out of the job (the caller
// frees them with thumbs_free_file_list) with their count and error flag.
// False while the thread still runs.
bool thumbs_scan_take_result(FolderScanJob* job, ScanFile** files, int32_t* count, int32_t* error);

DWORD WINAPI thumbs_folder_thread(void* job);
// The recursive listing (depth 0 = the scanned folder).
void thumbs_collect_files(FolderScanJob* job, const wchar_t* folder, int depth);

// The cache choice made by scan threads: opens the cache for the folder
// (thumbcache_open_for_folder).
void thumbcache_watch_callback(const wchar_t* folder);

// qsort comparator of two wchar_t* by CompareStringOrdinal, case ignored.
int thumbs_compare_ordinal(const void* a, const void* b);
// The same for two texts: <0, 0, >0.
int thumbs_ordinal_nocase(const wchar_t* a, const wchar_t* b);

// Tests only: the listing's FindFirstFileExW (null: the system's).
typedef HANDLE(WINAPI* ThumbsFindFirst)(LPCWSTR pattern, FINDEX_INFO_LEVELS level, LPVOID data,
                                        FINDEX_SEARCH_OPS search, LPVOID filter, DWORD flags);
void thumbs_scan_set_find_first(ThumbsFindFirst find_first);
