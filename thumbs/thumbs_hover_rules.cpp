/*
 * Turns a picture size, cursor position and tick counts into three answers for the hover preview:
 * its scaled size, its popup rectangle inside a work area, and whether the rest delay has run out.
 */
#include "thumbs/thumbs_hover_rules.h"

void thumbs_hover_fit(uint32_t width, uint32_t height, uint32_t* out_width, uint32_t* out_height)
{
    if (width == 0 || height == 0) {
        *out_width = *out_height = 0;
        return;
    }
    const uint32_t longer = width > height ? width : height;
    if (longer <= kThumbHoverMaxSide) {
        *out_width = width;
        *out_height = height;
        return;
    }
    // Both sides share one factor, so the aspect stays. For example, 1000 x 600 gives 0.5 and 500
    // x 300, while 5000 x 4 gives 500 x 0.4, which truncates to 0 and is raised to 1.
    const double factor = static_cast<double>(kThumbHoverMaxSide) / longer;
    const uint32_t w = static_cast<uint32_t>(width * factor);
    const uint32_t h = static_cast<uint32_t>(height * factor);
    *out_width = w ? w : 1;
    *out_height = h ? h : 1;
}

ThumbHoverRect thumbs_hover_place(int32_t x, int32_t y, int32_t width, int32_t height, const ThumbHoverRect& work)
{
    // In 64 bits: a cursor near the end of the coordinate range plus the
    // picture must not wrap round to a small number.
    const int64_t w = width, h = height;
    // The popup's right edge would be x + w + 20, so the test keeps it at or left of work.right.
    // For example, x 1800, w 500 and right 1920 fail the test, and left becomes 1920 - 502 = 1418.
    int64_t left = int64_t{x} + w + 19 < work.right ? int64_t{x} + 18 : work.right - w - 2;
    int64_t top = int64_t{y} + h + 21 < work.bottom ? int64_t{y} + 20 : work.bottom - h - 2;
    if (left < work.left)
        left = work.left;
    if (top < work.top)
        top = work.top;
    return {static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(left + w + 2),
            static_cast<int32_t>(top + h + 2)};
}

uint32_t thumbs_hover_delay_seconds(uint32_t setting)
{
    if (setting < 1)
        return 1;
    return setting > 30 ? 30 : setting;
}

bool thumbs_hover_delay_passed(uint32_t since, uint32_t now, uint32_t setting)
{
    // Unsigned subtraction wraps, so since 0xFFFFFF00 and now 0x100 still give 512 ms elapsed.
    return now - since >= thumbs_hover_delay_seconds(setting) * 1000u;
}
