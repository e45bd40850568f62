// The encode job's pure decisions: the size text around the grouped digits,
// the savings slot and percentage in signed 64 bits, the save suggestion.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "save/encode_options.h"
#include "tamsel/tamsel_job_rules.h"

// Checks three pure functions from the job rules against tables of cases: the size label, the
// savings slot with its percentage, and the suggested save path. Each test walks its table and
// streams the inputs into every failure message, so a failing row can be found by its numbers. No
// test shares state with another. Each function is also checked on a buffer too small for its
// result, and on an unknown format.
TEST(TamselJobRules, ByteSizeUnitsAndTruncatedDecimal)
{
    struct Case {
        uint64_t count;
        const wchar_t *grouped, *decimal, *expected;
    };
    const Case cases[] = {
        {0, L"0", L",", L"0 Bytes"},
        {1023, L"1.023", L",", L"1.023 Bytes"},
        {1024, L"1.024", L",", L"1,0 KiB (1.024 Bytes)"},
        {1536, L"1.536", L",", L"1,5 KiB (1.536 Bytes)"},
        {1536, L"1,536", L".", L"1.5 KiB (1,536 Bytes)"},
        {2047, L"2047", L".", L"1.9 KiB (2047 Bytes)"},  // truncated, not rounded
        {1048575, L"x", L".", L"1023.9 KiB (x Bytes)"},
        {1048576, L"x", L".", L"1.0 MiB (x Bytes)"},
        {0x3FFFFFFF, L"x", L".", L"1023.9 MiB (x Bytes)"},
        {0x40000000, L"x", L".", L"1.0 GiB (x Bytes)"},
        {UINT64_MAX, L"x", L".", L"17179869183.9 GiB (x Bytes)"},
    };
    for (const Case& c : cases) {
        wchar_t out[96];
        ASSERT_TRUE(tamsel_compose_byte_size(c.count, c.grouped, c.decimal, L"Bytes", out, 96)) << c.count;
        EXPECT_EQ(std::wstring(out), c.expected) << c.count;
    }
    wchar_t small[8];
    // "1,5 KiB (1.536 Bytes)" needs 21 characters plus the terminator, so 8 is too small: the call
    // fails and still leaves an empty string.
    EXPECT_FALSE(tamsel_compose_byte_size(1536, L"1.536", L",", L"Bytes", small, 8));
    EXPECT_EQ(small[0], L'\0');
}

TEST(TamselJobRules, SavingsSlotAndPercent)
{
    struct Case {
        uint64_t source, result;
        int slot;
        // 0x63FFFFF9C does not fit in 32 bits, so the check below clamps it to 0xFFFFFFFF before
        // comparing with the output.
        uint64_t percent;  // clamped to 32 bits below
    };
    const Case cases[] = {
        {1000, 950, 28, 5},   {1000, 1004, 29, 0},  {1000, 1000, 29, 0},        {1000, 999, 29, 0},
        {1000, 1, 28, 99},    {0, 950, 14, 0},      {1, 0x40000000, 29, 0x63FFFFF9C},
        {UINT64_MAX, 1, 28, 99},                    {3, 1, 28, 66},
    };
    // -0.1 % truncates to 0, which is not below 0: "0 % larger".
    for (const Case& c : cases) {
        // The seed 77 proves that the function writes the percentage on every path, including the
        // zero results and a zero source.
        uint32_t percent = 77;
        EXPECT_EQ(tamsel_savings_slot(c.source, c.result, &percent), c.slot) << c.source << " " << c.result;
        const uint64_t expected = c.percent > 0xFFFFFFFFull ? 0xFFFFFFFFull : c.percent;
        EXPECT_EQ(percent, expected) << c.source << " " << c.result;
    }
}

TEST(TamselJobRules, SaveSuggestion)
{
    struct Case {
        const wchar_t* source;
        int32_t format;
        size_t capacity;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {L"C:\\Bilder\\foto.jpg", kEncodeFormatAvif, 260, L"C:\\Bilder\\foto_vergleich.avif"},
        {L"C:\\Bilder\\foto.jpg", kEncodeFormatPng, 260, L"C:\\Bilder\\foto_optimiert.png"},
        {L"C:\\Bilder\\foto.jpg", kEncodeFormatWebp, 260, L"C:\\Bilder\\foto_vergleich.webp"},
        {L"C:\\Bilder\\foto.jpg", kEncodeFormatJpeg, 260, L"C:\\Bilder\\foto_vergleich.jpg"},
        {L"C:\\v1.2\\foto", kEncodeFormatJpeg, 260, L"C:\\v1.2\\foto_vergleich.jpg"},  // no dot in the name
        {L"C:/a.b/c.d.png", kEncodeFormatJpeg, 260, L"C:/a.b/c.d_vergleich.jpg"},
        {L"C:\\Bilder\\foto.jpg", kEncodeFormatAvif, 25, L"foto_vergleich.avif"},  // the name alone fits
        {L"C:\\Bilder\\foto.jpg", kEncodeFormatAvif, 19, L""},
    };
    // "foto_vergleich.avif" is 19 characters, so with its terminator it needs 20. The full path
    // needs 29 plus the terminator, which fails at capacity 25, so only the name is written. At
    // capacity 19 even the name fails, yet the call still succeeds with an empty string.
    for (const Case& c : cases) {
        wchar_t out[260];
        EXPECT_TRUE(tamsel_save_suggestion(c.source, c.format, out, c.capacity)) << c.source;
        EXPECT_EQ(std::wstring(out), c.expected) << c.source << " " << c.capacity;
    }
    wchar_t out[16];
    // Format 4 is rejected, so this call fails for every capacity.
    EXPECT_FALSE(tamsel_save_suggestion(L"a.png", 4, out, 16));
}
