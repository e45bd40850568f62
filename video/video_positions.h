// Remembered playback positions of videos: one record per video file in
// "video_positions.dat" in the data folder, shared by every running
// instance. Saves rebuild the file through a temporary copy under a named
// mutex and move it over the old one, so readers (who take no lock) always
// see a whole file. Nothing is read or written while the setting
// VideoRememberPosition is off. User-interface thread.
//
//   const uint64_t ms = video_positions_load(path);        // 0: from the start
//   video_positions_save(path, position_ms, duration_ms, false);
#pragma once

#include <cstdint>

struct VideoPlayer;

// The setting VideoRememberPosition is on.
bool video_remember_position_enabled();

// The record key of an existing file (not a folder) at the full path `path`
// (at most 32,767 characters): lower case (invariant locale), in portable
// mode the portable drive letter as '@', UTF-8; the caller frees it with
// free(). *write_time (FILETIME as u64) and *size describe the file. Null
// when the file does not exist or the key cannot be made.
char* video_file_identity(const wchar_t* path, uint64_t* write_time, uint64_t* size);

// The remembered position of the file in ms; 0 when none, when the file
// changed since, or when too little would be left to play.
uint64_t video_positions_load(const wchar_t* path);

// Stores the position of `path` (0 when `ended`, or when 5000 ms or less of a
// known duration would be left). True when the file now holds it; false when
// the setting is off, the mutex stayed busy for 100 ms, the positions file
// could not be read (it is then kept as it is) or written.
bool video_positions_save(const wchar_t* path, uint64_t position_ms, uint64_t duration_ms, bool ended);

// Stores the window's current position and duration when its path is known
// and either `ended` is given or the user did not stop playback and the
// position is not 0; notes the time of the store in the player.
void video_positions_store_current(VideoPlayer* player, bool ended);

// Tests: the clock of the save time (FILETIME as u64); null restores the
// system clock.
void video_positions_clock_override_for_test(uint64_t (*now)());
