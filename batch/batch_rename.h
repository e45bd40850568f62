// Batch rename (dialog 231): a pattern with {name} and {n}, search and
// replace inside the old name, a live preview with conflicts, and the run as
// one transaction that rolls back on any failure (batch/batch_rename_plan.h).
// The last successful run can be undone.
#pragma once
#include <windows.h>

#include <cstdint>

#include "core/file_io.h"

struct RenameSession {
    HWND dialog;
    HWND list;
    HINSTANCE instance;
    wchar_t** files;        // full paths, heap strings; follow their files
    uint32_t count;
    wchar_t** new_paths;    // the preview's, null entries for invalid names
    int* status;            // RenameRowStatus per file
    wchar_t** undo_paths;   // originals of the last successful run, or null
    FileIdentity* identities;  // taken when the files were chosen
    int valid;
    int running;
    int blocked;            // an incomplete rollback: only closing remains
    const wchar_t* start_folder;
};

// Opens dialog 231 for paths (copied); with path_count 0 the files come from
// an open dialog starting in start_folder. First rolls back what an
// interrupted earlier run left (batch_rename_recover).
void batch_rename_open(HWND owner, HINSTANCE instance, const wchar_t* start_folder, const wchar_t* const* paths,
                       uint32_t path_count);

INT_PTR CALLBACK batch_rename_dlg_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

// Rebuilds the preview and the list (nothing while a run is in progress).
void batch_rename_refresh(RenameSession* session);
void batch_rename_preview(RenameSession* session);

// Runs the preview's new names (undo 0) or the undo names (undo 1).
void batch_rename_run(RenameSession* session, int undo);
