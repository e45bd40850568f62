// Decisions of the viewer's scrolling and wheel handling that need no window.
#pragma once

#include <cstdint>

// The wheel outside zoom and PDF scrolling steps through the folder: the
// delta accumulates in *remainder; every full 120 units up is one step back
// (previous file), every full 120 down one step forward. Result: the steps,
// negative for previous files, positive for next ones.
int viewer_wheel_file_steps(int* remainder, int delta);

// Wheel scrolling of a PDF: (*remainder + delta × step) / 120, truncated
// toward zero, is how many pixels the view moves up (the vertical offset
// decreases by it); the rest stays in *remainder. `step` is the bar's page
// for page-wise scrolling, else min(lines, 100) × 32 pixels scaled.
int viewer_wheel_pdf_pixels(int* remainder, int delta, int step);

// New position of a scroll bar for a scroll code (SB_LINEUP 0 ... SB_BOTTOM
// 7): line ± `line`, page ± `page`, track / thumb position = `track`, top =
// `min`, bottom = `max`, into *target (the bar itself clamps it). 0 for
// codes above 7, which change nothing.
int viewer_scroll_target(int code, int position, int track, int min, int max, int page, int line, int* target);
