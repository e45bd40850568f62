// A memory DC with a top-down 32-bit DIB section selected, as a back buffer
// or a window's stand-in for painting code under test.
#pragma once
#include <windows.h>

#include <cstdint>

class MemoryDib {
public:
    MemoryDib(int width, int height, uint32_t fill = 0x00123456);
    ~MemoryDib();
    MemoryDib(const MemoryDib&) = delete;
    MemoryDib& operator=(const MemoryDib&) = delete;
    bool ok() const { return dc_ && bits_; }
    HDC dc() const { return dc_; }
    // The colour at (x, y) as 0x00RRGGBB.
    uint32_t at(int x, int y) const;
    bool same_pixels(const MemoryDib& other) const;

private:
    int width_, height_;
    HDC dc_ = nullptr;
    HBITMAP dib_ = nullptr;
    HGDIOBJ old_ = nullptr;
    uint32_t* bits_ = nullptr;
};
