// Screen capture: command 1020 with dialog 203, the global hot key (or, when
// it cannot be registered under Wine, a 40 ms key poll), one capture in six
// modes, automatic saving into numbered files that never replace anything,
// and showing the result in the main window.
//
//   capture_command();                 // 1020: dialog, then timer 20037 or the hot key
//   capture_run();                     // WM_HOTKEY 20035, timer 20037, the poll
//
// User-interface thread only.
#pragma once
#include <windows.h>
#include <gdiplus.h>

#include <cstdint>

#include "core/settings.h"
#include "viewer/capture_rules.h"

enum : int {
    CAPTURE_HOTKEY_ID = 20035,
    CAPTURE_TIMER_POLL = 20036,
    CAPTURE_TIMER_NOW = 20037,
};

struct CaptureState {
    bool loaded;   // settings read from the store
    bool armed;    // a hot key is registered or a one-shot capture waits
    bool one_shot;
    bool polling;  // timer 20036 stands in for the hot key
    bool latch;    // the poll saw the combination down
    bool running;  // a capture is under way; another trigger is ignored
};

// The seams tests replace: registration, the key states of the poll, the
// desktop window manager's frame bounds, the clock and the folder picker.
struct CaptureSeams {
    BOOL (*register_hotkey)(HWND owner, int id, UINT modifiers, UINT key);
    bool (*key_down)(int virtual_key);
    bool (*frame_bounds)(HWND window, RECT* bounds);
    void (*local_time)(CaptureTime* out);
    // Fills folder (kCaptureFolderUnits units) and answers true when the
    // user chose one.
    bool (*pick_folder)(HWND owner, wchar_t* folder);
};

// The shell's folder picker (the system seam of pick_folder).
bool capture_pick_folder_system(HWND owner, wchar_t* folder);

// The folder picker through its seam: true with folder replaced when one
// was chosen (folder holds kCaptureFolderUnits units and preselects).
bool capture_pick_folder(HWND owner, wchar_t* folder);
int CALLBACK capture_folder_browse_callback(HWND window, UINT message, LPARAM lparam, LPARAM data);

// Replaces the seams (null: the system's own).
void capture_set_seams(const CaptureSeams* seams);

CaptureSettings& capture_settings(void);
CaptureState& capture_state(void);

// Reads the Capture key once per process (rules of capture_apply_value;
// Folder only as a string).
void capture_load_settings(void);
// Writes every value (DWORDs; Folder as a string).
void capture_write_settings(void);

// One DWORD of the open Capture key: present only as a four-byte REG_DWORD.
CaptureStoredValue capture_read_setting(SettingsKey key, const wchar_t* name);
// One DWORD into the open Capture key; true when written.
bool capture_write_setting(SettingsKey key, const wchar_t* name, uint32_t value);

// Command 1020.
void capture_command(void);

// Dialog 203: 0 cancelled, 1 hot key armed, 2 capture now. Minimises the
// main window for 1 and 2.
int capture_dialog(HWND main_window, HINSTANCE instance);
INT_PTR CALLBACK capture_settings_dlg_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

// Registers hot key 20035 with settings' modifiers and key; once more
// without MOD_NOREPEAT when that fails; under Wine the poll takes over when
// both fail. False when neither works.
bool capture_register_hotkey(HWND owner, const CaptureSettings& settings);
void capture_unregister_hotkey(HWND owner);

// Timer 20036: one poll tick (only while polling, armed and the owner is
// enabled).
void capture_on_poll_timer(HWND owner);

// One capture, only when armed and none runs.
void capture_run(void);

// A top-down 32-bit DIB section holding the screen's rect (alpha 255), with
// the pointer when asked; null on failure. *bits receives the pixels.
HBITMAP capture_grab_rect(const RECT& rect, bool with_cursor, void** bits);
void capture_draw_cursor(HDC dc, const RECT& rect);
void capture_set_opaque(uint8_t* pixels, uint32_t width, uint32_t height, int64_t stride);
void capture_virtual_screen_rect(RECT* rect);
LRESULT CALLBACK capture_overlay_wnd_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
