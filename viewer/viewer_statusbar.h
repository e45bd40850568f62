// The main window's status bar and its title.
#pragma once

// Fills the three parts from the viewer's state.
void viewer_update_status_bar(void);
// Title from a path; without a path the unsaved-image title when an image
// is shown, else the application title.
void viewer_update_title(const wchar_t* path);
