// The controls around the compare window's main ones: the format group with
// its radio buttons, the CPU box, the language toggle, the about button and
// the busy indicator that draws into the right pane.
#pragma once
#include <windows.h>

// Creates them after the main controls (checks the AVIF radio button).
void tamsel_create_extra_controls(HWND main);
// Moves them for the main window's client size.
void tamsel_layout_extra_controls(HWND main);
// A WM_COMMAND of the main window: 0 not theirs, 1 handled, 2 the CPU choice
// changed (a new encode is due).
int tamsel_on_extra_command(WPARAM wparam);
// True when the busy indicator drew into `pane`; the pane then draws no text.
bool tamsel_busy_draw(HWND pane, HDC dc, const RECT* rect);
