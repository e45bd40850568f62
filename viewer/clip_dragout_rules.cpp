/*
 * Sums each name's length plus its terminator and the list's closing 0, then turns units into
 * bytes: lengths 3 and 5 give 1 + 4 + 6 = 11 units, so 20 + 22 = 42 bytes.
 */
#include "viewer/clip_dragout_rules.h"

namespace {
constexpr uint64_t kMaxBlockBytes = 1ull << 62;
}

bool clip_dropfiles_bytes(const uint64_t* lengths, uint32_t count, uint64_t* bytes)
{
    if (count && !lengths)
        return false;
    uint64_t units = 1;  // the empty name that ends the list
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t with_terminator = lengths[i] + 1;
        // A with_terminator of 0 means the length was 2^64 - 1 and wrapped.
        if (with_terminator == 0 || units > kMaxBlockBytes - with_terminator)
            return false;
        units += with_terminator;
    }
    if (units > (kMaxBlockBytes - kClipDropFilesHeaderBytes) / 2)
        return false;
    *bytes = kClipDropFilesHeaderBytes + units * 2;
    return true;
}
