#include "core/ui_text.h"

#include "core/ui_modal.h"

std::atomic<int> g_ui_english;

// The text table arrives with the bilingual interface; until then every text
// is shown as written.
const wchar_t* ui_tr(const wchar_t* text) { return text; }

HWND ui_create_window_tr(DWORD ex_style, const wchar_t* class_name, const wchar_t* text, DWORD style,
                         int x, int y, int width, int height, HWND parent, HMENU menu,
                         HINSTANCE instance, void* param)
{
    return CreateWindowExW(ex_style, class_name, ui_tr(text), style, x, y, width, height, parent, menu,
                           instance, param);
}

int ui_message_box_tr(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type)
{
    return ui_modal_message_box(owner, ui_tr(text), ui_tr(caption), type);
}

LRESULT ui_send_message_tr(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    return SendMessageW(window, message, wparam, lparam);
}

BOOL CALLBACK ui_retranslate_top_window(HWND, LPARAM) { return TRUE; }
