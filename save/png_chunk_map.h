// The chunk map of a PNG file held in memory: where each chunk lies, checked
// before anything else reads the file. The PNG optimiser rebuilds the
// critical chunks (IHDR, PLTE, tRNS, IDAT) and copies every ancillary chunk
// byte for byte, so it needs to know where each one sat.
//
//   PngChunkMap map;
//   if (!png_chunk_map_read(bytes, size, &map)) ... not a PNG we can rebuild ...
//   for (uint32_t i = 0; i < map.count; ++i) ... map.chunks[i] ...
//   png_chunk_map_free(&map);
//
// Every length and offset is formed in 64 bits and checked against the
// buffer before use; every CRC is checked.
#pragma once

#include <cstddef>
#include <cstdint>

// Where an ancillary chunk sat relative to the critical chunks.
enum PngChunkPlace : uint8_t {
    PNG_PLACE_BEFORE_PLTE = 0,  // after IHDR, before PLTE (or before IDAT when a later PLTE may come)
    PNG_PLACE_BEFORE_IDAT = 1,  // after PLTE, before IDAT
    PNG_PLACE_AFTER_IDAT = 2,   // after the IDAT run, before IEND
};

struct PngChunkSpan {
    uint64_t offset;  // of the length field
    uint32_t length;  // of the data
    char type[4];
    PngChunkPlace place;
};

struct PngChunkMap {
    uint32_t width;
    uint32_t height;
    uint8_t bit_depth;
    uint8_t colour_type;
    uint8_t interlace;
    bool has_plte;
    bool has_trns;
    bool has_iccp;
    // sBIT or hIST: their contents are tied to the colour type, bit depth
    // or palette order, so the image must keep its colour mode.
    bool colour_bound;
    // The bKGD chunk's index in chunks[], or -1. Its colour is written
    // again in whatever colour mode the image gets.
    int32_t background;
    uint64_t idat_bytes;  // sum of the IDAT data lengths
    uint32_t count;       // ancillary chunks kept in chunks[]
    PngChunkSpan* chunks;  // ancillary chunks in file order (not IHDR, PLTE, tRNS, IDAT, IEND)
};

// Reads the chunk frame of a whole PNG file. True when the file is a
// single-image PNG that the optimiser may rebuild: signature, IHDR first with
// valid fields within the common size limit, at most one PLTE before the
// IDAT run, one contiguous IDAT run, IEND last with nothing after it, every
// CRC right, no animation chunks, no unknown critical chunk and no unknown
// ancillary chunk that is unsafe to copy. On false the map is empty.
// Release with png_chunk_map_free either way.
bool png_chunk_map_read(const uint8_t* bytes, size_t size, PngChunkMap* map);

// Frees the chunk list; the map may be zeroed or half-built.
void png_chunk_map_free(PngChunkMap* map);

// The byte size of a chunk with `length` data bytes: 12 + length.
inline uint64_t png_chunk_total(uint32_t length)
{
    return 12u + static_cast<uint64_t>(length);
}
