// The video window: one top-level window that plays a video through the
// Media Foundation player of Windows or an embedded ffplay, with a control
// panel below the picture. Only one exists at a time. User-interface thread
// only.
#pragma once
#include <windows.h>

// Opens a video window for the file and starts playback; true when a window
// was opened and playback was started or is being started. An existing video
// window is closed first.
bool video_open_player(HWND owner, HINSTANCE instance, const wchar_t* path);

// Destroys the one video window, if any.
void video_destroy_window(void);

// The one video window, or null.
HWND video_window_handle(void);

// For the viewer's message loop: what the key router needs about a message
// aimed at `target`. False when `target` is not the video window or inside it.
struct VideoInputState {
    int fullscreen;
    int in_time_input;    // the go-to field has the message
    int wheel_in_volume;  // the screen point lies on the volume slider
};
bool video_input_state(HWND target, POINT screen_point, VideoInputState* out);

// The router's video actions, carried out on the one video window.
void video_action_volume_wheel(int delta);
void video_action_mouse_moved(POINT screen_point);
void video_action_toggle_fullscreen(void);
void video_action_leave_fullscreen(void);
void video_action_goto_time(void);
void video_action_toggle_play(void);
// Relative seek by `seconds`; in ffplay mode Left or Right goes to ffplay.
void video_action_seek(int seconds);
void video_action_volume_step(int direction);
