// The user's FFmpeg programs (ffmpeg.exe, ffplay.exe, ffprobe.exe): whether
// one may be used, and running one with a time limit and captured output.
// Nothing here runs a program except the runner, and the runner starts only
// absolute paths that passed the program-file test: a file planted in the
// current folder or beside Velisk.exe is never taken by a bare name.
//
//   wchar_t ffmpeg[4096];
//   if (video_tool_verified_path(VIDEO_TOOL_FFMPEG, ffmpeg)) {
//       char* out = nullptr; uint32_t length = 0;
//       if (video_run_tool(ffmpeg, L"-version", &out, &length, 3000)) use(out, length);
//       free(out);
//   }
#pragma once

#include <windows.h>

#include <cstdint>

#include "video/video_tool_rules.h"

// Units of a tool path buffer (4095 characters and the terminator).
constexpr size_t kVideoToolPathUnits = 4096;
// Most output a run may produce; one byte more fails the run.
constexpr uint32_t kVideoToolOutputLimit = 300000;

// True for an absolute path of a 32- or 64-bit Windows program (no DLL).
bool video_file_is_pe_exe(const wchar_t* path);

// VideoExternalTools is 1.
bool video_tools_enabled(void);
// The configured path of ffmpeg (kind 0) or ffplay (kind 1) into `out`
// (kVideoToolPathUnits); empty when none or not a REG_SZ.
void video_tool_path_read(int kind, wchar_t* out);
// The program passes the file test and "-version" prints the kind's text.
// Runs the program (3000 ms at most).
bool video_tool_check_version(const wchar_t* path, int kind);
// Tools enabled, path configured, file present and checked (the check is
// cached per kind until the file's size or time changes). `out` holds
// kVideoToolPathUnits units.
bool video_tool_verified_path(int kind, wchar_t* out);
// The same check for a path found elsewhere (ffprobe beside ffmpeg), cached
// under `kind` too.
bool video_tool_verified_file(int kind, const wchar_t* path);
bool video_ffplay_available(void);
// Forgets every cached check (the Video settings were applied).
void video_tool_cache_clear(void);

// Runs `program` (absolute, checked by the caller) with `arguments` appended
// after its quoted path. True when it ended with exit code 0 within
// `limit_ms` and wrote at most kVideoToolOutputLimit bytes to its output and
// error streams together; then *out is a malloc'ed block of *length bytes and
// a zero byte, which the caller frees. On false *out is null and *length 0.
// Refused at once on a thumbnail worker whose batch was superseded.
bool video_run_tool(const wchar_t* program, const wchar_t* arguments, char** out, uint32_t* length,
                    uint32_t limit_ms);
// The runner itself, without the log line and the worker check.
bool video_run_process_capture(const wchar_t* program, const wchar_t* arguments, char** out, uint32_t* length,
                               uint32_t limit_ms);
