#include "core/ui_wait_dialog.h"

#include "core/ui_modal.h"
#include "core/ui_text.h"
#include "resources/resource_ids.h"

namespace {

constexpr UINT_PTR kPollTimer = 1;
constexpr UINT kPollMs = 50;
constexpr size_t kCounterChars = 160;

bool worker_ended(const ProgressJob* job) { return WaitForSingleObject(job->thread, 0) == WAIT_OBJECT_0; }

void cancel_job(ProgressJob* job)
{
    job->cancel->exchange(1);
    if (job->on_cancel)
        job->on_cancel();
}

void end_with_ok(HWND dialog)
{
    KillTimer(dialog, kPollTimer);
    EndDialog(dialog, IDOK);
}

void wait_on_init(HWND dialog, ProgressJob* job)
{
    SetWindowLongPtrW(dialog, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(job));
    if (job->title)
        ui_set_window_text_tr(dialog, job->title);
    // The worker posts to job->dialog, so it is recorded before the start.
    job->dialog = dialog;
    job->thread = CreateThread(nullptr, 0, ui_wait_work_thread, job, 0, nullptr);
    if (!job->thread) {
        EndDialog(dialog, 0);
        return;
    }
    // Without the timer the dialog cannot notice a lost finish message;
    // cancel so the work ends soon and its 0x8208 closes the dialog.
    if (!SetTimer(dialog, kPollTimer, kPollMs, nullptr))
        cancel_job(job);
}

void wait_on_timer(HWND dialog, ProgressJob* job)
{
    if (job->done && !util_flag_test(job->cancel)) {
        wchar_t text[kCounterChars];
        ui_snformat_tr(text, kCounterChars, L"Bilder verarbeiten: %ld / %u", static_cast<long>(job->done->load()),
                       static_cast<unsigned>(job->total));
        SetDlgItemTextW(dialog, IDC_WAIT_TEXT, text);
    }
    // Also covers a finish message that never arrived.
    if (worker_ended(job))
        end_with_ok(dialog);
}

void wait_on_cancel(HWND dialog, ProgressJob* job)
{
    cancel_job(job);
    EnableWindow(GetDlgItem(dialog, IDCANCEL), FALSE);
    ui_set_dlg_item_text_tr(dialog, IDC_WAIT_TEXT, L"Wird abgebrochen. Bitte warten...");
}

}  // namespace

DWORD WINAPI ui_wait_work_thread(void* parameter)
{
    ProgressJob* job = static_cast<ProgressJob*>(parameter);
    const DWORD result = job->work(job->argument);
    PostMessageW(job->dialog, kUiMsgWaitJobDone, 0, 0);
    return result;
}

INT_PTR CALLBACK ui_wait_dlg_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_INITDIALOG) {
        wait_on_init(dialog, reinterpret_cast<ProgressJob*>(lparam));
        return TRUE;
    }
    ProgressJob* job = reinterpret_cast<ProgressJob*>(GetWindowLongPtrW(dialog, GWLP_USERDATA));
    if (!job)
        return FALSE;
    switch (message) {
    case kUiMsgWaitJobDone:
        end_with_ok(dialog);
        return TRUE;
    case WM_TIMER:
        if (wparam != kPollTimer)
            return FALSE;
        wait_on_timer(dialog, job);
        return TRUE;
    case WM_CLOSE:
        wait_on_cancel(dialog, job);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wparam) != IDCANCEL)
            return FALSE;
        wait_on_cancel(dialog, job);
        return TRUE;
    default:
        return FALSE;
    }
}

int ui_run_with_progress(HWND owner, HINSTANCE instance, const wchar_t* title, UiProgressWork work,
                         void* argument, CancelFlag* cancel, UiCancelCallback on_cancel,
                         const std::atomic<std::int32_t>* done, std::uint32_t total)
{
    CancelFlag own_cancel{0};
    ProgressJob job = {nullptr, work, argument, cancel ? cancel : &own_cancel, on_cancel, title, nullptr, done,
                       total};
    job.cancel->exchange(0);

    const INT_PTR end = ui_modal_dialog_box(instance, MAKEINTRESOURCEW(IDD_WAIT), owner, ui_wait_dlg_proc,
                                            reinterpret_cast<LPARAM>(&job));
    if (job.thread) {
        // The worker posts its finish message just before it returns, so
        // after a normal end the thread may still be running: then it only
        // needs waiting for. Cancelling it would mark a finished job as
        // cancelled (and a callback such as ui_cancel_request would leave
        // g_cancel set). Only a dialog that ended while the work ran - it
        // could not stay - needs the work stopped.
        if (end != IDOK && !worker_ended(&job))
            cancel_job(&job);
        WaitForSingleObject(job.thread, INFINITE);
        CloseHandle(job.thread);
    }
    return end == IDOK ? 1 : 0;
}

int ui_run_with_progress_simple(HWND owner, HINSTANCE instance, const wchar_t* title, UiProgressWork work,
                                void* argument, CancelFlag* cancel, UiCancelCallback on_cancel)
{
    return ui_run_with_progress(owner, instance, title, work, argument, cancel, on_cancel, nullptr, 0);
}
