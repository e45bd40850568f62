// libFuzzer target of the frame BMP parser: the bytes of a tool's or the
// preview child's output, with the box taken from the first byte. Every
// accepted view must lie inside the input, and its rows are read whole.
#include <cstdint>
#include <cstdlib>

#include "video/video_frame_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint32_t box = data[0] == 0 ? 196 : data[0];
    VideoBmpView view{};
    if (!video_bmp_parse(data + 1, size - 1, box, &view))
        return 0;
    if (view.width == 0 || view.width > box || view.height == 0 || view.height > box)
        std::abort();
    const uint8_t* end = data + size;
    for (uint32_t y = 0; y < view.height; ++y) {
        const uint8_t* row = view.first_row + static_cast<int64_t>(y) * view.stride;
        if (row < data + 1 || row + 4ull * view.width > end)
            std::abort();
    }
    // The rows are read through the black test.
    video_pixels_are_black(view.first_row, view.stride, view.width, view.height);
    return 0;
}
