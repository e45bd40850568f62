// Batch rename on the real disk: the file operations behind the transaction
// (batch/batch_rename_plan.h), the journal file in the data folder, the run
// behind the wait dialog, the recovery list, and the recovery of journals
// left by a run that never ended.
#pragma once
#include <windows.h>

#include <cstdint>

#include "batch/batch_rename_plan.h"
#include "core/file_io.h"

// Context of the disk operations of one run or recovery.
struct RenameDisk {
    wchar_t folder[FILE_PATH_CAPACITY];        // where journals live
    wchar_t journal_path[FILE_PATH_CAPACITY];  // empty until written
    HANDLE journal;                            // held (no delete sharing) until removed
};

// Fills ops with the disk operations on disk (folder set by the caller):
// MoveFileExW with MOVEFILE_WRITE_THROUGH only, file_get_identity,
// GetFileAttributesW, and the journal "Velisk_Umbenennung_<pid>_<tick>.vlrj"
// created new, written, flushed and held open. Then the test hook, when set,
// may replace any of them.
void batch_rename_disk_ops(RenameDisk* disk, RenameOps* ops);

// Closes a journal still held (a run whose rollback was incomplete): the
// file stays for the recovery.
void batch_rename_disk_release(RenameDisk* disk);

// Test seam: called with the filled table; may wrap or replace entries.
typedef void (*RenameOpsHook)(RenameOps* ops);
void batch_rename_set_ops_hook(RenameOpsHook hook);

// The folder where journals are kept: the data folder; a test's own folder
// when set (null restores the data folder).
void batch_rename_set_journal_folder(const wchar_t* folder);
bool batch_rename_journal_folder(wchar_t* out);

// Builds the run's items: original = a copy of paths[i], target = a copy of
// targets[i], temporary = ".vlrename-<pid>-<tick>-<i>.tmp" in the file's
// folder, current = original. False (nothing allocated) without memory.
bool batch_rename_make_items(const wchar_t* const* paths, const wchar_t* const* targets,
                             const FileIdentity* identities, uint32_t count, RenameItem** items);

FileIdentity batch_rename_file_identity(const BatchFileId& id);
BatchFileId batch_rename_batch_id(const FileIdentity& id);

// The work function of the wait dialog: argument is a RenameJob.
DWORD batch_rename_work(void* job);

// Runs the items behind the wait dialog "Dateien umbenennen" with the disk
// operations. Returns the job's result (1, 0, -1); 0 also when the wait
// dialog could not run. A -1 leaves the journal in the journal folder and
// writes the recovery list (batch_rename_write_recovery_list), which the
// recovery then does not write again; list_path (FILE_PATH_CAPACITY units,
// may be null) gets its path, empty when none was written.
int batch_rename_run_items(HWND owner, HINSTANCE instance, RenameItem* items, uint32_t count,
                           wchar_t* list_path = nullptr);

// Writes the recovery list "Velisk_Umbenennung_Wiederherstellung_<tick>.txt"
// (created new) into the folder of the first item's original path; true when
// written completely and flushed. out_path (FILE_PATH_CAPACITY units, may be
// null) gets its path.
bool batch_rename_write_recovery_list(const RenameItem* items, uint32_t count, wchar_t* out_path);

// What a recovery found, per journal.
struct RenameRecoveryReport {
    uint32_t restored;    // journals rolled back completely (and removed)
    uint32_t unfinished;  // journals whose files could not all be put back (kept, list written once)
    uint32_t damaged;     // unreadable journals (kept, nothing moved)
    uint32_t skipped;     // journals a running process still holds
    uint32_t ended;       // unfinished journals the user gave up (removed, files left where they are)
};

// Rolls back every journal in the journal folder that no process holds open.
// A journal without its end mark was cut before the first move: it is
// removed. A journal whose files cannot all be put back (one deleted, a
// drive gone) stays for the next try; its recovery list is written the
// first time only. Fills report (may be null). With show, asks about each
// unfinished journal whether to give it up (Yes removes it and leaves every
// file where it is) and says what else it did, in message boxes owned by
// owner.
void batch_rename_recover(HWND owner, bool show, RenameRecoveryReport* report);
