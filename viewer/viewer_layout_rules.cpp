/*
 * Pure arithmetic for wheel and scroll-bar input. Wheel deltas add to a remainder the caller keeps
 * and are split into whole 120-unit notches or into pixels, and scroll codes become a target
 * position; the sums run in 64 bits and the results are clamped to int.
 */
#include "viewer/viewer_layout_rules.h"

#include <algorithm>
#include <climits>

int viewer_wheel_file_steps(int* remainder, int delta)
{
    int64_t sum = static_cast<int64_t>(*remainder) + delta;
    int64_t steps = 0;
    // The remainder of one message plus any delta stays within 2^32, so the
    // step count is what the loops of the original rule would produce.
    if (sum > 119) {
        // n counts whole notches: a sum of 250 gives n = (250 − 120) / 120 + 1 = 2, leaves 10 and
        // returns −2, two files back.
        const int64_t n = (sum - 120) / 120 + 1;
        sum -= n * 120;
        steps = -n;
    } else if (sum < -119) {
        // Mirror case: a sum of −130 gives n = 1, leaves −10 and returns one step forward.
        const int64_t n = (-sum - 120) / 120 + 1;
        sum += n * 120;
        steps = n;
    }
    *remainder = static_cast<int>(sum);
    return static_cast<int>(steps);
}

int viewer_wheel_pdf_pixels(int* remainder, int delta, int step)
{
    // E.g. remainder 0, delta 120 and step 96 give 11520, so 96 pixels and remainder 0; delta −50
    // with step 3 gives −150, so −1 pixel and remainder −30.
    const int64_t total = static_cast<int64_t>(*remainder) + static_cast<int64_t>(delta) * step;
    const int64_t pixels = total / 120;  // C++ division truncates toward zero
    *remainder = static_cast<int>(total % 120);
    return static_cast<int>(std::clamp<int64_t>(pixels, INT_MIN, INT_MAX));
}

int viewer_scroll_target(int code, int position, int track, int min, int max, int page, int line, int* target)
{
    // In 64 bits, position ± line or page cannot overflow before the clamp.
    int64_t value;
    switch (code) {
    case 0: value = static_cast<int64_t>(position) - line; break;
    case 1: value = static_cast<int64_t>(position) + line; break;
    case 2: value = static_cast<int64_t>(position) - page; break;
    case 3: value = static_cast<int64_t>(position) + page; break;
    case 4:
    // SB_THUMBPOSITION and SB_THUMBTRACK both take the tracking position.
    case 5: value = track; break;
    case 6: value = min; break;
    case 7: value = max; break;
    default: return 0;
    }
    *target = static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
    return 1;
}
