#include "image/image_limits.h"

#include <cmath>

namespace {

constexpr uint64_t kReserveMin = 268435456;   // 256 MiB
constexpr uint64_t kReserveMax = 1073741824;  // 1 GiB

bool fits_above_reserve(uint64_t available, uint64_t reserve, uint64_t needed)
{
    // Subtract instead of adding reserve + needed: a huge request must not
    // wrap around to a small sum.
    return available >= reserve && available - reserve >= needed;
}

}  // namespace

bool image_size_ok(uint32_t width, uint32_t height)
{
    if (width < 1 || width > kImageMaxSide || height < 1 || height > kImageMaxSide)
        return false;
    return static_cast<uint64_t>(width) * height <= kImageMaxPixels;
}

bool image_viewer_size_ok(uint32_t width, uint32_t height)
{
    if (width < 1 || width > kImageViewerMaxSide || height < 1 || height > kImageViewerMaxSide)
        return false;
    return static_cast<uint64_t>(width) * height <= kImageViewerMaxPixels;
}

bool image_resolution_ok(double dpi_x, double dpi_y)
{
    // NaN fails every comparison, so it is refused together with the
    // infinities and the non-positive values.
    return std::isfinite(dpi_x) && std::isfinite(dpi_y) && dpi_x > 0.0 && dpi_y > 0.0 &&
           dpi_x <= kImageMaxDpi && dpi_y <= kImageMaxDpi;
}

uint64_t image_memory_reserve(uint64_t total_physical)
{
    uint64_t reserve = total_physical / 10;
    if (reserve < kReserveMin)
        reserve = kReserveMin;
    if (reserve > kReserveMax)
        reserve = kReserveMax;
    return reserve;
}

bool image_memory_allows(uint64_t total_physical, uint64_t available_physical,
                         uint64_t available_page_file, uint64_t bytes_needed)
{
    uint64_t reserve = image_memory_reserve(total_physical);
    return fits_above_reserve(available_physical, reserve, bytes_needed) &&
           fits_above_reserve(available_page_file, reserve, bytes_needed);
}
