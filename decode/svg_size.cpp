/*
 * Turns floating-point SVG sizes into pixel sides. Non-positive, NaN and oversized values are
 * refused while still doubles, and only then does the shared image-area limit apply.
 */
#include "decode/svg_size.h"

#include "image/image_limits.h"

namespace {

bool round_side(double side, uint32_t* out)
{
    // "!(side > 0)" also refuses NaN.
    if (!(side > 0.0))
        return false;
    double rounded = side + 0.5;
    // The test stays on the double so huge or infinite values never reach the cast. With a maximum
    // side M, M + 0.4 becomes M + 0.9 and passes as M, while M + 0.5 becomes M + 1.0 and fails.
    if (!(rounded < static_cast<double>(kImageMaxSide) + 1.0))
        return false;
    // Adding 0.5 before truncating rounds half up. A side of 0.2 becomes 0 here and is then raised
    // to 1.
    uint32_t value = static_cast<uint32_t>(rounded);
    *out = value < 1 ? 1 : value;
    return true;
}

}  // namespace

bool svg_raster_size(double picture_width, double picture_height, uint32_t* width, uint32_t* height)
{
    uint32_t w = 0, h = 0;
    if (!round_side(picture_width, &w) || !round_side(picture_height, &h) || !image_size_ok(w, h))
        return false;
    *width = w;
    *height = h;
    return true;
}
