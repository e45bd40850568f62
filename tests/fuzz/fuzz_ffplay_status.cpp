// libFuzzer target of ffplay's status parser. Input: 1 byte chunk-size seed,
// then the bytes of ffplay's error output, fed in pseudo-random chunks; the
// result must not depend on the chunking.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "video/video_ffplay_status.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    uint32_t seed = data[0] * 2654435761u + 1;
    const uint8_t* bytes = data + 1;
    const size_t count = size - 1;
    static FfplayStatus whole, chunked;
    std::memset(&whole, 0, sizeof whole);
    std::memset(&chunked, 0, sizeof chunked);
    video_ffplay_parse_status(&whole, bytes, count);
    for (size_t at = 0; at < count;) {
        seed = seed * 1103515245u + 12345u;
        size_t n = (seed >> 16) % 64;
        if (n > count - at)
            n = count - at;
        video_ffplay_parse_status(&chunked, bytes + at, n);
        at += n;
    }
    if (whole.position != chunked.position || whole.duration != chunked.duration ||
        whole.status_seen != chunked.status_seen || whole.video_clock != chunked.video_clock ||
        whole.line_length != chunked.line_length || whole.line_length >= kFfplayLineLimit || whole.position < 0)
        std::abort();
    return 0;
}
