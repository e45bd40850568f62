// Stand-in: the extra controls. Only the AVIF radio button is made (checked),
// and the four format buttons stand in one row right of the sliders; there
// is no group box, CPU box, language toggle, about button or busy indicator.
#include "tamsel/tamsel_extras.h"

#include "tamsel/tamsel_window.h"

void tamsel_create_extra_controls(HWND main)
{
    if (g_tamsel_avif_available) {
        tamsel_create_child(L"BUTTON", L"AVIF", BS_AUTORADIOBUTTON, TAMSEL_ID_AVIF);
        CheckRadioButton(main, TAMSEL_ID_JPEG, TAMSEL_ID_AVIF, TAMSEL_ID_AVIF);
    }
}

void tamsel_layout_extra_controls(HWND main)
{
    RECT client;
    GetClientRect(main, &client);
    const int ids[4] = {TAMSEL_ID_JPEG, TAMSEL_ID_WEBP, TAMSEL_ID_PNG, TAMSEL_ID_AVIF};
    for (int i = 0; i < 4; ++i) {
        if (HWND button = GetDlgItem(main, ids[i]))
            MoveWindow(button, 560 + i * 110, client.bottom - 155, 104, 24, TRUE);
    }
}

int tamsel_on_extra_command(WPARAM) { return 0; }

bool tamsel_busy_draw(HWND, HDC, const RECT*) { return false; }
