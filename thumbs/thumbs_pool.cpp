/*
 * Produces thumbnails on worker threads for the batch the UI thread makes current. Workers wait on
 * a manual-reset work event, take the next index under the shared lock, call hooks.work outside
 * it, and append the result to the batch's finished list only while that batch is still current.
 * drain_into pops that list on the UI thread. Each pop raises collected, which reopens the ahead
 * limit and wakes the workers. Batches and the shared state are reference-counted, so a busy
 * worker keeps both alive after the batch is superseded or the pool stops. thumbs_pool_start must
 * run before any batch is published or drained.
 */
#include "thumbs/thumbs_pool.h"

#include <wincodec.h>

#include <cstdlib>
#include <cwchar>

namespace {

struct ThumbWorkItem {
    wchar_t* path;
    HBITMAP bitmap;         // finished and not yet collected; owned by the batch
    // Chains the finished items into a first-in first-out list through the items array, running
    // from head to tail.
    int32_t next_finished;  // -1: last
};

struct ThumbWorkBatch {
    volatile LONG refs;  // the current-batch reference and one per busy worker
    int32_t total;
    // The next index a worker will take; indices are handed out in list order.
    int32_t next_index;
    int32_t head, tail;  // finished list, -1 = empty
    // Items already taken by drain_into; limits how far next_index may run ahead.
    int32_t collected;
    // Set while one results message is outstanding, so the workers post at most one until a drain
    // answers it.
    int32_t posted;
    HWND window;
    UINT message;
    // Sent as the message's wParam and compared by drain_into, so an old batch never delivers to a
    // new list.
    int32_t generation;
    ThumbWorkItem* items;
};

// What the workers share with the pool. Reference-counted so that a worker
// still busy when the pool stops keeps it (lock, events, hooks) until it
// ends.
struct ThumbPoolShared {
    volatile LONG refs;
    CRITICAL_SECTION lock;
    HANDLE stop_event;
    HANDLE work_event;
    ThumbWorkBatch* current;
    // The batch each worker is busy with, or null while idle; thumbs_worker_cancelled compares it
    // with current.
    ThumbWorkBatch* slot_batch[THUMBS_MAX_THREADS];
    DWORD slot_thread[THUMBS_MAX_THREADS];
    ThumbPoolHooks hooks;
};

struct ThumbPool {
    int32_t started;
    int32_t thread_count;
    HANDLE threads[THUMBS_MAX_THREADS];
    ThumbPoolShared* shared;
};

ThumbPool g_thumbs_pool;

// Allocated per thread and freed by the thread it starts.
struct WorkerStartup {
    ThumbPoolShared* shared;
    int slot;
};

// Set only on worker threads; on any other thread they stay null and -1, so
// thumbs_worker_cancelled answers false there.
thread_local ThumbPoolShared* t_shared = nullptr;
thread_local int t_slot = -1;

// The last reference frees every path and any bitmap nobody collected. A null batch is ignored.
void batch_release(ThumbWorkBatch* batch)
{
    if (!batch || InterlockedDecrement(&batch->refs) != 0)
        return;
    for (int32_t i = 0; i < batch->total; ++i) {
        free(batch->items[i].path);
        if (batch->items[i].bitmap)
            DeleteObject(batch->items[i].bitmap);
    }
    free(batch->items);
    free(batch);
}

// The last reference also drops the reference the shared state holds on the current batch.
void shared_release(ThumbPoolShared* shared)
{
    if (!shared || InterlockedDecrement(&shared->refs) != 0)
        return;
    batch_release(shared->current);
    DeleteCriticalSection(&shared->lock);
    if (shared->stop_event)
        CloseHandle(shared->stop_event);
    if (shared->work_event)
        CloseHandle(shared->work_event);
    free(shared);
}

bool may_hand_out(const ThumbWorkBatch* batch)
{
    // For example, with collected 10 and next_index 74 the gap is 64, which is not below
    // THUMBS_AHEAD_LIMIT, so nothing more is handed out.
    return batch && batch->next_index < batch->total && batch->next_index - batch->collected < THUMBS_AHEAD_LIMIT;
}

ThumbWorkBatch* batch_make(HWND window, int32_t generation, const wchar_t* const* paths, int32_t count, UINT message)
{
    if (count < 0 || (count > 0 && !paths))
        return nullptr;
    ThumbWorkBatch* batch = static_cast<ThumbWorkBatch*>(calloc(1, sizeof(ThumbWorkBatch)));
    if (!batch)
        return nullptr;
    batch->refs = 1;
    batch->head = batch->tail = -1;
    batch->window = window;
    batch->message = message;
    batch->generation = generation;
    // An empty batch still gets one zeroed item, so items is never null.
    batch->items = static_cast<ThumbWorkItem*>(calloc(count > 0 ? static_cast<size_t>(count) : 1, sizeof(ThumbWorkItem)));
    if (!batch->items) {
        free(batch);
        return nullptr;
    }
    for (int32_t i = 0; i < count; ++i) {
        // A null path is copied as an empty string.
        const size_t length = paths[i] ? wcslen(paths[i]) : 0;
        wchar_t* copy = static_cast<wchar_t*>(malloc((length + 1) * sizeof(wchar_t)));
        if (!copy) {
            batch_release(batch);
            return nullptr;
        }
        if (length)
            wmemcpy(copy, paths[i], length);
        copy[length] = 0;
        batch->items[i].path = copy;
        batch->items[i].next_finished = -1;
        // total grows with each copy, so a failure midway lets batch_release free exactly the
        // copies made.
        batch->total = i + 1;
    }
    return batch;
}

DWORD WINAPI thumbs_worker_thread(void* parameter)
{
    WorkerStartup* startup = static_cast<WorkerStartup*>(parameter);
    ThumbPoolShared* shared = startup->shared;
    const int slot = startup->slot;
    free(startup);
    t_shared = shared;
    t_slot = slot;
    const ThumbPoolHooks& hooks = shared->hooks;
    void* context = hooks.worker_start ? hooks.worker_start(hooks.context) : thumbs_worker_com_create(hooks.context);
    HANDLE events[2] = {shared->stop_event, shared->work_event};
    for (;;) {
        // stop_event is index 0 and wins when both events are set. A failed wait also ends the
        // thread.
        if (WaitForMultipleObjects(2, events, FALSE, INFINITE) != WAIT_OBJECT_0 + 1)
            break;
        EnterCriticalSection(&shared->lock);
        ThumbWorkBatch* batch = shared->current;
        int32_t index = -1;
        if (may_hand_out(batch)) {
            index = batch->next_index++;
            // The busy worker's own reference keeps the batch alive while hooks.work runs outside
            // the lock.
            InterlockedIncrement(&batch->refs);
            shared->slot_batch[slot] = batch;
            shared->slot_thread[slot] = GetCurrentThreadId();
        }
        // The event is reset once nothing more can be handed out, so idle workers sleep until a
        // drain or a new batch sets it again.
        if (!may_hand_out(shared->current))
            ResetEvent(shared->work_event);
        LeaveCriticalSection(&shared->lock);
        if (index < 0)
            continue;

        // Runs outside the lock, so other workers and the UI thread continue meanwhile;
        // thumbs_worker_cancelled can be polled here.
        HBITMAP bitmap = hooks.work(hooks.context, batch->items[index].path, context);

        EnterCriticalSection(&shared->lock);
        shared->slot_batch[slot] = nullptr;
        // A result for a superseded or dropped batch is deleted after the lock is left, never
        // queued.
        const bool current = batch == shared->current;
        if (current) {
            ThumbWorkItem& item = batch->items[index];
            item.bitmap = bitmap;
            item.next_finished = -1;
            if (batch->tail >= 0)
                batch->items[batch->tail].next_finished = index;
            else
                batch->head = index;
            batch->tail = index;
            // When the post fails, posted stays 0, so the next finishing worker tries again.
            if (batch->message && !batch->posted)
                batch->posted = PostMessageW(batch->window, batch->message, static_cast<WPARAM>(batch->generation), 0) ? 1 : 0;
        }
        LeaveCriticalSection(&shared->lock);
        if (!current && bitmap)
            DeleteObject(bitmap);
        batch_release(batch);
    }
    if (hooks.worker_end)
        hooks.worker_end(hooks.context, context);
    else
        thumbs_worker_com_destroy(hooks.context, context);
    t_shared = nullptr;
    t_slot = -1;
    // Drops the reference taken for this thread in thumbs_pool_start; it may be the last one if
    // the pool has already stopped.
    shared_release(shared);
    return 0;
}

void drain_into(int32_t generation, ThumbItemSink sink, void* sink_context, ThumbDrainResult* result)
{
    *result = ThumbDrainResult{};
    ThumbPoolShared* shared = g_thumbs_pool.shared;
    if (!g_thumbs_pool.started || !shared)
        return;
    const DWORD start = GetTickCount();
    for (;;) {
        int32_t index = -1;
        HBITMAP bitmap = nullptr;
        EnterCriticalSection(&shared->lock);
        ThumbWorkBatch* batch = shared->current;
        // A batch of another generation, or none, ends the loop at once with a zeroed result.
        if (batch && batch->generation == generation) {
            if (batch->head >= 0) {
                index = batch->head;
                batch->head = batch->items[index].next_finished;
                if (batch->head < 0)
                    batch->tail = -1;
                bitmap = batch->items[index].bitmap;
                batch->items[index].bitmap = nullptr;
                ++batch->collected;
            }
            // A collection may have reopened the ahead limit, so the workers are woken again.
            if (may_hand_out(batch))
                SetEvent(shared->work_event);
        }
        LeaveCriticalSection(&shared->lock);
        if (index < 0)
            break;
        ++result->taken;
        // The sink is called outside the lock and owns the bitmap from here, null included.
        sink(sink_context, index, bitmap);
        // Both limits are checked after an item is delivered, so each call delivers at least one
        // finished item when any are waiting.
        if (result->taken >= THUMBS_DRAIN_MAX_ITEMS || GetTickCount() - start > static_cast<DWORD>(THUMBS_DRAIN_BUDGET_MS))
            break;
    }
    EnterCriticalSection(&shared->lock);
    ThumbWorkBatch* batch = shared->current;
    if (batch && batch->generation == generation) {
        // One message stands for all finished items: post again while some
        // are left, and let the next finishing worker post once none are.
        if (batch->message)
            batch->posted = batch->head >= 0 && PostMessageW(batch->window, batch->message,
                                                             static_cast<WPARAM>(batch->generation), 0)
                                ? 1
                                : 0;
        result->collected = batch->collected;
        result->total = batch->total;
        // A batch with no items reports all_collected at once, since 0 >= 0.
        result->all_collected = batch->collected >= batch->total;
    }
    LeaveCriticalSection(&shared->lock);
}

}  // namespace

