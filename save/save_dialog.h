// The save dialog of the viewer's Save and Save as: remembers the last
// folder and format (SaveFolder, SaveFormat), proposes a name, keeps the
// typed extension in step with the chosen file type, and decides the format
// by the extension of the chosen name.
//
//   wchar_t path[ENCODE_SAVE_PATH_UNITS];
//   int format = encode_save_as_dialog(owner, kind, page, 0, g_viewer.path, path);
//   if (format) encode_save_image(owner, instance, path, image, format);
#pragma once
#include <windows.h>

#include <cstdint>

// Shows the dialog (through ui_file_dialog, so its test hook answers it).
// document_kind and page_index describe the shown document (viewer kinds: 1
// and 4 icons, 2 and 3 pages, 0 other); shown_path is the shown file's path
// (null or empty when the image has no file). Returns the chosen format 1..8
// with the chosen name in path_out (ENCODE_SAVE_PATH_UNITS units), or 0 when
// nothing is to be saved: cancelled, no proposal possible, or an extension
// that names no save format (after telling the user so). On success the
// folder and format are remembered.
int encode_save_as_dialog(HWND owner, int32_t document_kind, uint32_t page_index, int save_in_place,
                          const wchar_t* shown_path, wchar_t* path_out);

// Hook procedure of the dialog: on a change of the file type it sets the
// default extension and rewrites the typed name's extension.
UINT_PTR CALLBACK encode_save_dialog_hook(HWND hook_window, UINT message, WPARAM wparam, LPARAM lparam);

// The hook's worker: `dialog` is the explorer dialog (the hook window's
// parent), format 1..8.
void encode_save_dialog_set_extension(HWND dialog, int format);
