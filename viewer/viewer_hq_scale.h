// The background high-quality rescale: below 100 % in the smooth display
// mode the window first shows a nearest-neighbour frame, and a worker
// renders the same frame with a bicubic filter. The result is adopted only
// while the frame key it was made for (image, generation, area, display,
// mode) and the client size are still current; otherwise it is dropped and
// the next job starts.
//
//   paint:     viewer_hq_prepare(&key, client_w, client_h) ... timer 9135
//   timer:     viewer_hq_on_timer(window)     (every 30 ms until done)
//   WM_DESTROY: viewer_hq_stop(VIEWER_HQ_STOP_WAIT_MS)
//
// Everything except the worker runs on the user-interface thread. The
// worker touches only its job; the job record is freed by whichever of the
// two lets go last, so the window may stop waiting for a worker that hangs.
#pragma once
#include <windows.h>
#include <gdiplus.h>

#include <atomic>
#include <cstdint>

#include "viewer/viewer_paint_rules.h"

// Limits of the background rescale.
constexpr uint64_t kViewerHqMaxTargetPixels = 16777216;
constexpr uint64_t kViewerHqMaxImagePixels = 64000000;
constexpr UINT kViewerHqPollMs = 30;
// How long WM_DESTROY waits for a rescale worker before leaving it behind.
constexpr DWORD VIEWER_HQ_STOP_WAIT_MS = 2000;

struct HqScaleJob;

// Makes the job's result: a 32-bit top-down DIB section of the target size,
// or null. Runs on the worker; may poll job->cancel.
typedef HBITMAP (*HqScaleRender)(HqScaleJob* job);

// One request handed to the worker thread.
struct HqScaleJob {
    Gdiplus::GpImage* clone;      // owned by the job; the worker disposes it
    PaintKey key;                 // the frame this job renders
    int target_width, target_height;
    std::atomic<int32_t> cancel;  // set by the user-interface thread
    HBITMAP result;               // set by the worker on success
    std::atomic<int32_t> holders; // 2 while both sides hold the record
    HqScaleRender render;
};

// The high-quality state of ViewerState (`hq_job`).
struct HqScaleState {
    int active;                      // a rescale serves the current frame
    int failed;                      // paint in bicubic directly from now on
    PaintKey key;                    // the frame it works for
    int target_width, target_height; // client size
    HBITMAP bitmap;                  // finished result, or null
    HANDLE thread;                   // running (or finished, not yet collected) worker
    HqScaleJob* job;                 // that worker's job
};

// 1 when the state is active and holds a finished bitmap.
int viewer_hq_bitmap_ready(void);

// Cancels the running job (atomically), deletes the finished bitmap, clears
// the active and failed flags. The worker, if any, is collected later.
void viewer_hq_bitmap_drop(void);

// 1 when image, generation, mode, area and display of key equal the state's.
int viewer_hq_result_matches(const PaintKey* key);

// For a paint that wants the rescale: a state that is inactive, made for
// another frame or another client size starts over for this one.
void viewer_hq_prepare(const PaintKey* key, int client_width, int client_height);

// The worker (CreateThread procedure); its parameter is the HqScaleJob.
DWORD WINAPI viewer_hq_scale_thread(void* job);

// Timer 9135: collects a finished worker, adopts its result while it is
// still current (and invalidates), starts the next job, and kills the
// timer once a result or a failure stands.
void viewer_hq_on_timer(HWND window);

// For WM_DESTROY: kills timer 9135, drops the state, and waits at most
// wait_ms for a running worker. A worker that ends in time is collected;
// one that does not is left to free its own job when it ends. 1 when no
// worker remains.
int viewer_hq_stop(DWORD wait_ms);

// The default render (viewer/viewer_hq_render.cpp): the image scaled with a
// bicubic filter over the checkerboard inside the key's area.
HBITMAP viewer_hq_render_bicubic(HqScaleJob* job);

// Which render new jobs use; null restores viewer_hq_render_bicubic. Tests
// put a stand-in here.
void viewer_hq_set_render(HqScaleRender render);
