/*
 * Turns slideshow dialog text into an interval and a folder prefix, builds the first slideshow
 * path from a sorted listing, and gates animation timer ticks. Every function works only on caller
 * buffers and plain facts, and the GIF step leaves the frame arithmetic to decode_gif_table_next
 * after checking that the table belongs to the shown image.
 */
#include "viewer/playback_rules.h"

#include <cwchar>

#include "decode/gif_frames.h"

int32_t viewer_slideshow_interval_from_text(const wchar_t* text)
{
    int64_t value = 0;
    if (text) {
        const wchar_t* p = text;
        while (*p == L' ' || (*p >= L'\t' && *p <= L'\r'))
            ++p;
        int negative = 0;
        if (*p == L'+' || *p == L'-')
            negative = *p++ == L'-';
        for (; *p >= L'0' && *p <= L'9'; ++p) {
            // Digits stop accumulating once the value exceeds INT32_MAX, so at most one more digit
            // is added and the int64 cannot overflow.
            if (value <= INT32_MAX)
                value = value * 10 + (*p - L'0');
        }
        if (negative)
            value = -value;
    }
    if (value < VIEWER_SLIDESHOW_MIN_SECONDS)
        return VIEWER_SLIDESHOW_MIN_SECONDS;
    if (value > VIEWER_SLIDESHOW_MAX_SECONDS)
        return VIEWER_SLIDESHOW_MAX_SECONDS;
    return static_cast<int32_t>(value);
}

size_t viewer_slideshow_folder_prefix(const wchar_t* text, wchar_t* out)
{
    out[0] = 0;
    const size_t length = text ? wcsnlen(text, FILE_PATH_CAPACITY) : 0;
    // Rejecting this length early leaves room for an appended backslash; a text of capacity − 3
    // units without a separator reaches capacity − 2 and is refused below, while one ending in a
    // separator is kept.
    if (length == 0 || length >= FILE_PATH_CAPACITY - 2)
        return 0;
    wmemcpy(out, text, length);
    size_t total = length;
    if (out[total - 1] != L'\\' && out[total - 1] != L'/')
        out[total++] = L'\\';
    // The listing appends "*": the folder must stay below 32766 units.
    if (total >= FILE_PATH_CAPACITY - 2) {
        out[0] = 0;
        return 0;
    }
    out[total] = 0;
    return total;
}

bool viewer_slideshow_first_path(const wchar_t* folder, size_t folder_length, const FolderFileList* sorted,
                                 wchar_t* out)
{
    out[0] = 0;
    if (!sorted || sorted->count == 0 || !sorted->entries[0].name)
        return false;
    const wchar_t* name = sorted->entries[0].name;
    const size_t name_length = wcslen(name);
    // The terminator needs one more unit, so folder plus name may use at most capacity − 1 units.
    if (folder_length + name_length > FILE_PATH_CAPACITY - 1)
        return false;
    wmemcpy(out, folder, folder_length);
    wmemcpy(out + folder_length, name, name_length + 1);
    return true;
}

int viewer_animation_may_step(const AnimationTickFacts& f)
{
    return f.has_source && !f.panel_open && !f.load_time_pending && f.window_enabled && !f.selection_active &&
           !f.selecting && !f.moving && !f.edge_drag && !f.panning;
}

int viewer_gif_next_frame(AnimationFrameTable* table, const void* shown_image, uint32_t* next)
{
    if (!table || !shown_image || table->ended || static_cast<const void*>(table->image) != shown_image)
        return 0;
    return decode_gif_table_next(table, next);
}
