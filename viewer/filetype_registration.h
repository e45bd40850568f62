// Per-user file-type registration: reading which types are Velisk's now and
// writing the registration plan (viewer/filetype_registration_rules.h) below
// HKEY_CURRENT_USER through the settings store. Windows' default-apps page,
// not Velisk, then lets the user choose the default application.
#pragma once
#include <windows.h>

#include "viewer/filetype_registration_rules.h"

// The box states (indexed like filetype_boxes()) from what the registry
// holds now.
void filetype_read_boxes(bool* boxes);

// Steps after the dialog's own checks: program path, the plan for `boxes`
// and `video_checked`, VideoOpenWith, the shell's association notice and the
// default-apps page (with its fallback message). Shows the failure message
// with the Win32 code and returns false when a step failed; values written
// before it stay.
bool filetype_register(HWND owner, const bool* boxes, bool video_checked);

// Shows the registration failure message with `error`.
void filetype_report_failure(HWND owner, DWORD error);

// Tests only: a writer used instead of the settings store (null: the store
// again).
void filetype_registration_set_writer_for_test(const RegWriter* writer);
