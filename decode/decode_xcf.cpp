/*
 * Decodes an in-memory XCF into an RGBA buffer, then builds a bitmap from that buffer.
 */
#include "decode/decode_xcf.h"

#include "decode/decode_bitmaps.h"
#include "decode/xcf_reader.h"

int decode_xcf_to_bitmap(const uint8_t* bytes, uint64_t size, Gdiplus::GpImage** out)
{
    *out = nullptr;
    XcfInfo info{};
    uint8_t* rgba = nullptr;
    if (!xcf_decode(bytes, size, &rgba, &info))
        return 1;
    int result = decode_rgba_to_bitmap(rgba, info.width, info.height, out);
    // The buffer is released whether or not the bitmap was made.
    xcf_free(rgba);
    return result;
}
