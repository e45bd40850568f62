// The video window.
#pragma once
#include <windows.h>

// Opens a video window for the file and starts playback; true when a window
// was opened.
bool video_open_player(HWND owner, HINSTANCE instance, const wchar_t* path);
