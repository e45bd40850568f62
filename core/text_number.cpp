/*
 * Builds the size and decimal texts with a hand-written digit writer rather than a formatter.
 * text_u64_to_dec supplies the digits, group_digits inserts the '.' separators, and append joins
 * the pieces, writing a terminator after each step. Dialog fields are read the other way, through
 * wcstod after ',' is swapped for '.'.
 */
#include "core/text_number.h"

#include <cmath>
#include <cwchar>

namespace {

// Digits of value grouped with '.' every three from the right.
size_t group_digits(uint64_t value, wchar_t* out)
{
    wchar_t digits[TEXT_DEC_CAPACITY];
    const int count = text_u64_to_dec(value, digits);
    size_t n = 0;
    for (int i = 0; i < count; ++i) {
        // A dot goes before each digit whose count of remaining digits is a multiple of three. For
        // 1536 the count is 4, so the dot falls before the '5', giving 1.536.
        if (i > 0 && (count - i) % 3 == 0)
            out[n++] = L'.';
        out[n++] = digits[i];
    }
    out[n] = 0;
    return n;
}

size_t append(wchar_t* out, size_t n, const wchar_t* text)
{
    while (*text)
        out[n++] = *text++;
    out[n] = 0;
    return n;
}

}  // namespace

int text_u64_to_dec(uint64_t value, wchar_t* out)
{
    wchar_t reversed[TEXT_DEC_CAPACITY];
    int count = 0;
    // The loop is do-while, so value 0 still writes one digit, "0".
    do {
        reversed[count++] = static_cast<wchar_t>(L'0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (int i = 0; i < count; ++i)
        out[i] = reversed[count - 1 - i];
    out[count] = 0;
    return count;
}

size_t text_format_file_size(uint64_t bytes, wchar_t* out, size_t capacity)
{
    if (!out || capacity < TEXT_FILE_SIZE_CAPACITY) {
        if (out && capacity > 0)
            out[0] = 0;
        return 0;
    }
    // Longest text: 14-digit MiB whole part of UINT64_MAX, ",9 MiB (",
    // 26 grouped units, " Bytes)" = 55 units and the terminator.
    wchar_t grouped[32];
    group_digits(bytes, grouped);
    size_t n = 0;
    if (bytes < 1024) {
        n = append(out, n, grouped);
        return append(out, n, L" Bytes");
    }
    const uint64_t divisor = bytes < 1048576 ? 1024 : 1048576;
    uint64_t whole = bytes / divisor;
    // Tenths are rounded half up by adding half the divisor. For 1536 bytes the remainder is 512,
    // and (5120 + 512) / 1024 = 5, giving "1,5 KiB".
    uint64_t tenth = ((bytes % divisor) * 10 + divisor / 2) / divisor;
    // Rounding can reach ten tenths. For 2047 bytes, (10230 + 512) / 1024 = 10, which is carried
    // into the whole part as "2,0 KiB".
    if (tenth >= 10) {
        whole += 1;
        tenth = 0;
    }
    n = static_cast<size_t>(text_u64_to_dec(whole, out));
    out[n++] = L',';
    out[n++] = static_cast<wchar_t>(L'0' + tenth);
    out[n] = 0;
    n = append(out, n, divisor == 1024 ? L" KiB (" : L" MiB (");
    n = append(out, n, grouped);
    return append(out, n, L" Bytes)");
}

bool text_format_decimal(double value, wchar_t* out, size_t capacity)
{
    if (!out || capacity < TEXT_DECIMAL_CAPACITY) {
        if (out && capacity > 0)
            out[0] = 0;
        return false;
    }
    out[0] = 0;
    if (!std::isfinite(value) || value < 0.0 || value > 32768.0)
        return false;
    // Hundredths are rounded half up. 2.5 gives 250, written as "2" plus ".50"; 3.0 gives 300 and
    // no fraction. The range check above keeps the product within unsigned.
    const unsigned c = static_cast<unsigned>(value * 100.0 + 0.5);
    size_t n = static_cast<size_t>(text_u64_to_dec(c / 100, out));
    if (c % 100 != 0) {
        out[n++] = L'.';
        out[n++] = static_cast<wchar_t>(L'0' + (c % 100) / 10);
        out[n++] = static_cast<wchar_t>(L'0' + c % 10);
        out[n] = 0;
    }
    return true;
}

bool text_parse_number_field(const wchar_t* text, double* value)
{
    wchar_t buffer[64];
    size_t n = 0;
    *value = 0.0;
    if (!text)
        return false;
    // Dialog fields hold at most 63 characters; a longer text is no number.
    while (text[n] && n < 63) {
        buffer[n] = text[n] == L',' ? L'.' : text[n];
        ++n;
    }
    // A character still unread after 63 means the field was longer than the buffer.
    if (text[n])
        return false;
    buffer[n] = 0;
    wchar_t* stop = buffer;
    *value = std::wcstod(buffer, &stop);
    if (stop == buffer)
        return false;
    while (*stop == L' ' || *stop == L'\t')
        ++stop;
    return *stop == 0;
}
