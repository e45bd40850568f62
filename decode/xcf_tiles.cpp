// Hierarchies, levels and tiles of the XCF reader.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "decode/xcf_internal.h"
#include "decode/xcf_zlib.h"

namespace {

constexpr uint32_t kMaxBytesPerPixel = 32;   // four channels of 64-bit floats

struct TileRect {
    uint32_t x;
    uint32_t y;
    uint32_t width;
    uint32_t height;
};

// RLE keeps each byte position of a pixel as a stream of its own over the
// tile's pixels, which it writes into `tile` interleaved again.
bool read_rle_tile(XcfReader* reader, uint64_t pos, uint8_t* tile, uint64_t pixels, uint32_t bytes_per_pixel)
{
    for (uint32_t channel = 0; channel < bytes_per_pixel; ++channel) {
        uint64_t filled = 0;
        while (filled < pixels) {
            const uint8_t* op = xcf_take_bytes(reader, &pos, 1);
            if (!op)
                return false;
            uint64_t count = 0;
            bool repeat = false;
            if (*op <= 126) {
                count = uint64_t(*op) + 1;
                repeat = true;
            } else if (*op == 127 || *op == 128) {
                const uint8_t* wide = xcf_take_bytes(reader, &pos, 2);
                if (!wide)
                    return false;
                count = uint64_t(wide[0]) << 8 | wide[1];
                repeat = *op == 127;
            } else {
                count = 256 - uint64_t(*op);
            }
            if (count == 0 || count > pixels - filled)
                return xcf_fail(reader, XCF_DAMAGED);
            const uint8_t* data = xcf_take_bytes(reader, &pos, repeat ? 1 : count);
            if (!data)
                return false;
            uint8_t* out = tile + filled * bytes_per_pixel + channel;
            for (uint64_t i = 0; i < count; ++i)
                out[i * bytes_per_pixel] = repeat ? data[0] : data[i];
            filled += count;
        }
    }
    return true;
}

bool read_tile(XcfReader* reader, uint64_t pos, const TileRect& rect, uint32_t bytes_per_pixel, uint8_t* scratch,
               uint8_t* pixels, uint32_t image_width)
{
    const uint64_t row_bytes = uint64_t(rect.width) * bytes_per_pixel;
    const uint64_t tile_bytes = row_bytes * rect.height;
    const uint8_t* tile = nullptr;
    if (reader->compression == 0) {
        tile = xcf_take_bytes(reader, &pos, tile_bytes);
    } else if (reader->compression == 1) {
        if (read_rle_tile(reader, pos, scratch, uint64_t(rect.width) * rect.height, bytes_per_pixel))
            tile = scratch;
    } else {
        if (pos > reader->size)
            return xcf_fail(reader, XCF_DAMAGED);
        const uint64_t available = std::min(reader->size - pos, 2 * tile_bytes + 1024);
        if (!xcf_zlib_inflate_exact(reader->bytes + pos, available, scratch, tile_bytes))
            return xcf_fail(reader, XCF_DAMAGED);
        tile = scratch;
    }
    if (!tile)
        return false;
    for (uint32_t row = 0; row < rect.height; ++row) {
        uint8_t* out = pixels + ((uint64_t(rect.y) + row) * image_width + rect.x) * bytes_per_pixel;
        std::memcpy(out, tile + row * row_bytes, row_bytes);
    }
    return true;
}

// The fewest bytes the stored form of a tile of `pixels` pixels can take:
// uncompressed all of them; RLE per byte position an opcode and its value,
// which cover at most 127 pixels, and 4 bytes (a counted run) beyond that
// (a tile has at most 4096); zlib its 2-byte header, at least one byte of
// deflate data and the 4-byte checksum.
uint64_t least_tile_bytes(uint32_t compression, uint64_t pixels, uint32_t bytes_per_pixel)
{
    if (compression == 0)
        return pixels * bytes_per_pixel;
    if (compression == 1)
        return uint64_t(pixels <= 127 ? 2 : 4) * bytes_per_pixel;
    return 7;
}

TileRect tile_rect(uint32_t index, uint32_t columns, uint32_t width, uint32_t height)
{
    TileRect rect;
    rect.x = index % columns * kXcfTileSide;
    rect.y = index / columns * kXcfTileSide;
    rect.width = std::min(kXcfTileSide, width - rect.x);
    rect.height = std::min(kXcfTileSide, height - rect.y);
    return rect;
}

// Walks the tile table at `table` before anything is allocated for it: the
// file must hold one offset per tile and the closing 0, and every offset
// must be new and leave room for the least stored tile.
bool check_tile_table(XcfReader* reader, uint64_t table, uint32_t width, uint32_t height, uint32_t bytes_per_pixel)
{
    const uint32_t columns = (width + kXcfTileSide - 1) / kXcfTileSide;
    const uint64_t count = uint64_t(columns) * ((height + kXcfTileSide - 1) / kXcfTileSide);
    const uint64_t offset_bytes = reader->version < 11 ? 4 : 8;
    if (table > reader->size || (count + 1) * offset_bytes > reader->size - table)
        return xcf_fail(reader, XCF_DAMAGED);
    uint64_t pos = table;
    for (uint64_t index = 0; index < count; ++index) {
        uint64_t tile = 0;
        if (!xcf_read_offset(reader, &pos, &tile) || !xcf_claim_offset(reader, tile))
            return false;
        const TileRect rect = tile_rect(uint32_t(index), columns, width, height);
        const uint64_t least = least_tile_bytes(reader->compression, uint64_t(rect.width) * rect.height,
                                                bytes_per_pixel);
        if (least > reader->size - tile)
            return xcf_fail(reader, XCF_DAMAGED);
    }
    uint64_t after = 0;
    return xcf_read_offset(reader, &pos, &after) && (after == 0 || xcf_fail(reader, XCF_DAMAGED));
}

// Decodes the tiles of a checked table into `pixels`.
bool read_level_tiles(XcfReader* reader, uint64_t table, uint32_t width, uint32_t height, uint32_t bytes_per_pixel,
                      uint8_t* pixels)
{
    const uint32_t columns = (width + kXcfTileSide - 1) / kXcfTileSide;
    const uint32_t count = columns * ((height + kXcfTileSide - 1) / kXcfTileSide);
    uint8_t* scratch = static_cast<uint8_t*>(
        xcf_alloc(reader, uint64_t(kXcfTileSide) * kXcfTileSide, bytes_per_pixel));
    bool ok = scratch != nullptr;
    uint64_t pos = table;
    for (uint32_t index = 0; ok && index < count; ++index) {
        uint64_t tile = 0;
        ok = xcf_read_offset(reader, &pos, &tile) &&
             read_tile(reader, tile, tile_rect(index, columns, width, height), bytes_per_pixel, scratch, pixels,
                       width);
    }
    std::free(scratch);
    return ok;
}

}  // namespace

