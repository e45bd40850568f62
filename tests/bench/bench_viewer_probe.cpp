/*
 * Runs the viewer in this process and reads its own load measurements from the viewer's global
 * state. bench_viewer_probe_run resets g_viewer, fills g_probe and starts a thread timer, then
 * blocks in viewer_main. Each timer tick, probe_tick polls g_viewer from inside the viewer's
 * message loop. On each newly painted image it records the load time and memory, then posts a
 * next-image command, waits for the smoothed frame, or closes the window. g_probe's result pointer
 * points at run's local result, so it is valid only while viewer_main runs.
 */
#include "tests/bench/bench_viewer_probe.h"

#include <windows.h>
#include <psapi.h>

#include <cstdint>

#include "viewer/viewer_commands_rules.h"
#include "viewer/viewer_hq_scale.h"
#include "viewer/viewer_main.h"
#include "viewer/viewer_state.h"

namespace {

// A thread timer runs inside the viewer's own message loop, on the thread
// that owns the viewer's state, so it reads the state without a race.
struct Probe {
    ViewerProbeResult* result;
    int steps_left;
    bool wait_smoothed;
    bool waiting_for_smoothed;
    // Starts at ~0ull, so the first painted generation counts as new unless it equals that value.
    uint64_t recorded_generation;
    // GetTickCount64 value after which the current wait gives up.
    ULONGLONG deadline;
    unsigned timeout_ms;
};

Probe g_probe;

void record_memory(void)
{
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters))
        return;
    g_probe.result->working_set = counters.WorkingSetSize;
    g_probe.result->peak_working_set = counters.PeakWorkingSetSize;
    g_probe.result->private_bytes = counters.PagefileUsage;
    g_probe.result->peak_private_bytes = counters.PeakPagefileUsage;
}

void finish(HWND window)
{
    g_probe.steps_left = 0;
    g_probe.waiting_for_smoothed = false;
    // With steps_left 0 and no deadline left, ticks that come before WM_CLOSE ends the loop post
    // nothing more.
    g_probe.deadline = ~0ull;
    PostMessageW(window, WM_CLOSE, 0, 0);
}

void CALLBACK probe_tick(HWND, UINT, UINT_PTR, DWORD)
{
    HWND window = g_viewer.main_window;
    if (!window)
        return;
    if (g_probe.waiting_for_smoothed) {
        if (viewer_hq_bitmap_ready()) {
            // The finished rescale is shown by the next paint: make it now.
            InvalidateRect(window, nullptr, FALSE);
            UpdateWindow(window);
            LARGE_INTEGER now;
            QueryPerformanceCounter(&now);
            // Counter ticks to milliseconds: 3,000,000 ticks at 10,000,000 per second gives 300
            // ms. Waiting only starts when counter_frequency > 0, so this never divides by zero.
            g_probe.result->smoothed_ms = static_cast<double>(now.QuadPart - g_viewer.load_start_ticks) * 1000.0 /
                                          static_cast<double>(g_viewer.counter_frequency);
            record_memory();
            finish(window);
        } else if (GetTickCount64() > g_probe.deadline) {
            finish(window);
        }
        return;
    }
    // A new image is counted once its load time is final and its generation differs from the last
    // one recorded.
    const bool painted = g_viewer.image && !g_viewer.load_time_pending && g_viewer.load_time_ms >= 0.0 &&
                         g_viewer.loaded_generation != g_probe.recorded_generation;
    if (painted) {
        g_probe.recorded_generation = g_viewer.loaded_generation;
        g_probe.result->load_ms.push_back(g_viewer.load_time_ms);
        // The time-out restarts with each recorded image, so it limits each step, not the whole
        // run.
        g_probe.deadline = GetTickCount64() + g_probe.timeout_ms;
        record_memory();
        if (g_probe.steps_left > 0) {
            --g_probe.steps_left;
            PostMessageW(window, WM_COMMAND, VCMD_NEXT_IMAGE, 0);
            return;
        }
        if (g_probe.wait_smoothed && g_viewer.counter_frequency > 0) {
            g_probe.waiting_for_smoothed = true;
            return;
        }
    }
    // Ends the run after the last image when no smoothed wait follows, or when the wait has timed
    // out.
    if (painted || GetTickCount64() > g_probe.deadline)
        finish(window);
}

}  // namespace

ViewerProbeResult bench_viewer_probe_run(const std::wstring& file, int steps, bool wait_smoothed, unsigned timeout_ms)
{
    ViewerProbeResult result;
    g_viewer = ViewerState{};
    // The smoothed wait is honoured only when no steps are asked for.
    g_probe = Probe{&result, steps, wait_smoothed && steps == 0, false, ~0ull, GetTickCount64() + timeout_ms,
                    timeout_ms};
    // A null window makes this a thread timer, which the viewer's loop dispatches. If it cannot be
    // made, the viewer never runs and the result stays empty.
    const UINT_PTR timer = SetTimer(nullptr, 0, USER_TIMER_MINIMUM, probe_tick);
    if (timer) {
        viewer_main(GetModuleHandleW(nullptr), file.c_str());
        KillTimer(nullptr, timer);
    }
    // The loop ended on the window's WM_QUIT; nothing of this run may reach
    // the next one.
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    return result;
}

std::vector<double> bench_viewer_load_times(const std::wstring& file, int steps, unsigned timeout_ms)
{
    return bench_viewer_probe_run(file, steps, false, timeout_ms).load_ms;
}
