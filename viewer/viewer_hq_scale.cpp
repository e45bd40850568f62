// The background rescale's state, its worker and timer 9135.
#include "viewer/viewer_hq_scale.h"

#include <new>

#include "image/image_gdiplus.h"
#include "viewer/viewer_state.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

HqScaleRender g_render = viewer_hq_render_bicubic;

HqScaleState& state(void) { return g_viewer.hq_job; }

// Lets go of one hold on the job; the last one frees it, with a result
// nobody adopted.
void job_release(HqScaleJob* job)
{
    if (job->holders.fetch_sub(1) != 1)
        return;
    if (job->result)
        DeleteObject(job->result);
    delete job;
}

// Starts the worker for the state's frame. False, with nothing running,
// when the frame is too large or anything cannot be made.
bool start_job(void)
{
    HqScaleState& s = state();
    UINT image_w = 0, image_h = 0;
    if (s.target_width <= 0 || s.target_height <= 0 ||
        static_cast<uint64_t>(s.target_width) * static_cast<uint64_t>(s.target_height) > kViewerHqMaxTargetPixels ||
        GdipGetImageWidth(g_viewer.image, &image_w) != Ok || GdipGetImageHeight(g_viewer.image, &image_h) != Ok ||
        static_cast<uint64_t>(image_w) * image_h > kViewerHqMaxImagePixels)
        return false;
    HqScaleJob* job = new (std::nothrow) HqScaleJob{};
    if (!job)
        return false;
    if (GdipCloneImage(g_viewer.image, &job->clone) != Ok || !job->clone) {
        delete job;
        return false;
    }
    job->key = s.key;
    job->target_width = s.target_width;
    job->target_height = s.target_height;
    job->render = g_render;
    job->holders.store(2);
    HANDLE thread = CreateThread(nullptr, 0, viewer_hq_scale_thread, job, 0, nullptr);
    if (!thread) {
        image_dispose(job->clone);
        delete job;
        return false;
    }
    s.thread = thread;
    s.job = job;
    return true;
}

// Takes a finished worker's job off the state. Its result is adopted while
// the state still wants exactly that frame; anything else is dropped.
bool collect_finished(HWND window)
{
    HqScaleState& s = state();
    if (!s.thread || WaitForSingleObject(s.thread, 0) != WAIT_OBJECT_0)
        return false;
    CloseHandle(s.thread);
    s.thread = nullptr;
    HqScaleJob* job = s.job;
    s.job = nullptr;
    bool adopted = false;
    if (s.active && !job->cancel.load() && viewer_hq_result_matches(&job->key) &&
        job->target_width == s.target_width && job->target_height == s.target_height) {
        s.bitmap = job->result;
        job->result = nullptr;
        if (!s.bitmap)
            s.failed = 1;
        InvalidateRect(window, nullptr, FALSE);
        adopted = true;
    }
    job_release(job);
    return adopted;
}

bool window_can_show(HWND window)
{
    return IsWindowVisible(window) && !IsIconic(window) && IsWindowEnabled(window);
}

}  // namespace

void viewer_hq_set_render(HqScaleRender render) { g_render = render ? render : viewer_hq_render_bicubic; }

int viewer_hq_bitmap_ready(void) { return state().active && state().bitmap; }

void viewer_hq_bitmap_drop(void)
{
    HqScaleState& s = state();
    if (s.job)
        s.job->cancel.exchange(1);
    if (s.bitmap)
        DeleteObject(s.bitmap);
    s.bitmap = nullptr;
    s.active = 0;
    s.failed = 0;
}

int viewer_hq_result_matches(const PaintKey* key) { return viewer_paint_key_equal(*key, state().key); }

void viewer_hq_prepare(const PaintKey* key, int client_width, int client_height)
{
    HqScaleState& s = state();
    if (s.active && viewer_hq_result_matches(key) && s.target_width == client_width &&
        s.target_height == client_height)
        return;
    viewer_hq_bitmap_drop();
    s.key = *key;
    s.target_width = client_width;
    s.target_height = client_height;
    s.active = 1;
}

DWORD WINAPI viewer_hq_scale_thread(void* parameter)
{
    HqScaleJob* job = static_cast<HqScaleJob*>(parameter);
    if (!job->cancel.load()) {
        HBITMAP result = job->render(job);
        if (result && job->cancel.load()) {
            DeleteObject(result);
            result = nullptr;
        }
        job->result = result;
    }
    image_dispose(job->clone);
    job->clone = nullptr;
    job_release(job);
    return 0;
}

void viewer_hq_on_timer(HWND window)
{
    HqScaleState& s = state();
    if (!window_can_show(window) || !s.active || s.key.image != g_viewer.image ||
        s.key.generation != g_viewer.generation || g_viewer.resample_mode != 2 || g_viewer.drawing_panel ||
        viewer_has_animation()) {
        viewer_hq_bitmap_drop();
        KillTimer(window, VIEWER_TIMER_HQ_POLL);
        // A dropped job's worker is still collected by a later tick, or by
        // viewer_hq_stop.
        collect_finished(window);
        return;
    }
    const bool adopted = collect_finished(window);
    if (!adopted && s.active && !s.bitmap && !s.thread && !s.failed && g_viewer.image && !start_job()) {
        s.failed = 1;
        InvalidateRect(window, nullptr, FALSE);
    }
    if (s.failed || s.bitmap)
        KillTimer(window, VIEWER_TIMER_HQ_POLL);
}

int viewer_hq_stop(DWORD wait_ms)
{
    HqScaleState& s = state();
    if (g_viewer.main_window)
        KillTimer(g_viewer.main_window, VIEWER_TIMER_HQ_POLL);
    viewer_hq_bitmap_drop();
    if (!s.thread)
        return 1;
    const bool ended = WaitForSingleObject(s.thread, wait_ms) == WAIT_OBJECT_0;
    CloseHandle(s.thread);
    s.thread = nullptr;
    // A worker that did not end in time holds the job and frees it when it
    // ends; its result is dropped there.
    job_release(s.job);
    s.job = nullptr;
    return ended;
}
