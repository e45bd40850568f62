// Translating wrappers around the Windows calls that take user-visible text.
// Texts are written in German in the program; the wrappers hand Windows the
// text of the current interface language.
#pragma once
#include <windows.h>

#include <atomic>

// Interface language: 1 English, 0 German. Worker threads read it.
extern std::atomic<int> g_ui_english;

const wchar_t* ui_tr(const wchar_t* text);

HWND ui_create_window_tr(DWORD ex_style, const wchar_t* class_name, const wchar_t* text, DWORD style,
                         int x, int y, int width, int height, HWND parent, HMENU menu,
                         HINSTANCE instance, void* param);
int ui_message_box_tr(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type);
LRESULT ui_send_message_tr(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// EnumThreadWindows callback: puts a window of this program, its controls and
// its menu into the current language. Always TRUE.
BOOL CALLBACK ui_retranslate_top_window(HWND window, LPARAM parameter);
