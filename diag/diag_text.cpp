/*
 * Turns diagnostic output into bytes for a DiagSink callback. Every writer here ends in
 * diag_sink_bytes, which skips empty writes, so the sink gets only non-empty chunks, in the order
 * they were produced. Formatted text goes through one stack buffer and is cut to DIAG_LINE_BYTES.
 * UTF-16 text is measured up to its NUL or a limit, then converted to UTF-8 one piece at a time in
 * a fixed buffer, and each piece is written as soon as it is converted.
 */
#include "diag/diag_text.h"

#include <cstring>

namespace {

bool is_high_surrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Encodes one code point as 1 to 4 UTF-8 bytes and returns the count; its only caller passes at
// most 0x10FFFF, so the last branch covers everything above 0xFFFF.
size_t put_code_point(uint32_t cp, char* out)
{
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

}  // namespace

void diag_sink_bytes(const DiagSink* sink, const char* bytes, size_t size)
{
    if (size)
        sink->write(sink->context, bytes, size);
}

void diag_sink_text(const DiagSink* sink, const char* text) { diag_sink_bytes(sink, text, std::strlen(text)); }

void diag_sink_vprintf(const DiagSink* sink, const char* format, va_list args)
{
    char line[DIAG_LINE_BYTES + 1];
    // vsnprintf returns the length the whole text would need, so a result of DIAG_LINE_BYTES or
    // more means line holds the cut text; the extra byte of line is for its NUL.
    const int n = std::vsnprintf(line, sizeof line, format, args);
    // A negative result is an encoding error and 0 an empty line; neither is written.
    if (n <= 0)
        return;
    diag_sink_bytes(sink, line, static_cast<size_t>(n) < DIAG_LINE_BYTES ? static_cast<size_t>(n) : DIAG_LINE_BYTES);
}

void diag_sink_printf(const DiagSink* sink, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    diag_sink_vprintf(sink, format, args);
    va_end(args);
}

size_t diag_wide_length(const char16_t* text, size_t max_units)
{
    size_t n = 0;
    if (text)
        while (n < max_units && text[n])
            ++n;
    return n;
}

size_t diag_copy_path(const char16_t* from, char16_t* to, size_t capacity)
{
    size_t n = 0;
    for (; n < capacity - 1; ++n) {
        const char16_t unit = from[n];
        if (!unit)
            break;
        to[n] = unit;
    }
    to[n] = u'\0';
    return n;
}

size_t diag_utf16_to_utf8(const char16_t* text, size_t units, char* out)
{
    size_t used = 0;
    for (size_t i = 0; i < units; ++i) {
        const char16_t unit = text[i];
        uint32_t cp = unit;
        if (is_high_surrogate(unit) && i + 1 < units && is_low_surrogate(text[i + 1])) {
            // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and the extra ++i
            // consumes the low unit.
            cp = 0x10000 + ((static_cast<uint32_t>(unit) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (is_high_surrogate(unit) || is_low_surrogate(unit)) {
            cp = 0xFFFD;
        }
        used += put_code_point(cp, out + used);
    }
    return used;
}

void diag_sink_wide(const DiagSink* sink, const char16_t* text, size_t max_units)
{
    const size_t length = diag_wide_length(text, max_units);
    // Three bytes per unit suffice: a BMP unit or U+FFFD takes at most 3, and a pair takes 4 bytes
    // for its 2 units.
    char piece[DIAG_WIDE_PIECE_UNITS * 3];
    size_t done = 0;
    while (done < length) {
        size_t take = length - done;
        if (take > DIAG_WIDE_PIECE_UNITS) {
            take = DIAG_WIDE_PIECE_UNITS;
            // take is below length - done here, so text[done + take] still lies inside the
            // measured text.
            if (is_high_surrogate(text[done + take - 1]) && is_low_surrogate(text[done + take]))
                --take;  // keep the pair together for the next piece
        }
        diag_sink_bytes(sink, piece, diag_utf16_to_utf8(text + done, take, piece));
        done += take;
    }
}
