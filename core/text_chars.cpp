/*
 * Small helpers that do not depend on the C library's locale: a lower-casing that handles the
 * Latin-1 capitals itself, a path prefix test that matches only up to a separator, an unaligned
 * little-endian load and a malloc string copy.
 */
#include "core/text_chars.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>

wchar_t text_towlower(wchar_t ch)
{
    const uint32_t c = static_cast<uint32_t>(ch);
    // The Latin-1 range skips 0xD7, the multiplication sign. For example, U+00C4 becomes U+00E4.
    if ((c >= L'A' && c <= L'Z') || (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xDE))
        return static_cast<wchar_t>(c + 32);
    return static_cast<wchar_t>(std::towlower(static_cast<wint_t>(ch)));
}

int text_path_has_prefix(const char* path, const char* prefix)
{
    if (!prefix || !*prefix)
        return 1;
    if (!path)
        return 0;
    const size_t n = std::strlen(prefix);
    if (std::strncmp(path, prefix, n) != 0)
        return 0;
    const char next = path[n];
    return next == 0 || next == '/' || next == '\\';
}

uint32_t text_load_u32(const void* p)
{
    const unsigned char* b = static_cast<const unsigned char*>(p);
    // The bytes are combined by shifts, so the result depends on neither the host byte order nor
    // the alignment of p.
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
           static_cast<uint32_t>(b[3]) << 24;
}

wchar_t* text_wcsdup(const wchar_t* text)
{
    if (!text)
        return nullptr;
    const size_t count = std::wcslen(text) + 1;
    wchar_t* copy = static_cast<wchar_t*>(std::malloc(count * sizeof(wchar_t)));
    if (copy)
        std::memcpy(copy, text, count * sizeof(wchar_t));
    return copy;
}
