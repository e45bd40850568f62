// Message boxes and modal dialogs with a test hook.
//
// A modal box would block an automated run, so every message box of the
// program goes through ui_modal_message_box and every modal dialog through
// ui_modal_dialog_box.
//
// Message boxes: two ways to answer them without a person:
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

// Modal dialogs from resources.
//
// The dialog hook is called on the dialog's thread once the dialog procedure
// has handled WM_INITDIALOG (so the dialog's controls, texts and any worker
// it starts exist), before the modal loop shows it. From there a test may
// end the dialog at once (EndDialog), change its controls, or hand the
// window to a driver thread that waits, reads texts (WM_GETTEXT) and posts
// clicks while the modal loop runs:
//
//   HWND shown = nullptr;   // in the test: an std::atomic<HWND> and a driver thread
//   ui_modal_set_dialog_hook([](void* c, HWND d) { *static_cast<HWND*>(c) = d; }, &shown);
//   ...code under test calls ui_modal_dialog_box...
//   ui_modal_set_dialog_hook(nullptr, nullptr);
//
// The hook is called for every dialog of every thread that goes through
// ui_modal_dialog_box, nested ones included; it must not block, because the
// dialog's messages wait for it.
//
// A started Velisk.exe shows its dialogs for real: a test finds them with
// gui_wait_window(process, L"#32770", caption, time-out) and drives them with
// gui_dialog_item_text and gui_click_dialog_button (tests/support/gui_driver.h).
typedef void (*UiModalDialogHook)(void* context, HWND dialog);

// Installs (or with null removes) the dialog hook. Not thread-safe: tests set
// it before the code under test runs; each dialog uses the hook that was
// installed when it was started.
void ui_modal_set_dialog_hook(UiModalDialogHook hook, void* context);

// DialogBoxParamW(instance, template_name, owner, proc, param) with the hook
// above; same result (-1 when the dialog could not be created). `proc` sees
// every message of the dialog, WM_INITDIALOG with `param`.
INT_PTR ui_modal_dialog_box(HINSTANCE instance, const wchar_t* template_name, HWND owner, DLGPROC proc,
                            LPARAM param);
