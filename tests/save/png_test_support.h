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
// type followed by its data (bKGD as the colour it names), in file order.
std::vector<std::string> png_test_ancillary(const uint8_t* png, size_t size);

// The same chunks with their sides of PLTE and IDAT; *has_plte (may be null)
// tells whether the file has a PLTE.
struct PngTestChunk {
    std::string text;  // as png_test_ancillary gives it
    bool after_plte;
    bool after_idat;
};
std::vector<PngTestChunk> png_test_ancillary_placed(const uint8_t* png, size_t size, bool* has_plte);

// What the optimiser keeps: the same ancillary chunks byte for byte (bKGD
// by its colour), each on the same side of IDAT and, where both files have
// a PLTE, of PLTE; chunks of one type in the same order. Chunks of
// different types may change their order within a side (a bKGD of a file
// without PLTE moves behind the others, after a PLTE the new mode may have).
bool png_test_same_ancillary(const uint8_t* a, size_t a_size, const uint8_t* b, size_t b_size);

// The interlace byte of IHDR, or -1 for a file too short to have one.
int png_test_interlace(const uint8_t* png, size_t size);

// A PNG made by LodePNG from RGBA8 pixels (automatic colour mode).
std::vector<uint8_t> png_test_encode(const std::vector<uint8_t>& rgba, unsigned width, unsigned height);

// The smallest ICC profile header an iCCP chunk can carry: a 132-byte RGB
// display profile with no tags.
std::string png_test_rgb_profile();
