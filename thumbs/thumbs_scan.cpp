/*
 * Runs the folder scan on its own thread and hands its result to the UI thread.
 * thumbs_scan_job_create makes a job holding two references, one for the caller and one for the
 * thread; thumbs_scan_job_start launches thumbs_folder_thread. That thread opens the folder's
 * cache, lists the folder recursively through thumbs_collect_files, sorts the list, prunes the
 * cache when nothing was missed, sets done and posts the message. The caller either takes the
 * files with thumbs_scan_take_result or gives up with thumbs_cancel_folder_thread, which only
 * raises the stop flag. Whichever side drops the last reference frees the job.
 */
#include "thumbs/thumbs_scan.h"

#include <cstdlib>
#include <cwchar>

#include "core/text_chars.h"
#include "thumbs/thumbcache.h"

SRWLOCK g_thumbs_scan_callback_lock = SRWLOCK_INIT;

namespace {

// Test hook for the listing call; while it is null, FindFirstFileExW is used.
ThumbsFindFirst g_find_first = nullptr;

void free_job(FolderScanJob* job)
{
    // Files still owned by the job are freed here; after thumbs_scan_take_result the list is null
    // and the count 0, so nothing is freed twice.
    thumbs_free_file_list(job->files, static_cast<size_t>(job->count));
    if (job->thread)
        CloseHandle(job->thread);
    std::free(job->folder);
    std::free(job);
}

// Compare-exchange of 0 with 0 never changes the flag, so it acts as an atomic read.
bool stopped(const FolderScanJob* job) { return InterlockedCompareExchange(const_cast<LONG*>(&job->stop), 0, 0) != 0; }

void set_error(FolderScanJob* job) { InterlockedExchange(&job->error, 1); }

// Appends a copy of the file; false (error set) at the file limit or when
// memory runs out.
bool append_file(FolderScanJob* job, const wchar_t* path, uint64_t write_time)
{
    // The limit check comes first, so the list never holds more than THUMBS_SCAN_MAX_FILES
    // entries.
    if (job->count >= THUMBS_SCAN_MAX_FILES)
        return false;
    if (job->count == job->capacity) {
        // Capacity grows 0 → 128 → 256 → 512 …, doubling each time the array is full.
        const int32_t capacity = job->capacity ? job->capacity * 2 : THUMBS_SCAN_FIRST_CAPACITY;
        void* grown = std::realloc(job->files, static_cast<size_t>(capacity) * sizeof(ScanFile));
        // When realloc fails, the old array stays valid and owned by the job.
        if (!grown)
            return false;
        job->files = static_cast<ScanFile*>(grown);
        job->capacity = capacity;
    }
    wchar_t* full = text_wcsdup(path);
    // The display name is copied separately, because thumbs_display_name returns a pointer into
    // path.
    wchar_t* name = full ? text_wcsdup(thumbs_display_name(path, job->folder_length, job->include_subfolders)) : nullptr;
    // Either copy may fail; freeing full covers both cases, since std::free ignores null.
    if (!name) {
        std::free(full);
        return false;
    }
    job->files[job->count++] = ScanFile{name, full, write_time};
    return true;
}

}  // namespace

void thumbs_scan_set_find_first(ThumbsFindFirst find_first) { g_find_first = find_first; }

int thumbs_ordinal_nocase(const wchar_t* a, const wchar_t* b)
{
    // CSTR_LESS_THAN (1), CSTR_EQUAL (2), CSTR_GREATER_THAN (3).
    return CompareStringOrdinal(a, -1, b, -1, TRUE) - CSTR_EQUAL;
}

int thumbs_compare_ordinal(const void* a, const void* b)
{
    return thumbs_ordinal_nocase(*static_cast<const wchar_t* const*>(a), *static_cast<const wchar_t* const*>(b));
}

void thumbcache_watch_callback(const wchar_t* folder) { thumbcache_open_for_folder(folder); }

