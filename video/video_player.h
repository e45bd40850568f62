// The state of the one video window and the operations its parts share.
// User-interface thread only. Internal to video/.
#pragma once

#include <windows.h>
#include <mfplay.h>

#include <cstdint>

#include "video/video_ffplay_status.h"
#include "video/video_time.h"

constexpr UINT kVideoMsgPlayerFailed = 0x82CF;  // to the video window: try ffplay or close
constexpr UINT kVideoMsgClosed = 0x82D5;        // to the owner: the video window is gone

enum VideoControlId {
    VIDEO_ID_PLAY = 1,
    VIDEO_ID_STOP = 2,
    VIDEO_ID_POSITION = 3,
    VIDEO_ID_VOLUME_DOWN = 4,
    VIDEO_ID_VOLUME_UP = 5,
    VIDEO_ID_VOLUME = 6,
    VIDEO_ID_FULLSCREEN = 7,
    VIDEO_ID_GOTO_FIELD = 8,
    VIDEO_ID_GOTO = 9,
    VIDEO_ID_FFPLAY = 10,
    VIDEO_ID_STATUS = 11,
    VIDEO_ID_TIME = 12,
    VIDEO_ID_VOLUME_LABEL = 13,
};

struct PlayerCallback;

// Handles of an ffplay child process, the window hosting it and its own window, with the tool path
// and title held in fixed arrays. video_ffplay_stop, video_ffplay_send_key and
// video_ffplay_place_window take only this part rather than the whole player.
struct FfplayProcess {
    HANDLE process;
    HANDLE output_pipe;
    HANDLE job;
    uint32_t process_id;
    uint32_t start_tick;
    HWND host;
    HWND window;
    wchar_t tool_path[4096];
    wchar_t title[96];
    FfplayStatus status;
    int32_t failed;
    uint32_t last_placement_tick;
    int32_t placed;
    int32_t placement_pending;
};

// All state of one video window. The window, controls, Media Foundation and ffplay functions
// declared below each take a pointer to it.
struct VideoPlayer {
    HWND owner;
    HWND window;
    HWND surface;
    HWND panel;
    HWND play_button, stop_button;
    HWND position_slider;
    HWND status_label;
    HWND time_label;
    HWND volume_slider;
    HWND volume_label;
    HWND volume_down, volume_up;
    HWND fullscreen_button;
    HWND goto_field;
    HWND goto_button;
    HWND ffplay_button;
    IMFPMediaPlayer* player;
    PlayerCallback* callback;
    // The video file's path; video_positions_store_current stores nothing while it is null or
    // empty.
    wchar_t* path;
    HBRUSH panel_brush, button_brush, channel_brush;
    HFONT small_font;
    FfplayProcess ffplay;
    int32_t external;
    // Duration and position share one time unit: video_positions_store_current divides both by
    // kVideoTicksPerMs to store milliseconds.
    uint64_t duration;
    uint64_t position;
    uint64_t seek_target;
    VideoTimeShown shown;
    int32_t surface_width, surface_height;
    uint32_t media_started, com_initialised;
    int32_t ended;
    uint32_t closing;
    uint32_t ready;
    int32_t seeking;
    uint32_t seek_pending;
    uint32_t resume_after_seek;
    uint32_t dragging;
    int32_t volume;
    uint32_t full_screen;
    uint32_t controls_hidden;
    int32_t wheel_remainder;
    // GetTickCount value of the last position store, set by video_positions_store_current even
    // when that save failed.
    uint32_t last_save_tick;
    uint32_t ffplay_seek_tick;
    // While this is nonzero, video_positions_store_current skips every store that is not for ended
    // playback; a position of 0 is skipped the same way.
    int32_t stopped_by_user;
    int32_t ended_near_end;
    int32_t video_update_logged, update_failure_logged, deferred_update_logged;
    int32_t use_switch_position;
    int32_t start_paused;
    int32_t ffplay_volume_model;
    int32_t ffplay_volume_target;
    int32_t volume_change_pending;
    uint64_t switch_position_ms;
    int64_t saved_style, saved_ex_style;
    WINDOWPLACEMENT saved_placement;
    uint32_t controls_deadline;
    POINT last_cursor;
};

// Process-wide: the one video window and the volume every new window starts with.
extern HWND g_video_window;
extern int32_t g_video_volume;

// video_window.cpp
void video_layout(VideoPlayer* p);
void video_controls_show(VideoPlayer* p);
void video_toggle_play(VideoPlayer* p);
void video_toggle_fullscreen(VideoPlayer* p);
void video_set_status(VideoPlayer* p, const wchar_t* german);
void video_set_play_label(VideoPlayer* p, const wchar_t* german);

// video_controls.cpp
void video_seek(VideoPlayer* p, uint64_t target);
void video_seek_relative_seconds(VideoPlayer* p, int seconds);
void video_on_position_scroll(VideoPlayer* p, int code, uint32_t pos);
void video_on_volume_scroll(VideoPlayer* p);
void video_volume_step(VideoPlayer* p, int direction);
void video_volume_wheel(VideoPlayer* p, int delta);
void video_volume_show(VideoPlayer* p);
void video_time_display_update(VideoPlayer* p, uint64_t position);
void video_goto_time_input(VideoPlayer* p);
void video_set_slider_from_position(VideoPlayer* p);
LRESULT CALLBACK video_trackbar_subclass_proc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
LRESULT CALLBACK video_wheel_subclass_proc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);

// video_mf.cpp
bool video_mf_startup(VideoPlayer* p);
void video_mf_shutdown(VideoPlayer* p);
bool video_mf_create_and_open(VideoPlayer* p);
void video_mf_play(VideoPlayer* p);
bool video_set_volume(VideoPlayer* p, int32_t percent);
void video_mf_update_duration(VideoPlayer* p);
void video_mf_report_error(VideoPlayer* p);
void video_mf_player_release(VideoPlayer* p, IMFPMediaPlayer* player);
void video_mf_callback_detach(VideoPlayer* p);
// Reads from the player it is given rather than from a VideoPlayer, so it needs no window state.
bool video_mf_read_position(IMFPMediaPlayer* player, uint64_t* position);
void video_mf_update_video(VideoPlayer* p);

// Embedded ffplay.
bool video_ffplay_open(VideoPlayer* p);
// Takes only the ffplay part, so it can be called with no VideoPlayer at hand.
void video_ffplay_stop(FfplayProcess* f);
bool video_ffplay_send_key(FfplayProcess* f, UINT key);
bool video_ffplay_seek_click(VideoPlayer* p, uint64_t target);
void video_ffplay_tick(VideoPlayer* p);
void video_ffplay_place_window(FfplayProcess* f);
