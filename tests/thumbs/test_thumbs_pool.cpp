// The thumbnail worker pool with a stub work function: back-pressure at 64
// items ahead, items in order, superseded batches deleted, the results
// message and its generation, the UI-thread fallback, the workers' COM
// apartment, and a stop that returns at once when the work polls for
// cancellation and in bounded time when it does not.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "thumbs/thumbs_pool.h"

namespace {

enum StubMode { STUB_PLAIN, STUB_GATE_FIRST, STUB_POLL_CANCEL, STUB_STUCK };

struct Stub {
    std::mutex lock;
    std::vector<std::wstring> calls;
    std::vector<HBITMAP> made;
    std::atomic<int> produced{0};
    std::atomic<int> mode{STUB_PLAIN};
    std::atomic<int> saw_cancel{0};
    std::atomic<int> mta_with_factory{0};
    HANDLE entered = nullptr;  // set when the blocking item started
    HANDLE gate = nullptr;     // the blocking item waits for it
    HANDLE left = nullptr;     // set when the blocking item returns
};
Stub* g_stub = nullptr;

// Records the path, blocks only on the very first call when the mode asks for it, then returns a
// new 1x1 32-bit bitmap. Each handle is also kept in made, so tests can later ask GetObjectType
// whether the pool deleted a result that was never handed out.
HBITMAP stub_work(void* context, const wchar_t* path, void* worker_context)
{
    Stub* stub = static_cast<Stub*>(context);
    const ThumbWorkerContext* worker = static_cast<const ThumbWorkerContext*>(worker_context);
    APTTYPE type;
    APTTYPEQUALIFIER qualifier;
    // Counts only calls that get a worker context with a factory while running in a multithreaded
    // apartment. The UI-thread fallback passes no such context, so its calls never count.
    if (worker && worker->factory && SUCCEEDED(CoGetApartmentType(&type, &qualifier)) && type == APTTYPE_MTA)
        ++stub->mta_with_factory;
    const int mode = stub->mode;
    bool first;
    {
        std::lock_guard<std::mutex> hold(stub->lock);
        // The check and the push happen under one lock, so exactly one call across all workers
        // sees an empty list and takes the blocking path, even when two workers enter at the same
        // moment.
        first = stub->calls.empty();
        stub->calls.push_back(path);
    }
    if (first && mode != STUB_PLAIN) {
        SetEvent(stub->entered);
        // GATE_FIRST and STUCK wait for the gate for up to 30 s. They then sample the cancel flag,
        // which shows whether the pool cancelled the item while it was held.
        if (mode == STUB_GATE_FIRST || mode == STUB_STUCK) {
            WaitForSingleObject(stub->gate, 30000);
            stub->saw_cancel = thumbs_worker_cancelled() ? 1 : 0;
        } else {
            // POLL_CANCEL checks for cancellation every millisecond. The 20 s cap ends the loop
            // even if cancellation never comes.
            const DWORD until = GetTickCount() + 20000;
            while (!thumbs_worker_cancelled() && GetTickCount() < until)
                Sleep(1);
            stub->saw_cancel = thumbs_worker_cancelled() ? 1 : 0;
        }
    }
    // A bitmap is made even after cancellation, so the pool is always handed a late result it must
    // dispose of.
    HBITMAP bitmap = CreateBitmap(1, 1, 1, 32, nullptr);
    {
        std::lock_guard<std::mutex> hold(stub->lock);
        stub->made.push_back(bitmap);
    }
    // produced is raised only after made is appended. A wait on produced >= n therefore guarantees
    // at least n entries in made.
    ++stub->produced;
    // left is set last. Once a waiter sees it, calls, made and produced already include the
    // blocking item.
    if (first && mode != STUB_PLAIN)
        SetEvent(stub->left);
    return bitmap;
}

struct Sink {
    std::vector<int32_t> indices;
    int32_t null_bitmaps = 0;
};

// Deletes every bitmap it receives and counts null ones, so the indices vector is the delivery
// order seen by the caller.
void sink_take(void* context, int32_t index, HBITMAP bitmap)
{
    Sink* sink = static_cast<Sink*>(context);
    sink->indices.push_back(index);
    if (bitmap)
        DeleteObject(bitmap);
    else
        ++sink->null_bitmaps;
}

// Polls done every 2 ms and returns false once more than ms has passed. Done is checked before the
// deadline, so a condition that becomes true right at the limit still counts.
template <class Done>
bool wait_until(Done done, DWORD ms)
{
    const DWORD until = GetTickCount() + ms;
    while (!done()) {
        if (GetTickCount() > until)
            return false;
        Sleep(2);
    }
    return true;
}

// Batch index i maps to "stem/i", e.g. names(L"f", 3) gives f/0, f/1, f/2. Tests can therefore
// compare the stub's calls with an expected order.
std::vector<std::wstring> names(const wchar_t* stem, int count)
{
    std::vector<std::wstring> out;
    for (int i = 0; i < count; ++i)
        out.push_back(std::wstring(stem) + L"/" + std::to_wstring(i));
    return out;
}

// The pointers borrow each string's buffer and are valid only while paths lives unchanged.
// make_current keeps both alive for the call.
std::vector<const wchar_t*> pointers(const std::vector<std::wstring>& paths)
{
    std::vector<const wchar_t*> out;
    for (const std::wstring& p : paths)
        out.push_back(p.c_str());
    return out;
}

class ThumbsPool : public ::testing::Test {
protected:
    Stub stub;
    ThumbPoolHooks hooks = {};