void* thumbs_worker_com_create(void*)
{
    // Null is returned only when memory runs out. A COM failure still gives a context with a null
    // factory.
    ThumbWorkerContext* context = static_cast<ThumbWorkerContext*>(calloc(1, sizeof(ThumbWorkerContext)));
    if (!context)
        return nullptr;
    // CoUninitialize is paired only with a successful CoInitializeEx, S_FALSE included.
    if (SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {
        context->com_initialised = 1;
        if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                    reinterpret_cast<void**>(&context->factory))))
            context->factory = nullptr;
    }
    return context;
}

void thumbs_worker_com_destroy(void*, void* worker_context)
{
    ThumbWorkerContext* context = static_cast<ThumbWorkerContext*>(worker_context);
    if (!context)
        return;
    if (context->factory)
        context->factory->Release();
    if (context->com_initialised)
        CoUninitialize();
    free(context);
}

bool thumbs_pool_start(const ThumbPoolHooks* hooks)
{
    // A second start leaves the running pool and its hooks as they are.
    if (g_thumbs_pool.started)
        return true;
    if (!hooks || !hooks->work)
        return false;
    ThumbPoolShared* shared = static_cast<ThumbPoolShared*>(calloc(1, sizeof(ThumbPoolShared)));
    if (!shared)
        return false;
    InitializeCriticalSection(&shared->lock);
    shared->refs = 1;
    shared->hooks = *hooks;
    // Both events are manual-reset: one SetEvent wakes every waiting worker and stays set until it
    // is reset.
    shared->stop_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    shared->work_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    int32_t processors = hooks->processor_count;
    if (processors <= 0) {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        processors = static_cast<int32_t>(info.dwNumberOfProcessors);
    }
    int32_t limit = hooks->thread_limit > 0 ? hooks->thread_limit : 2;
    if (limit > THUMBS_MAX_THREADS)
        limit = THUMBS_MAX_THREADS;
    // For example, 4 processors with limit 2 give 2 workers, 1 processor gives 1, and 16
    // processors with limit 8 give 8.
    const int wanted = processors <= 1 ? 1 : processors < limit ? processors : limit;
    ThumbPool pool = {};
    // When either event is missing, no thread starts and the start fails below.
    for (int slot = 0; slot < wanted && shared->stop_event && shared->work_event; ++slot) {
        WorkerStartup* startup = static_cast<WorkerStartup*>(malloc(sizeof(WorkerStartup)));
        if (!startup)
            continue;
        *startup = WorkerStartup{shared, slot};
        // The thread's reference is taken before it runs, so it cannot free the shared state
        // early. It is undone when creation fails.
        InterlockedIncrement(&shared->refs);
        HANDLE thread = CreateThread(nullptr, 0, thumbs_worker_thread, startup, 0, nullptr);
        if (!thread) {
            InterlockedDecrement(&shared->refs);
            free(startup);
            continue;
        }
        pool.threads[pool.thread_count++] = thread;
    }
    if (pool.thread_count == 0) {
        // This drops the only remaining reference and frees the lock and events.
        shared_release(shared);
        g_thumbs_pool = ThumbPool{};
        return false;
    }
    pool.started = 1;
    pool.shared = shared;
    g_thumbs_pool = pool;
    return true;
}

