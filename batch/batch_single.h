// The viewer's own rename (F2, dialog 210) and delete (to the recycle bin)
// of the shown file.
#pragma once
#include <windows.h>
#include <shellapi.h>

#include <cstddef>

namespace Gdiplus {
class GpImage;
}

// Dialog 210's parameter.
struct RenameSingleParam {
    const wchar_t* old_path;
    wchar_t* new_path;        // out: the new full path after a rename
    size_t capacity;          // of new_path, FILE_PATH_CAPACITY
    Gdiplus::GpImage** image; // the shown image, detached before the move; may be null
};

// Command 1033: renames the shown file through dialog 210; the viewer, its
// undo and redo lists, the capture path, the catalog and the thumbnail
// browser follow.
void batch_rename_shown_image(void);

// Dialog 210: IDOK after a rename, -1 otherwise.
INT_PTR CALLBACK batch_rename_single_dlg_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

// Command 1003: asks (unless Shift is held), then moves the shown file to the
// recycle bin. Where no recycle bin takes it, the system asks before deleting
// for good, and No keeps the file.
void batch_delete_to_recycle_bin(void);

// The flags of that delete: FOF_ALLOWUNDO | FOF_NOCONFIRMATION |
// FOF_NOERRORUI | FOF_SILENT | FOF_WANTNUKEWARNING.
FILEOP_FLAGS batch_delete_flags(void);

// Test seams: the shell's delete (SHFileOperationW), and whether Shift is
// held. Null restores the system's.
typedef int (*BatchDeleteFn)(SHFILEOPSTRUCTW* operation);
void batch_set_delete_function(BatchDeleteFn fn);
typedef bool (*BatchShiftFn)(void);
void batch_set_shift_function(BatchShiftFn fn);
