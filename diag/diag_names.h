// Names and command lines of the diagnostics, free of Win32: the report file
// name, the folders it goes into, the minidump beside it, the monitor's
// command line, and the check of paths that another process handed over.
#pragma once
#include <cstddef>
#include <cstdint>

struct DiagUtcTime {
    uint32_t year, month, day, hour, minute, second, millisecond;
};

enum : uint32_t {
    DIAG_FOLDER_MAX_UNITS = 32567,   // longest program or temporary folder used
    DIAG_COMMAND_LINE_UNITS = 33024,
    DIAG_MONITOR_HANDLES = 4,        // mapping, parent process, request event, ready event
    DIAG_MONITOR_BAD_ARGUMENTS = 90,
};

// "Velisk_%04u%02u%02u_%02u%02u%02u_%03u_PID%lu.txt" into `out`; the length,
// or 0 when `capacity` (units, with the NUL) is too small.
size_t diag_report_file_name(const DiagUtcTime* time, uint32_t process_id, char16_t* out, size_t capacity);

// Length of the folder part of a program path (up to its last backslash), or
// -1 when there is no backslash, no NUL within `max_units`, or the folder is
// longer than DIAG_FOLDER_MAX_UNITS.
long diag_program_folder_length(const char16_t* path, size_t max_units);

// The report's path with its extension (from the last '.' of the file name)
// replaced by ".dmp"; ".dmp" is appended when the name has none. The length,
// or 0 when `capacity` is too small.
size_t diag_dump_path(const char16_t* report_path, char16_t* out, size_t capacity);

// "\"<program>\" --vl-crash-monitor %llx %llx %llx %llx"; the length, or 0
// when it does not fit `capacity` units with the NUL.
size_t diag_monitor_command_line(const char16_t* program, const uint64_t handles[DIAG_MONITOR_HANDLES],
                                 char16_t* out, size_t capacity);

// The monitor's arguments: -1 when argument 1 is not exactly
// "--vl-crash-monitor" (not the monitor), 90 when there are not exactly six
// arguments or a handle value is 0 or not entirely hexadecimal digits (no
// sign, prefix or blanks; at most 16 digits), else 0 with the four values.
int diag_parse_monitor_arguments(int argc, const char16_t* const* argv, uint64_t handles[DIAG_MONITOR_HANDLES]);

// Paths in the diagnostics block come from another process. 1 when `path`
// is NUL-terminated within `max_units` and is a plain absolute path: a drive
// ("C:\...") or a share ("\\server\share\..."), optionally behind the "\\?\"
// long-path prefix, no device namespace ("\\.\"), no "." or ".." components,
// no empty components, no characters that a file name cannot hold. Whether it
// exists is for the caller to ask the file system.
int diag_path_is_plain_absolute(const char16_t* path, size_t max_units);
