/*
 * Windows-side helpers for the loader tests: they build fixture paths, reset the viewer, and
 * compare GDI+ pixels channel by channel against expected colours.
 */
#include "tests/decode/decode_win_support.h"

#include <cstdio>
#include <cstdlib>

#include "tests/support/test_paths.h"
#include "viewer/viewer_document.h"
#include "viewer/viewer_state.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

std::wstring decode_fixture(const wchar_t* name) { return test_data_dir() + L"decode\\" + name; }

void decode_test_reset_viewer() { viewer_close_image(); }

bool decode_test_near(uint32_t pixel, uint32_t expected, int tolerance)
{
    // Checks the four bytes in turn: 0xFF0000FE against 0xFF0000FF passes with tolerance 1 and
    // fails with tolerance 0.
    for (int shift = 0; shift < 32; shift += 8) {
        const int a = static_cast<int>((pixel >> shift) & 0xFF), b = static_cast<int>((expected >> shift) & 0xFF);
        if (std::abs(a - b) > tolerance)
            return false;
    }
    return true;
}

std::string decode_test_upright_mismatch(GpImage* image, int tolerance)
{
    UINT w = 0, h = 0;
    GdipGetImageWidth(image, &w);
    GdipGetImageHeight(image, &h);
    // The size is checked first because the probe points assume 8 x 16 blocks.
    if (w != 16 || h != 32)
        return "size " + std::to_string(w) + " x " + std::to_string(h);
    struct Probe {
        uint32_t x, y, colour;
        const char* name;
    } const probes[] = {{4, 8, 0xFFFF0000, "red"}, {12, 8, 0xFF00FF00, "lime"}, {4, 24, 0xFF0000FF, "blue"},
                        {12, 24, 0xFFFFFF00, "yellow"}};
    for (const Probe& p : probes) {
        const uint32_t got = test_pixel(image, p.x, p.y);
        // Reports only the first block that differs.
        if (!decode_test_near(got, p.colour, tolerance)) {
            char text[96];
            std::snprintf(text, sizeof text, "%s block at (%u, %u) is %08X", p.name, p.x, p.y, got);
            return text;
        }
    }
    return std::string();
}

uint32_t decode_test_pattern(uint32_t x, uint32_t y, bool with_alpha)
{
    // Every channel stays within one byte over the 6 x 4 range: (0, 0) gives 0xFF0A14FF, and (5,
    // 3) gives r 210, g 200, b 45. With alpha, column 5 falls from 255 to 75 down the rows.
    const uint32_t r = 40 * x + 10, g = 60 * y + 20, b = 255 - 30 * x - 20 * y;
    const uint32_t a = with_alpha && x == 5 ? 255 - 60 * y : 255;
    return (a << 24) | (r << 16) | (g << 8) | b;
}