bool xcf_claim_offset(XcfReader* reader, uint64_t offset)
{
    if (offset == 0 || offset >= reader->size)
        return xcf_fail(reader, XCF_DAMAGED);
    if (!reader->claimed) {
        reader->claimed = static_cast<uint8_t*>(xcf_alloc(reader, reader->size / 8 + 1, 1));
        if (!reader->claimed)
            return false;
    }
    uint8_t& bits = reader->claimed[offset / 8];
    const uint8_t bit = uint8_t(1u << (offset % 8));
    if (bits & bit)
        return xcf_fail(reader, XCF_DAMAGED);
    bits |= bit;
    return true;
}

uint8_t* xcf_read_tiles(XcfReader* reader, uint64_t hierarchy, uint32_t width, uint32_t height,
                        uint32_t bytes_per_pixel, uint64_t* step)
{
    *step = bytes_per_pixel;
    uint64_t pos = hierarchy;
    uint32_t stored_width = 0;
    uint32_t stored_height = 0;
    uint32_t stored_bpp = 0;
    uint64_t level = 0;
    if (!xcf_claim_offset(reader, hierarchy) || !xcf_read_u32(reader, &pos, &stored_width) ||
        !xcf_read_u32(reader, &pos, &stored_height) || !xcf_read_u32(reader, &pos, &stored_bpp))
        return nullptr;
    if (stored_bpp != bytes_per_pixel || bytes_per_pixel < 1 || bytes_per_pixel > kMaxBytesPerPixel) {
        xcf_fail(reader, XCF_DAMAGED);
        return nullptr;
    }
    if (!xcf_read_offset(reader, &pos, &level) || !xcf_claim_offset(reader, level))
        return nullptr;
    pos = level;
    uint32_t level_width = 0;
    uint32_t level_height = 0;
    if (!xcf_read_u32(reader, &pos, &level_width) || !xcf_read_u32(reader, &pos, &level_height))
        return nullptr;
    if (level_width != width || level_height != height) {
        xcf_fail(reader, XCF_DAMAGED);
        return nullptr;
    }
    const uint64_t table = pos;
    uint64_t first = 0;
    if (!xcf_read_offset(reader, &pos, &first))
        return nullptr;
    if (first == 0) {
        // GIMP writes no tiles for a level it never filled: all zero.
        *step = 0;
        return static_cast<uint8_t*>(xcf_alloc(reader, 1, bytes_per_pixel));
    }
    if (!check_tile_table(reader, table, width, height, bytes_per_pixel))
        return nullptr;
    uint8_t* pixels = static_cast<uint8_t*>(xcf_alloc(reader, uint64_t(width) * height, bytes_per_pixel));
    if (pixels && !read_level_tiles(reader, table, width, height, bytes_per_pixel, pixels)) {
        std::free(pixels);
        pixels = nullptr;
    }
    return pixels;
}