    void SetUp() override
    {
        // Manual-reset events, initially unset: once set they stay set, so a later wait returns at
        // once.
        stub.entered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        stub.gate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        stub.left = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        g_stub = &stub;
        hooks.work = stub_work;
        hooks.context = &stub;
    }
    void TearDown() override
    {
        // Opening the gate first releases any worker still held by the stub, so the stop can end
        // within 10 s.
        SetEvent(stub.gate);
        EXPECT_TRUE(thumbs_pool_stop(10000));
        g_stub = nullptr;
        CloseHandle(stub.entered);
        CloseHandle(stub.gate);
        CloseHandle(stub.left);
    }
    // The defaults pass no window and message 0, for tests that poll the drain instead of waiting
    // for a message.
    bool make_current(int32_t generation, const std::vector<std::wstring>& paths, HWND window = nullptr,
                      UINT message = 0)
    {
        const std::vector<const wchar_t*> p = pointers(paths);
        return thumbs_pool_make_current(window, generation, p.data(), static_cast<int32_t>(p.size()), message);
    }
};

TEST_F(ThumbsPool, RunsAtMost64AheadAndHandsOutInOrder)
{
    // Each pass starts and stops its own pool. The expected thread count is 2 for any count above
    // 1, and 1 otherwise.
    for (int processors : {1, 2, 8}) {
        SCOPED_TRACE("processors " + std::to_string(processors));
        stub.produced = 0;
        stub.calls.clear();
        hooks.processor_count = processors;
        ASSERT_TRUE(thumbs_pool_start(&hooks));
        EXPECT_EQ(thumbs_pool_thread_count(), processors > 1 ? 2 : 1);
        ASSERT_TRUE(make_current(1, names(L"f", 100)));
        ASSERT_TRUE(wait_until([&] { return stub.produced >= 64; }, 20000));
        // With nothing drained, production must stop at exactly 64. The 300 ms pause gives the
        // workers time to go past that if the limit were not kept.
        Sleep(300);
        EXPECT_EQ(stub.produced, 64) << "nothing collected: the workers stop after 64";

        Sink sink;
        ThumbDrainResult result = {};
        // Each drain takes at most THUMBS_DRAIN_MAX_ITEMS. Collecting frees room, so the workers
        // go on until all 100 are made and collected.
        const bool done = wait_until(
            [&] {
                thumbs_drain_results(1, sink_take, &sink, &result);
                EXPECT_LE(result.taken, THUMBS_DRAIN_MAX_ITEMS);
                return result.all_collected != 0;
            },
            20000);
        ASSERT_TRUE(done);
        EXPECT_EQ(result.collected, 100);
        EXPECT_EQ(result.total, 100);
        EXPECT_EQ(stub.produced, 100);
        EXPECT_EQ(std::set<int32_t>(sink.indices.begin(), sink.indices.end()).size(), 100u);
        EXPECT_EQ(sink.indices.size(), 100u);
        // Order is checked only with one worker, because two workers may finish items interleaved.
        if (processors == 1) {
            std::vector<int32_t> in_order(100);
            for (int i = 0; i < 100; ++i)
                in_order[i] = i;
            EXPECT_EQ(sink.indices, in_order) << "one worker finishes items in list order";
            EXPECT_EQ(stub.calls, names(L"f", 100));
        }
        EXPECT_TRUE(thumbs_pool_stop(5000));
    }
}

TEST_F(ThumbsPool, SupersededBatchIsDeletedAndTheNewOneStartsAtZero)
{
    hooks.processor_count = 1;
    stub.mode = STUB_GATE_FIRST;
    ASSERT_TRUE(thumbs_pool_start(&hooks));
    ASSERT_TRUE(make_current(1, names(L"alt", 10)));
    // The worker is now held inside alt/0 while generation 2 replaces its batch.
    ASSERT_EQ(WaitForSingleObject(stub.entered, 10000), WAIT_OBJECT_0);
    ASSERT_TRUE(make_current(2, names(L"neu", 5)));
    SetEvent(stub.gate);
    ASSERT_EQ(WaitForSingleObject(stub.left, 10000), WAIT_OBJECT_0);
    // 6 is the one alt item plus the five neu items. The other nine alt paths are never started,
    // as the exact calls list shows.
    ASSERT_TRUE(wait_until([&] { return stub.produced >= 6; }, 10000));
    EXPECT_EQ(stub.saw_cancel, 1) << "the busy worker's batch was no longer current";
    std::vector<std::wstring> expected = {L"alt/0"};
    for (const std::wstring& n : names(L"neu", 5))
        expected.push_back(n);
    {
        std::lock_guard<std::mutex> hold(stub.lock);
        EXPECT_EQ(stub.calls, expected);
        // made[0] is the bitmap of alt/0. GetObjectType returns 0 for a deleted handle.
        EXPECT_EQ(GetObjectType(stub.made[0]), 0u) << "the superseded item's bitmap was not deleted";
    }
    Sink old_sink, sink;
    ThumbDrainResult result = {};
    thumbs_drain_results(1, sink_take, &old_sink, &result);
    // Draining generation 1 after generation 2 became current must take nothing.
    EXPECT_EQ(result.taken, 0) << "an old generation collects nothing";
    thumbs_drain_results(2, sink_take, &sink, &result);
    EXPECT_EQ(sink.indices, (std::vector<int32_t>{0, 1, 2, 3, 4}));
    EXPECT_TRUE(result.all_collected);

    // Dropping a batch deletes what was finished and not collected.
    stub.mode = STUB_PLAIN;
    ASSERT_TRUE(make_current(3, names(L"drop", 3)));
    // 9 is the 6 earlier items plus the 3 drop items. The 50 ms pause lets the pool store them
    // before the batch is dropped.
    ASSERT_TRUE(wait_until([&] { return stub.produced >= 9; }, 10000));
    Sleep(50);
    thumbs_drop_pending_batch();
    std::lock_guard<std::mutex> hold(stub.lock);
    // The last three entries of made are the drop batch's bitmaps, which were never collected.
    for (size_t i = stub.made.size() - 3; i < stub.made.size(); ++i)
        EXPECT_EQ(GetObjectType(stub.made[i]), 0u) << "bitmap " << i << " leaked";
}

TEST_F(ThumbsPool, ResultsMessageCarriesItsGeneration)
{
    // A message-only window, used only as a target for posted messages and timers read with
    // PeekMessage.
    HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    hooks.processor_count = 1;
    ASSERT_TRUE(thumbs_pool_start(&hooks));
    ASSERT_TRUE(make_current(5, names(L"a", 3), window, THUMBS_MSG_RESULTS));
    MSG msg = {};
    ASSERT_TRUE(wait_until([&] { return PeekMessageW(&msg, window, THUMBS_MSG_RESULTS, THUMBS_MSG_RESULTS, PM_REMOVE); },
                           10000));
    // wParam carries the generation, 5 here.
    EXPECT_EQ(msg.wParam, 5u);
    ASSERT_TRUE(wait_until([&] { return stub.produced >= 3; }, 10000));
    Sink sink;
    ThumbDrainResult result = {};
    thumbs_on_results_message(msg.wParam, 5, sink_take, &sink, &result);
    EXPECT_EQ(result.taken, 3);

    ASSERT_TRUE(make_current(6, names(L"b", 3), window, THUMBS_MSG_RESULTS));
    ASSERT_TRUE(wait_until([&] { return stub.produced >= 6; }, 10000));
    Sink late;
    // A message with generation 5 arriving while 6 is current must take nothing. The real message
    // for 6 then collects all three items.
    thumbs_on_results_message(5, 6, sink_take, &late, &result);
    EXPECT_EQ(result.taken, 0) << "a late message of the old batch collected the new one's items";
    ASSERT_TRUE(wait_until([&] { return PeekMessageW(&msg, window, THUMBS_MSG_RESULTS, THUMBS_MSG_RESULTS, PM_REMOVE); },
                           10000));
    EXPECT_EQ(msg.wParam, 6u);
    thumbs_on_results_message(msg.wParam, 6, sink_take, &late, &result);
    EXPECT_EQ(late.indices.size(), 3u);

    // With the drain timer set, the batch posts nothing and timer 9 ticks.
    const std::vector<std::wstring> paths = names(L"c", 2);
    const std::vector<const wchar_t*> p = pointers(paths);
    // Empties the queue, so the following peeks see only what publish_batch causes.
    while (PeekMessageW(&msg, window, 0, 0, PM_REMOVE)) {
    }
    EXPECT_EQ(thumbs_publish_batch(window, 7, p.data(), 2), THUMBS_PUBLISHED_TO_WORKERS);
    // 8 is the 6 earlier items plus these 2.
    ASSERT_TRUE(wait_until([&] { return stub.produced >= 8; }, 10000));
    ASSERT_TRUE(wait_until([&] { return PeekMessageW(&msg, window, WM_TIMER, WM_TIMER, PM_REMOVE); }, 10000));
    EXPECT_EQ(msg.wParam, THUMBS_TIMER_DRAIN);
    // With the drain timer running, no results message is posted for generation 7.
    EXPECT_FALSE(PeekMessageW(&msg, window, THUMBS_MSG_RESULTS, THUMBS_MSG_RESULTS, PM_REMOVE));
    KillTimer(window, THUMBS_TIMER_DRAIN);
    DestroyWindow(window);
}

TEST_F(ThumbsPool, StopReturnsAtOnceWhenTheWorkPollsForCancellation)
{
    hooks.processor_count = 2;
    stub.mode = STUB_POLL_CANCEL;
    ASSERT_TRUE(thumbs_pool_start(&hooks));
    ASSERT_TRUE(make_current(1, names(L"video", 4)));
    // The first item is now polling for cancellation on one of the two workers.
    ASSERT_EQ(WaitForSingleObject(stub.entered, 10000), WAIT_OBJECT_0);
    const DWORD start = GetTickCount();
    EXPECT_TRUE(thumbs_pool_stop(10000));
    // The unsigned tick difference stays correct even if GetTickCount wraps between the two reads.
    EXPECT_LT(GetTickCount() - start, 2000u);
    EXPECT_EQ(stub.saw_cancel, 1);
    EXPECT_FALSE(thumbs_pool_started());
}

TEST_F(ThumbsPool, StopIsBoundedWhenTheWorkIsStuck)
{
    hooks.processor_count = 1;
    stub.mode = STUB_STUCK;
    ASSERT_TRUE(thumbs_pool_start(&hooks));
    ASSERT_TRUE(make_current(1, names(L"haengt", 2)));
    ASSERT_EQ(WaitForSingleObject(stub.entered, 10000), WAIT_OBJECT_0);
    const DWORD start = GetTickCount();
    // The worker waits on the gate for up to 30 s. A 200 ms stop therefore returns false, yet the
    // pool still reports itself stopped.
    EXPECT_FALSE(thumbs_pool_stop(200)) << "the stuck worker cannot have ended";
    EXPECT_LT(GetTickCount() - start, 2000u) << "stop waited past its limit";
    EXPECT_FALSE(thumbs_pool_started());

    // A new pool runs while the old worker is still stuck.
    stub.mode = STUB_PLAIN;
    // A restart succeeds while the old thread is still held by the stub.
    ASSERT_TRUE(thumbs_pool_start(&hooks));
    ASSERT_TRUE(make_current(2, names(L"neu", 1)));
    ASSERT_TRUE(wait_until([&] { return stub.produced >= 1; }, 10000));
    Sink sink;
    ThumbDrainResult result = {};
    ASSERT_TRUE(wait_until(
        [&] {
            thumbs_drain_results(2, sink_take, &sink, &result);
            return result.all_collected != 0;
        },
        10000));

    // The old worker ends once unstuck, and its late result is deleted.
    SetEvent(stub.gate);
    ASSERT_EQ(WaitForSingleObject(stub.left, 10000), WAIT_OBJECT_0);
    Sleep(100);
    std::lock_guard<std::mutex> hold(stub.lock);
    EXPECT_EQ(stub.saw_cancel, 1);
    EXPECT_EQ(GetObjectType(stub.made.back()), 0u) << "the late result of the stopped pool leaked";
    // Only index 0 of the new batch reached the sink; nothing came from the old pool.
    EXPECT_EQ(sink.indices, (std::vector<int32_t>{0}));
}

TEST_F(ThumbsPool, WorkersRunInTheirOwnApartmentWithAFactory)
{
    hooks.processor_count = 2;
    ASSERT_TRUE(thumbs_pool_start(&hooks));
    ASSERT_TRUE(make_current(1, names(L"x", 6)));
    ASSERT_TRUE(wait_until([&] { return stub.produced >= 6; }, 10000));
    // All 6 items ran on worker threads in a multithreaded apartment with a factory.
    EXPECT_EQ(stub.mta_with_factory, 6);
}

TEST_F(ThumbsPool, FallbackProducesTwoPerTickInOrder)
{
    HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    const std::vector<std::wstring> paths = names(L"ui", 5);
    const std::vector<const wchar_t*> p = pointers(paths);
    ASSERT_FALSE(thumbs_pool_started());
    // With no pool started, publishing takes the fallback path and starts the
    // THUMBS_TIMER_FALLBACK timer instead of queuing work.
    EXPECT_EQ(thumbs_publish_batch(window, 1, p.data(), 5), THUMBS_PUBLISHED_FALLBACK);
    MSG msg = {};
    ASSERT_TRUE(wait_until([&] { return PeekMessageW(&msg, window, WM_TIMER, WM_TIMER, PM_REMOVE); }, 10000));
    EXPECT_EQ(msg.wParam, THUMBS_TIMER_FALLBACK);
    KillTimer(window, THUMBS_TIMER_FALLBACK);
    DestroyWindow(window);

    Sink sink;
    int32_t next = 0;
    // Each tick runs the stub on this thread for up to two items from next. Five items give 2, 2
    // and 1, and the third call returns false because the list is done.
    EXPECT_TRUE(thumbs_fallback_tick(&hooks, p.data(), 5, &next, sink_take, &sink));
    EXPECT_EQ(sink.indices.size(), 2u);
    EXPECT_TRUE(thumbs_fallback_tick(&hooks, p.data(), 5, &next, sink_take, &sink));
    EXPECT_FALSE(thumbs_fallback_tick(&hooks, p.data(), 5, &next, sink_take, &sink));
    EXPECT_EQ(sink.indices, (std::vector<int32_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(stub.calls, paths);
    EXPECT_EQ(stub.mta_with_factory, 0) << "the UI thread has no worker context";
}

}  // namespace