bool thumbs_pool_started() { return g_thumbs_pool.started != 0; }

int32_t thumbs_pool_thread_count() { return g_thumbs_pool.thread_count; }

bool thumbs_pool_make_current(HWND window, int32_t generation, const wchar_t* const* paths, int32_t count,
                              UINT message)
{
    ThumbPoolShared* shared = g_thumbs_pool.shared;
    if (!g_thumbs_pool.started || !shared)
        return false;
    ThumbWorkBatch* batch = batch_make(window, generation, paths, count, message);
    if (!batch)
        return false;
    EnterCriticalSection(&shared->lock);
    ThumbWorkBatch* previous = shared->current;
    shared->current = batch;
    SetEvent(shared->work_event);
    LeaveCriticalSection(&shared->lock);
    // Workers still on the previous batch hold their own references; their results are deleted
    // when they finish.
    batch_release(previous);
    return true;
}

ThumbPublishResult thumbs_publish_batch(HWND window, int32_t generation, const wchar_t* const* paths, int32_t count)
{
    if (g_thumbs_pool.started) {
        const bool timer = SetTimer(window, THUMBS_TIMER_DRAIN, 30, nullptr) != 0;
        // Workers post a message only when the timer could not be set; otherwise timer 9 drains.
        if (thumbs_pool_make_current(window, generation, paths, count, timer ? 0u : static_cast<UINT>(THUMBS_MSG_RESULTS)))
            return THUMBS_PUBLISHED_TO_WORKERS;
        // Memory ran out or the pool is not started, so the UI thread produces the thumbnails
        // itself on timer 1.
        KillTimer(window, THUMBS_TIMER_DRAIN);
    }
    SetTimer(window, THUMBS_TIMER_FALLBACK, 10, nullptr);
    return THUMBS_PUBLISHED_FALLBACK;
}

