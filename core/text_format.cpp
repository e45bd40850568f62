#include "core/text_format.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cwchar>

#if defined(__MINGW32__)
extern "C" int __cdecl __mingw_vsnwprintf(wchar_t* buffer, std::size_t count, const wchar_t* format,
                                          va_list args);
#endif

namespace {

constexpr std::size_t kStackFormat = 512;

bool is_flag(wchar_t c) { return c == L'-' || c == L'+' || c == L' ' || c == L'#' || c == L'0' || c == L'\''; }
bool is_digit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// Copies the digits or '*' of a width or precision.
const wchar_t* copy_number(const wchar_t* in, wchar_t*& out)
{
    if (*in == L'*') {
        *out++ = *in++;
        return in;
    }
    while (is_digit(*in))
        *out++ = *in++;
    return in;
}

// Rewrites one conversion that starts after its '%'. Returns the position
// after the conversion, or null when it is not one this formatter accepts.
const wchar_t* rewrite_conversion(const wchar_t* in, wchar_t*& out)
{
    while (is_flag(*in))
        *out++ = *in++;
    in = copy_number(in, out);
    if (*in == L'.') {
        *out++ = *in++;
        in = copy_number(in, out);
    }

    // Length: 0 none, 'h' narrow/short, 'l' wide/long; the integer modifiers
    // that matter only to integers are copied as they are.
    wchar_t width_class = 0;
    if (in[0] == L'I' && in[1] == L'6' && in[2] == L'4') {
        *out++ = L'l';
        *out++ = L'l';
        in += 3;
    } else if (in[0] == L'I' && in[1] == L'3' && in[2] == L'2') {
        in += 3;
    } else if (in[0] == L'I') {
        *out++ = L'z';
        in += 1;
    } else if (in[0] == L'h' && in[1] == L'h') {
        *out++ = *in++;
        *out++ = *in++;
    } else if (in[0] == L'l' && in[1] == L'l') {
        *out++ = *in++;
        *out++ = *in++;
    } else if (in[0] == L'h') {
        width_class = L'h';
        ++in;
    } else if (in[0] == L'l' || in[0] == L'w') {
        width_class = L'l';
        ++in;
    } else if (in[0] == L'L' || in[0] == L'z' || in[0] == L'j' || in[0] == L't') {
        *out++ = *in++;
    }

    const wchar_t conversion = *in;
    switch (conversion) {
    case L's':
    case L'c':
        // Wide unless asked for narrow; narrow is the C99 meaning of a bare %s.
        if (width_class != L'h')
            *out++ = L'l';
        *out++ = conversion;
        return in + 1;
    case L'S':
    case L'C':
        // Windows' "other width": narrow in a wide format.
        if (width_class == L'l')
            *out++ = L'l';
        *out++ = conversion == L'S' ? L's' : L'c';
        return in + 1;
    case L'd': case L'i': case L'u': case L'o': case L'x': case L'X':
    case L'e': case L'E': case L'f': case L'F': case L'g': case L'G': case L'a': case L'A':
    case L'p':
        if (width_class)
            *out++ = width_class;
        *out++ = conversion;
        return in + 1;
    default:
        return nullptr;  // %n, a stray '%' at the end, or a conversion nobody here wrote
    }
}

// Rewrites `format` into C99 form. `out` holds at least 2 × length + 1.
bool rewrite_format(const wchar_t* format, wchar_t* out)
{
    const wchar_t* in = format;
    while (*in) {
        if (*in != L'%') {
            *out++ = *in++;
            continue;
        }
        *out++ = *in++;
        if (*in == L'%') {
            *out++ = *in++;
            continue;
        }
        in = rewrite_conversion(in, out);
        if (!in)
            return false;
    }
    *out = 0;
    return true;
}

int format_c99(wchar_t* buffer, std::size_t count, const wchar_t* format, va_list args)
{
#if defined(__MINGW32__)
    return __mingw_vsnwprintf(buffer, count, format, args);
#else
    return std::vswprintf(buffer, count, format, args);
#endif
}

}  // namespace

int text_vformat(wchar_t* buffer, std::size_t count, const wchar_t* format, va_list args)
{
    if (!buffer || count == 0)
        return -1;
    buffer[0] = 0;
    if (!format)
        return -1;
    if (count > static_cast<std::size_t>(INT_MAX))
        count = static_cast<std::size_t>(INT_MAX);

    int result = -1;
    wchar_t stack_format[kStackFormat];
    wchar_t* heap_format = nullptr;
    wchar_t* rewritten = stack_format;
    const std::size_t length = std::wcslen(format);
    if (length > (kStackFormat - 1) / 2) {
        heap_format = static_cast<wchar_t*>(std::malloc((2 * length + 1) * sizeof(wchar_t)));
        rewritten = heap_format;
    }
    if (rewritten && rewrite_format(format, rewritten)) {
        va_list copy;
        va_copy(copy, args);
        const int written = format_c99(buffer, count, rewritten, copy);
        va_end(copy);
        if (written >= 0 && static_cast<std::size_t>(written) < count) {
            result = written;
        } else {
            // Too long (C99 reports the full length, glibc's wide form -1):
            // keep the cut text, always terminated.
            buffer[count - 1] = 0;
        }
    }
    std::free(heap_format);
    return result;
}

int text_format(wchar_t* buffer, std::size_t count, const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    const int result = text_vformat(buffer, count, format, args);
    va_end(args);
    return result;
}
