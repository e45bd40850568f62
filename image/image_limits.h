// Size and memory limits shared by every decoder, encoder, editing command
// and painter. No Win32 here: the decision functions take plain numbers so
// that callers (and tests) can hand in whatever the system reported.
//
// Products of a width and a height are always formed in 64 bits: two 32-bit
// sides near 65536 wrap a 32-bit product to a small number.
#pragma once

#include <cstdint>

constexpr uint32_t kImageMaxSide = 32768;
constexpr uint64_t kImageMaxPixels = 64000000;
// Only images that GDI+ or the large-JPEG path hand to the viewer may be this
// large; everything the system builds or decodes itself stays within the
// common limit above.
constexpr uint32_t kImageViewerMaxSide = 65535;
constexpr uint64_t kImageViewerMaxPixels = 512000000;
// Resolutions outside (0, 100000] dpi are treated as "not given".
constexpr double kImageMaxDpi = 100000.0;

// Common limit: each side 1..32768 and at most 64,000,000 pixels.
bool image_size_ok(uint32_t width, uint32_t height);

// Viewer limit for what reaches the viewer: each side 1..65535 and at most
// 512,000,000 pixels.
bool image_viewer_size_ok(uint32_t width, uint32_t height);

// Resolution rule: true when both values are finite, greater than 0 and at
// most 100000 dpi. Only then is a resolution copied or set.
bool image_resolution_ok(double dpi_x, double dpi_y);

// Free-memory rule for large work buffers. All values in bytes, as the
// system's memory status reports them. The reserve is a tenth of total
// physical memory, clamped to 256 MiB..1 GiB; the request fits when both the
// available physical memory and the available page file hold the reserve
// plus the bytes needed.
bool image_memory_allows(uint64_t total_physical, uint64_t available_physical,
                         uint64_t available_page_file, uint64_t bytes_needed);

// The reserve used by image_memory_allows for a machine with this much RAM.
uint64_t image_memory_reserve(uint64_t total_physical);
