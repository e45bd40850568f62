// The controls around the compare window's main ones: the format group with
// its radio buttons, the CPU box, the DE|EN toggle and the about button; the
// busy indicator that draws the running encode's progress into the right
// pane; and the RAM display, a 5-pixel strip in the bottom-left corner that
// its own thread keeps up to date (Shift + about shows and hides it).
//
//   tamsel_create_extra_controls(main);           // end of WM_CREATE
//   encode_progress_set_publisher(tamsel_progress_set);
//   tamsel_busy_start(right_pane, format);        // encode started
//   tamsel_busy_stop();                           // its finished message
//   tamsel_ram_display_stop();                    // WM_DESTROY of the main window
//
// Everything but tamsel_progress_set belongs to the user-interface thread.
#pragma once
#include <windows.h>

#include <cstdint>

// Control ids of the extra controls.
enum {
    TAMSEL_ID_LANGUAGE_TOGGLE = 114,
    TAMSEL_ID_ABOUT = 115,
    TAMSEL_ID_RAM_FAILED = 116,
    TAMSEL_ID_FORMAT_GROUP = 119,
    TAMSEL_ID_CPU_BOX = 121,
    TAMSEL_ID_CPU_LABEL = 122,
};

// Creates them after the main controls (checks the AVIF radio button) and
// gives the main window the custom frame.
void tamsel_create_extra_controls(HWND main);
// Moves them for the main window's client size (the first step of the main
// layout).
void tamsel_layout_extra_controls(HWND main);
// A WM_COMMAND of the main window: 0 not theirs, 1 handled, 2 the CPU choice
// changed (a new encode is due).
int tamsel_on_extra_command(WPARAM wparam);

// ---- progress and busy indicator ----------------------------------------

// Publishes an encoder's stage and progress; any thread.
void tamsel_progress_set(uint32_t stage, uint32_t done, uint32_t total);
// The same in the shape of EncodeOptions::progress (the context is unused).
void tamsel_progress_callback(void* context, uint32_t stage, uint32_t done, uint32_t total);
// The last published word (bits 16..23 stage, 8..15 done, 0..7 total).
uint32_t tamsel_progress_word_now(void);

// Starts the indicator over `pane` for format 0..3 (another value counts as
// JPEG): subclasses the pane's parent for a 250 ms timer that refreshes the
// text.
void tamsel_busy_start(HWND pane, int format);
// Stops it and repaints the pane.
void tamsel_busy_stop(void);
// New settings are waiting: adds the pending note while running.
void tamsel_busy_mark_dirty(void);
// Rebuilds the text from the progress word and repaints the pane when it
// changed.
void tamsel_progress_text(void);
// Forgets the current text (a language switch), so the next rebuild paints.
void tamsel_busy_clear_text(void);
// The current busy text ("" when none); 1 while the indicator runs.
const wchar_t* tamsel_busy_text(void);
int tamsel_busy_running(void);
// True when the busy indicator drew into `pane`; the pane then draws no text.
bool tamsel_busy_draw(HWND pane, HDC dc, const RECT* rect);
LRESULT CALLBACK tamsel_busy_subclass_wnd_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                                               UINT_PTR id, DWORD_PTR data);

// ---- RAM display ----------------------------------------------------------

DWORD WINAPI tamsel_ram_display_thread(void* parameter);
LRESULT CALLBACK tamsel_ram_display_wnd_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// Stops the thread while serving sent messages (its window is a child of
// the caller's), closes its handles and clears the visible flag.
void tamsel_ram_display_stop(void);
// Closes the handles of an ended thread.
void tamsel_ram_display_close(void);
// 1 while the thread exists and has not ended; 1 while the strip is to be
// shown.
int tamsel_ram_display_alive(void);
int tamsel_ram_display_visible(void);

// ---- window procedures of the extra controls --------------------------------

LRESULT CALLBACK tamsel_format_group_wnd_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT CALLBACK tamsel_pixel_language_wnd_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
