/*
 * Wraps WideCharToMultiByte and the process heap. The UTF-8 converter first asks for the size,
 * then converts into a buffer of exactly that size.
 */
#include "core/text_win.h"

#include <cstdlib>
#include <cwchar>

char* text_utf16_to_utf8(const wchar_t* text)
{
    if (!text)
        return nullptr;
    // With length -1 the count includes the terminator, so the buffer needs no extra unit.
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0)
        return nullptr;
    char* out = static_cast<char*>(std::malloc(static_cast<size_t>(bytes)));
    if (!out)
        return nullptr;
    // The second pass must fill the same count; any other result discards the buffer.
    if (WideCharToMultiByte(CP_UTF8, 0, text, -1, out, bytes, nullptr, nullptr) != bytes) {
        std::free(out);
        return nullptr;
    }
    return out;
}

wchar_t* text_wcsdup_heap(const wchar_t* text)
{
    if (!text)
        return nullptr;
    const size_t bytes = (std::wcslen(text) + 1) * sizeof(wchar_t);
    wchar_t* copy = static_cast<wchar_t*>(HeapAlloc(GetProcessHeap(), 0, bytes));
    if (copy)
        CopyMemory(copy, text, bytes);
    return copy;
}

void text_heap_free(void* p)
{
    if (p)
        HeapFree(GetProcessHeap(), 0, p);
}
