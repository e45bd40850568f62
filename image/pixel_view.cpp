/*
 * Checks and measures PixelViews. image_view_is_valid bounds width, height and stride so that
 * every row address fits in 64 bits, and image_view_contains_rect tests a rectangle against a
 * view's size. image_views_overlap compares the byte ranges of two valid views, which view_span
 * works out from the top row and the sign of the stride.
 */
#include "image/pixel_view.h"

#include "image/image_limits.h"

namespace {

uint64_t stride_magnitude(int64_t stride)
{
    // Callers have excluded INT64_MIN, whose magnitude is not an int64_t.
    return stride < 0 ? static_cast<uint64_t>(-stride) : static_cast<uint64_t>(stride);
}

// First and one-past-last byte address of a valid view, as integers.
void view_span(const PixelView& view, uintptr_t* first, uintptr_t* end)
{
    uintptr_t top = reinterpret_cast<uintptr_t>(view.data);
    uint64_t rows_span = stride_magnitude(view.stride) * (view.height - 1);
    uint64_t row_bytes = static_cast<uint64_t>(view.width) * 4;
    // A bottom-up view has its top row at the highest address. For example, stride -400, height 3
    // and width 100 give first = data - 800 and end = data + 400.
    if (view.stride >= 0) {
        *first = top;
        *end = top + rows_span + row_bytes;
    } else {
        *first = top - rows_span;
        *end = top + row_bytes;
    }
}

}  // namespace

bool image_view_is_valid(const PixelView& view)
{
    if (!view.data || !image_size_ok(view.width, view.height) || view.stride == INT64_MIN)
        return false;
    uint64_t magnitude = stride_magnitude(view.stride);
    if (magnitude < static_cast<uint64_t>(view.width) * 4)
        return false;
    // Keeps |stride| x (height - 1), the offset of the last row, within INT64_MAX so that
    // image_view_row cannot overflow. For example, height 3 allows a stride of up to INT64_MAX /
    // 2.
    if (view.height >= 2 && magnitude > static_cast<uint64_t>(INT64_MAX) / (view.height - 1))
        return false;
    return true;
}

bool image_view_validate(const PixelView& view)
{
    return image_view_is_valid(view);
}

bool image_view_contains_rect(const PixelView& view, const PixelRect& rect)
{
    // Every difference is taken in 64 bits so that no operand can wrap.
    if (rect.width < 1 || rect.height < 1 || rect.x < 0 || rect.y < 0)
        return false;
    int64_t width = view.width;
    int64_t height = view.height;
    return rect.x <= width && width - rect.x >= rect.width && rect.y <= height &&
           height - rect.y >= rect.height;
}

bool image_views_overlap(const PixelView& a, const PixelView& b)
{
    uintptr_t a_first = 0, a_end = 0, b_first = 0, b_end = 0;
    view_span(a, &a_first, &a_end);
    view_span(b, &b_first, &b_end);
    // The ranges are half-open, so two views that only touch, one ending where the other starts,
    // do not overlap.
    return a_first < b_end && b_first < a_end;
}
