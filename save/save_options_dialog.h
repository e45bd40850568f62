// Dialog 211: quality and lossless of a save as WebP, AVIF or HEIC.
//
//   SaveOptions options = {80, 0, ENCODE_KIND_HEIC};
//   if (encode_save_options_dialog(owner, instance, &options)) ... save with options
#pragma once
#include <windows.h>

#include <cstdint>

#include "save/encode_library.h"

// Dialog procedure; WM_INITDIALOG's parameter is the SaveOptions to edit,
// which OK overwrites. The quality must be a number 1..100, else a message
// and the dialog stays.
INT_PTR CALLBACK encode_save_options_dlg_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

// Shows the dialog (through ui_modal_dialog_box); true when the user chose
// Save, with *options updated.
bool encode_save_options_dialog(HWND owner, HINSTANCE instance, SaveOptions* options);
