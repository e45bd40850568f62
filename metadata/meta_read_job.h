// The metadata dialog's reader: one job per opening, read on a thread of
// its own over a read-only mapping of the file, which stays mapped while the
// dialog is open (the EXIF preview reads from it).
//
//   MetaReadJob* job = meta_read_job_create(dialog, instance, path);  // reference 1: the opener
//   if (!meta_read_job_start(job)) ... show the error (job->error) ...
//   ... timer: if (meta_read_job_finished(job)) use job->list, job->ok, job->error ...
//   meta_unmap_view(job);  // the opener's release; the last release frees
#pragma once

#include <cstdint>

#include <windows.h>

#include "metadata/meta_list.h"

enum : uint64_t { META_MAX_FILE_BYTES = 1073741824ull };  // 1 GiB

struct MetaReadJob {
    HWND owner;
    HINSTANCE instance;
    wchar_t path[32768];
    HANDLE file;     // INVALID_HANDLE_VALUE when not open
    HANDLE mapping;
    HANDLE thread;
    const uint8_t* view;
    uint64_t file_size;
    MetaList list;
    LONG loaded;  // set by the dialog when it has taken the result
    LONG busy;    // set while reading
    LONG ok;      // set by the thread when the file was mapped and parsed
    DWORD error;  // Windows error code of a failed open, size or mapping
    volatile LONG references;
    volatile LONG finished;  // the thread's last write to the job
};

// A zero-filled job for path (cut to 32767 units) with one reference, the
// opener's; null when out of memory.
MetaReadJob* meta_read_job_create(HWND owner, HINSTANCE instance, const wchar_t* path);

// Raises the references to 2, sets busy and starts the reader thread. When
// the thread cannot start, its reference is released here, busy cleared,
// error set, and the answer is false; the opener still holds its reference.
bool meta_read_job_start(MetaReadJob* job);

// True once the thread has set finished (read with a compare-exchange, so
// the list it wrote is visible).
bool meta_read_job_finished(MetaReadJob* job);

// The thread procedure: open, size check (0 bytes or above 1 GiB give
// ERROR_FILE_TOO_LARGE), map, meta_read_container, the ISO BMFF read, ok;
// then finished and the thread's release.
DWORD WINAPI meta_read_thread(void* job);

// Releases one reference; the last closes the thread handle, frees the
// list, unmaps the view, closes the mapping and the file and frees the job.
void meta_unmap_view(MetaReadJob* job);

// The EXIF, XMP and ICC items of an HEIF/AVIF file through libavif (parse
// only, no image decoded), for files of 1 byte to 1 GiB.
void meta_read_isobmff(MetaList* list, const uint8_t* data, uint64_t size);

// Jobs not yet freed in this process (a seam for the leak test).
LONG meta_read_job_live_count();
