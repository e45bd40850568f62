// AnimationFrameTable: the frame delays and loop state of a multi-frame GIF
// that GDI+ decoded, read by the viewer's animation timer. Built from the
// raw values of the GIF's two GDI+ properties (0x5100 frame delays, 0x5101
// loop count), so the byte handling has no Win32 and is tested natively.
//
//   AnimationFrameTable* t = decode_gif_table_create(image, frames, delays, delays_len, loop, loop_len);
//   ... timer: uint32_t next; if (decode_gif_table_next(t, &next)) { select frame next;
//                                                                    delay = decode_gif_table_shown(t, next); }
//   decode_gif_table_free(t);
#pragma once

#include <cstdint>

namespace Gdiplus {
class GpImage;
}

enum {
    DECODE_GIF_MIN_FRAMES = 2,
    DECODE_GIF_MAX_FRAMES = 100000,
    DECODE_GIF_DEFAULT_DELAY_MS = 100,
};

// One heap block: this record, then the delays.
struct AnimationFrameTable {
    Gdiplus::GpImage* image;  // the image whose time frames are played; not owned
    uint32_t frame_count;     // 2..100,000
    uint32_t current_frame;   // starts at 0
    uint32_t loops_done;      // starts at 0
    uint32_t loop_limit;      // complete plays before playback stops; 0 endless
    uint32_t ended;           // set when playback stopped
    uint32_t* delays;         // frame_count values in milliseconds, inside the block
};

// A new table for frame_count frames of image, or null when frame_count is
// outside 2..100,000 or the block cannot be allocated.
// delay_value/delay_length: the value bytes of property 0x5100 (LONG values,
// little-endian) or null when absent; used only when the length is exactly
// 4 x frame_count. A value v in 2..65535 gives 10 x v ms, anything else
// keeps 100 ms.
// loop_value/loop_length: the value of property 0x5101 (SHORT,
// little-endian) or null; used only when the length is exactly 2. The file's
// count n means "repeat n times": the loop limit is n + 1 plays, and n = 0
// plays endlessly. Without it the GIF plays once (limit 1).
AnimationFrameTable* decode_gif_table_create(Gdiplus::GpImage* image, uint32_t frame_count,
                                             const uint8_t* delay_value, uint64_t delay_length,
                                             const uint8_t* loop_value, uint64_t loop_length);

// Frees a table. Null is allowed.
void decode_gif_table_free(AnimationFrameTable* table);

// The frame to show next: 1 with *next set, or 0 when playback has ended
// (the table is then marked ended). Wrapping to frame 0 counts one loop
// when a loop limit exists; the play that would exceed the limit ends it.
int decode_gif_table_next(AnimationFrameTable* table, uint32_t* next);

// Records that frame `frame` (from decode_gif_table_next) is now shown and
// returns its delay in milliseconds.
uint32_t decode_gif_table_shown(AnimationFrameTable* table, uint32_t frame);
