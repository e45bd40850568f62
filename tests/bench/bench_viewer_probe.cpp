#include "tests/bench/bench_viewer_probe.h"

#include <windows.h>

#include <cstdint>

#include "viewer/viewer_commands_rules.h"
#include "viewer/viewer_main.h"
#include "viewer/viewer_state.h"

namespace {

// A thread timer runs inside the viewer's own message loop, on the thread
// that owns the viewer's state, so it reads the state without a race.
struct Probe {
    std::vector<double>* load_ms;
    int steps_left;
    uint64_t recorded_generation;
    ULONGLONG deadline;
    unsigned timeout_ms;
};

Probe g_probe;

void CALLBACK probe_tick(HWND, UINT, UINT_PTR, DWORD)
{
    HWND window = g_viewer.main_window;
    if (!window)
        return;
    const bool painted = g_viewer.image && !g_viewer.load_time_pending && g_viewer.load_time_ms >= 0.0 &&
                         g_viewer.loaded_generation != g_probe.recorded_generation;
    if (painted) {
        g_probe.recorded_generation = g_viewer.loaded_generation;
        g_probe.load_ms->push_back(g_viewer.load_time_ms);
        g_probe.deadline = GetTickCount64() + g_probe.timeout_ms;
        if (g_probe.steps_left > 0) {
            --g_probe.steps_left;
            PostMessageW(window, WM_COMMAND, VCMD_NEXT_IMAGE, 0);
            return;
        }
    }
    if (painted || GetTickCount64() > g_probe.deadline) {
        g_probe.steps_left = 0;
        g_probe.deadline = ~0ull;
        PostMessageW(window, WM_CLOSE, 0, 0);
    }
}

}  // namespace

std::vector<double> bench_viewer_load_times(const std::wstring& file, int steps, unsigned timeout_ms)
{
    std::vector<double> load_ms;
    g_viewer = ViewerState{};
    g_probe = Probe{&load_ms, steps, ~0ull, GetTickCount64() + timeout_ms, timeout_ms};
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
    return load_ms;
}
