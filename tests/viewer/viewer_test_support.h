// Test support for the viewer's document and painting code: a plain window
// that stands in for the main window, a memory DIB to paint into, and a
// reset of g_viewer between tests.
#pragma once
#include <windows.h>
#include <gdiplus.h>

#include <cstdint>

#include "tests/support/memory_dib.h"

// A visible top-level window whose client area is width x height; it is
// g_viewer.main_window until destroyed.
class TestMainWindow {
public:
    TestMainWindow(int width, int height);
    ~TestMainWindow();
    HWND hwnd() const { return window_; }
    RECT client() const;

private:
    HWND window_ = nullptr;
};

// Closes the image, frees the caches, stops the rescale and puts the view
// back to 100 % without scrolling.
void test_reset_viewer(void);

// A bitmap of the given GDI+ pixel format whose pixels are value(x, y)
// (0xAARRGGBB); null on failure.
Gdiplus::GpBitmap* test_pattern_bitmap(int width, int height, Gdiplus::PixelFormat format,
                                       uint32_t (*value)(int x, int y));

// 0x00RRGGBB of a grey level.
inline uint32_t test_grey(uint32_t g) { return g << 16 | g << 8 | g; }
