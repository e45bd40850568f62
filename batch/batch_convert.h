// Batch conversion's engine: the file list (files and folders), and the
// workers that load, orient, resize, encode and write each entry without
// ever overwriting an existing file. Dialog 215 drives it; the thumbnail
// browser hands it its selection.
//
//   BatchJob* job = batch_job_create(L"D:\\out");
//   batch_add_file(job, L"C:\\in\\a.jpg");
//   job->format = BATCH_FORMAT_WEBP; ...
//   batch_convert_start(job);    // workers run
//   batch_convert_wait(job);     // all ended; each item has its state and text
//   batch_job_free(job);
#pragma once
#include <windows.h>

#include <atomic>
#include <cstdint>

#include "batch/batch_convert_rules.h"
#include "core/cancel_flag.h"
#include "core/file_path.h"
#include "image/image_resample.h"

enum BatchItemState {
    BATCH_PENDING = 0,
    BATCH_RUNNING = 1,
    BATCH_SAVED = 2,
    BATCH_SKIPPED = 3,
    BATCH_ERROR = 4,
    BATCH_CANCELLED = 5,
};

struct BatchItem {
    wchar_t* source;    // full path, heap
    wchar_t* saved_as;  // heap or null
    wchar_t status[128];
    const wchar_t* status_literal;  // the program text status was copied from (for translation)
    int32_t state;      // BatchItemState; atomic access (std::atomic_ref)
    int32_t last_shown;
};

enum { BATCH_MAX_WORKERS = 8 };

struct BatchJob {
    HWND dialog;
    HINSTANCE instance;
    BatchItem* items;
    uint32_t count, capacity;
    HANDLE workers[BATCH_MAX_WORKERS];
    int32_t worker_count;
    std::atomic<int32_t> next_index;
    std::atomic<int32_t> done_count;
    CancelFlag cancel;
    int32_t running;
    int32_t close_requested;
    int32_t resize_on;
    int32_t format;         // BatchFormat
    int32_t quality;        // 1..100
    int32_t lossless;
    int32_t conflict_mode;  // 0 skip, 1 new name
    int32_t parallel;       // 1..8
    int32_t avif_threads;
    uint32_t background;    // 0xFFFFFFFF
    ResizeOptions resize;
    wchar_t target_folder[FILE_PATH_CAPACITY];
    wchar_t suffix[65];
};

// A zero-initialised job with the defaults (PNG, quality 90, new names for
// existing targets, one worker, white background, resize to fit 1280 x 1280
// with Lanczos-3 shrinking only, suffix "_neu") and target_folder; null
// without memory.
BatchJob* batch_job_create(const wchar_t* target_folder);
void batch_job_free(BatchJob* job);

// 1 added, 0 ignored (no full path, not one of the readable extensions, no
// such file, a folder), -1 the list is full (100,000) or out of memory.
int batch_add_file(BatchJob* job, const wchar_t* path);

// Adds the folder's files (and with recurse its subfolders' files, never
// through a reparse point, never into excluded_folder, at most 32 levels
// below). 1 complete, 0 a folder could not be listed or the list is full.
int batch_add_folder(BatchJob* job, const wchar_t* folder, int recurse, int depth, const wchar_t* excluded_folder);

// Sorts the list by path and drops duplicates (ignoring case).
void batch_sort_items(BatchJob* job);

// The output path of source with number (1: plain, else "_<n>").
bool batch_target_name(const BatchJob* job, const wchar_t* source, uint32_t number, wchar_t* out);

// Resets every entry and starts min(parallel, 8) workers; 1 when at least
// one started.
int batch_convert_start(BatchJob* job);

// Waits for every worker and closes them.
void batch_convert_wait(BatchJob* job);

// Raises the job's and the global cancel flag.
void batch_convert_request_cancel(BatchJob* job);

// The worker: takes entries by fetch-and-add until none is left or the job
// is cancelled.
DWORD WINAPI batch_convert_thread(void* job);

// The state of entry i, read atomically.
int32_t batch_item_state(BatchJob* job, uint32_t i);

// Test seam: replaces the encoding of one image into a stream (null restores
// the encoders). Answers true on success.
typedef bool (*BatchEncodeFn)(BatchJob* job, void* image, IStream* stream);
void batch_set_encode_function(BatchEncodeFn fn);

// Dialog 215 for the files of paths (the browser's selection; may be none),
// with the target folder "Velisk_Batch" in folder. Waits for running workers
// before it returns.
void batch_convert_open(HWND owner, HINSTANCE instance, const wchar_t* folder, const wchar_t* const* paths,
                        uint32_t path_count);

INT_PTR CALLBACK batch_convert_dlg_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

// Timer 1 (every 150 ms): the ended workers, the changed rows, the counts.
void batch_convert_progress(BatchJob* job);
// After every list change: sorted, without duplicates, shown again.
void batch_convert_status(BatchJob* job);
void batch_convert_enable_options(BatchJob* job, int enable);
void batch_enable_group(HWND dialog);
void batch_convert_cancel(BatchJob* job);
bool batch_choose_folder(HWND owner, wchar_t* path_out);
