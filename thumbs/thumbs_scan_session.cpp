/*
 * Drives a folder scan's life on the window thread. A start cancels the old scan, clears the item
 * model and launches a job watched by the poll timer. A poll is accepted only for the current
 * generation and takes the finished listing; thumbs_session_take_files hands a listing in directly
 * instead. take_result then sizes items and order to the listing, and take ticks consume the
 * hand-over in slices until finish stops the take timer. Cancel advances the generation, so timers
 * or messages tagged with an older value are ignored. The hand-over's files belong to the session
 * until discarded, and the items until thumbs_reset_item_model.
 */
#include "thumbs/thumbs_scan_session.h"

#include <cstdlib>

namespace {

// Frees the listing using total, not consumed, as its length, then zeroes the whole hand-over,
// error and generation included, so a caller that needs the error must save it first.
void discard_hand_over(ThumbScanSession* s)
{
    ThumbScanHandOver* h = &s->hand_over;
    // Consumed entries were moved into the items: their texts are null.
    thumbs_free_file_list(h->files, static_cast<size_t>(h->total));
    *h = ThumbScanHandOver{};
    s->consuming = 0;
}

// Everything taken: the consumed array goes, the error flag stays.
void finish(ThumbScanSession* s)
{
    // Saved because discard_hand_over zeroes it; a finished or failed scan still reports its error
    // afterwards.
    const int32_t error = s->hand_over.error;
    KillTimer(s->window, THUMBS_TIMER_SCAN_TAKE);
    discard_hand_over(s);
    s->hand_over.error = error;
    s->scanning = 0;
}

}  // namespace

void thumbs_reset_item_model(ThumbScanSession* s)
{
    for (int32_t i = 0; i < s->item_count; ++i) {
        std::free(s->items[i].path);
        std::free(s->items[i].display_name);
        std::free(s->items[i].dib);
    }
    std::free(s->items);
    std::free(s->order);
    s->items = nullptr;
    s->order = nullptr;
    s->item_count = 0;
    s->shown = 0;
}

void thumbs_session_cancel(ThumbScanSession* s)
{
    if (s->window) {
        KillTimer(s->window, THUMBS_TIMER_SCAN_POLL);
        KillTimer(s->window, THUMBS_TIMER_SCAN_TAKE);
    }
    thumbs_cancel_folder_thread(&s->job);
    discard_hand_over(s);
    s->scanning = 0;
    // Any poll or take tick carrying the old generation now returns false.
    ++s->generation;
}

ThumbScanStart thumbs_session_start(ThumbScanSession* s, const wchar_t* folder, int include_subfolders,
                                    int sort_by_date)
{
    // The cancel runs before the job is created, so the job is tagged with the new generation.
    thumbs_session_cancel(s);
    thumbs_reset_item_model(s);
    s->scanning = 1;
    s->include_subfolders = include_subfolders ? 1 : 0;
    FolderScanJob* job =
        thumbs_scan_job_create(s->window, s->generation, folder, include_subfolders, sort_by_date);
    if (job && s->prepare_job)
        s->prepare_job(job, s->prepare_context);
    if (!job || !thumbs_scan_job_start(job)) {
        thumbs_free_scan_result(job);  // the browser's reference
        s->scanning = 0;
        return THUMBS_SCAN_NOT_STARTED;
    }
    s->job = job;
    if (!SetTimer(s->window, THUMBS_TIMER_SCAN_POLL, THUMBS_SCAN_POLL_MS, nullptr)) {
        thumbs_cancel_folder_thread(&s->job);
        s->scanning = 0;
        return THUMBS_SCAN_NOT_WATCHED;
    }
    return THUMBS_SCAN_STARTED;
}

namespace {

// A finished listing becomes the result to take on timer 6.
void take_result(ThumbScanSession* s, ScanFile* files, int32_t count, int32_t error)
{
    // consumed starts at 0, and the hand-over takes the current generation so that take ticks
    // match it.
    s->hand_over = ThumbScanHandOver{files, count, 0, error, s->generation};
    s->consuming = 1;
    bool ready = true;
    if (count > 0) {
        s->items = static_cast<ThumbItem*>(std::calloc(static_cast<size_t>(count), sizeof(ThumbItem)));
        s->order = static_cast<int32_t*>(std::calloc(static_cast<size_t>(count), sizeof(int32_t)));
        ready = s->items && s->order && SetTimer(s->window, THUMBS_TIMER_SCAN_TAKE, THUMBS_SCAN_TAKE_MS, nullptr);
    }
    // On a memory or timer failure, discard_hand_over resets total to 0, so the check below
    // finishes at once with error 1.
    if (!ready) {
        thumbs_reset_item_model(s);
        discard_hand_over(s);
        s->hand_over.error = 1;
    }
    // Empty listings and failures finish here, so scanning is 0 before returning.
    if (s->hand_over.total == 0)
        finish(s);
}

}  // namespace

bool thumbs_session_poll(ThumbScanSession* s, int32_t generation)
{
    if (generation != s->generation || !s->job)
        return false;
    ScanFile* files = nullptr;
    int32_t count = 0, error = 0;
    if (!thumbs_scan_take_result(s->job, &files, &count, &error))
        return false;
    thumbs_free_scan_result(s->job);
    s->job = nullptr;
    KillTimer(s->window, THUMBS_TIMER_SCAN_POLL);
    take_result(s, files, count, error);
    return true;
}

void thumbs_session_take_files(ThumbScanSession* s, ScanFile* files, int32_t count)
{
    thumbs_session_cancel(s);
    thumbs_reset_item_model(s);
    s->scanning = 1;
    s->include_subfolders = 0;
    take_result(s, files, count, 0);
}

bool thumbs_session_take_tick(ThumbScanSession* s, const ThumbTakeHooks* hooks, const ThumbFilter* filter)
{
    if (!s->scanning || !s->consuming || s->hand_over.generation != s->generation)
        return false;
    bool finished = true;
    if (s->hand_over.total > 0 && s->items) {
        finished = thumbs_take_scan_slice(&s->hand_over, s->items, hooks, filter, &s->shown);
        // item_count follows consumed, so thumbs_reset_item_model frees exactly the items made so
        // far.
        s->item_count = s->hand_over.consumed;
    }
    if (!finished)
        return false;
    finish(s);
    return true;
}
