// The text form of values in the portable INI file: the reader and writer of
// outside bytes, and the drive-letter substitution that lets stored paths
// follow a removable drive to a new letter.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/settings_ini_codec.h"

namespace {

// Checks the text form of an INI value: eight hex digits of the type, a colon, then two hex digits
// per data byte. settings_ini_encode writes upper-case digits, and for type 1 it turns a leading
// drive letter that matches the given drive into '@'. settings_ini_decode accepts either case,
// refuses any other shape, and turns that '@' back into the reader's drive letter. Decode fills a
// caller buffer whose size is passed in and written back. utf16_bytes builds little-endian UTF-16
// from ASCII for the string cases, and encode wraps the encoder in a buffer sized by
// settings_ini_text_units.
std::vector<uint8_t> utf16_bytes(const char* ascii, bool terminator)
{
    std::vector<uint8_t> bytes;
    for (const char* p = ascii; *p; ++p) {
        bytes.push_back(static_cast<uint8_t>(*p));
        bytes.push_back(0);
    }
    if (terminator) {
        bytes.push_back(0);
        bytes.push_back(0);
    }
    return bytes;
}

std::wstring encode(uint32_t type, const std::vector<uint8_t>& data, wchar_t drive)
{
    // settings_ini_text_units gives the exact minimum number of units including the terminator:
    // one unit fewer gets SETTINGS_MORE_DATA in the argument test.
    std::vector<wchar_t> text(settings_ini_text_units(static_cast<uint32_t>(data.size())));
    EXPECT_EQ(settings_ini_encode(type, data.data(), static_cast<uint32_t>(data.size()), drive, text.data(),
                                  text.size()),
              SETTINGS_OK);
    // Building the string from data() stops at the encoder's terminator.
    return text.data();
}

struct DecodeCase {
    const wchar_t* text;
    int32_t result;
    uint32_t type;
    std::vector<uint8_t> data;
};

TEST(SettingsIniCodec, DecodesEntriesAndRefusesMalformedOnes)
{
    const DecodeCase cases[] = {
        {L"00000004:01000000", SETTINGS_OK, 4, {1, 0, 0, 0}},
        {L"00000001:640065000000", SETTINGS_OK, 1, {'d', 0, 'e', 0, 0, 0}},
        {L"00000004:0100", SETTINGS_OK, 4, {1, 0}},
        {L"00000000:", SETTINGS_OK, 0, {}},
        {L"0000000a:abcdef", SETTINGS_OK, 10, {0xAB, 0xCD, 0xEF}},
        {L"0000000A:ABCDEF", SETTINGS_OK, 10, {0xAB, 0xCD, 0xEF}},
        {L"fFfFfFfF:9aF0", SETTINGS_OK, 0xFFFFFFFF, {0x9A, 0xF0}},
        {L"00000004", SETTINGS_MALFORMED, 0, {}},
        {L"00000004:010", SETTINGS_MALFORMED, 0, {}},
        {L"0000004:0100", SETTINGS_MALFORMED, 0, {}},
        {L"000000004:01", SETTINGS_MALFORMED, 0, {}},
        {L"0000000G:00", SETTINGS_MALFORMED, 0, {}},
        {L"00000004:0G", SETTINGS_MALFORMED, 0, {}},
        {L"00000004:01 0", SETTINGS_MALFORMED, 0, {}},
        {L"00000004;0100", SETTINGS_MALFORMED, 0, {}},
        {L"00000004:00:0", SETTINGS_MALFORMED, 0, {}},
        {L"0000 004:00", SETTINGS_MALFORMED, 0, {}},
        {L"", SETTINGS_MALFORMED, 0, {}},
        {L":", SETTINGS_MALFORMED, 0, {}},
        {L"00000004:\xFF10\xFF11", SETTINGS_MALFORMED, 0, {}},  // full-width digits
        {L"00000004:0\x0130", SETTINGS_MALFORMED, 0, {}},       // a digit only in its low byte
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        uint8_t data[16];
        // The 0xEE fill lets the check below see any byte written past the decoded value.
        std::memset(data, 0xEE, sizeof data);
        // type starts from a sentinel and size starts as the buffer's capacity; on success decode
        // replaces both with the stored type and length.
        uint32_t type = 0x5A5A5A5A, size = sizeof data;
        // The length passed excludes the terminator, and drive 0 asks for no substitution.
        EXPECT_EQ(settings_ini_decode(c.text, std::wstring(c.text).size(), 0, &type, data, &size), c.result);
        if (c.result == SETTINGS_OK) {
            EXPECT_EQ(type, c.type);
            ASSERT_EQ(size, c.data.size());
            EXPECT_EQ(std::vector<uint8_t>(data, data + size), c.data);
            // Every case is at most 3 bytes, so data[size] is always inside the 16-byte buffer.
            EXPECT_EQ(data[size], 0xEE) << "nothing written past the value";
        } else {
            EXPECT_EQ(type, 0x5A5A5A5Au) << "a malformed entry leaves type and size as they were";
            EXPECT_EQ(size, sizeof data);
        }
    }
}

TEST(SettingsIniCodec, ShortBufferReportsTheStoredSizeAndType)
{
    const wchar_t text[] = L"00000001:640065000000";
    uint8_t data[4] = {9, 9, 9, 9};
    uint32_t type = 0, size = sizeof data;
    // "de" with its terminator is 6 bytes, so a 4-byte buffer gets SETTINGS_MORE_DATA, with size
    // set to the 6 needed and type still reported.
    EXPECT_EQ(settings_ini_decode(text, 21, 0, &type, data, &size), SETTINGS_MORE_DATA);
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(type, 1u);
    EXPECT_EQ(data[0], 9) << "the buffer stays untouched";
}

TEST(SettingsIniCodec, EncodesUpperCaseDigits)
{
    EXPECT_EQ(encode(4, {1, 0, 0, 0}, 0), L"00000004:01000000");
    EXPECT_EQ(encode(1, utf16_bytes("de", true), 0), L"00000001:640065000000");
    EXPECT_EQ(encode(0, {}, 0), L"00000000:");
    EXPECT_EQ(encode(0xABCDEF12, {0xFE, 0x0A}, 0), L"ABCDEF12:FE0A");
}

TEST(SettingsIniCodec, EncodeRefusesBadArgumentsAndShortOutput)
{
    wchar_t out[32];
    // Null data with a non-zero size and data above SETTINGS_INI_MAX_DATA_BYTES are both refused
    // before anything is written.
    EXPECT_EQ(settings_ini_encode(3, nullptr, 1, 0, out, 32), SETTINGS_INVALID);
    const uint8_t byte = 1;
    EXPECT_EQ(settings_ini_encode(3, &byte, SETTINGS_INI_MAX_DATA_BYTES + 1, 0, out, 32), SETTINGS_INVALID);
    const uint8_t four[4] = {1, 2, 3, 4};
    out[0] = L'x';
    EXPECT_EQ(settings_ini_encode(3, four, 4, 0, out, settings_ini_text_units(4) - 1), SETTINGS_MORE_DATA);
    // A short output buffer is still left holding an empty string.
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(settings_ini_encode(0, nullptr, 0, 0, out, 32), SETTINGS_OK) << "an empty marker has no data";
}

struct DriveCase {
    uint32_t type;
    // Types 1 and 2 get a two-byte terminator appended by the test loop; other types do not.
    const char* stored;  // ASCII of the UTF-16 string, with terminator
    wchar_t write_drive;
    // These are text positions 9 to 16, right after "TTTTTTTT:". "40003A00" is '@' and ':', which
    // shows that the letter was replaced on write.
    const wchar_t* text_start;  // data digits of the first two units
    wchar_t read_drive;
    const char* read_back;
};

TEST(SettingsIniCodec, DriveLetterFollowsTheProgramsDrive)
{
    // The letter match ignores case on both sides ("e:" with drive E, "E:" with drive e). A
    // different letter such as D is kept, as is any letter in a type 2 value, even when it
    // matches.
    const DriveCase cases[] = {
        {1, "E:\\Pictures", L'E', L"40003A00", L'F', "F:\\Pictures"},
        {1, "e:\\Pictures", L'E', L"40003A00", L'F', "F:\\Pictures"},
        {1, "E:\\Pictures", L'e', L"40003A00", L'G', "G:\\Pictures"},
        {1, "D:\\Pictures", L'E', L"44003A00", L'F', "D:\\Pictures"},
        // A program on a network path has no letter: "@:" stays, never an
        // empty string.
        {1, "E:\\Pictures", L'E', L"40003A00", 0, "@:\\Pictures"},
        {1, "E:", L'E', L"40003A00", L'F', "F:"},
        // Not a REG_SZ: left as it is.
        {2, "E:\\Pictures", L'E', L"45003A00", L'F', "E:\\Pictures"},
        // A stored "@:" that was written as such reads with the letter.
        {1, "@:\\x", L'E', L"40003A00", L'F', "F:\\x"},
    };
    for (const DriveCase& c : cases) {
        SCOPED_TRACE(c.stored);
        // Only types 1 and 2 carry the terminator, as stored strings would.
        const std::vector<uint8_t> bytes = utf16_bytes(c.stored, c.type == 1 || c.type == 2);
        const std::wstring text = encode(c.type, bytes, c.write_drive);
        EXPECT_EQ(text.substr(9, 8), c.text_start);
        std::vector<uint8_t> back(bytes.size());
        uint32_t type = 0, size = static_cast<uint32_t>(back.size());
        ASSERT_EQ(settings_ini_decode(text.c_str(), text.size(), c.read_drive, &type, back.data(), &size), SETTINGS_OK);
        EXPECT_EQ(back, utf16_bytes(c.read_back, c.type == 1 || c.type == 2));
    }
}

TEST(SettingsIniCodec, NoSubstitutionBelowFourBytesOrWithoutLetter)
{
    // Two bytes: "E" alone.
    EXPECT_EQ(encode(1, {'E', 0}, L'E'), L"00000001:4500");
    // Three bytes are not a full "E:".
    EXPECT_EQ(encode(1, {'E', 0, ':'}, L'E'), L"00000001:45003A");
    // Without a drive letter, a string starting with unit 0 and ':' is not a
    // drive path.
    EXPECT_EQ(encode(1, {0, 0, ':', 0}, 0), L"00000001:00003A00");
    uint8_t data[3];
    uint32_t type = 0, size = sizeof data;
    // Decode also needs a full four-byte "@:" before it substitutes, so three bytes keep the '@'.
    ASSERT_EQ(settings_ini_decode(L"00000001:40003A", 15, L'F', &type, data, &size), SETTINGS_OK);
    EXPECT_EQ(data[0], '@');
}

TEST(SettingsIniCodec, RoundTripsAtTheLargestSizeAndAtZero)
{
    std::vector<uint8_t> largest(SETTINGS_INI_MAX_DATA_BYTES);
    uint32_t seed = 12345;
    for (uint8_t& b : largest) {
        // A fixed linear congruential sequence gives repeatable bytes that differ from one
        // position to the next, so a byte lost or moved in the round trip shows up.
        seed = seed * 1103515245u + 12345u;
        b = static_cast<uint8_t>(seed >> 16);
    }
    const std::wstring text = encode(3, largest, L'C');
    // The largest value fills exactly SETTINGS_INI_MAX_ENTRY_UNITS, so this pins that constant to
    // the encoder's output length.
    ASSERT_EQ(text.size(), SETTINGS_INI_MAX_ENTRY_UNITS);
    // The profile read hands over at most its buffer less one unit.
    ASSERT_LT(text.size(), SETTINGS_INI_READ_BUFFER_UNITS - 1);
    std::vector<uint8_t> back(largest.size());
    uint32_t type = 0, size = static_cast<uint32_t>(back.size());
    ASSERT_EQ(settings_ini_decode(text.c_str(), text.size(), L'C', &type, back.data(), &size), SETTINGS_OK);
    EXPECT_EQ(type, 3u);
    EXPECT_TRUE(back == largest);

    // What the profile read returns when an entry did not fit its buffer is
    // longer than any valid entry: malformed, never shorter data.
    const std::wstring cut = text + L"0";
    // Together with the size check above, this makes the read buffer exactly two units longer than
    // the largest entry, so the constants must change together.
    ASSERT_EQ(cut.size(), SETTINGS_INI_READ_BUFFER_UNITS - 1);
    size = static_cast<uint32_t>(back.size());
    EXPECT_EQ(settings_ini_decode(cut.c_str(), cut.size(), L'C', &type, back.data(), &size), SETTINGS_MALFORMED);

    const std::wstring empty = encode(0, {}, L'C');
    size = 0;
    // An empty value decodes with null data and size 0.
    EXPECT_EQ(settings_ini_decode(empty.c_str(), empty.size(), L'C', &type, nullptr, &size), SETTINGS_OK);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(type, 0u);
}

TEST(SettingsIniCodec, HexDigitsInEitherCase)
{
    // Every code point below 0x200 is checked, so letters outside 'a'..'f' and 'A'..'F', and all
    // Latin-1 characters, must give -1.
    for (uint32_t ch = 0; ch < 0x200; ++ch) {
        int expected = -1;
        if (ch >= '0' && ch <= '9')
            expected = static_cast<int>(ch - '0');
        else if (ch >= 'a' && ch <= 'f')
            expected = static_cast<int>(ch - 'a' + 10);
        else if (ch >= 'A' && ch <= 'F')
            expected = static_cast<int>(ch - 'A' + 10);
        EXPECT_EQ(settings_hex_digit(ch), expected) << ch;
    }
    // 0x10030 has '0' in its low 16 bits, so it passes only if the input is cut to 16 bits.
    EXPECT_EQ(settings_hex_digit(0x10030), -1) << "no truncation to 16 bits";
}

// Refused are '=', a leading '[' or ';', CR, LF and a tab; accepted are a null name, an empty
// name, '@' and inner spaces.
TEST(SettingsIniCodec, ValueNamesThatWouldBreakTheFile)
{
    const struct {
        const wchar_t* name;
        int ok;
    } cases[] = {
        {nullptr, 1}, {L"", 1}, {L"PdfDpi", 1}, {L"ExternalProgram5", 1}, {L"@Default", 1}, {L"a b", 1},
        {L"a=b", 0},  {L"[x", 0}, {L";x", 0}, {L"a\nb", 0}, {L"a\rb", 0}, {L"\t", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(settings_ini_value_name_ok(c.name), c.ok) << "case " << (&c - cases);
}

}  // namespace