void thumbs_drop_pending_batch()
{
    ThumbPoolShared* shared = g_thumbs_pool.shared;
    if (!g_thumbs_pool.started || !shared)
        return;
    EnterCriticalSection(&shared->lock);
    ThumbWorkBatch* batch = shared->current;
    // With current null, busy workers see themselves cancelled and drop what they finish.
    shared->current = nullptr;
    ResetEvent(shared->work_event);
    LeaveCriticalSection(&shared->lock);
    batch_release(batch);
}

bool thumbs_worker_cancelled()
{
    ThumbPoolShared* shared = t_shared;
    if (!shared || t_slot < 0)
        return false;
    EnterCriticalSection(&shared->lock);
    // True once current was replaced or taken away after this worker took its item.
    const bool cancelled = shared->slot_batch[t_slot] != shared->current;
    LeaveCriticalSection(&shared->lock);
    return cancelled;
}

void thumbs_drain_results(int32_t generation, ThumbItemSink sink, void* sink_context, ThumbDrainResult* result)
{
    drain_into(generation, sink, sink_context, result);
}

void thumbs_on_results_message(WPARAM wparam, int32_t generation, ThumbItemSink sink, void* sink_context,
                               ThumbDrainResult* result)
{
    if (static_cast<int32_t>(wparam) != generation) {
        *result = ThumbDrainResult{};
        return;
    }
    drain_into(generation, sink, sink_context, result);
}

bool thumbs_fallback_tick(const ThumbPoolHooks* hooks, const wchar_t* const* paths, int32_t count, int32_t* next,
                          ThumbItemSink sink, void* sink_context)
{
    for (int made = 0; made < THUMBS_FALLBACK_PER_TICK && *next < count; ++made) {
        const int32_t index = (*next)++;
        // The worker context is null here, as the hook's contract allows on the UI thread.
        sink(sink_context, index, hooks->work(hooks->context, paths[index], nullptr));
    }
    return *next < count;
}

bool thumbs_pool_stop(DWORD wait_ms)
{
    if (!g_thumbs_pool.started)
        return true;
    ThumbPool pool = g_thumbs_pool;
    // The global is cleared first, so every other call sees the pool as stopped and it may start
    // again.
    g_thumbs_pool = ThumbPool{};
    ThumbPoolShared* shared = pool.shared;
    EnterCriticalSection(&shared->lock);
    ThumbWorkBatch* batch = shared->current;
    shared->current = nullptr;
    ResetEvent(shared->work_event);
    SetEvent(shared->stop_event);
    LeaveCriticalSection(&shared->lock);
    batch_release(batch);
    // On timeout the handles are still closed; the threads keep running on their own references
    // and free the shared state when they end.
    const bool ended = WaitForMultipleObjects(static_cast<DWORD>(pool.thread_count), pool.threads, TRUE, wait_ms) ==
                       WAIT_OBJECT_0;
    for (int32_t i = 0; i < pool.thread_count; ++i)
        CloseHandle(pool.threads[i]);
    // Drops the pool's own reference, taken in thumbs_pool_start.
    shared_release(shared);
    return ended;
}
