// Tags and albums applied to the files the tag editor was opened for, on a
// worker thread: the catalog entry first, then, for JPEG files and tags
// (never albums), the file's XMP keywords through a temporary file that
// replaces the original (ReplaceFileW, which keeps the photo's alternate
// data streams and access list; a move only where replacing cannot be
// used), and only when the original is provably unchanged since it was
// read. A file that cannot be rewritten keeps its bytes and gets its
// catalog references back.
//
//   job->tag = index; job->add = 1; wcscpy(job->name, L"Urlaub");   // the editor fills these
//   job->thread = CreateThread(nullptr, 0, catalog_tag_save_thread, job, 0, nullptr);
//   ...0x823E (CATALOG_MSG_TAG_SAVE_DONE) arrives at job->dialog; WaitForSingleObject, CloseHandle...
#pragma once
#include <windows.h>

#include <cstdint>

enum : UINT { CATALOG_MSG_TAG_SAVE_DONE = 0x823E };

// Points of one file's rewrite at which the seam is asked to go on.
enum CatalogTagPoint : int {
    CATALOG_TAG_AT_TEMP_CREATED = 0,  // the temporary file exists, empty
    CATALOG_TAG_AT_MID_COPY,          // the head and the new XMP are written, the image data not yet
    CATALOG_TAG_AT_FLUSHED,           // the temporary file is complete, flushed and closed
    CATALOG_TAG_AT_BEFORE_MOVE,       // the identity check passed; the replacement comes next
    CATALOG_TAG_AT_AFTER_MOVE,        // the new file is in place (replaced or moved)
    CATALOG_TAG_POINT_COUNT
};

// The seam of the rewrite, so that tests can fail it or end the process at
// each point, and fail the replacement and the move as Windows can.
struct CatalogTagFileCalls {
    void* context;
    // FALSE stops the rewrite at this point as a failure (ERROR_CANCELLED).
    BOOL (*at_point)(void* context, int point);
    // MoveFileExW
    BOOL (*move)(void* context, const wchar_t* from, const wchar_t* to, DWORD flags);
    // ReplaceFileW(target, replacement, no backup, no flags); the error
    // through SetLastError.
    BOOL (*replace)(void* context, const wchar_t* target, const wchar_t* replacement);
};
const CatalogTagFileCalls* catalog_tag_system_file_calls(void);
// Tests only: the calls of jobs whose `calls` is null (null: the system's).
void catalog_tag_use_file_calls_for_test(const CatalogTagFileCalls* calls);

enum : int { CATALOG_TAG_PATH_MAX = 1023 };

// One run of the tag-save thread. The editor owns it; the thread writes the
// counters and the first error, and while it runs only `stop` and `done`
// are shared (both atomic).
struct TagSaveJob {
    const wchar_t* const* paths;  // the selected files (owned by the editor)
    uint32_t count;
    int album_mode;
    uint32_t tag;       // set before the thread starts
    int add;            // 1 add, 0 remove
    wchar_t name[256];  // the tag's name
    volatile LONG stop;  // set by the editor; seen before each file
    volatile LONG done;  // files finished
    uint32_t saved, already, catalog_only, errors;
    DWORD first_error;
    wchar_t first_error_path[CATALOG_TAG_PATH_MAX + 1];
    int catalog_save_failed;
    int catalog_changed;
    HWND dialog;  // receives CATALOG_MSG_TAG_SAVE_DONE (may be null)
    HANDLE thread;
    const CatalogTagFileCalls* calls;  // null: the system's (or the tests')
};

// Resets progress, counters, first error, flags and the stop request.
void catalog_tag_job_reset(TagSaveJob* job);

// The thread procedure; posts CATALOG_MSG_TAG_SAVE_DONE to job->dialog at
// its end.
DWORD WINAPI catalog_tag_save_thread(void* job);

// Rewrites one JPEG's XMP keywords: 1 saved, 2 already so (file untouched),
// 0 failed with the Windows error in *error, and then the file is as it
// was and no temporary file of this run is left. One exception: when
// ReplaceFileW failed after the original had gone and the move that
// follows failed too, the new photo stays under its temporary name beside
// it. tag is UTF-8.
int catalog_tag_write_jpeg(const wchar_t* path, const char* tag, size_t tag_length, int add,
                           const CatalogTagFileCalls* calls, DWORD* error);

// The name is one of ".jpg", ".jpeg" or ".jpe", in any letter case.
bool catalog_tag_is_jpeg_name(const wchar_t* path);
