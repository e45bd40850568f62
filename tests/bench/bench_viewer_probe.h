// The viewer run inside the benchmark's own process, so that the load time
// it measures itself (from the start of loading to the end of the first
// complete paint, ViewerState load_time_ms) can be read where it is taken.
#pragma once
#include <string>
#include <vector>

// Runs the viewer's process mode on `file`, then takes `steps` next-image
// commands. Returns the viewer's load time of the opening and of every step
// in order (fewer when an image did not appear within timeout_ms of its
// command). Call with COM and GDI+ started, on a thread without windows.
std::vector<double> bench_viewer_load_times(const std::wstring& file, int steps, unsigned timeout_ms);
