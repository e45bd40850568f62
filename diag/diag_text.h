// Text output of the diagnostic log and the crash reports, free of Win32:
// the monitor points a sink at its log file, the tests at a string.
//
//   DiagSink sink = {append_to_file, &file};
//   diag_sink_printf(&sink, "PID=%u\r\n", pid);
//   diag_sink_wide(&sink, path, DIAG_PATH_UNITS);
#pragma once
#include <cstddef>
#include <cstdarg>
#include <cstdint>
#include <cstdio>

#if defined(__MINGW32__)
#define DIAG_PRINTF_FORMAT __MINGW_PRINTF_FORMAT
#else
#define DIAG_PRINTF_FORMAT printf
#endif

// Where formatted bytes go. `write` gets every byte exactly once, in order;
// write errors are the sink's own business (the log ignores them).
struct DiagSink {
    void (*write)(void* context, const char* bytes, size_t size);
    void* context;
};

enum : size_t {
    DIAG_LINE_BYTES = 2047,     // longest formatted line
    DIAG_WIDE_PIECE_UNITS = 1000,
};

void diag_sink_bytes(const DiagSink* sink, const char* bytes, size_t size);
void diag_sink_text(const DiagSink* sink, const char* text);

// printf-style; the result is cut to DIAG_LINE_BYTES bytes.
void diag_sink_printf(const DiagSink* sink, const char* format, ...)
    __attribute__((format(DIAG_PRINTF_FORMAT, 2, 3)));
void diag_sink_vprintf(const DiagSink* sink, const char* format, va_list args);

// UTF-16 text up to its NUL or `max_units`, written as UTF-8 in pieces of at
// most 1000 units; a surrogate pair is never split between pieces, and an
// unpaired surrogate becomes U+FFFD.
void diag_sink_wide(const DiagSink* sink, const char16_t* text, size_t max_units);

// UTF-16 → UTF-8 of exactly `units` units (no NUL handling). `out` needs
// 3 bytes per unit. Returns the bytes written.
size_t diag_utf16_to_utf8(const char16_t* text, size_t units, char* out);

// Length up to the NUL, at most `max_units`.
size_t diag_wide_length(const char16_t* text, size_t max_units);

// Copies `from` up to its NUL, at most capacity - 1 units, into `to` and ends
// the copy with a NUL; returns the units copied. Each unit of `from` is read
// once, so a path in memory that another process may rewrite is copied
// first and then checked. `capacity` is at least 1.
size_t diag_copy_path(const char16_t* from, char16_t* to, size_t capacity);
