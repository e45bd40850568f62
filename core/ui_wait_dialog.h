// Wait dialog: runs a job on a worker thread behind a small modal dialog
// ("Bitte warten") with Cancel and an optional done/total counter.
//
//   struct ResizeJob { CancelFlag cancel; ...inputs and results... };
//   DWORD resize_work(void* argument);       // polls util_flag_test(&job->cancel)
//
//   ResizeJob job = {};
//   if (!ui_run_with_progress_simple(owner, instance, L"Bildgröße ändern", resize_work, &job,
//                                    &job.cancel, nullptr) || util_flag_test(&job.cancel))
//       ...not done: the dialog failed or the user cancelled...
//   ...read the results the work left in job...
//
// Cancelling is cooperative: Cancel (the button, Esc or closing the dialog)
// sets the job's cancel flag and calls the cancel callback; the dialog stays
// until the work function has returned. The wait dialog reports no errors of
// its own work: the work leaves its results in its argument.
//
// Dialog 209 must be in `instance`'s resources (resources/dialogs/wait_dialog.rc).
// The dialog goes through ui_modal_dialog_box, so tests reach it with the
// modal-dialog hook (core/ui_modal.h).
#pragma once
#include <windows.h>

#include <cstdint>

#include "core/cancel_flag.h"

// Posted by the worker to the dialog when the work function has returned;
// wParam and lParam 0.
constexpr UINT kUiMsgWaitJobDone = WM_APP + 0x208;

// The work: runs on the worker thread (a thread that uses COM enters a
// multi-threaded apartment itself); its result is the thread's exit code.
typedef DWORD (*UiProgressWork)(void* argument);

// Called on the user-interface thread every time the job is cancelled.
typedef std::int32_t (*UiCancelCallback)();

// One run of the wait dialog; lives on ui_run_with_progress's stack.
struct ProgressJob {
    HANDLE thread;              // the worker; null until started
    UiProgressWork work;
    void* argument;
    CancelFlag* cancel;         // the job's cancel flag
    UiCancelCallback on_cancel; // optional
    const wchar_t* title;       // program literal, translated when shown
    HWND dialog;                // set when the dialog initialises
    const std::atomic<std::int32_t>* done;  // optional done counter
    std::uint32_t total;        // for the counter text
};

// Clears *cancel, runs `work(argument)` on a worker thread behind the modal
// dialog 209 owned by `owner`, and returns only after the worker has ended.
// Result 1 when the dialog ended normally - the work returned, cancelled or
// not - else 0: the dialog could not be created (nothing ran) or the worker
// could not be started (nothing ran), or the dialog ended some other way
// while the work ran (then the job is cancelled and awaited before the
// return). `cancel` may be null (a flag of the call's own is used);
// `on_cancel` and `done` may be null. With `done`, the dialog shows
// "Bilder verarbeiten: done / total" every 50 ms until the job is cancelled.
int ui_run_with_progress(HWND owner, HINSTANCE instance, const wchar_t* title, UiProgressWork work,
                         void* argument, CancelFlag* cancel, UiCancelCallback on_cancel,
                         const std::atomic<std::int32_t>* done, std::uint32_t total);

// ui_run_with_progress without a counter.
int ui_run_with_progress_simple(HWND owner, HINSTANCE instance, const wchar_t* title, UiProgressWork work,
                                void* argument, CancelFlag* cancel, UiCancelCallback on_cancel);

// The dialog procedure (WM_INITDIALOG's parameter is the ProgressJob) and the
// worker's thread function (its parameter is the ProgressJob).
INT_PTR CALLBACK ui_wait_dlg_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
DWORD WINAPI ui_wait_work_thread(void* job);