FolderScanJob* thumbs_scan_job_create(HWND window, int32_t generation, const wchar_t* folder, int include_subfolders,
                                      int sort_by_date)
{
    FolderScanJob* job = static_cast<FolderScanJob*>(std::calloc(1, sizeof(FolderScanJob)));
    if (!job)
        return nullptr;
    job->folder = text_wcsdup(folder);
    if (!job->folder) {
        std::free(job);
        return nullptr;
    }
    job->folder_length = std::wcslen(folder);
    // One reference for the caller and one for the scan thread; see thumbs_free_scan_result.
    job->references = 2;
    job->window = window;
    job->message = THUMBS_MSG_SCAN_DONE;
    job->generation = generation;
    job->include_subfolders = include_subfolders ? 1 : 0;
    job->sort_by_date = sort_by_date ? 1 : 0;
    job->is_supported = thumbs_is_supported_file;
    job->choose_cache = thumbcache_watch_callback;
    job->prune_cache = thumbcache_prune_folder;
    return job;
}

bool thumbs_scan_job_start(FolderScanJob* job)
{
    job->thread = CreateThread(nullptr, 0, thumbs_folder_thread, job, 0, nullptr);
    if (job->thread)
        return true;
    // This drops only the thread's reference (2 → 1), so the job stays alive for the caller.
    thumbs_free_scan_result(job);
    return false;
}

void thumbs_free_scan_result(FolderScanJob* job)
{
    if (job && InterlockedDecrement(&job->references) == 0)
        free_job(job);
}

void thumbs_cancel_folder_thread(FolderScanJob** job)
{
    FolderScanJob* j = job ? *job : nullptr;
    if (!j)
        return;
    *job = nullptr;
    // The thread checks this flag between entries and before each callback.
    InterlockedExchange(&j->stop, 1);
    // The thread may still run, so its handle is closed here, not when the
    // job is freed.
    HANDLE thread = reinterpret_cast<HANDLE>(InterlockedExchangePointer(reinterpret_cast<PVOID*>(&j->thread), nullptr));
    if (thread)
        CloseHandle(thread);
    // If the thread has already finished, this drops the last reference and frees the job now.
    thumbs_free_scan_result(j);
}

bool thumbs_scan_take_result(FolderScanJob* job, ScanFile** files, int32_t* count, int32_t* error)
{
    // Until the thread sets done it still writes files and count, so nothing may be read before
    // then.
    if (!job || InterlockedCompareExchange(&job->done, 0, 0) == 0)
        return false;
    *files = job->files;
    *count = job->count;
    *error = InterlockedCompareExchange(&job->error, 0, 0) != 0;
    // Ownership moves to the caller; resetting the fields keeps free_job from freeing the same
    // list.
    job->files = nullptr;
    job->count = job->capacity = 0;
    return true;
}

