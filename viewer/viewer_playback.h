// Full screen, slideshow and animation playback of the main window.
//
//   viewer_toggle_full_screen();            // Enter, command 1018; Esc leaves
//   viewer_stop_slideshow();                // before modal commands and edits
//   viewer_animation_on_timer(window);      // timer 78
//   viewer_stop_animation();                // close, effects, replacement
#pragma once
#include <windows.h>

#include <cstdint>

// Full screen on or off. Entering remembers the placement and both styles,
// hides the compact menu bar, tool bar and status bar, makes the custom
// frame borderless and covers the whole monitor the window is on (task bar
// included); leaving puts all of it back exactly.
void viewer_toggle_full_screen(void);
// Leaves full screen when it is on.
void viewer_leave_full_screen(void);

// Stops a running slideshow: timer 77 killed, `slideshow_running` 0,
// command states refreshed. Nothing when none runs.
void viewer_stop_slideshow(void);
// Command 1022: stops a running slideshow, else runs dialog 205, which
// starts one.
void viewer_slideshow_command(HWND window);
// The slideshow interval in seconds (1..3600, 5 until the dialog stores
// another), kept for the life of the process.
int32_t viewer_slideshow_interval(void);
INT_PTR CALLBACK viewer_slideshow_dlg_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
int CALLBACK viewer_slideshow_browse_callback(HWND window, UINT message, LPARAM lparam, LPARAM data);

// Timer 78: shows the next frame of the GIF, AVIF or WebP animation, or
// pauses (a selection, a drag, the drawing panel, a modal dialog, the first
// paint still pending), or stops the animation on its last good frame when
// the loops are used up or a frame cannot be shown.
void viewer_animation_on_timer(HWND window);
// Kills timer 78 and frees the three frame sources.
void viewer_stop_animation(void);
// Frames timer 78 has shown since the process started, so that tests count
// frames instead of measuring time.
uint32_t viewer_animation_frames_shown(void);
