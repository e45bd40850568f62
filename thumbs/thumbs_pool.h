// The thumbnail worker pool: one or two threads that produce the thumbnails
// of the shown folder off the user-interface thread, in list order, at most
// 64 ahead of what the UI has collected. The browser hands over one batch at
// a time; a newer batch supersedes the current one at once, and what workers
// still finish for a superseded batch is deleted, never shown.
//
//   thumbs_pool_start(&hooks);                         // browser creation, once
//   thumbs_publish_batch(browser, generation, paths, count);
//   WM_TIMER 9 / THUMBS_MSG_RESULTS: thumbs_drain_results(generation, sink, ctx, &result);
//   thumbs_drop_pending_batch();                       // before the shown list changes
//   thumbs_pool_stop(wait_ms);                         // viewer's WM_DESTROY
//
// Everything but thumbs_worker_cancelled and the hooks runs on the UI thread.
#pragma once
#include <windows.h>

#include <cstdint>

struct IWICImagingFactory;

enum : UINT { THUMBS_MSG_RESULTS = 0x81FE };  // wParam = the batch's generation
enum : UINT_PTR {
    THUMBS_TIMER_FALLBACK = 1,  // 10 ms: the UI thread produces thumbnails itself
    THUMBS_TIMER_DRAIN = 9,     // 30 ms: collect what the workers finished
};
enum : int32_t {
    THUMBS_AHEAD_LIMIT = 64,      // no worker runs further ahead of the collector
    THUMBS_DRAIN_MAX_ITEMS = 32,  // per drain call
    THUMBS_DRAIN_BUDGET_MS = 7,   // per drain call
    THUMBS_FALLBACK_PER_TICK = 2,
    THUMBS_MAX_THREADS = 8,
};

// Made on each worker thread by the default start function: the thread's
// multithreaded apartment and a WIC factory (null when COM could not start).
struct ThumbWorkerContext {
    int32_t com_initialised;
    IWICImagingFactory* factory;
};
void* thumbs_worker_com_create(void* hook_context);
void thumbs_worker_com_destroy(void* hook_context, void* worker_context);  // null allowed

// Produces one thumbnail (worker_context is null on the UI thread's
// fallback); null when there is none. The bitmap goes to the pool.
typedef HBITMAP (*ThumbWorkFunction)(void* hook_context, const wchar_t* path, void* worker_context);
typedef void* (*ThumbWorkerStart)(void* hook_context);
typedef void (*ThumbWorkerEnd)(void* hook_context, void* worker_context);
// Takes over a collected bitmap (may be null: nothing could be made) for the
// item at `index` of the batch; deletes it when that item is gone.
typedef void (*ThumbItemSink)(void* sink_context, int32_t index, HBITMAP bitmap);

struct ThumbPoolHooks {
    ThumbWorkFunction work;        // required
    ThumbWorkerStart worker_start; // null: thumbs_worker_com_create
    ThumbWorkerEnd worker_end;     // null: thumbs_worker_com_destroy
    void* context;                 // passed to all three
    int32_t processor_count;       // 0: as GetSystemInfo reports it
    int32_t thread_limit;          // 0: two, as the product runs; up to THUMBS_MAX_THREADS (benchmarks)
};

// Starts the pool once per process while it is not started: one worker, and
// a second when there is more than one processor (more only up to the
// hooks' thread_limit and the processor count). False when no thread could
// start (the browser then uses thumbs_fallback_tick) or hooks lack work.
bool thumbs_pool_start(const ThumbPoolHooks* hooks);
bool thumbs_pool_started();
int32_t thumbs_pool_thread_count();

enum ThumbPublishResult {
    THUMBS_PUBLISHED_TO_WORKERS,  // collect on timer 9, or on THUMBS_MSG_RESULTS when the timer failed
    THUMBS_PUBLISHED_FALLBACK,    // timer 1 runs: the UI thread produces through thumbs_fallback_tick
};

// Hands the workers the paths (copied) of `window`'s current list, replacing
// the previous batch. Sets the drain timer on `window`; when it cannot be
// set, workers post THUMBS_MSG_RESULTS instead.
ThumbPublishResult thumbs_publish_batch(HWND window, int32_t generation, const wchar_t* const* paths, int32_t count);

// The same without the timers: the batch posts `message` to `window` (0: no
// message, the UI polls). False when the pool is not started or memory runs
// out (nothing changed then).
bool thumbs_pool_make_current(HWND window, int32_t generation, const wchar_t* const* paths, int32_t count,
                              UINT message);

// Takes the current batch away (before the shown list changes).
void thumbs_drop_pending_batch();

// True on a pool worker whose batch is no longer current (also once the
// pool stops); long production steps poll it to give up early.
bool thumbs_worker_cancelled();

struct ThumbDrainResult {
    int32_t taken;          // items given to the sink by this call
    int32_t collected;      // of the current batch so far
    int32_t total;          // items of the current batch
    int32_t all_collected;  // the batch is done: the drain timer may go
};

// Collects finished items of the current batch, when it belongs to
// `generation`, in the order they finished: at most 32 and about 7 ms per
// call. The caller places videos, updates its title and kills timer 9 when
// all_collected says so.
void thumbs_drain_results(int32_t generation, ThumbItemSink sink, void* sink_context, ThumbDrainResult* result);

// THUMBS_MSG_RESULTS: drains only when wparam is the current generation (a
// late message of an old batch collects nothing).
void thumbs_on_results_message(WPARAM wparam, int32_t generation, ThumbItemSink sink, void* sink_context,
                               ThumbDrainResult* result);

// One tick of timer 1 without workers: up to two thumbnails of
// paths[*next...] made on this thread (no worker context) and given to the
// sink in order. True while items remain.
bool thumbs_fallback_tick(const ThumbPoolHooks* hooks, const wchar_t* const* paths, int32_t count, int32_t* next,
                          ThumbItemSink sink, void* sink_context);

// Drops the batch, tells the workers to end and waits up to wait_ms for
// them. True when all ended. A worker still busy (a stuck file, a hanging
// decoder) keeps the pool's shared state alive until it ends, then deletes
// its result; the pool itself is stopped either way and may start again.
bool thumbs_pool_stop(DWORD wait_ms);
