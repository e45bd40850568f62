// The main window's title and status bar.
#pragma once

// Title from a path: the file name with the application title; an unsaved
// image or no image get their own texts.
void viewer_update_title(const wchar_t* path);
void viewer_update_status_bar(void);
