// Reader for indexed-colour Photoshop files (colour mode 2, 8 bits), which
// stb_image does not read. No Win32 here.
//
//   uint8_t* rgba = nullptr;
//   uint32_t width = 0, height = 0;
//   if (psd_indexed_decode(bytes, size, &rgba, &width, &height) == PSD_INDEXED_OK) {
//       ... width x height x 4 bytes of RGBA ...
//       image_free(rgba);
//   }
//
// Layout read (big-endian): "8BPS", version 1 at 4, channels at 12 (1..16),
// height at 14, width at 18, depth 8 at 22, colour mode 2 at 24, colour-mode
// data length at 26 and the palette from 30 (256 red, 256 green, 256 blue
// values), then the image-resources block, the layer-and-mask block (each
// behind a 32-bit length), the compression (0 raw, 1 PackBits) and the
// image data. Only channel 1, the palette indices, is decoded; the other
// channels are only checked to lie inside the file.
#pragma once

#include <cstdint>

enum PsdIndexedResult : uint32_t {
    PSD_INDEXED_OK = 0,
    PSD_NOT_INDEXED,      // not a version-1, 8-bit, indexed-colour PSD
    PSD_INDEXED_DAMAGED,  // indexed, but a size, length or row does not hold
};

// Decodes an indexed PSD held in memory into tightly packed 8-bit RGBA
// (alpha 255). On PSD_INDEXED_OK *rgba is a block of width x height x 4
// bytes that the caller frees with image_free (image/image_alloc.h); on any
// other result *rgba is null and nothing stays allocated. Width and height
// pass image_size_ok, and the file must hold the image data they imply (for
// PackBits at least 2 bytes per 128 pixels of each row of channel 1),
// before anything is allocated.
PsdIndexedResult psd_indexed_decode(const uint8_t* bytes, uint64_t size, uint8_t** rgba, uint32_t* width,
                                    uint32_t* height);

// PackBits-decodes one row of packed bytes into exactly width bytes at out.
// A count byte n of 0..127 copies the next n + 1 bytes, 128 is skipped and
// 129..255 repeats the next byte 257 - n times. False when the row's bytes
// run out inside a run or the row would produce more or fewer than width
// bytes.
bool psd_unpack_row(const uint8_t* packed, uint64_t packed_size, uint8_t* out, uint32_t width);
