// The metadata dialog (207): every metadata row of the shown file as saved
// on disk, read on a worker thread (metadata/meta_read_job.h), with a
// category filter, the selected row's full value, "Alles kopieren" to the
// clipboard, a UTF-8 text export, the GPS position on a web map, and the
// ways into the JPEG metadata editor and the EXIF preview dialog.
//
//   meta_open_dialog(main_window, instance);   // command 1023
#pragma once
#include <windows.h>

#include "metadata/meta_read_job.h"
#include "save/atomic_write.h"

// Control ids of dialog 207 (resources/resource_ids.h has the same).
enum : int {
    META_DIALOG_ID = 207,
    META_ID_PATH = 3700,
    META_ID_FILTER = 3701,
    META_ID_LIST = 3702,
    META_ID_VALUE = 3703,
    META_ID_STATUS = 3704,
    META_ID_COPY = 3705,
    META_ID_EXPORT = 3706,
    META_ID_EDIT = 3707,
    META_ID_MAP = 3708,
    META_ID_PREVIEW = 3709,
    META_TIMER = 1,
};

// Entry from the viewer: the dialog for path (the shown file on disk; null
// or empty gives the information box asking for a saved file).
void meta_open_dialog(HWND owner, HINSTANCE instance, const wchar_t* path);

INT_PTR CALLBACK meta_dlg_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

// Refills the list for the chosen filter and updates the status.
void meta_fill_list(MetaReadJob* job);
// Writes the status line (metadata/meta_report.h decides it).
void meta_status_text(MetaReadJob* job);
// Places the controls for the current client size.
void meta_layout(MetaReadJob* job);

// UTF-8 into the control, with a CR put before every LF that has none;
// invalid UTF-8 shows an empty text.
void meta_set_dialog_text(HWND dialog, int control, const char* utf8);

// Error box (error icon) titled "Velisk – Metadaten".
void meta_window_title(HWND owner, const wchar_t* text);

// A new UTF-16 text (free with image_free) from strict UTF-8 (null is
// empty); null on invalid UTF-8 or no memory.
wchar_t* meta_utf8_to_wide(const char* text);

// "Text exportieren...": save dialog, refusal of the shown file, then the
// BOM and the report into a temporary file beside the target, moved over it.
void meta_save_report(MetaReadJob* job);

// 1 when path names the file open as handle (same volume serial number and
// file index); a path that cannot be opened for its attributes is not it.
int metaedit_file_identity(HANDLE open_file, const wchar_t* path);

// Test seams: the shell's "open" of the map address (Wine would start its
// browser launcher), and the file calls of the export (null: the system's).
typedef void (*MetaOpenAddressHook)(void* context, const wchar_t* address);
void meta_set_open_address_hook(MetaOpenAddressHook hook, void* context);
void meta_set_file_calls(const AtomicFileCalls* calls);

// The JPEG metadata editor on field (0 the comment, 1..21 the IPTC fields)
// and the EXIF preview dialog (230); thumbnail_offset/length locate the
// thumbnail in the mapped file (length 0: none).
void metaedit_open_dialog(MetaReadJob* job, int field);
void metathumb_open_dialog(MetaReadJob* job, uint64_t thumbnail_offset, uint64_t thumbnail_length);
