// A scripted stand-in for the Media Foundation player (handed to the video
// window as its MFPCreateMediaPlayer entry): under Wine MFPlay refuses
// volume, position and video updates, so the window's handling of a working
// player is reached only through this. Events are fired by the test on the
// thread it chooses.
#pragma once
#include <windows.h>
#include <mfplay.h>

#include <string>
#include <vector>

#include "video/video_mf.h"

struct FakeMfScript {
    HRESULT volume_result = S_OK;
    HRESULT open_result = S_OK;
    HRESULT position_result = S_OK;
    ULONGLONG duration = 0;  // 100 ns; 0: GetDuration fails
    ULONGLONG position = 0;
};

struct FakeMfLog {
    std::wstring opened;
    std::vector<float> volumes;
    std::vector<LONGLONG> positions_set;
    int items_set = 0, plays = 0, pauses = 0, stops = 0, shutdowns = 0, updates = 0;
    MFP_MEDIAPLAYER_STATE state = MFP_MEDIAPLAYER_STATE_EMPTY;
    IMFPMediaPlayerCallback* callback = nullptr;
    HWND video_window = nullptr;
    IMFPMediaPlayer* player = nullptr;
    LONG live_players = 0;
};

extern FakeMfScript g_fake_mf_script;
extern FakeMfLog g_fake_mf_log;

// The entries: start-up and shut-down succeed, the readers fail, the player
// is the fake.
const VideoMfEntries* fake_mf_entries();

// Fires an event of the given type at the player's callback; for
// MEDIAITEM_CREATED a fake item with the given video flags goes along.
void fake_mf_fire(MFP_EVENT_TYPE type, HRESULT result = S_OK, BOOL has_video = TRUE, BOOL selected = TRUE);
// Drops the kept callback and starts a fresh script and log.
void fake_mf_reset();
