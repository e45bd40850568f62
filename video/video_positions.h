// Remembered playback positions of videos.
#pragma once

#include <cstdint>

struct VideoPlayer;

// The remembered position of the file in ms; 0 when none.
uint64_t video_positions_load(const wchar_t* path);
// Stores the window's current position; `ended` marks playback that ended
// (near the end: the remembered position is cleared).
void video_positions_store_current(VideoPlayer* player, bool ended);
