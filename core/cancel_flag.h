// Cancel flags: 32-bit words that one thread raises and another polls.
//
// g_cancel is the process-wide flag for code that has no flag of its own
// (the encoders, the PNG optimiser's deflate loop). The operation that is
// about to poll it clears it first; Cancel buttons raise it, directly or as
// the cancel callback of a wait-dialog job:
//
//   ui_cancel_clear();
//   ui_run_with_progress_simple(owner, instance, L"Bild speichern", save_work, &job, &job.cancel,
//                               ui_cancel_request);
//   ui_cancel_clear();
//
// Jobs poll their own flag with util_flag_test. Every access is atomic and no
// lock is taken, so any thread may call these functions at any time.
#pragma once
#include <atomic>
#include <cstdint>

using CancelFlag = std::atomic<std::int32_t>;

extern CancelFlag g_cancel;

// Sets g_cancel to 1; returns its previous value. Its type fits
// UiCancelCallback (core/ui_wait_dialog.h), so it serves as the cancel
// callback of jobs whose work polls g_cancel.
std::int32_t ui_cancel_request();

// 1 when g_cancel is set, else 0.
int ui_cancel_requested();

// Sets g_cancel to 0; returns its previous value.
std::int32_t ui_cancel_clear();

// 1 when *flag is non-zero, else 0. A null flag reads as clear.
int util_flag_test(const CancelFlag* flag);
