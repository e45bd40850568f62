#include "viewer/viewer_about_rules.h"

int64_t about_own_size_kib(int64_t exe_bytes)
{
    int64_t value = 0;
    if (exe_bytes >= 0) {
        // Integer division truncates toward zero, so the half KiB goes the
        // same way as the difference to round to the nearest KiB.
        const int64_t difference = exe_bytes - kAboutBaseExeBytes;
        value = difference >= 0 ? (difference + 512) / 1024 : (difference - 512) / 1024;
    }
    return value < -kAboutBaseOwnKib ? 0 : value + kAboutBaseOwnKib;
}
