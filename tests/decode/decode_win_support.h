// Helpers of the Windows loader tests: fixture paths, a recorder for the
// message boxes the loader shows, and colour checks on GDI+ images (pixels
// are read with test_pixel of the GDI+ fixture).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <windows.h>
#include <gdiplus.h>

#include "tests/image/gdiplus_fixture.h"
#include "tests/support/modal_recorder.h"

// Full Windows path of tests/data/decode/<name>.
std::wstring decode_fixture(const wchar_t* name);

// Drops whatever the viewer shows (the document of g_viewer).
void decode_test_reset_viewer();

// True when every channel of the pixel is within tolerance of expected
// (0xAARRGGBB).
bool decode_test_near(uint32_t pixel, uint32_t expected, int tolerance);

// Checks the 16 x 32 "upright" picture of the orientation fixtures: red top
// left, lime top right, blue bottom left, yellow bottom right, sampled in
// the middle of each block. Empty when it matches, else a description.
std::string decode_test_upright_mismatch(Gdiplus::GpImage* image, int tolerance);

// The 6 x 4 pattern of the fixture script: 0xAARRGGBB at (x, y).
uint32_t decode_test_pattern(uint32_t x, uint32_t y, bool with_alpha);
