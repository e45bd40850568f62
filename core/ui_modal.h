// Message boxes and modal dialogs with a test hook.
//
// A modal box would block an automated run, so every message box of the
// program goes through ui_modal_message_box. Two ways to answer it without a
// person:
//  - in-process tests install a hook with ui_modal_set_hook;
//  - a started Velisk.exe reads answers from the file named by the environment
//    variable VELISK_MODAL_SCRIPT, one answer per line (a decimal button id
//    such as 1 = IDOK, 2 = IDCANCEL, 6 = IDYES, 7 = IDNO), and appends every
//    box it answered to "<script>.log" as "caption<TAB>text<TAB>answer".
//    When the script runs out, the box answers IDCANCEL.
#pragma once
#include <windows.h>

typedef int (*UiModalHook)(void* context, const wchar_t* caption, const wchar_t* text, UINT type);

// Installs (or with null removes) the in-process hook. Not thread-safe:
// tests set it before the code under test runs.
void ui_modal_set_hook(UiModalHook hook, void* context);

// MessageBoxW unless a hook or a script answers.
int ui_modal_message_box(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type);
