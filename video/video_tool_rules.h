// Rules for the external FFmpeg programs that need no Win32: which paths
// count as absolute, quoting for the Windows command-line parser, the
// program-file header test, the version text test and ffplay's command line.
//
// Quoting round-trips through CommandLineToArgvW and the C runtime for any
// argument; the program path itself (argv[0], which Windows splits without
// backslash escapes) is accepted only without double quotes and control
// characters, so no path can change what a command line does.
#pragma once

#include <cstddef>
#include <cstdint>

// Largest command line in units, terminator included.
constexpr size_t kVideoCmdlineCapacity = 19999;

enum VideoToolKind { VIDEO_TOOL_FFMPEG = 0, VIDEO_TOOL_FFPLAY = 1, VIDEO_TOOL_FFPROBE = 2 };

// "X:\..." or "X:/..." (second character ':', third '\' or '/') or "\\...".
bool video_path_is_absolute(const wchar_t* path);

// An absolute path without control characters, and for a program path
// (`program`) without double quotes: safe to put on a command line.
bool video_path_is_safe_argument(const wchar_t* path, bool program);

// Appends a blank (unless `command` is empty) and `argument` quoted. False,
// with `command` left as it was, when the result would not fit `capacity`
// units with its terminator.
bool video_cmdline_append_quoted(wchar_t* command, size_t capacity, const wchar_t* argument);

// Program-file header test in two reads, as the file reader does it:
// `dos` = the first bytes of the file (64 needed, starting "MZ"); gives the
// new header's offset (1..16,777,215).
bool video_pe_dos_header(const uint8_t* dos, size_t count, uint32_t* new_header);
// `nt` = 28 bytes at that offset: "PE\0\0", machine x64 or x86, not a DLL,
// optional-header magic of PE32 or PE32+.
bool video_pe_nt_header(const uint8_t* nt, size_t count);
// Both tests on a whole file held in memory.
bool video_pe_bytes_ok(const uint8_t* bytes, size_t count);

// The "-version" output fits the kind: begins with "ffmpeg version "
// (ffplay, ffprobe) and contains "libavformat" and "libavcodec"; read only
// within `length` (no terminator needed, zero bytes allowed).
bool video_tool_version_ok(const char* output, size_t length, int kind);

// ffplay's command line for the embedded player; false when a path is not
// a safe argument or the line would not fit.
struct FfplayCommand {
    const wchar_t* ffplay_path;
    const wchar_t* video_path;
    const wchar_t* title;
    int32_t volume;  // percent, clamped to 0..100
    int32_t width, height;
    uint64_t start_ms;
};
bool video_ffplay_command_line(const FfplayCommand* command, wchar_t* out, size_t capacity);
