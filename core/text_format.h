// The one formatter for wide format strings of the interface.
//
//   wchar_t line[128];
//   text_format(line, 128, L"%s · %u Dateien", folder_name, count);
//
// Why not the usual functions:
//  - wvsprintfW stops at 1024 characters and knows no floating point, %zu or
//    64-bit integers, which the print dialog and the metadata texts need.
//  - MinGW's C++ mode defines __USE_MINGW_ANSI_STDIO, which turns swprintf and
//    vswprintf into C99 functions: %s in a wide format then means a *narrow*
//    string, so a wide argument prints as its first character only.
//  - msvcrt's _vsnwprintf keeps the Windows meaning of %s, but whether it
//    knows %zu and %lld depends on the Windows version it runs on.
// So the format is rewritten into unambiguous C99 (%ls for wide, %s for
// narrow) and handed to MinGW's own C99 formatter, __mingw_vsnwprintf, which
// ships inside the executable and behaves the same on every Windows version.
// Natively (tests) the C library's vswprintf takes the rewritten format.
//
// Conversions keep the meaning they have in Windows wide-character functions:
//   %s %c          wide string / wide character (wchar_t*, wchar_t)
//   %ls %lc %ws %wc wide as well
//   %hs %hc %S %C  narrow string / char
// All C99 conversions, flags, widths, precisions and '*' work, with the
// length modifiers hh h l ll L z j t and Windows' I64, I32 and I (pointer
// sized). %n and unknown conversions make the call fail.
// Only the format is interpreted; arguments are never formatted again.
#pragma once
#include <cstdarg>
#include <cstddef>

// Formats into buffer, which holds count characters including the NUL.
// Result: the number of characters written, without the NUL. When the text
// does not fit, buffer holds as much as fits (NUL-terminated) and the result
// is -1. An unusable format (null, %n, unknown conversion) leaves an empty
// string and gives -1. With a null buffer or count 0 nothing is written and
// the result is -1.
int text_vformat(wchar_t* buffer, std::size_t count, const wchar_t* format, va_list args);
int text_format(wchar_t* buffer, std::size_t count, const wchar_t* format, ...);
