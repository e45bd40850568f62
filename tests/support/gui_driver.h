// Driving real windows from tests: start Velisk.exe, find its windows, send
// messages and keys, read texts and states, capture pixels to PNG, and end
// the process with its exit code.
//
//   GuiProcess p;
//   ASSERT_TRUE(gui_start(test_velisk_exe(), L"picture.png", &p));
//   HWND w = gui_wait_window(p, L"VELISK_WINDOW_V01", nullptr, 10000);
//   gui_capture_png(w, test_output_dir() + L"viewer.png");
//   PostMessageW(w, WM_CLOSE, 0, 0);
//   EXPECT_EQ(gui_wait_exit(&p, 10000), 0u);
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

struct GuiProcess {
    HANDLE process;
    DWORD pid;
};

// Starts `exe` with the argument text `args` (already quoted as needed).
bool gui_start(const std::wstring& exe, const std::wstring& args, GuiProcess* out);

// Waits for a visible top-level window of the process with the class and/or
// title (either may be null). Null after the time-out.
HWND gui_wait_window(const GuiProcess& process, const wchar_t* class_name, const wchar_t* title, DWORD timeout_ms);

std::wstring gui_window_text(HWND window);
std::wstring gui_class_name(HWND window);

// Dialogs (class "#32770"), of a started process or of the test's own
// modal-dialog hook (core/ui_modal.h), driven from a thread other than the
// dialog's: the text of control `id`, and a click on button `id` as a person
// makes it - false, and nothing sent, when the button is missing or disabled.
// The click is posted, so it returns before the dialog has handled it.
std::wstring gui_dialog_item_text(HWND dialog, int id);
bool gui_click_dialog_button(HWND dialog, int id);

// Real keyboard input through SendInput to the foreground window: the
// modifiers are pressed around the key, so GetKeyState sees them.
enum { GUI_SHIFT = 1, GUI_CTRL = 2, GUI_ALT = 4 };
bool gui_press_key(HWND window, WORD vk, int modifiers);

// Real mouse input through SendInput: the pointer moves to `from` (screen
// coordinates), the left button goes down, the pointer moves to `to` in a
// few steps and the button comes up there, with `pause_ms` between events.
bool gui_mouse_drag(POINT from, POINT to, DWORD pause_ms);

// Copies the window's pixels from the screen into a 24-bit PNG. The window
// must be visible and on top.
bool gui_capture_png(HWND window, const std::wstring& path);

// The class id of GDI+'s PNG encoder; false when GDI+ has none (or is not
// started).
bool png_encoder(CLSID* out);

// Copies the window's pixels from the screen into memory, row by row from
// the top, 0x00RRGGBB. The window must be visible and on top.
struct GuiPixels {
    int width, height;
    std::vector<uint32_t> rgb;
};
bool gui_capture_pixels(HWND window, GuiPixels* out);

// Reads a pixel of a capture taken into memory: 0x00RRGGBB, or -1.
long gui_screen_pixel(int x, int y);

// Message boxes of processes started from now on are answered from an empty
// script (each with Cancel) and logged in "<script>.log". The script is made
// here; false when it cannot be. End with gui_end_answer_script.
bool gui_begin_answer_script(const std::wstring& script);
void gui_end_answer_script(void);
// What the answered boxes logged so far; empty when none was shown.
std::string gui_answer_log(const std::wstring& script);

// Waits for the process to end; returns its exit code, or STILL_ACTIVE after
// the time-out. The handle stays open until gui_close.
DWORD gui_wait_exit(GuiProcess* process, DWORD timeout_ms);

// Terminates the process if it still runs and closes the handle.
void gui_close(GuiProcess* process);