void thumbs_collect_files(FolderScanJob* job, const wchar_t* folder, int depth)
{
    if (stopped(job))
        return;
    // Depth 0 is the scanned folder, so folders down to 64 levels below it are listed; anything
    // deeper only marks the scan as incomplete.
    if (depth > THUMBS_SCAN_MAX_DEPTH) {
        set_error(job);
        return;
    }
    const size_t capacity = THUMBS_PATH_MAX + 1;
    wchar_t* pattern = static_cast<wchar_t*>(std::malloc(capacity * sizeof(wchar_t)));
    wchar_t* path = static_cast<wchar_t*>(std::malloc(capacity * sizeof(wchar_t)));
    HANDLE find = INVALID_HANDLE_VALUE;
    WIN32_FIND_DATAW found;
    bool listing = pattern && path && thumbs_search_pattern_path(folder, pattern, capacity);
    if (listing) {
        // FIND_FIRST_EX_LARGE_FETCH and FindExInfoBasic make the system skip the short 8.3 name
        // and fetch larger batches.
        find = (g_find_first ? g_find_first : FindFirstFileExW)(pattern, FindExInfoBasic, &found, FindExSearchNameMatch,
                                                               nullptr, FIND_FIRST_EX_LARGE_FETCH);
        if (find == INVALID_HANDLE_VALUE) {
            const DWORD failure = GetLastError();
            // An empty folder reports ERROR_FILE_NOT_FOUND, which counts as an empty listing
            // rather than an error.
            if (failure != ERROR_FILE_NOT_FOUND && failure != ERROR_NO_MORE_FILES)
                set_error(job);
            listing = false;
        }
    } else {
        set_error(job);
    }
    bool ended_by_listing = false;
    while (listing && !stopped(job)) {
        const wchar_t* name = found.cFileName;
        // Skips the "." and ".." entries, which would otherwise recurse into the same folder or
        // its parent.
        const bool dots = name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0));
        if (!dots) {
            if (!thumbs_join_path(folder, name, path, capacity)) {
                set_error(job);
            } else if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                // Links (junctions, symbolic links) are not followed: they
                // can lead back up the tree.
                if (job->include_subfolders && !(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                    thumbs_collect_files(job, path, depth + 1);
            } else if (job->is_supported(path)) {
                // Puts the two FILETIME halves into one 64-bit tick count, the key for the
                // newest-first order.
                const uint64_t time = static_cast<uint64_t>(found.ftLastWriteTime.dwHighDateTime) << 32 |
                                      found.ftLastWriteTime.dwLowDateTime;
                if (!append_file(job, path, time)) {
                    set_error(job);
                    // The break ends the listing of this folder only; the callers up the recursion
                    // keep going.
                    break;
                }
            }
        }
        if (!FindNextFileW(find, &found)) {
            ended_by_listing = true;
            break;
        }
    }
    // FindNextFileW failing with anything other than ERROR_NO_MORE_FILES means entries were
    // missed.
    if (ended_by_listing && GetLastError() != ERROR_NO_MORE_FILES)
        set_error(job);
    if (find != INVALID_HANDLE_VALUE)
        FindClose(find);
    std::free(pattern);
    std::free(path);
}

DWORD WINAPI thumbs_folder_thread(void* argument)
{
    FolderScanJob* job = static_cast<FolderScanJob*>(argument);
    // An old thread that has not yet seen its stop flag and a new one may both reach the cache, so
    // the callbacks run one at a time.
    AcquireSRWLockExclusive(&g_thumbs_scan_callback_lock);
    if (!stopped(job) && job->choose_cache)
        job->choose_cache(job->folder);
    ReleaseSRWLockExclusive(&g_thumbs_scan_callback_lock);

    thumbs_collect_files(job, job->folder, 0);
    // Sorting is skipped for a stopped scan, because its result will not be taken.
    if (!stopped(job))
        thumbs_sort_scan_files(job->files, static_cast<size_t>(job->count), job->sort_by_date, thumbs_ordinal_nocase);

    // A scan that missed something must not prune: the records of the files
    // it could not see would go.
    if (InterlockedCompareExchange(&job->error, 0, 0) == 0) {
        AcquireSRWLockExclusive(&g_thumbs_scan_callback_lock);
        if (!stopped(job) && job->prune_cache) {
            const wchar_t** paths =
                static_cast<const wchar_t**>(std::malloc((job->count > 0 ? job->count : 1) * sizeof(wchar_t*)));
            if (paths) {
                for (int32_t i = 0; i < job->count; ++i)
                    paths[i] = job->files[i].path;
                job->prune_cache(job->folder, paths, static_cast<size_t>(job->count), job->include_subfolders);
                std::free(paths);
            }
        }
        ReleaseSRWLockExclusive(&g_thumbs_scan_callback_lock);
    }

    // Done is set before the message is posted, so a handler that reacts to the message can take
    // the result at once.
    InterlockedExchange(&job->done, 1);
    if (!stopped(job) && job->window)
        PostMessageW(job->window, job->message, static_cast<WPARAM>(job->generation), 0);
    // Drops the thread's reference; after a cancel this is the last one and frees the job.
    thumbs_free_scan_result(job);
    return 0;
}
