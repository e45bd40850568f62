// Benchmarks that measure memory run one load in a fresh copy of themselves,
// so that the process's peak counters see only that load.
#pragma once
#include <cstdint>
#include <string>

// Runs this program with `arguments` and returns what it wrote to standard
// output (empty when it could not be started).
std::string bench_run_self(const std::wstring& arguments);

// This process's current and peak working set and private bytes.
struct BenchMemory {
    uint64_t working_set, peak_working_set, private_bytes, peak_private_bytes;
};
BenchMemory bench_memory_now(void);
