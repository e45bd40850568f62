// Clipboard data is written by any program. Feeds arbitrary blocks to the
// DIB reader and the PNG header check: never out of bounds, never a buffer
// beyond the size rule, and whatever the reader accepts survives our own
// CF_DIBV5 block unchanged.
#include <cstdlib>
#include <cstring>

#include "image/image_alloc.h"
#include "image/image_limits.h"
#include "viewer/clip_dib.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    ClipDibImage dib;
    if (clip_dib_read(bytes, size, &dib)) {
        if (!dib.pixels || !image_size_ok(dib.width, dib.height))
            abort();
        PixelView view{dib.pixels, dib.width, dib.height, static_cast<int64_t>(dib.width) * 4};
        uint8_t* block = nullptr;
        uint64_t block_size = 0;
        if (!clip_build_dib(view, true, dib.dpi_x, dib.dpi_y, &block, &block_size))
            abort();
        ClipDibImage back;
        if (!clip_dib_read(block, block_size, &back) || back.width != dib.width || back.height != dib.height ||
            std::memcmp(back.pixels, dib.pixels, static_cast<size_t>(dib.width) * dib.height * 4) != 0)
            abort();
        clip_dib_free(&back);
        image_free(block);
        clip_dib_free(&dib);
    } else if (dib.pixels) {
        abort();
    }

    uint32_t width = 0, height = 0;
    float dpi_x = 0, dpi_y = 0;
    if (clip_png_header(bytes, size, &width, &height, &dpi_x, &dpi_y) && !image_size_ok(width, height))
        abort();

    uint32_t order[4];
    clip_paste_format_order(reinterpret_cast<const uint32_t*>(bytes), 0, 1, 2, order);
    if (size >= 4) {
        uint32_t listed[64];
        const size_t count = size / 4 < 64 ? size / 4 : 64;
        std::memcpy(listed, bytes, count * 4);
        clip_paste_format_order(listed, static_cast<uint32_t>(count), 1, 2, order);
        if (order[0] != 1 || order[1] != 2 || order[2] + order[3] != 25)
            abort();
    }
    return 0;
}
