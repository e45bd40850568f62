#include "batch/batch_file_name.h"

#include <cstddef>

namespace {

// Only ASCII a-z are uppercased, which matches the uppercase entries of kDevices.
wchar_t fold(wchar_t c) { return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - 32) : c; }

bool stem_is(const wchar_t* stem, size_t length, const wchar_t* device)
{
    size_t i = 0;
    for (; i < length && device[i]; ++i) {
        if (fold(stem[i]) != device[i])
            return false;
    }
    // Both strings must end together: "CONX" or "CO" do not match "CON".
    return i == length && !device[i];
}

}  // namespace

bool batch_is_device_name(const wchar_t* stem, size_t length)
{
    static const wchar_t* const kDevices[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
    for (const wchar_t* device : kDevices) {
        if (stem_is(stem, length, device))
            return true;
    }
    // Exactly four characters: COM or LPT plus one of 1-9 or the superscripts U+00B9, U+00B2,
    // U+00B3. "COM0" and "COM10" pass as ordinary names.
    if (length == 4 && (stem_is(stem, 3, L"COM") || stem_is(stem, 3, L"LPT"))) {
        const wchar_t d = stem[3];
        return (d >= L'1' && d <= L'9') || d == 0x00B9 || d == 0x00B2 || d == 0x00B3;
    }
    return false;
}

bool batch_valid_file_name(const wchar_t* name)
{
    if (!name)
        return false;
    size_t length = 0;
    size_t stem_end = static_cast<size_t>(-1);
    for (; name[length]; ++length) {
        const wchar_t c = name[length];
        // The check fires on the 256th character, so 255 is the longest accepted name.
        if (length >= 255 || c < 32)
            return false;
        switch (c) {
        case L'<': case L'>': case L':': case L'"': case L'/': case L'\\': case L'|': case L'?': case L'*':
            return false;
        default:
            break;
        }
        if (c == L'.' && stem_end == static_cast<size_t>(-1))
            stem_end = length;
    }
    if (length == 0 || name[length - 1] == L' ' || name[length - 1] == L'.')
        return false;
    size_t stem = stem_end == static_cast<size_t>(-1) ? length : stem_end;
    // Blanks before the first dot are trimmed, so "NUL .txt" is still refused as a device name.
    while (stem > 0 && name[stem - 1] == L' ')
        --stem;
    return !batch_is_device_name(name, stem);
}
