// PNG checks shared by the PNG writer and optimiser tests and the
// optimiser's fuzz target: pixels as LodePNG decodes them, and the list of
// ancillary chunks a file carries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct PngTestPixels {
    bool ok = false;
    unsigned width = 0;
    unsigned height = 0;
    std::vector<uint8_t> rgba;  // tightly packed RGBA at the requested depth
};

// Decodes with LodePNG to RGBA of `depth` (8 or 16) bits per channel.
PngTestPixels png_test_decode(const uint8_t* png, size_t size, unsigned depth);

// The depth the writer and optimiser compare at: 16 for 16-bit files, else 8.
unsigned png_test_file_depth(const uint8_t* png, size_t size);

// Every chunk other than IHDR, PLTE, tRNS, IDAT and IEND, each as its
// type followed by its data, in file order.
std::vector<std::string> png_test_ancillary(const uint8_t* png, size_t size);

// The interlace byte of IHDR, or -1 for a file too short to have one.
int png_test_interlace(const uint8_t* png, size_t size);

// A PNG made by LodePNG from RGBA8 pixels (automatic colour mode).
std::vector<uint8_t> png_test_encode(const std::vector<uint8_t>& rgba, unsigned width, unsigned height);

// The smallest ICC profile header an iCCP chunk can carry: a 132-byte RGB
// display profile with no tags.
std::string png_test_rgb_profile();
