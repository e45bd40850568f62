/*
 * Reads the screen's horizontal DPI through a screen device context on each call and scales sizes
 * given at 96 dpi by it with MulDiv.
 */
#include "core/ui_dpi.h"

int ui_screen_dpi(void)
{
    int dpi = 96;
    HDC dc = GetDC(nullptr);
    if (dc) {
        const int value = GetDeviceCaps(dc, LOGPIXELSX);
        if (value > 0)
            dpi = value;
        ReleaseDC(nullptr, dc);
    }
    return dpi;
}

// MulDiv rounds: 5 at 120 dpi is 6.25 and becomes 6; 10 at 144 dpi becomes 15.
int ui_scale_dpi(int n, int dpi) { return MulDiv(n, dpi, 96); }

int ui_scale_by_screen_dpi(int n) { return ui_scale_dpi(n, ui_screen_dpi()); }

int ui_scale_by_cached_dpi(int n, int recorded_dpi)
{
    const int dpi = recorded_dpi > 0 ? recorded_dpi : ui_screen_dpi();
    return ui_scale_dpi(n, dpi);
}
