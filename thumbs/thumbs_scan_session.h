// The browser's side of a folder scan, on the user-interface thread: start
// (superseding any scan before it through the generation and the job's stop
// flag), poll the job on timer 2 or take it on THUMBS_MSG_SCAN_DONE, and
// take its result into the ThumbItem model on timer 6 - at most 128
// entries and 7 ms per tick - appending the shown ones to the list control.
// The browser adds what only it has: the controls it disables, the title,
// the list-control switch, the catalog, the worker batch and the messages.
//
//   ThumbScanSession s = {};  s.window = browser;
//   switch (thumbs_session_start(&s, folder, subfolders, by_date)) ...
//   WM_TIMER 2 / THUMBS_MSG_SCAN_DONE(wParam): if (thumbs_session_poll(&s, generation)) { switch list, LVM_SETITEMCOUNT }
//   WM_TIMER 6: if (thumbs_session_take_tick(&s, &hooks, &filter)) { finished: title, group, worker batch, error message }
//   WM_DESTROY: thumbs_session_cancel(&s); thumbs_reset_item_model(&s);
#pragma once
#include <windows.h>

#include <cstdint>

#include "thumbs/thumbs_scan.h"
#include "thumbs/thumbs_scan_rules.h"

struct ThumbScanSession {
    HWND window;           // gets timers 2 and 6 and THUMBS_MSG_SCAN_DONE
    int32_t generation;    // advanced by every start and cancel
    int32_t scanning;
    int32_t consuming;     // a taken result is being consumed (timer 6)
    FolderScanJob* job;
    ThumbScanHandOver hand_over;
    ThumbItem* items;      // allocated for the result's total
    int32_t item_count;    // items made so far
    int32_t* order;        // allocated for the total
    int32_t shown;         // items appended to the list
    int32_t include_subfolders;
    // Tests only: changes the job before its thread starts (callbacks).
    void (*prepare_job)(FolderScanJob* job, void* context);
    void* prepare_context;
};

enum ThumbScanStart {
    THUMBS_SCAN_STARTED,
    THUMBS_SCAN_NOT_STARTED,  // "Die Ordnersuche konnte nicht gestartet werden."
    THUMBS_SCAN_NOT_WATCHED,  // "Die Ordnersuche konnte nicht überwacht werden."
};

// Cancels a running scan, discards a taken result and the items, advances
// the generation and starts a scan of folder with timer 2. After a failure
// nothing runs and scanning is 0.
ThumbScanStart thumbs_session_start(ThumbScanSession* session, const wchar_t* folder, int include_subfolders,
                                    int sort_by_date);

// Timer 2 (generation: the current one) or the message (its wParam): when
// the generation is current and the job has finished, takes its result,
// releases the job, kills timer 2, allocates items and order and starts
// timer 6. True when a result was taken (hand_over.total holds its size;
// on a memory failure it is 0 and the error flag set). With nothing to
// consume the scan is finished at once: scanning is 0 on return.
bool thumbs_session_poll(ThumbScanSession* session, int32_t generation);

// A list made elsewhere (an album's files) becomes the result to take,
// as thumbs_session_poll does with a folder's: the session owns files
// (thumbs_free_file_list) from here on.
void thumbs_session_take_files(ThumbScanSession* session, ScanFile* files, int32_t count);

// Timer 6: one slice of thumbs_take_scan_slice while scanning. True when
// everything is taken: timer 6 is killed, the consumed array freed and
// scanning cleared (hand_over.error still tells whether the scan had an
// error).
bool thumbs_session_take_tick(ThumbScanSession* session, const ThumbTakeHooks* hooks, const ThumbFilter* filter);

// Stops the job (not waited for), discards the taken result, kills timers
// 2 and 6, clears scanning and advances the generation.
void thumbs_session_cancel(ThumbScanSession* session);

// Frees every ThumbItem (texts and thumbnail copy) and the order.
void thumbs_reset_item_model(ThumbScanSession* session);
