/*
 * Turns the cache's status into check-box, button and label states, and runs the delete,
 * root-change and compaction commands for the browser. The status and delete paths borrow one heap
 * block of two 32768-unit wide buffers for the status call. Root change and compaction fill a
 * zeroed heap ThumbCacheJob and hand it to run_job. run_job drops the pending thumbnail batch,
 * runs thumbcache_maintenance_task behind the wait dialog and reports a failure unless the job was
 * cancelled. Every command drops the pending batch before it touches the cache file.
 */
#include "thumbs/thumbcache_commands.h"

#include <cstdlib>
#include <cwchar>

#include "core/ui_text.h"
#include "core/ui_wait_dialog.h"
#include "thumbs/thumbcache.h"
#include "thumbs/thumbs_pool.h"
#include "viewer/viewer_state.h"

namespace {

// Shown by run_job only when the dialog ran, the job's result is 0 and its cancel flag is not set.
const wchar_t kChangeFailed[] =
    L"Der Cache konnte nicht geändert werden. Bitte Schreibrechte, freien Speicher und andere geöffnete "
    L"Velisk-Instanzen prüfen.";
const wchar_t kDeleteFailed[] =
    L"Die Cache-Datei konnte nicht gelöscht werden. Sie ist möglicherweise noch in einer anderen Velisk-Instanz "
    L"geöffnet.";

// Any nonzero checked gives BST_CHECKED; the box is enabled or disabled independently of its check
// state.
void set_check(HWND box, int checked, int enabled)
{
    SendMessageW(box, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
    EnableWindow(box, enabled ? TRUE : FALSE);
}

// Runs a maintenance job behind the wait dialog and reports a failure that
// the user did not ask for by cancelling.
bool run_job(HWND owner, HINSTANCE instance, const wchar_t* title, ThumbCacheJob* job)
{
    // The pending batch is dropped before the job starts, as the delete command does before
    // deleting.
    thumbs_drop_pending_batch();
    const int ran = ui_run_with_progress_simple(owner, instance, title, thumbcache_maintenance_task, job, &job->cancel,
                                                nullptr);
    // A cancelled job that ends with result 0 is not reported. The return is true only when the
    // dialog ran and the job reported success, so a cancel or a dialog that failed to run both
    // give false.
    if (ran && job->result == 0 && !thumbcache_is_cancelled(&job->cancel))
        ui_message_box_tr(owner, kChangeFailed, viewer_app_title(), MB_OK | MB_ICONINFORMATION);
    return ran && job->result != 0;
}

}  // namespace

void thumbcache_status_format(const ThumbCacheStatusLines* lines, wchar_t* out, size_t capacity)
{
    if (!out || capacity == 0)
        return;
    out[0] = 0;
    wchar_t first[kUiFormatMax] = L"", second[kUiFormatMax] = L"";
    if (lines->line1) {
        if (lines->line1_argument)
            ui_snformat_tr(first, kUiFormatMax, lines->line1, lines->line1_argument);
        else
            wcsncpy(first, ui_tr(lines->line1), kUiFormatMax - 1);
        // wcsncpy leaves the copy unterminated when the source fills kUiFormatMax - 1 units, so
        // the last unit is set to 0 explicitly.
        first[kUiFormatMax - 1] = 0;
    }
    if (lines->line2) {
        if (wcschr(lines->line2, L'%'))
            ui_snformat_tr(second, kUiFormatMax, lines->line2, lines->branch_mib, lines->file_mib);
        else
            wcsncpy(second, ui_tr(lines->line2), kUiFormatMax - 1);
        second[kUiFormatMax - 1] = 0;
    }
    swprintf(out, capacity, second[0] ? L"%ls\n%ls" : L"%ls", first, second);
}

// Leaves every control untouched and returns false when any control is null or a scan is running;
// this check comes before the allocation.
bool thumbcache_status_text(const ThumbCacheControls* controls, int scan_running)
{
    if (!controls || !controls->subfolders || !controls->in_folder || !controls->delete_button ||
        !controls->compact_button || !controls->status || scan_running)
        return false;
    // One block holds both 32768-unit buffers, passed as its first and second half.
    wchar_t* buffers = static_cast<wchar_t*>(malloc(2 * 32768 * sizeof(wchar_t)));
    if (!buffers)
        return false;
    ThumbCacheStatus status;
    const bool taken = thumbcache_try_get_status(&status, buffers, buffers + 32768);
    if (taken) {
        const ThumbCacheStatusLines lines = thumbcache_status_lines(&status);
        set_check(controls->subfolders, lines.subfolders_checked, lines.subfolders_enabled);
        set_check(controls->in_folder, lines.in_folder_checked, lines.in_folder_enabled);
        EnableWindow(controls->delete_button, lines.delete_enabled ? TRUE : FALSE);
        EnableWindow(controls->compact_button, lines.compact_enabled ? TRUE : FALSE);
        // Room for two formatted lines of kUiFormatMax units each, plus the line break and the
        // terminator.
        wchar_t text[2 * kUiFormatMax + 2];
        thumbcache_status_format(&lines, text, sizeof text / sizeof text[0]);
        SetWindowTextW(controls->status, text);
    }
    free(buffers);
    return taken;
}

// Uses the blocking thumbcache_get_status rather than the try form, since the user is waiting on
// the question. The root's display name is read out of the first buffer, so the question must be
// formatted before the buffers are freed.
bool thumbcache_command_delete(HWND owner)
{
    wchar_t* buffers = static_cast<wchar_t*>(malloc(2 * 32768 * sizeof(wchar_t)));
    if (!buffers)
        return false;
    ThumbCacheStatus status;
    thumbcache_get_status(&status, buffers, buffers + 32768);
    wchar_t question[kUiFormatMax];
    ui_snformat_tr(question, kUiFormatMax,
                   L"Gemeinsamen Vorschau-Cache für \"%ls\" einschließlich Unterordnern löschen?",
                   thumbcache_root_display_name(buffers));
    free(buffers);
    // MB_DEFBUTTON2 makes No the default. Any answer other than Yes returns false and deletes
    // nothing.
    if (ui_message_box_tr(owner, question, viewer_app_title(), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return false;
    thumbs_drop_pending_batch();
    const bool deleted = thumbcache_delete_file();
    if (!deleted)
        ui_message_box_tr(owner, kDeleteFailed, viewer_app_title(), MB_OK | MB_ICONWARNING);
    return deleted;
}

// calloc leaves cancel, result and compact at 0 and the unused fields zeroed.
bool thumbcache_command_set_root(HWND owner, HINSTANCE instance, const wchar_t* folder, int enable, int portable)
{
    ThumbCacheJob* job = static_cast<ThumbCacheJob*>(calloc(1, sizeof(ThumbCacheJob)));
    // Folders of 32768 units or more are refused before wcscpy copies them into job->folder;
    // free(nullptr) is harmless when calloc failed.
    if (!job || !folder || wcslen(folder) >= 32768) {
        free(job);
        return false;
    }
    wcscpy(job->folder, folder);
    job->enable = enable ? 1 : 0;
    job->portable = portable ? 1 : 0;
    const bool done = run_job(owner, instance, L"Thumbnail-Cache einrichten", job);
    free(job);
    return done;
}

// Only compact is set; folder stays empty and enable and portable stay 0.
bool thumbcache_command_compact(HWND owner, HINSTANCE instance)
{
    ThumbCacheJob* job = static_cast<ThumbCacheJob*>(calloc(1, sizeof(ThumbCacheJob)));
    if (!job)
        return false;
    job->compact = 1;
    const bool done = run_job(owner, instance, L"Cache bereinigen", job);
    free(job);
    return done;
}
