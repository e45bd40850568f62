/*
 * Helpers for the PDF writer tests: pdf_sink_write appends the writer's output to a PdfSink and
 * can fail from a chosen call on, and TestPixels owns a zeroed BGRA buffer with a PixelView into
 * it. Outside Windows, TempFolder, write_file, run_command and read_ppm let a test put a PDF on
 * disk, run command-line readers on it and load the PPM images they write.
 */
#include "tests/print/pdf_test_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

bool pdf_sink_write(void* stream, const uint8_t* bytes, uint64_t length)
{
    auto* sink = static_cast<PdfSink*>(stream);
    ++sink->calls;
    // Calls count from 1: with fail_at 3, calls 1 and 2 store their bytes, and every later call
    // returns false and stores nothing.
    if (sink->fail_at != 0 && sink->calls >= sink->fail_at) return false;
    if (length > sink->largest) sink->largest = length;
    sink->bytes.insert(sink->bytes.end(), bytes, bytes + length);
    return true;
}

TestPixels::TestPixels(uint32_t width, uint32_t height) : bgra(static_cast<size_t>(width) * height * 4, 0)
{
    view.data = bgra.data();
    view.width = width;
    view.height = height;
    view.stride = static_cast<int64_t>(width) * 4;
}

void TestPixels::set(uint32_t x, uint32_t y, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    // Pixel (x, y) starts at y * stride + x * 4, in B, G, R, A order: in a 37-pixel-wide view, (2,
    // 1) starts at 148 + 8 = 156.
    uint8_t* p = view.data + y * view.stride + x * 4;
    p[0] = b;
    p[1] = g;
    p[2] = r;
    p[3] = a;
}

#ifndef _WIN32
TempFolder::TempFolder()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/velisk-print-XXXXXX";
    // mkdtemp replaces the trailing XXXXXX in place, so it needs a writable, NUL-terminated copy;
    // on failure, path stays empty.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data())) path = std::string(buffer.data()) + "/";
}

TempFolder::~TempFolder()
{
    if (!path.empty()) {
        int status = 0;
        run_command("rm -rf '" + path + "'", &status);
    }
}

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}

std::string run_command(const std::string& command, int* status)
{
    std::string output;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) {
        *status = -1;
        return output;
    }
    char chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) output.append(chunk, got);
    *status = pclose(pipe);
    return output;
}

bool read_ppm(const std::string& path, Ppm* out)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    unsigned width = 0, height = 0, max = 0;
    // The spaces in the format match any whitespace; fgetc then consumes the one byte after the
    // maxval, so the pixel data starts at the next read.
    bool ok = std::fscanf(file, "P6 %u %u %u", &width, &height, &max) == 3 && max == 255 && std::fgetc(file) != EOF &&
              width > 0 && height > 0 && width < 100000 && height < 100000;
    if (ok) {
        out->width = width;
        out->height = height;
        out->rgb.resize(static_cast<size_t>(width) * height * 3);
        ok = std::fread(out->rgb.data(), 1, out->rgb.size(), file) == out->rgb.size();
    }
    std::fclose(file);
    return ok;
}
#endif
