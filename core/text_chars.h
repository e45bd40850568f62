// Character and small string helpers that need no Win32.
#pragma once
#include <cstdint>

// 'A'-'Z', U+00C0-U+00D6 and U+00D8-U+00DE map to +32 (the German umlauts
// among them lower the same way whatever the C library's locale); any other
// character through the C library's towlower.
wchar_t text_towlower(wchar_t ch);

// 8-bit texts: 1 when prefix is null or empty, or when path starts with it
// (case-sensitive) and the next character of path is the end, '/' or '\\'.
// So "C:\\a" has the prefix "C:\\a" and "C:\\a\\b" has it, "C:\\ab" has not.
int text_path_has_prefix(const char* path, const char* prefix);

// Little-endian u32 at p, any alignment.
uint32_t text_load_u32(const void* p);

// Copy with malloc (free with free); null for null text or no memory.
wchar_t* text_wcsdup(const wchar_t* text);
