// Numbers of the viewer's about dialog that need no window.
#pragma once
#include <cstdint>

// The executable size the fixed component sizes of the code-size overview
// were measured against, and the viewer's own share at that size (KiB).
constexpr int64_t kAboutBaseExeBytes = 4494336;
constexpr int64_t kAboutBaseOwnKib = 760;

// The viewer's own share in KiB for an executable of `exe_bytes` (negative:
// size unknown, which shows the base share): the difference to the base
// size rounded to the nearest KiB added to the base share; 0 when the
// executable is so much smaller that the share would go below zero.
int64_t about_own_size_kib(int64_t exe_bytes);
