/*
 * Pure start-up decisions with no state kept between calls. The interface language comes from the
 * system language, optionally overridden by a stored two-letter code. The first window size is
 * scaled from 96 dpi and cut to the work area.
 */
#include "viewer/viewer_start_rules.h"

#include <cstdint>

namespace {

// Lowercases only ASCII A–Z and requires the text to end after exactly two characters, so "DE"
// matches but "de-AT" does not.
bool equals_two_letters_nocase(const wchar_t* text, const char* word)
{
    for (int i = 0; i < 2; ++i) {
        wchar_t ch = text[i];
        if (ch >= L'A' && ch <= L'Z')
            ch = static_cast<wchar_t>(ch + 32);
        if (ch != static_cast<wchar_t>(word[i]))
            return false;
    }
    return text[2] == 0;
}

// MulDiv(n, numerator, denominator): rounded half away from zero.
int mul_div(int n, int numerator, int denominator)
{
    const int64_t product = static_cast<int64_t>(n) * numerator;
    const int64_t half = denominator / 2;
    return static_cast<int>(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}

}  // namespace

int viewer_choose_english(int ui_language_is_german, const wchar_t* stored)
{
    int english = ui_language_is_german ? 0 : 1;
    if (stored) {
        if (equals_two_letters_nocase(stored, "de"))
            english = 0;
        else if (equals_two_letters_nocase(stored, "en"))
            english = 1;
    }
    return english;
}

ViewerSize viewer_initial_size(int dpi, int work_width, int work_height)
{
    ViewerSize size;
    // Example at 144 dpi: (780×144 + 48)/96 = 1170 and (500×144 + 48)/96 = 750.
    size.width = mul_div(780, dpi, 96);
    size.height = mul_div(500, dpi, 96);
    if (size.width > work_width)
        size.width = work_width;
    if (size.height > work_height)
        size.height = work_height;
    return size;
}
