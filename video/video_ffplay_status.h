// Reading ffplay's error output: position and duration come only from its
// status lines ("  12.34 A-V:  0.001 ...\r") and its "Duration:" line. The
// bytes are outside input: lines are bounded, zero bytes and over-long
// lines are skipped, numbers are bounded. No Win32.
//
//   FfplayStatus status = {};
//   video_ffplay_parse_status(&status, bytes, count);   // any chunking
//   if (status.status_seen) position_ms = status.position;
#pragma once

#include <cstddef>
#include <cstdint>

// A line that reaches this many bytes is skipped to its end.
constexpr size_t kFfplayLineLimit = 1023;

struct FfplayStatus {
    char line[1024];
    uint64_t line_length;
    uint32_t discarding;   // the current line overflowed or held a zero byte
    uint32_t status_seen;  // a status line with a clock was seen
    uint32_t start_seen;   // "start:" was read from the "Duration:" line
    uint32_t video_clock;  // the last status line was "A-V:" or "M-V:" (not "M-A:")
    int64_t start;         // ms
    int64_t clock;         // ms, master clock of the last status line
    int64_t position;      // ms, clock − start, at least 0
    uint64_t duration;     // ms, 0 = unknown
};

// Feeds bytes; carriage return or line feed ends a line.
void video_ffplay_parse_status(FfplayStatus* status, const uint8_t* bytes, size_t count);

// Parses [+|-]digits[.digits] from text..end into ms (digits after the third
// of the fraction are ignored). Returns the position after the number, or
// null when there is none or it is too large.
const char* video_ffplay_parse_time(const char* text, const char* end, int64_t* out_ms);
