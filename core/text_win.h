// Text helpers that call Windows: UTF-16 to UTF-8 and copies on the process
// heap (which another module or thread may free with HeapFree).
#pragma once
#include <windows.h>

// New UTF-8 string with its terminator (malloc; the caller frees with free);
// null for null text or on failure. Unpaired surrogates become U+FFFD.
char* text_utf16_to_utf8(const wchar_t* text);

// Copy on the process heap; null for null text or no memory. Free with
// text_heap_free.
wchar_t* text_wcsdup_heap(const wchar_t* text);
void text_heap_free(void* p);  // null allowed
