// Seeking, volume and time-display arithmetic of the video window, free of
// Win32 so that it is tested natively. Times are in 100-ns units unless a
// name says ms; the position slider runs 0..kVideoSliderRange.
//
//   uint32_t pos;
//   if (video_slider_from_position(position, duration, &pos)) set the thumb;
//   uint64_t target;
//   if (video_goto_time_parse(L" 1:30 ", &target)) video_seek(player, target);
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t kVideoSliderRange = 1000000;
constexpr uint64_t kVideoTicksPerSecond = 10000000;
constexpr uint64_t kVideoTicksPerMs = 10000;
// Longest text of the go-to field.
constexpr size_t kVideoGotoMaxChars = 63;
// Room for "hh:mm:ss / hh:mm:ss" with hours of any size.
constexpr size_t kVideoTimeLabelChars = 64;

// "%02u:%02u:%02u" of `time` (hours may run past two digits). `out` holds at
// least 24 units; always terminated.
void video_format_hms(wchar_t* out, size_t capacity, uint64_t time);

// The time label: "pos / dur", "pos / --:--:--" while the duration is 0
// (unknown), or only "pos" in ffplay mode (`external`) with unknown duration.
void video_format_time_label(wchar_t* out, size_t capacity, uint64_t position, uint64_t duration, bool external);

// What the label shows, to skip redrawing an unchanged second.
struct VideoTimeShown {
    uint64_t second;
    int64_t duration_second;  // -1: unknown duration
    int32_t valid;
};
// True when the label must be redrawn for this position and duration; then
// `shown` records them.
bool video_time_shown_update(VideoTimeShown* shown, uint64_t position, uint64_t duration);

// Parses the go-to field: seconds, mm:ss or hh:mm:ss, each with an optional
// ".mmm" or ",mmm" of 1..3 digits, blanks and tabs around. True with the
// target in 100 ns; false for anything else (never a partial result).
bool video_goto_time_parse(const wchar_t* text, uint64_t* target);

// A target at or past the duration lands 1 ms before the end (0 for clips
// shorter than 1 ms); others are kept.
uint64_t video_seek_clamp(uint64_t target, uint64_t duration);

// Slider position of min(position, duration) / duration. False while the
// duration is unknown (0): nothing to show yet.
bool video_slider_from_position(uint64_t position, uint64_t duration, uint32_t* slider);
// The time a slider position stands for (slider clamped to the range).
uint64_t video_position_from_slider(uint32_t slider, uint64_t duration);
// A click or drag at x on a channel starting at `left`, `width` wide; false
// for a channel narrower than 1.
bool video_slider_from_point(int32_t x, int32_t left, int32_t width, uint32_t* slider);

// Where ffplay must be right-clicked to seek to `target_ms`: false when the
// duration is below 1 ms or the client size is outside 2..32767 × 1..32767.
bool video_ffplay_click_point(uint64_t target_ms, uint64_t duration_ms, int32_t width, int32_t height, int32_t* x,
                              int32_t* y);

// ffplay's own volume (0..128, 0.75-dB steps) after one "0" (direction > 0)
// or "9" key press.
int32_t video_ffplay_volume_step(int32_t value, int32_t direction);
// The model value the volume slider's percent asks for: the value reachable
// by key presses from `model` whose ×100 is nearest to percent × 128.
int32_t video_ffplay_volume_target(int32_t model, int32_t percent);
// Percent shown for a model value: (model × 100 + 64) / 128.
int32_t video_ffplay_volume_percent(int32_t model);
// Model value ffplay starts with for a percent ("-volume").
int32_t video_ffplay_volume_from_percent(int32_t percent);

// Adds a wheel delta to the remainder and returns the whole 120-unit steps
// it makes (negative downward), keeping the rest.
int32_t video_wheel_steps(int32_t* remainder, int32_t delta);

// The remembered position is used only when more than 5 s of the clip remain.
bool video_resume_position_usable(uint64_t remembered, uint64_t duration);
// Playback that stopped within 5 s of the end clears the remembered position.
bool video_ended_near_end(uint64_t position, uint64_t duration);
// ffplay gives no seek completion: done after 2000 ms, or after 150 ms once
// the position is within 3 s of the target.
bool video_ffplay_seek_done(uint32_t now, uint32_t seek_tick, uint64_t position, uint64_t target);
// Tick deadline reached (wrap-safe).
bool video_tick_reached(uint32_t now, uint32_t deadline);
