// The wait dialog run in this process: the dialog resource is linked into the
// test program, the modal-dialog hook hands each dialog's window to the test,
// and a driver thread reads and clicks it while the modal loop runs.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "core/cancel_flag.h"
#include "core/ui_modal.h"
#include "core/ui_text.h"
#include "core/ui_wait_dialog.h"
#include "resources/resource_ids.h"
#include "tests/support/gui_driver.h"

namespace {

// What the hook saw, and what it does with a dialog: 0 nothing, else
// EndDialog with that code at once (a dialog that could not stay).
struct DialogWatch {
    std::atomic<HWND> dialog{nullptr};
    std::atomic<int> shown{0};
    INT_PTR end_at_once = 0;
};

void watch_dialog(void* context, HWND dialog)
{
    DialogWatch* watch = static_cast<DialogWatch*>(context);
    watch->dialog = dialog;
    ++watch->shown;
    if (watch->end_at_once)
        EndDialog(dialog, watch->end_at_once);
}

std::atomic<int> g_callbacks;

// A cancel callback that also raises g_cancel, as the encoders' jobs do.
std::int32_t count_and_request()
{
    ++g_callbacks;
    return ui_cancel_request();
}

bool wait_until(DWORD timeout_ms, auto&& condition)
{
    const ULONGLONG deadline = GetTickCount64() + timeout_ms;
    while (!condition()) {
        if (GetTickCount64() > deadline)
            return false;
        Sleep(5);
    }
    return true;
}

class WaitDialog : public testing::Test {
protected:
    void SetUp() override
    {
        ui_modal_set_dialog_hook(watch_dialog, &watch);
        ui_cancel_clear();
        g_callbacks = 0;
    }
    void TearDown() override
    {
        ui_modal_set_dialog_hook(nullptr, nullptr);
        g_ui_english = 0;
        ui_cancel_clear();
    }
    DialogWatch watch;
    HINSTANCE instance = GetModuleHandleW(nullptr);
};

struct QuickJob {
    CancelFlag cancel{0};
    int runs = 0;
    int status = -1;  // what the work reports back: 1 done, 0 failed
    bool fail = false;
};

DWORD quick_work(void* argument)
{
    QuickJob* job = static_cast<QuickJob*>(argument);
    ++job->runs;
    job->status = job->fail ? 0 : 1;
    return job->fail ? 0 : 1;
}

// Instant jobs, succeeding and failing: each ends the dialog normally, and
// neither the job nor the process is left cancelled.
TEST_F(WaitDialog, InstantJobsEndUncancelled)
{
    for (int i = 0; i < 500; ++i) {
        QuickJob job;
        job.fail = i % 5 == 4;
        job.cancel = 1;  // left over from an earlier run: the call clears it
        ASSERT_EQ(ui_run_with_progress_simple(nullptr, instance, L"Bild speichern", quick_work, &job, &job.cancel,
                                              count_and_request),
                  1)
            << "job " << i;
        ASSERT_EQ(job.runs, 1) << "job " << i;
        ASSERT_EQ(job.status, job.fail ? 0 : 1) << "job " << i;
        ASSERT_EQ(job.cancel.load(), 0) << "job " << i;
        ASSERT_EQ(ui_cancel_requested(), 0) << "job " << i;
    }
    EXPECT_EQ(g_callbacks.load(), 0);
    EXPECT_EQ(watch.shown.load(), 500);
}

// A worker whose thread keeps running for a while after its work returned
// (and after it posted the finish message): the run waits for it and does
// not cancel the finished job.
std::atomic<int> g_lingering_exits;

struct LingerOnExit {
    bool armed = false;
    ~LingerOnExit()
    {
        if (!armed)
            return;
        Sleep(30);
        ++g_lingering_exits;
    }
};

thread_local LingerOnExit t_linger;

DWORD lingering_work(void* argument)
{
    t_linger.armed = true;
    return quick_work(argument);
}

TEST_F(WaitDialog, FinishedWorkerStillExitingIsAwaitedNotCancelled)
{
    g_lingering_exits = 0;
    for (int i = 0; i < 20; ++i) {
        QuickJob job;
        ASSERT_EQ(ui_run_with_progress_simple(nullptr, instance, L"Bild speichern", lingering_work, &job,
                                              &job.cancel, count_and_request),
                  1);
        ASSERT_EQ(g_lingering_exits.load(), i + 1) << "returned before the worker ended";
        ASSERT_EQ(job.cancel.load(), 0) << "job " << i;
        ASSERT_EQ(ui_cancel_requested(), 0) << "job " << i;
    }
    EXPECT_EQ(g_callbacks.load(), 0);
}

// A job that counts and polls its flag; after Cancel it stays busy until the
// test releases it.
struct HeldJob {
    CancelFlag cancel{0};
    std::atomic<std::int32_t> done{3};
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<bool> finished{false};
    ~HeldJob() { CloseHandle(release); }
};

DWORD held_work(void* argument)
{
    HeldJob* job = static_cast<HeldJob*>(argument);
    while (!util_flag_test(&job->cancel))
        Sleep(1);
    WaitForSingleObject(job->release, 20000);
    job->finished = true;
    return 0;
}

TEST_F(WaitDialog, CancelDisablesButtonStopsCounterAndWaitsForWorker)
{
    g_ui_english = 1;
    HeldJob job;
    struct Seen {
        std::wstring caption, counter, after_cancel, after_count_change;
        bool button_disabled = false, second_click_refused = false, open_after_close = false;
        int callbacks_after_close = 0;
    } seen;

    std::thread driver([&] {
        if (!wait_until(10000, [&] { return watch.dialog.load() != nullptr; })) {
            job.cancel = 1;
            SetEvent(job.release);
            return;
        }
        const HWND dialog = watch.dialog;
        seen.caption = gui_window_text(dialog);
        const std::wstring expected = L"Processing images: 3 / 10";
        wait_until(5000, [&] { return gui_dialog_item_text(dialog, IDC_WAIT_TEXT) == expected; });
        seen.counter = gui_dialog_item_text(dialog, IDC_WAIT_TEXT);

        gui_click_dialog_button(dialog, IDCANCEL);
        seen.button_disabled = wait_until(5000, [&] { return !IsWindowEnabled(GetDlgItem(dialog, IDCANCEL)); });
        seen.after_cancel = gui_dialog_item_text(dialog, IDC_WAIT_TEXT);
        job.done = 5;
        Sleep(200);  // four timer ticks
        seen.after_count_change = gui_dialog_item_text(dialog, IDC_WAIT_TEXT);
        seen.second_click_refused = !gui_click_dialog_button(dialog, IDCANCEL);

        // Closing from the system menu cancels again; the dialog still waits.
        PostMessageW(dialog, WM_CLOSE, 0, 0);
        wait_until(5000, [&] { return g_callbacks.load() == 2; });
        Sleep(100);
        seen.open_after_close = IsWindow(dialog) && IsWindowVisible(dialog);
        seen.callbacks_after_close = g_callbacks.load();
        SetEvent(job.release);
    });
    const int result = ui_run_with_progress(nullptr, instance, L"PDF-Seiten zu einem Bild zusammenfügen", held_work,
                                            &job, &job.cancel, count_and_request, &job.done, 10);
    driver.join();

    EXPECT_EQ(result, 1);
    EXPECT_TRUE(job.finished.load()) << "returned before the worker ended";
    EXPECT_EQ(seen.caption, L"Join PDF pages into one image");
    EXPECT_EQ(seen.counter, L"Processing images: 3 / 10");
    EXPECT_TRUE(seen.button_disabled);
    EXPECT_EQ(seen.after_cancel, L"Cancelling. Please wait...");
    EXPECT_EQ(seen.after_count_change, L"Cancelling. Please wait...");
    EXPECT_TRUE(seen.second_click_refused);
    EXPECT_TRUE(seen.open_after_close);
    EXPECT_EQ(seen.callbacks_after_close, 2);
    EXPECT_EQ(job.cancel.load(), 1);
    EXPECT_EQ(ui_cancel_requested(), 1) << "the dialog never clears g_cancel";
}

// A dialog that cannot be created runs nothing.
TEST_F(WaitDialog, MissingDialogResourceRunsNothing)
{
    const HINSTANCE no_dialogs = GetModuleHandleW(L"kernel32.dll");
    ASSERT_EQ(FindResourceW(no_dialogs, MAKEINTRESOURCEW(IDD_WAIT), MAKEINTRESOURCEW(5)), nullptr);
    QuickJob job;
    EXPECT_EQ(ui_run_with_progress_simple(nullptr, no_dialogs, L"Bild speichern", quick_work, &job, &job.cancel,
                                          count_and_request),
              0);
    EXPECT_EQ(job.runs, 0);
    EXPECT_EQ(watch.shown.load(), 0);
    EXPECT_EQ(g_callbacks.load(), 0);
    EXPECT_EQ(ui_cancel_requested(), 0);
}

// A dialog that ends while its work runs: the run cancels the job once and
// returns only after the work has ended.
TEST_F(WaitDialog, DialogEndingWhileWorkRunsCancelsAndWaits)
{
    watch.end_at_once = IDABORT;
    HeldJob job;
    SetEvent(job.release);
    EXPECT_EQ(ui_run_with_progress_simple(nullptr, instance, L"Dateien umbenennen", held_work, &job, &job.cancel,
                                          count_and_request),
              0);
    EXPECT_TRUE(job.finished.load()) << "returned before the worker ended";
    EXPECT_EQ(job.cancel.load(), 1);
    EXPECT_EQ(g_callbacks.load(), 1);
}

}  // namespace
