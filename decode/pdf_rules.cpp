#include "decode/pdf_rules.h"

#include <cmath>

#include "image/image_limits.h"

namespace {

// isfinite rules out infinities and NaN before the range test.
bool side_in_range(double side, double limit)
{
    return std::isfinite(side) && side >= 1.0 && side <= limit;
}

}  // namespace

bool pdf_render_size(double page_width, double page_height, uint32_t dpi, uint32_t pixel_cap, uint32_t max_side,
                     uint32_t* width, uint32_t* height)
{
    double w = std::ceil(page_width * dpi / 96.0);
    double h = std::ceil(page_height * dpi / 96.0);
    if (!std::isfinite(w) || !std::isfinite(h) || w < 1.0 || h < 1.0)
        return false;
    // Example: an 816 x 1056 page at 150 dpi gives 1275 x 1650. With pixel_cap 1,000,000 the area
    // 2,103,750 gives f ≈ 0.6895 and a size of 879 x 1137, just under the cap because both sides
    // round down.
    if (pixel_cap != 0 && w * h > static_cast<double>(pixel_cap)) {
        const double f = std::sqrt(static_cast<double>(pixel_cap) / (w * h));
        w = std::fmax(std::floor(w * f), 1.0);
        h = std::fmax(std::floor(h * f), 1.0);
    }
    if (max_side != 0) {
        const double side = static_cast<double>(max_side);
        // l is capped at 1 so pages are never enlarged. With max_side 200, the 1275 x 1650 page
        // gets l ≈ 0.1212 and becomes 155 x 200.
        const double l = std::fmin(std::fmin(side / h, side / w), 1.0);
        // side / h x h is not always exactly side in binary floating point
        // (265 x (200 / 265) is a hair above 200), so the rounded-up side is
        // held to the limit it was scaled to.
        w = std::fmin(std::fmax(std::ceil(w * l), 1.0), side);
        h = std::fmin(std::fmax(std::ceil(h * l), 1.0), side);
    }
    // The final check also covers sizes produced when neither limit is set, such as a huge page at
    // 1200 dpi.
    if (!side_in_range(w, kImageMaxSide) || !side_in_range(h, kImageMaxSide) ||
        w * h > static_cast<double>(kImageMaxPixels))
        return false;
    *width = static_cast<uint32_t>(w);
    *height = static_cast<uint32_t>(h);
    return true;
}

bool pdf_collect_size(double page_width, double page_height, uint32_t dpi, PdfPageSize* out)
{
    const double w = std::ceil(page_width * dpi / 96.0);
    const double h = std::ceil(page_height * dpi / 96.0);
    // Only each side is bounded here. The total area of all pages is checked later by
    // pdf_merge_canvas_size.
    if (!side_in_range(w, kPdfMaxCollectSide) || !side_in_range(h, kPdfMaxCollectSide))
        return false;
    out->width = static_cast<uint32_t>(w);
    out->height = static_cast<uint32_t>(h);
    return true;
}

bool pdf_merge_canvas_size(const PdfPageSize* sizes, uint32_t count, uint32_t* width, uint32_t* height)
{
    if (!sizes || count == 0 || count > kPdfMaxPages)
        return false;
    uint64_t widest = 0;
    // One gap between each pair of pages. count is at least 1 here, so count - 1 cannot wrap.
    uint64_t total = static_cast<uint64_t>(kPdfPageGap) * (count - 1);
    for (uint32_t i = 0; i < count; ++i) {
        if (sizes[i].width == 0 || sizes[i].height == 0)
            return false;
        if (sizes[i].width > widest)
            widest = sizes[i].width;
        total += sizes[i].height;  // at most 100,000 x 2^32: no 64-bit overflow
    }
    // Example: pages of 1275 x 1650 and 1000 x 1400 give a canvas of 1275 x 3066 (1650 + 16 +
    // 1400), about 3.9 million pixels.
    if (widest >= kPdfMergeSideLimit || total >= kPdfMergeSideLimit || widest * total > kImageMaxPixels)
        return false;
    *width = static_cast<uint32_t>(widest);
    *height = static_cast<uint32_t>(total);
    return true;
}

uint32_t pdf_merge_page_x(uint32_t canvas_width, uint32_t page_width)
{
    // Integer halving rounds down, so a 1000-pixel page on a 1275-pixel canvas starts at 137.
    return page_width >= canvas_width ? 0 : (canvas_width - page_width) / 2;
}
