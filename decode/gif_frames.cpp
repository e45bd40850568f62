/*
 * Builds, steps and frees an AnimationFrameTable, a single heap block holding the record followed
 * by its delays. create turns the raw GDI+ property bytes into per-frame milliseconds and a play
 * limit. next advances from current_frame and counts a loop on each wrap to frame 0. current_frame
 * is set only by shown, so each frame that next picks must be recorded with shown before next is
 * called again.
 */
#include "decode/gif_frames.h"

#include "decode/decode_bytes.h"
#include "image/image_alloc.h"

AnimationFrameTable* decode_gif_table_create(Gdiplus::GpImage* image, uint32_t frame_count,
                                             const uint8_t* delay_value, uint64_t delay_length,
                                             const uint8_t* loop_value, uint64_t loop_length)
{
    if (frame_count < DECODE_GIF_MIN_FRAMES || frame_count > DECODE_GIF_MAX_FRAMES)
        return nullptr;
    const uint64_t bytes = sizeof(AnimationFrameTable) + static_cast<uint64_t>(frame_count) * sizeof(uint32_t);
    auto* table = static_cast<AnimationFrameTable*>(image_alloc_array(1, bytes));
    if (!table)
        return nullptr;
    table->image = image;
    table->frame_count = frame_count;
    table->current_frame = 0;
    table->loops_done = 0;
    table->loop_limit = 1;
    table->ended = 0;
    // The delays sit right after the record in the same block, so the one image_free in
    // decode_gif_table_free releases both.
    table->delays = reinterpret_cast<uint32_t*>(table + 1);

    const bool have_delays = delay_value && delay_length == static_cast<uint64_t>(frame_count) * 4;
    for (uint32_t i = 0; i < frame_count; ++i) {
        uint32_t delay = DECODE_GIF_DEFAULT_DELAY_MS;
        if (have_delays) {
            const uint32_t v = decode_read_le32(delay_value + static_cast<uint64_t>(i) * 4);
            // GIF delays count hundredths of a second: v = 5 gives 50 ms, while 0 and 1 keep the
            // 100 ms default.
            if (v >= 2 && v <= 65535)
                delay = 10 * v;
        }
        table->delays[i] = delay;
    }
    if (loop_value && loop_length == 2) {
        const uint32_t n = decode_read_le16(loop_value);
        // n = 3 gives a limit of 4: the first play and three repeats.
        table->loop_limit = n == 0 ? 0 : n + 1;
    }
    return table;
}

void decode_gif_table_free(AnimationFrameTable* table) { image_free(table); }

int decode_gif_table_next(AnimationFrameTable* table, uint32_t* next)
{
    if (!table || !next || table->ended)
        return 0;
    uint32_t candidate = table->current_frame + 1;
    if (candidate >= table->frame_count) {
        if (table->loop_limit != 0) {
            // With a limit of 2, the first wrap raises loops_done to 1, and the second wrap finds
            // 1 + 1 >= 2 and ends playback.
            if (table->loops_done + 1 >= table->loop_limit) {
                table->ended = 1;
                return 0;
            }
            table->loops_done += 1;
        }
        candidate = 0;
    }
    *next = candidate;
    return 1;
}

uint32_t decode_gif_table_shown(AnimationFrameTable* table, uint32_t frame)
{
    if (!table || frame >= table->frame_count)
        return DECODE_GIF_DEFAULT_DELAY_MS;
    table->current_frame = frame;
    return table->delays[frame];
}
