// Stand-in: the encode job. No encode runs: a change only marks the right
// pane as waiting, nothing is ever adopted or saved, and the window's end
// frees the source and ends the message loop.
#include "tamsel/tamsel_job.h"

#include "core/text_format.h"
#include "tamsel/tamsel_startup.h"
#include "tamsel/tamsel_window.h"

void tamsel_schedule_encode(void)
{
    if (!g_tamsel.source_image)
        return;
    g_tamsel.error = 0;
    EnableWindow(GetDlgItem(g_tamsel_main_window, TAMSEL_ID_SAVE), FALSE);
    if (g_tamsel_controls[TAMSEL_PLACE_INFO_RIGHT])
        SetWindowTextW(g_tamsel_controls[TAMSEL_PLACE_INFO_RIGHT], tamsel_slot(10));
    if (g_tamsel_controls[TAMSEL_PLACE_STATUS])
        SetWindowTextW(g_tamsel_controls[TAMSEL_PLACE_STATUS], tamsel_slot(9));
    tamsel_invalidate_panes();
}

void tamsel_free_result(void) {}

void tamsel_save_result(void) {}

bool tamsel_show_result_info(void) { return false; }

HBITMAP tamsel_current_result_bitmap(void) { return nullptr; }

void tamsel_format_byte_size(uint64_t count, wchar_t* out, size_t capacity)
{
    if (text_format(out, capacity, L"%llu %s", static_cast<unsigned long long>(count), tamsel_text(28)) < 0 &&
        capacity > 0)
        out[0] = L'\0';
}

LRESULT tamsel_job_window_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_DESTROY) {
        tamsel_release_source();
        if (window == g_tamsel_main_window)
            g_tamsel_main_window = nullptr;
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}
