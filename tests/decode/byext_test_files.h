// Fixtures of tests/data/byext and builders of the hostile files that the
// tests of the extension-chosen decoders and icon readers need. Used by the
// native and the Windows tests alike.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// The whole fixture file; empty when it cannot be read.
Bytes byext_read(const char* name);

void put_le16(Bytes& bytes, size_t at, uint16_t value);
void put_le32(Bytes& bytes, size_t at, uint32_t value);
void put_be16(Bytes& bytes, size_t at, uint16_t value);
void put_be32(Bytes& bytes, size_t at, uint32_t value);

// One image of an ICO file built by ico_build: the directory's first bytes
// and the data; bytes and offset are filled in by the builder.
struct IcoImageSpec {
    uint8_t width = 0;   // 0 means 256
    uint8_t height = 0;
    uint8_t reserved = 0;
    uint16_t bit_count = 32;
    Bytes data;
};

// An ICO file (type 1) with the images in order, data right after the
// directory. Directory entry i starts at 6 + 16 * i.
Bytes ico_build(const std::vector<IcoImageSpec>& images);

// A 32-bit DIB for an icon entry (40-byte header, height doubled for the
// mask): pixels are 0xAARRGGBB, top row first; the AND mask is all zero.
Bytes ico_dib32(uint32_t width, uint32_t height, const std::vector<uint32_t>& pixels);

// The start of a PNG: signature and an IHDR chunk of the given size, padded
// to 33 bytes (enough for the directory checks, not a decodable PNG).
Bytes png_head(uint32_t width, uint32_t height);

// An indexed PSD (mode 2, depth 8) with an empty resource and layer block:
// palette entry i is (i, 255 - i, i / 2) unless palette is given (768 bytes),
// then the compression field and data as given.
Bytes psd_indexed_build(uint16_t channels, uint32_t width, uint32_t height, uint16_t compression,
                        const Bytes& data, const Bytes& palette = Bytes());

// A QOI header (14 bytes) followed by filler to total_size bytes.
Bytes qoi_build(uint32_t width, uint32_t height, uint8_t channels, uint8_t colour_space, size_t total_size);
