// GIMP XCF reader: composites the layers of an XCF file held in memory into
// one 8-bit RGBA picture (not premultiplied, sRGB, rows from the top).
//
//   XcfInfo info;
//   uint8_t* rgba = nullptr;
//   if (xcf_decode(bytes, size, &rgba, &info))
//       use(rgba, info.width, info.height);      // width x height x 4 bytes
//   xcf_free(rgba);
//
// Supported: raster layers with or without alpha (RGB, grey, indexed), layer
// masks, opacity, offsets, visibility, normal and legacy-normal blending,
// groups including pass-through groups, 8-bit to 64-bit-float precisions,
// uncompressed, RLE and zlib tiles. Everything else is refused. The reader
// is pure: no platform calls, all state in its own records, any thread.
#pragma once

#include <cstdint>

enum XcfFailure : uint32_t {
    XCF_OK = 0,
    XCF_DAMAGED,   // offsets, lengths, sizes, RLE or zlib data, item paths, colour indices
    XCF_REFUSED,   // versions, precisions, types, modes, composite settings, ICC profiles
    XCF_LIMIT,     // image and layer sizes, layer and property counts, pixel and memory budgets
};

struct XcfInfo {
    uint32_t width;
    uint32_t height;
    uint32_t layer_count;
    uint32_t version;
    XcfFailure failure;   // the first problem; XCF_OK after success
};

// Decodes the whole file `bytes[0..size)`. On success *out_rgba receives a
// buffer of width x height x 4 bytes that the caller releases with
// xcf_free, and true is returned. On failure *out_rgba is null, nothing is
// left allocated and info->failure names the first problem. `info` receives
// what was read of the header even on failure.
bool xcf_decode(const uint8_t* bytes, uint64_t size, uint8_t** out_rgba, XcfInfo* info);

// Releases a buffer from xcf_decode; null is accepted.
void xcf_free(uint8_t* rgba);
