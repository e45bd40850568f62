// Stand-in: the video window and its player (video_open_player).
// No window opens, so the caller goes on as for a file it cannot play.
#include "video/video_window.h"

bool video_open_player(HWND, HINSTANCE, const wchar_t*) { return false; }
