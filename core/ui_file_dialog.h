// Open and save dialogs in the interface language. The common dialog shows
// the filter descriptions and the title it is given, so they are translated
// on a copy of the caller's record; patterns stay as they are.
#pragma once
#include <windows.h>
#include <commdlg.h>

#include <cstdint>

// GetOpenFileNameW, or with save GetSaveFileNameW, on a copy of dialog whose
// filter descriptions (looked up in the text table wherever they are stored)
// and title (through ui_tr: program literals only) are translated. Afterwards
// nFilterIndex, Flags, nFileOffset and nFileExtension are copied back (the
// chosen name is already in the caller's lpstrFile). 0 without a dialog when
// the translated filter cannot be allocated; otherwise the dialog's result.
BOOL ui_file_dialog(OPENFILENAMEW* dialog, int save);

// Test hook: when set, it is called with the translated copy in place of the
// common dialog (which would block an automated run) and its answer is the
// dialog's result; it may fill the copy's output fields. Null removes it.
typedef BOOL (*UiFileDialogHook)(void* context, OPENFILENAMEW* translated, int save);
void ui_file_dialog_set_hook(UiFileDialogHook hook, void* context);

// An open dialog that starts from the path in the dialog control `field` of
// `dialog` and puts the chosen file there (`units` the longest path taken).
// `title` may be null; `flags` are the OFN_ flags. 1 when a file was chosen.
int ui_file_dialog_pick_into(HWND dialog, int field, uint32_t units, const wchar_t* filter, const wchar_t* title,
                             DWORD flags);

// A save dialog that proposes `source` with its extension replaced by
// `suffix` (file_replace_extension; nothing proposed when that fails), asks
// before overwriting, wants an existing folder, leaves the current folder
// alone and returns no read-only file. `target` holds `units` characters
// and receives the chosen path. 1 when a path was chosen.
int ui_file_dialog_save_proposed(HWND owner, const wchar_t* source, const wchar_t* suffix, const wchar_t* filter,
                                 const wchar_t* default_extension, const wchar_t* title, wchar_t* target,
                                 uint32_t units);
