// Stand-in: the embedded ffplay player (video_ffplay_open and its
// supervision). Until it exists ffplay never starts: the video window
// reports that it could not start ffplay.
#include "video/video_player.h"

bool video_ffplay_open(VideoPlayer* p)
{
    video_set_status(p, L"ffplay konnte nicht gestartet werden. Einstellungen und Dateiformat prüfen.");
    return false;
}

void video_ffplay_stop(FfplayProcess*) {}

bool video_ffplay_send_key(FfplayProcess*, UINT) { return false; }

bool video_ffplay_seek_click(VideoPlayer*, uint64_t) { return false; }

void video_ffplay_tick(VideoPlayer*) {}

void video_ffplay_place_window(FfplayProcess*) {}
