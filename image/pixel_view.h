// PixelView: the locked 32-bit pixels of a bitmap, through which every pixel
// loop runs. Pixels are four bytes in the order blue, green, red, alpha
// (straight alpha, not premultiplied); a colour as one value is 0xAARRGGBB.
//
// A view never owns its pixels: whoever locked the bitmap (image_lock_view,
// image/image_gdiplus.h) keeps the lock while the view is used and unlocks it
// afterwards. Check a view with image_view_is_valid before touching pixels;
// a valid view guarantees that every row address data + y * stride is
// representable, so image_view_row may be used for every y < height.
#pragma once

#include <cstdint>

struct PixelView {
    uint8_t* data = nullptr;  // first byte of the top row
    uint32_t width = 0;       // pixels
    uint32_t height = 0;      // rows
    int64_t stride = 0;       // bytes from one row to the next; negative for bottom-up storage
};

// A rectangle handed to pixel operations; inside a view only when
// image_view_contains_rect says so.
struct PixelRect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// Valid: data set, width and height pass image_size_ok, stride is not
// INT64_MIN, |stride| >= 4 x width, and for two or more rows
// |stride| <= INT64_MAX / (height - 1).
bool image_view_is_valid(const PixelView& view);
// The same rule under the second name that callers use.
bool image_view_validate(const PixelView& view);

// Width and height at least 1 and the whole rectangle inside the view's
// width and height (the view itself is not validated here).
bool image_view_contains_rect(const PixelView& view, const PixelRect& rect);

// Address of row y of a valid view.
inline uint8_t* image_view_row(const PixelView& view, uint32_t y)
{
    return view.data + static_cast<int64_t>(y) * view.stride;
}

// True when the bytes spanned by the two valid views overlap.
bool image_views_overlap(const PixelView& a, const PixelView& b);
