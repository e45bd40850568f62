// The raster size of a parsed SVG picture. No Win32 here.
#pragma once

#include <cstdint>

// Turns the picture's width and height in pixels (as NanoSVG reports them at
// 96 dpi) into the raster size: each must be above 0, is rounded by adding
// 0.5 and truncating, must then be at most 32768, is raised to 1 when below,
// and the product must be at most 64,000,000 pixels. The comparisons are
// made on the floating-point values before anything is converted to an
// integer, so huge, infinite or NaN sizes are refused instead of being
// converted. False when the size is refused; *width and *height are valid on
// success.
bool svg_raster_size(double picture_width, double picture_height, uint32_t* width, uint32_t* height);
