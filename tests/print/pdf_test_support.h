// Memory output for the PDF writer, and (native only) the Debian tools
// (qpdf, pdfinfo, pdfimages, pdftoppm) that read our files back.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "image/pixel_view.h"

// Output callback stand-in: collects the bytes, counts the calls and the
// largest single write, and fails every call from `fail_at` on (0 = never).
struct PdfSink {
    std::vector<uint8_t> bytes;
    uint32_t calls = 0;
    uint64_t largest = 0;
    uint32_t fail_at = 0;
};
bool pdf_sink_write(void* stream, const uint8_t* bytes, uint64_t length);

// Tightly packed BGRA pixels with a view on them.
struct TestPixels {
    std::vector<uint8_t> bgra;
    PixelView view;
    TestPixels(uint32_t width, uint32_t height);
    void set(uint32_t x, uint32_t y, uint8_t r, uint8_t g, uint8_t b, uint8_t a);
};

#ifndef _WIN32
// A fresh folder under the system's temporary folder, removed with its
// files by the destructor.
struct TempFolder {
    std::string path;  // with a trailing '/'
    TempFolder();
    ~TempFolder();
};

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes);
// Runs a shell command; its standard output and standard error, and its
// exit status in *status.
std::string run_command(const std::string& command, int* status);

// An 8-bit binary PPM (P6) as the poppler tools write it.
struct Ppm {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgb;
};
bool read_ppm(const std::string& path, Ppm* out);
#endif
