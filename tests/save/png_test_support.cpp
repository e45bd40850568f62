/*
 * Inspects PNG bytes for tests: it decodes pixels through LodePNG, reads IHDR fields at fixed
 * offsets, and walks the chunk list. The walk describes each ancillary chunk as text, together
 * with whether it stands after PLTE and after IDAT. png_test_ancillary and png_test_same_ancillary
 * both build on that walk. The comparison groups the texts by side and type, so only the order
 * within one group matters. It also makes small inputs: an encoded PNG and a minimal ICC profile.
 */
#include "tests/save/png_test_support.h"

#include <cstdlib>
#include <cstring>
#include <map>

#include <lodepng.h>

namespace {

uint32_t be32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// bKGD as the colour it names (16-bit RGB), whatever mode it is written in.
std::string background_colour(const uint8_t* data, uint32_t length, uint8_t colour_type, uint8_t depth,
                              const std::string& palette)
{
    // Samples are scaled to 16 bits. At depth 8 the factor is 65535 / 255 = 257, so grey 0x80
    // becomes 32896; at depth 16 the factor is 1.
    const unsigned max = (1u << depth) - 1u;
    unsigned rgb[3] = {0, 0, 0};
    // A palette index counts only when all three of its bytes lie inside PLTE; otherwise the chunk
    // falls to the unreadable branch.
    if (colour_type == 3 && length == 1 && data[0] * 3u + 2 < palette.size()) {
        for (int c = 0; c < 3; ++c)
            rgb[c] = uint8_t(palette[data[0] * 3 + c]) * 257u;
    } else if ((colour_type == 0 || colour_type == 4) && length == 2) {
        rgb[0] = rgb[1] = rgb[2] = ((data[0] << 8) | data[1]) * (65535u / max);
    } else if ((colour_type == 2 || colour_type == 6) && length == 6) {
        for (int c = 0; c < 3; ++c)
            rgb[c] = ((data[c * 2] << 8) | data[c * 2 + 1]) * (65535u / max);
    } else {
        return "bKGD unreadable " + std::string(reinterpret_cast<const char*>(data), length);
    }
    return "bKGD " + std::to_string(rgb[0]) + "," + std::to_string(rgb[1]) + "," + std::to_string(rgb[2]);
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
        // The byte count is width * height * 4 channels * depth / 8. For example, 2 x 3 pixels at
        // 16 bits give 48 bytes.
        pixels.rgba.assign(rgba, rgba + size_t(w) * h * 4 * (depth / 8));
    }
    std::free(rgba);
    return pixels;
}

unsigned png_test_file_depth(const uint8_t* png, size_t size)
{
    // Offset 24 is the IHDR bit depth: 8 signature bytes, then 4 for the length, 4 for the type
    // and 8 for width and height. 33 bytes reach the end of IHDR's CRC.
    return size >= 33 && png[24] == 16 ? 16 : 8;
}

std::vector<PngTestChunk> png_test_ancillary_placed(const uint8_t* png, size_t size, bool* has_plte)
{
    std::vector<PngTestChunk> chunks;
    uint8_t colour_type = 0, depth = 8;
    std::string palette;
    bool seen_plte = false, seen_idat = false;
    // Chunks start after the 8-byte signature. Each chunk has 12 bytes of length, type and CRC
    // around its data, and the CRC is not checked.
    size_t pos = 8;
    while (pos + 12 <= size) {
        const uint32_t length = be32(png + pos);
        // A length that runs past the end stops the walk, keeping the chunks read so far.
        if (length > size - pos - 12)
            break;
        const uint8_t* data = png + pos + 8;
        const std::string type(reinterpret_cast<const char*>(png + pos + 4), 4);
        if (type == "IHDR" && length == 13) {
            // Depths outside 1 to 16 fall back to 8, which keeps the shift in background_colour in
            // range.
            depth = data[8] >= 1 && data[8] <= 16 ? data[8] : 8;
            colour_type = data[9];
        } else if (type == "PLTE") {
            palette.assign(reinterpret_cast<const char*>(data), length);
            seen_plte = true;
        } else if (type == "IDAT") {
            seen_idat = true;
        } else if (type == "bKGD") {
            chunks.push_back({background_colour(data, length, colour_type, depth, palette), seen_plte, seen_idat});
        } else if (type != "tRNS" && type != "IEND") {
            chunks.push_back({type + std::string(reinterpret_cast<const char*>(data), length), seen_plte, seen_idat});
        }
        pos += 12 + size_t(length);
    }
    if (has_plte)
        *has_plte = seen_plte;
    return chunks;
}

std::vector<std::string> png_test_ancillary(const uint8_t* png, size_t size)
{
    std::vector<std::string> chunks;
    for (const PngTestChunk& chunk : png_test_ancillary_placed(png, size, nullptr))
        chunks.push_back(chunk.text);
    return chunks;
}

bool png_test_same_ancillary(const uint8_t* a, size_t a_size, const uint8_t* b, size_t b_size)
{
    bool a_plte = false, b_plte = false;
    const std::vector<PngTestChunk> a_chunks = png_test_ancillary_placed(a, a_size, &a_plte);
    const std::vector<PngTestChunk> b_chunks = png_test_ancillary_placed(b, b_size, &b_plte);
    // Per side and type, the chunks in file order; the side of PLTE counts
    // only where both files have one.
    auto grouped = [&](const std::vector<PngTestChunk>& chunks) {
        std::map<std::string, std::vector<std::string>> groups;
        for (const PngTestChunk& chunk : chunks) {
            // For example, a tEXt before IDAT and after PLTE, in files that both have a PLTE, gets
            // the key "iPtEXt".
            const char plte = a_plte && b_plte ? (chunk.after_plte ? 'P' : 'p') : '-';
            const std::string key = std::string(1, chunk.after_idat ? 'I' : 'i') + plte + chunk.text.substr(0, 4);
            groups[key].push_back(chunk.text);
        }
        return groups;
    };
    return grouped(a_chunks) == grouped(b_chunks);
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

std::string png_test_rgb_profile()
{
    std::string icc(132, '\0');
    icc[3] = char(132);
    std::memcpy(&icc[12], "mntr", 4);
    std::memcpy(&icc[16], "RGB ", 4);
    std::memcpy(&icc[20], "XYZ ", 4);
    std::memcpy(&icc[36], "acsp", 4);
    return icc;
}
