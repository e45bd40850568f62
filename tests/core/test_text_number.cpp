// Size texts, dialog number texts and the number-field rule.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/text_chars.h"
#include "core/text_number.h"

namespace {

// Also checks that the returned count equals the written length, so every row tests the length as
// well.
std::wstring size_text(uint64_t bytes)
{
    wchar_t out[TEXT_FILE_SIZE_CAPACITY];
    const size_t n = text_format_file_size(bytes, out, TEXT_FILE_SIZE_CAPACITY);
    EXPECT_EQ(n, std::wstring(out).size());
    return out;
}

// Below 1024 only bytes appear, with '.' between thousands. From 1024 on, one decimal with ','
// comes first and the exact byte count follows in parentheses. MiB is the largest unit, so even
// UINT64_MAX is shown in MiB. 5120 MiB + 262144 bytes is 5120.25 MiB, and the tenth rounds up to
// ",3".
TEST(TextNumber, SizeTextAtUnitBoundariesAndAbove4GiB)
{
    struct Row {
        uint64_t bytes;
        const wchar_t* text;
    };
    const Row rows[] = {
        {0, L"0 Bytes"},
        {999, L"999 Bytes"},
        {1023, L"1.023 Bytes"},
        {1024, L"1,0 KiB (1.024 Bytes)"},
        {1075, L"1,0 KiB (1.075 Bytes)"},  // 51/1024 of a KiB rounds down
        {1076, L"1,1 KiB (1.076 Bytes)"},  // 52/1024 rounds up
        {1536, L"1,5 KiB (1.536 Bytes)"},
        {1048575, L"1024,0 KiB (1.048.575 Bytes)"},  // the tenth carries into the whole part
        {1048576, L"1,0 MiB (1.048.576 Bytes)"},
        {4294967295ull, L"4096,0 MiB (4.294.967.295 Bytes)"},
        {4294967296ull, L"4096,0 MiB (4.294.967.296 Bytes)"},
        {5368709120ull, L"5120,0 MiB (5.368.709.120 Bytes)"},
        {5368709120ull + 262144, L"5120,3 MiB (5.368.971.264 Bytes)"},
        {UINT64_MAX, L"17592186044416,0 MiB (18.446.744.073.709.551.615 Bytes)"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(size_text(row.bytes), row.text) << row.bytes;
}

// The buffer is refused even though "1,5 KiB (1.536 Bytes)" would fit, because the capacity is
// checked before formatting. The output is left as an empty string.
TEST(TextNumber, SizeTextRefusesAShortBuffer)
{
    std::vector<wchar_t> out(TEXT_FILE_SIZE_CAPACITY - 1, L'x');
    EXPECT_EQ(text_format_file_size(1536, out.data(), out.size()), 0u);
    EXPECT_EQ(out[0], 0);
}

TEST(TextNumber, DecimalDigits)
{
    wchar_t out[TEXT_DEC_CAPACITY];
    // The return value is the digit count: 1 for zero and 20 for the largest 64-bit value.
    EXPECT_EQ(text_u64_to_dec(0, out), 1);
    EXPECT_EQ(std::wstring(out), L"0");
    EXPECT_EQ(text_u64_to_dec(UINT64_MAX, out), 20);
    EXPECT_EQ(std::wstring(out), L"18446744073709551615");
}

TEST(TextNumber, DecimalTextOfDialogFields)
{
    struct Row {
        double value;
        const wchar_t* text;  // null: the too-large text
    };
    const Row rows[] = {
        {2.5, L"2.50"},
        {3.0, L"3"},
        {0.0, L"0"},
        {0.1, L"0.10"},
        {0.005, L"0.01"},
        {1.999, L"2"},
        {32768.0, L"32768"},
        {32768.1, nullptr},
        {-0.01, nullptr},
        {std::numeric_limits<double>::infinity(), nullptr},
        {std::nan(""), nullptr},
    };
    for (const Row& row : rows) {
        wchar_t out[TEXT_DECIMAL_CAPACITY];
        const bool ok = text_format_decimal(row.value, out, TEXT_DECIMAL_CAPACITY);
        EXPECT_EQ(ok, row.text != nullptr) << row.value;
        if (row.text) {
            EXPECT_EQ(std::wstring(out), row.text) << row.value;
        }
    }
}

// Comma or dot may be the decimal separator. Spaces and tabs are allowed around the number, and
// exponents and a minus sign are accepted. Trailing letters, a second separator and inner spaces
// are refused, and so are empty or blank texts.
TEST(TextNumber, NumberFieldRule)
{
    struct Row {
        const wchar_t* text;
        bool ok;
        double value;
    };
    const Row rows[] = {
        {L"12,5 ", true, 12.5}, {L"12,5x", false, 0}, {L"12.5\t \t", true, 12.5}, {L" 7", true, 7},
        {L",5", true, 0.5},     {L"1e3", true, 1000}, {L"-3", true, -3},           {L"", false, 0},
        {L"  ", false, 0},      {L"abc", false, 0},   {L"1,5,3", false, 0},        {L"1 2", false, 0},
    };
    for (const Row& row : rows) {
        // Preset to -1; the value is compared only for rows that parse.
        double value = -1;
        EXPECT_EQ(text_parse_number_field(row.text, &value), row.ok) << row.text;
        if (row.ok) {
            EXPECT_DOUBLE_EQ(value, row.value);
        }
    }
}

// The letter capitals in the 0x00C0 block move down by 0x20 whatever the C locale is. 0x00D7 and
// 0x00DF stay as they are, and ASCII digits and lowercase letters pass through.
TEST(TextChars, ToLowerCoversGermanCapitalsInAnyLocale)
{
    const wchar_t rows[][2] = {
        {L'A', L'a'},          {L'Z', L'z'},          {L'a', L'a'},          {L'1', L'1'},
        {0x00C0, 0x00E0},      {0x00C4, 0x00E4},      {0x00D6, 0x00F6},      {0x00D7, 0x00D7},
        {0x00D8, 0x00F8},      {0x00DC, 0x00FC},      {0x00DE, 0x00FE},      {0x00DF, 0x00DF},
    };
    for (const auto& row : rows)
        EXPECT_EQ(static_cast<unsigned>(text_towlower(row[0])), static_cast<unsigned>(row[1]))
            << std::hex << static_cast<unsigned>(row[0]);
}

// A null or empty prefix matches. A match must end at the end of the path or at a '\\' or '/', so
// "C:\\ab" does not match "C:\\a". The comparison is case-sensitive, and a null path gives 0.
TEST(TextChars, PathPrefixEndsAtASeparator)
{
    struct Row {
        const char* path;
        const char* prefix;
        int result;
    };
    const Row rows[] = {
        {"C:\\a", nullptr, 1},   {"C:\\a", "", 1},         {"C:\\a", "C:\\a", 1},   {"C:\\a\\b", "C:\\a", 1},
        {"C:\\a/b", "C:\\a", 1}, {"C:\\ab", "C:\\a", 0},   {"c:\\a", "C:\\a", 0},   {"C:", "C:\\a", 0},
        {nullptr, "C:", 0},
    };
    for (const Row& row : rows)
        EXPECT_EQ(text_path_has_prefix(row.path, row.prefix), row.result)
            << (row.path ? row.path : "(null)") << " / " << (row.prefix ? row.prefix : "(null)");
}

TEST(TextChars, LoadU32AtAnyAlignment)
{
    const unsigned char bytes[] = {0xFF, 0x01, 0x02, 0x03, 0x84};
    // bytes + 1 is misaligned. The result 0x84030201 shows the bytes assembled little-endian, with
    // the high bit of 0x84 kept rather than sign-extended.
    EXPECT_EQ(text_load_u32(bytes + 1), 0x84030201u);
}

}  // namespace
