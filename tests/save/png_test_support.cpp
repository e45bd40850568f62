#include "tests/save/png_test_support.h"

#include <cstdlib>
#include <cstring>

#include <lodepng.h>

namespace {

uint32_t be32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

}  // namespace

PngTestPixels png_test_decode(const uint8_t* png, size_t size, unsigned depth)
{
    PngTestPixels pixels;
    unsigned char* rgba = nullptr;
    unsigned w = 0, h = 0;
    if (lodepng_decode_memory(&rgba, &w, &h, png, size, LCT_RGBA, depth) == 0 && rgba) {
        pixels.ok = true;
        pixels.width = w;
        pixels.height = h;
        pixels.rgba.assign(rgba, rgba + size_t(w) * h * 4 * (depth / 8));
    }
    std::free(rgba);
    return pixels;
}

unsigned png_test_file_depth(const uint8_t* png, size_t size)
{
    return size >= 33 && png[24] == 16 ? 16 : 8;
}

std::vector<std::string> png_test_ancillary(const uint8_t* png, size_t size)
{
    std::vector<std::string> chunks;
    size_t pos = 8;
    while (pos + 12 <= size) {
        const uint32_t length = be32(png + pos);
        if (length > size - pos - 12)
            break;
        const std::string type(reinterpret_cast<const char*>(png + pos + 4), 4);
        if (type != "IHDR" && type != "PLTE" && type != "tRNS" && type != "IDAT" && type != "IEND")
            chunks.push_back(type + std::string(reinterpret_cast<const char*>(png + pos + 8), length));
        pos += 12 + size_t(length);
    }
    return chunks;
}

int png_test_interlace(const uint8_t* png, size_t size)
{
    return size >= 33 ? png[28] : -1;
}

std::vector<uint8_t> png_test_encode(const std::vector<uint8_t>& rgba, unsigned width, unsigned height)
{
    unsigned char* out = nullptr;
    size_t out_size = 0;
    std::vector<uint8_t> png;
    if (lodepng_encode32(&out, &out_size, rgba.data(), width, height) == 0)
        png.assign(out, out + out_size);
    std::free(out);
    return png;
}
