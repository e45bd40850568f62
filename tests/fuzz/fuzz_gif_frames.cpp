// libFuzzer target of the GIF frame table built from the raw values of
// GDI+'s frame-delay and loop-count properties. Input: 4 bytes frame count,
// 1 byte split, then the delay value bytes and the loop value bytes.
#include <cstdint>
#include <cstdlib>

#include "decode/gif_frames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 5)
        return 0;
    // Mostly small tables (fast runs); the top bit of byte 3 asks for sizes
    // around the 100,000-frame limit.
    const uint32_t raw = data[0] | (data[1] << 8) | (data[2] << 16) | (uint32_t(data[3]) << 24);
    const uint32_t frames = (raw & 0x80000000u) ? 99990 + raw % 20 : raw % 4099;
    const size_t rest = size - 5;
    const size_t split = rest ? data[4] % (rest + 1) : 0;
    const uint8_t* delays = data + 5;
    const uint8_t* loop = data + 5 + split;
    AnimationFrameTable* table =
        decode_gif_table_create(nullptr, frames, split ? delays : nullptr, split, rest - split ? loop : nullptr,
                                rest - split);
    if ((table != nullptr) != (frames >= 2 && frames <= 100000))
        std::abort();
    if (!table)
        return 0;
    for (uint32_t i = 0; i < table->frame_count; ++i) {
        const uint32_t d = table->delays[i];
        if (d != 100 && (d < 20 || d > 655350 || d % 10 != 0))
            std::abort();
    }
    // Walk a bounded number of steps: every frame index stays in range.
    uint32_t next = 0;
    for (int step = 0; step < 4096 && decode_gif_table_next(table, &next); ++step) {
        if (next >= table->frame_count)
            std::abort();
        decode_gif_table_shown(table, next);
    }
    decode_gif_table_free(table);
    return 0;
}
