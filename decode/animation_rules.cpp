/*
 * Makes the AVIF and WebP playback decisions from values already copied out of libavif and
 * libwebp: whether an AVIF image is shown, how long a frame stays, and whether a sequence
 * restarts. Both restart functions keep their play count in *loops_played, which the caller keeps
 * between calls for one sequence.
 */
#include "decode/animation_rules.h"

#include <cmath>

#include "image/image_limits.h"

bool decode_avif_traits_acceptable(const DecodeAvifTraits& t)
{
    if (!image_size_ok(t.width, t.height) || t.depth != 8 || t.icc_size != 0)
        return false;
    if (t.color_primaries != 1 && t.color_primaries != 2)
        return false;
    if (t.transfer != 1 && t.transfer != 2 && t.transfer != 13)
        return false;
    if (t.transform_flags == 0)
        return true;
    // A pixel-aspect box with spacing 4:4 passes; 4:3 or 0:0 fails, and so does PASP combined with
    // any other transform bit, since the flags must equal PASP exactly.
    return t.transform_flags == DECODE_AVIF_TRANSFORM_PASP && t.pasp_h != 0 && t.pasp_h == t.pasp_v;
}

bool decode_avif_delay_ms(double seconds, uint32_t* delay_ms)
{
    if (!delay_ms || std::isnan(seconds) || seconds < 0.0)
        return false;
    const double ms = seconds * 1000.0;
    // Short durations are raised rather than rounded: 0.0042 s gives 4.2 ms and becomes 10, and a
    // zero duration also becomes 10.
    if (ms < 10.0)
        *delay_ms = 10;
    else if (ms >= 2147483647.0)
        *delay_ms = 2147483647u;
    else
        *delay_ms = static_cast<uint32_t>(std::llround(ms));
    return true;
}

bool decode_avif_should_restart(uint32_t frame_count, int32_t repetition_count, uint32_t* loops_played)
{
    if (frame_count <= 1 || !loops_played)
        return false;
    if (repetition_count < 0)
        return true;
    const uint32_t before = *loops_played;
    if (before < UINT32_MAX)
        *loops_played = before + 1;
    // The count before this play is compared, so with repetition_count 2 the calls return true,
    // true, false, giving three plays; the counter stops at UINT32_MAX instead of wrapping.
    return before < static_cast<uint32_t>(repetition_count);
}

bool decode_webp_should_restart(uint32_t loop_count, uint32_t* loops_played)
{
    if (!loops_played)
        return false;
    if (loop_count == 0)
        return true;
    if (*loops_played < UINT32_MAX)
        *loops_played += 1;
    // Here the count after this play is compared: with loop_count 2 the first end gives 1 < 2
    // (restart) and the second 2 < 2 (end).
    return *loops_played < loop_count;
}

bool decode_webp_delay_ms(int32_t timestamp, int32_t last_timestamp, uint32_t* delay_ms)
{
    if (!delay_ms || timestamp < last_timestamp)
        return false;
    // The difference is taken in 64 bits so that timestamps far apart cannot overflow; a 5 ms step
    // becomes 10 ms.
    const int64_t difference = static_cast<int64_t>(timestamp) - last_timestamp;
    *delay_ms = difference < 10 ? 10u : static_cast<uint32_t>(difference);
    return true;
}
