// The gate in front of the QOI decoder. No Win32 here.
//
// The decoder allocates width x height x 4 bytes before it reads a single
// chunk, and its own guard only keeps width x height below 400,000,000, so a
// 22-byte file could make it allocate and fill 1.6 GB. The header is
// therefore checked against the common image limit first; only a file that
// passes here is handed to the decoder.
#pragma once

#include <cstdint>

constexpr uint64_t kQoiHeaderBytes = 14;
constexpr uint64_t kQoiEndMarkerBytes = 8;
constexpr uint64_t kQoiMinFileBytes = kQoiHeaderBytes + kQoiEndMarkerBytes;

struct QoiHeader {
    uint32_t width = 0;
    uint32_t height = 0;
    uint8_t channels = 0;
    uint8_t colour_space = 0;
};

// True when the file (size bytes) holds at least 22 bytes and its header
// reads "qoif", a non-zero width and height with height < 400,000,000 /
// width, 3 or 4 channels and colour space 0 or 1, and when width and height
// pass image_size_ok. *header is valid on success.
bool qoi_header_check(const uint8_t* bytes, uint64_t size, QoiHeader* header);
