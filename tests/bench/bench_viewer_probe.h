// The viewer run inside the benchmark's own process, so that the load time
// it measures itself (from the start of loading to the end of the first
// complete paint, ViewerState load_time_ms) can be read where it is taken.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct ViewerProbeResult {
    // The viewer's load time of the opening and of every step in order
    // (fewer when an image did not appear within the time-out).
    std::vector<double> load_ms;
    // Opening only, when asked for: from the start of loading until the
    // smoothed frame of the background rescale is painted; -1 when none came.
    double smoothed_ms = -1.0;
    // Process memory when the last frame waited for was on screen: the
    // current and the peak working set and private bytes.
    uint64_t working_set = 0, peak_working_set = 0, private_bytes = 0, peak_private_bytes = 0;
};

// Runs the viewer's process mode on `file`, then takes `steps` next-image
// commands. With wait_smoothed (and steps 0) it waits after the first paint
// for the smoothed frame too. Call with COM and GDI+ started, on a thread
// without windows.
ViewerProbeResult bench_viewer_probe_run(const std::wstring& file, int steps, bool wait_smoothed, unsigned timeout_ms);

// The load times alone (bench_viewer_probe_run without the smoothed frame).
std::vector<double> bench_viewer_load_times(const std::wstring& file, int steps, unsigned timeout_ms);
