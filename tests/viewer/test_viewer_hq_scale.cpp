/*
 * Tests the background smooth rescale. viewer_paint_frame decides whether a rescale is wanted and
 * first paints a fast frame. viewer_hq_on_timer, called here by hand through tick_until, starts a
 * worker thread and takes over its result, which the next paint shows. viewer_hq_set_render swaps
 * in blocking_render, which blocks on a manual-reset event so each test decides when a worker
 * finishes. It reports through atomic counters in g_stand_in that the test thread reads. A new
 * image generation or a resized window makes a running result stale. The last test calls the real
 * bicubic render directly.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "image/image_blit.h"
#include "tests/viewer/viewer_test_support.h"
#include "viewer/viewer_hq_scale.h"
#include "viewer/viewer_paint.h"
#include "viewer/viewer_state.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

// Every pixel blocking_render writes. A paint showing it proves the worker's result was put on
// screen.
constexpr uint32_t kStandInColour = 0x00FF00;  // what the stand-in render paints

// A stand-in for the bicubic render: waits until released, then answers a
// DIB of the target size in one colour, and records what it was asked.
struct StandIn {
    // Manual-reset, so once set it stays set, and every later render, including the job that
    // replaces a stale one, passes without waiting.
    HANDLE release = nullptr;  // manual-reset
    std::atomic<int> started{0};
    std::atomic<int> finished{0};
    std::atomic<uint64_t> generation{0};
};
StandIn g_stand_in;

HBITMAP blocking_render(HqScaleJob* job)
{
    g_stand_in.generation = job->key.generation;
    g_stand_in.started += 1;
    // The 20000 ms cap bounds the wait if the event is never set.
    WaitForSingleObject(g_stand_in.release, 20000);
    void* bits = nullptr;
    HBITMAP dib = image_create_dib32(job->target_width, job->target_height, &bits);
    // The loop is guarded by dib, so a failed allocation returns null without writing.
    for (int i = 0; dib && i < job->target_width * job->target_height; ++i)
        static_cast<uint32_t*>(bits)[i] = kStandInColour;
    g_stand_in.finished += 1;
    return dib;
}

uint32_t opaque_grey(int, int) { return 0xFF808080u; }
// Alternates black and white pixel by pixel, so a correct average at half size comes out near mid
// grey.
uint32_t fine_checker(int x, int y) { return (x + y) & 1 ? 0xFFFFFFFFu : 0xFF000000u; }

class HqScale : public ::testing::Test {
protected:
    void SetUp() override
    {
        test_reset_viewer();
        g_stand_in.release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        g_stand_in.started = 0;
        g_stand_in.finished = 0;
        client_ = window_.client();
        GpImage* image = test_pattern_bitmap(400, 300, PixelFormat32bppRGB, opaque_grey);
        ASSERT_TRUE(image);
        g_viewer.image = image;
        g_viewer.width = 400;
        g_viewer.height = 300;
        // With 50% zoom this mode wants a rescale; NotInSmoothModeOrAtHundredPercent shows that
        // mode 0 or 100% want none.
        g_viewer.resample_mode = 2;
        g_viewer.zoom_percent = 50;  // 200 x 150 inside 300 x 200, at (50, 25)
    }
    void TearDown() override
    {
        // The event is set first so that a worker still blocked can finish before the handle is
        // closed.
        SetEvent(g_stand_in.release);
        test_reset_viewer();
        CloseHandle(g_stand_in.release);
    }

    ViewerPaintResult paint(MemoryDib& dib)
    {
        ViewerPaintResult r = {};
        viewer_paint_frame(window_.hwnd(), dib.dc(), &client_, &r);
        return r;
    }

    // Timer 9135 ticks until `done` holds, at most ~10 s.
    template <typename Done> bool tick_until(Done done)
    {
        for (int i = 0; i < 1000; ++i) {
            viewer_hq_on_timer(window_.hwnd());
            if (done())
                return true;
            Sleep(10);
        }
        return false;
    }

    TestMainWindow window_{300, 200};
    RECT client_ = {};
};

TEST_F(HqScale, StaleResultIsDroppedAndTheNextJobStarts)
{
    viewer_hq_set_render(blocking_render);
    MemoryDib dib(300, 200);
    ViewerPaintResult r = paint(dib);
    ASSERT_EQ(r.hq_wanted, 1);
    EXPECT_EQ(r.action, VIEWER_PAINT_RENDER_AREA) << "a fast first frame";
    EXPECT_EQ(paint(dib).action, VIEWER_PAINT_BLIT_ONLY) << "while the rescale runs, the fast frame is kept";
    ASSERT_TRUE(tick_until([] { return g_stand_in.started.load() == 1; }));
    const uint64_t first = g_stand_in.generation;

    // The image changes while the worker still renders the old frame.
    g_viewer.generation += 1;
    r = paint(dib);
    ASSERT_EQ(r.hq_wanted, 1);
    viewer_hq_on_timer(window_.hwnd());
    EXPECT_EQ(g_stand_in.started.load(), 1) << "no second worker while the first runs";
    EXPECT_FALSE(viewer_hq_bitmap_ready());

    // Once released, the first result is dropped, and the second job runs without blocking because
    // the event stays set.
    SetEvent(g_stand_in.release);
    ASSERT_TRUE(tick_until([] { return viewer_hq_bitmap_ready() != 0; }));
    EXPECT_EQ(g_stand_in.started.load(), 2) << "a new job for the new frame";
    EXPECT_EQ(g_stand_in.generation.load(), first + 1);
    EXPECT_EQ(g_viewer.hq_job.key.generation, g_viewer.generation);

    // The adopted result is what the next paint shows.
    r = paint(dib);
    EXPECT_EQ(r.action, VIEWER_PAINT_HQ_RESULT);
    // 150,100 lies inside the 200 x 150 image drawn at 50,25.
    EXPECT_EQ(dib.at(150, 100), kStandInColour);
    r = paint(dib);
    EXPECT_EQ(r.action, VIEWER_PAINT_BLIT_ONLY);
}

TEST_F(HqScale, ResizedWindowDiscardsTheRender)
{
    viewer_hq_set_render(blocking_render);
    MemoryDib dib(300, 200);
    paint(dib);
    ASSERT_TRUE(tick_until([] { return g_stand_in.started.load() == 1; }));
    // Widening the client to 320 makes the target of the running job wrong, so its result is
    // discarded and a job with the new width follows.
    SetWindowPos(window_.hwnd(), nullptr, 0, 0, 320, 200, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    client_ = window_.client();
    MemoryDib wider(client_.right, client_.bottom);
    paint(wider);
    SetEvent(g_stand_in.release);
    ASSERT_TRUE(tick_until([] { return viewer_hq_bitmap_ready() != 0; }));
    EXPECT_EQ(g_stand_in.started.load(), 2);
    EXPECT_EQ(g_viewer.hq_job.target_width, client_.right);
}

TEST_F(HqScale, DestroyDoesNotWaitForAHangingWorker)
{
    viewer_hq_set_render(blocking_render);
    MemoryDib dib(300, 200);
    paint(dib);
    ASSERT_TRUE(tick_until([] { return g_stand_in.started.load() == 1; }));
    const DWORD before = GetTickCount();
    // With 200 ms to stop, it gives up on the blocked worker, returns 0 and forgets its thread and
    // job instead of waiting.
    EXPECT_EQ(viewer_hq_stop(200), 0) << "the worker is still running";
    EXPECT_LT(GetTickCount() - before, 5000u);
    EXPECT_EQ(g_viewer.hq_job.thread, nullptr);
    EXPECT_EQ(g_viewer.hq_job.job, nullptr);
    // The worker ends later on its own and frees its job.
    SetEvent(g_stand_in.release);
    for (int i = 0; i < 500 && g_stand_in.finished.load() == 0; ++i)
        Sleep(10);
    EXPECT_EQ(g_stand_in.finished.load(), 1);
}

TEST_F(HqScale, FirstCompletePaintTakesTheLoadTimeAndArmsThePoll)
{
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    g_viewer.counter_frequency = frequency.QuadPart;
    g_viewer.load_start_ticks = now.QuadPart - frequency.QuadPart / 4;  // loading began 250 ms ago
    g_viewer.load_time_pending = 1;
    MemoryDib dib(300, 200);
    const ViewerPaintResult r = paint(dib);
    viewer_paint_finish(window_.hwnd(), &r, TRUE);
    EXPECT_EQ(g_viewer.load_time_pending, 0);
    // The start was set 250 ms back, so the measured time is at least that.
    EXPECT_GE(g_viewer.load_time_ms, 250.0);
    EXPECT_LT(g_viewer.load_time_ms, 60000.0);
    // The rescale is wanted and not done: timer 9135 is running.
    MSG msg;
    bool ticked = false;
    // The queue is polled for about 1 s for the poll timer's WM_TIMER; other timers' messages are
    // removed and ignored.
    for (int i = 0; i < 100 && !ticked; ++i) {
        Sleep(10);
        ticked = PeekMessageW(&msg, window_.hwnd(), WM_TIMER, WM_TIMER, PM_REMOVE) && msg.wParam == VIEWER_TIMER_HQ_POLL;
    }
    EXPECT_TRUE(ticked);
    KillTimer(window_.hwnd(), VIEWER_TIMER_HQ_POLL);
}

TEST_F(HqScale, NotInSmoothModeOrAtHundredPercent)
{
    MemoryDib dib(300, 200);
    g_viewer.zoom_percent = 100;
    EXPECT_EQ(paint(dib).hq_wanted, 0);
    g_viewer.zoom_percent = 50;
    g_viewer.resample_mode = 0;
    EXPECT_EQ(paint(dib).hq_wanted, 0);
    EXPECT_EQ(g_viewer.hq_job.active, 0);
}

TEST(HqRender, BicubicRenderAveragesAndFillsTheBackground)
{
    HqScaleJob job{};
    job.clone = test_pattern_bitmap(64, 64, PixelFormat32bppARGB, fine_checker);
    ASSERT_TRUE(job.clone);
    job.key.area = {0, 0, 100, 80};
    // The 64 x 64 image is drawn at 32 x 32 from 10,10, so 42 is the first column past its right
    // edge.
    job.key.display = {10, 10, 42, 42};  // 2:1
    job.target_width = 100;
    job.target_height = 80;
    HBITMAP result = viewer_hq_render_bicubic(&job);
    ASSERT_TRUE(result);
    MemoryDib dib(100, 80);
    HDC memory = CreateCompatibleDC(dib.dc());
    HGDIOBJ old = SelectObject(memory, result);
    BitBlt(dib.dc(), 0, 0, 100, 80, memory, 0, 0, SRCCOPY);
    SelectObject(memory, old);
    DeleteDC(memory);
    DeleteObject(result);
    EXPECT_EQ(dib.at(0, 0), 0x1E2A44u) << "background around the image";
    EXPECT_EQ(dib.at(42, 20), 0x1E2A44u);
    // Samples inside the image: the averaged checker is near 128 per channel, and equal low and
    // high bytes show grey.
    for (int x = 14; x < 38; x += 5) {
        const uint32_t c = dib.at(x, 25);
        EXPECT_NEAR(static_cast<int>(c & 0xFF), 128, 2) << x;
        EXPECT_EQ(c & 0xFF, c >> 16) << x;
    }
    job.cancel = 1;
    EXPECT_EQ(viewer_hq_render_bicubic(&job), nullptr) << "a cancelled job makes nothing";
    GdipDisposeImage(job.clone);
}

}  // namespace
