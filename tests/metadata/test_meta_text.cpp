// Text conversion to UTF-8 and the caps of the row list.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "image/image_alloc.h"
#include "metadata/meta_list.h"
#include "tests/metadata/meta_test_bytes.h"

namespace {

// Converts through meta_text_to_utf8 and turns a null result into "<null>", a text no case
// expects, so a refused conversion fails the comparison instead of dereferencing null.
std::string convert(const Bytes& b, MetaTextEncoding e)
{
    char* t = meta_text_to_utf8(b.data(), b.size(), e);
    if (!t)
        return "<null>";
    std::string s(t);
    // The converted text belongs to the caller and is released with image_free once it is copied.
    image_free(t);
    return s;
}

}  // namespace

TEST(MetaText, ConversionTable)
{
    // Each case gives raw bytes, the encoding asked for and the exact UTF-8 expected; a byte order
    // mark wins over the requested UTF-16 order, and a dangling odd byte or lone surrogate becomes
    // one replacement character.
    struct Case {
        const char* name;
        Bytes in;
        MetaTextEncoding encoding;
        std::string out;
    } cases[] = {
        {"utf8 bom detected", {0xEF, 0xBB, 0xBF, 'a', 0xC3, 0xA4}, META_TEXT_DETECT, "a\xC3\xA4"},
        {"utf16le bom", {0xFF, 0xFE, 'H', 0, 'i', 0}, META_TEXT_DETECT, "Hi"},
        {"utf16be bom", {0xFE, 0xFF, 0, 'H', 0x20, 0xAC}, META_TEXT_DETECT, "H\xE2\x82\xAC"},
        {"given utf16 with other bom picks the bom's order", {0xFE, 0xFF, 0, 'x'}, META_TEXT_UTF16LE, "x"},
        {"odd utf16 byte", {'A', 0, 'B'}, META_TEXT_UTF16LE, "A\xEF\xBF\xBD"},
        {"lone high surrogate", {0x00, 0xD8, 'A', 0}, META_TEXT_UTF16LE, "\xEF\xBF\xBD" "A"},
        {"lone low surrogate", {0x00, 0xDC}, META_TEXT_UTF16LE, "\xEF\xBF\xBD"},
        {"surrogate pair", {0x3D, 0xD8, 0x00, 0xDE}, META_TEXT_UTF16LE, "\xF0\x9F\x98\x80"},
        {"trailing utf16 zero pairs", {'a', 0, 0, 0, 0, 0}, META_TEXT_UTF16LE, "a"},
        {"nul inside becomes space, tab and breaks stay", {'a', 0, 'b', '\t', '\r', '\n', 1, 'c', 0, 0}, META_TEXT_DETECT,
         "a b\t\r\n c"},
        {"0x80 is the euro sign", {0x80}, META_TEXT_DETECT, "\xE2\x82\xAC"},
        {"0x81 stays U+0081", {'x', 0x81}, META_TEXT_DETECT, "x\xC2\x81"},
        {"latin-1 keeps 0x80", {0x80}, META_TEXT_LATIN1, "\xC2\x80"},
        {"invalid utf8 given", {'a', 0xFF, 'b'}, META_TEXT_UTF8, "a\xEF\xBF\xBD" "b"},
        {"empty", {}, META_TEXT_DETECT, ""},
    };
    // The NUL case shows inner zero and control bytes turned into spaces while the trailing zero
    // pair is dropped.
    for (const Case& c : cases)
        EXPECT_EQ(convert(c.in, c.encoding), c.out) << c.name;
    // A null pointer is refused even with a nonzero length.
    EXPECT_EQ(meta_text_to_utf8(nullptr, 1, META_TEXT_DETECT), nullptr);
    // One byte over META_MAX_TEXT_BYTES is refused as a whole rather than cut.
    Bytes big(META_MAX_TEXT_BYTES + 1, 'a');
    EXPECT_EQ(meta_text_to_utf8(big.data(), big.size(), META_TEXT_DETECT), nullptr);

    const uint8_t literal_fffd[] = {0xEF, 0xBF, 0xBD};
    const uint8_t broken[] = {0xE2, 0x82};
    // A complete three-byte sequence passes and its first two bytes alone fail, so a character cut
    // at the end counts as invalid.
    EXPECT_EQ(meta_is_valid_utf8(literal_fffd, 3), 1);
    EXPECT_EQ(meta_is_valid_utf8(broken, 2), 0);
}

TEST(MetaText, LongValueIsCutWithoutBreakingACharacter)
{
    // 40,000 bytes: 'a' then two-byte characters, so byte 32768 falls inside one.
    std::string value = "a";
    // Starting from one byte and adding two each time ends at 40001 bytes, with every two-byte
    // character starting at an odd offset.
    while (value.size() < 40000)
        value += "\xC3\xA4";
    MetaList list = {};
    meta_list_add_row(&list, "EXIF", "t", "l", value.c_str());
    ASSERT_EQ(list.row_count, 1u);
    // The 32768-byte value cap would end on the first byte of a character, so the value keeps
    // 32767 bytes.
    EXPECT_EQ(std::string(list.rows[0].value).size(), 32767u);
    EXPECT_TRUE(list.truncated);
    EXPECT_TRUE(meta_list_invariants_hold(list));

    MetaList raw = {};
    const Bytes b(value.begin(), value.end());
    // The same text as raw bytes goes through meta_add_row, is converted and cut the same way; the
    // cut sets truncated but adds no problem.
    meta_add_row(&raw, "EXIF", "t", "l", b.data(), b.size(), META_TEXT_DETECT);
    ASSERT_EQ(raw.row_count, 1u);
    EXPECT_TRUE(raw.truncated);
    EXPECT_TRUE(meta_list_invariants_hold(raw));
    EXPECT_EQ(raw.problem_count, 0);
    meta_list_free(&raw);
    meta_list_free(&list);
}

TEST(MetaText, The2049thRowIsRefused)
{
    MetaList list = {};
    // 2048 rows fill the list exactly; the flag stays clear until a row is actually refused.
    for (int i = 0; i < 2048; ++i)
        meta_list_add_row(&list, "a", "b", "c", "v");
    EXPECT_EQ(list.row_count, 2048u);
    EXPECT_FALSE(list.truncated);
    meta_list_add_row(&list, "a", "b", "c", "v");
    EXPECT_EQ(list.row_count, 2048u);
    EXPECT_TRUE(list.truncated);
    EXPECT_TRUE(meta_list_invariants_hold(list));
    meta_list_free(&list);
    // Freeing resets the count and pointer, so the list can be reused.
    EXPECT_EQ(list.row_count, 0u);
    EXPECT_EQ(list.rows, nullptr);

    // Fields are cut to their size; text bytes stay within 4 MiB.
    MetaList big = {};
    const std::string value(32768, 'x');
    // 200 values of 32768 bytes come to about 6.5 MB, well past the text cap, so the list stops
    // early and sets truncated.
    for (int i = 0; i < 200; ++i)
        meta_list_add_row(&big, std::string(40, 'A').c_str(), "t", "l", value.c_str());
    // A 40-byte area is cut to 19 bytes.
    EXPECT_EQ(std::string(big.rows[0].area).size(), 19u);
    MetaList fields = {};
    std::string umlauts;
    for (int i = 0; i < 60; ++i)
        umlauts += "\xC3\xA4";
    meta_list_add_row(&fields, umlauts.c_str(), "t", umlauts.c_str(), "v");
    // 60 two-byte characters are 120 bytes; the caps of 19 for the area and 95 for the label both
    // fall inside a character, so 18 and 94 bytes remain.
    EXPECT_EQ(std::string(fields.rows[0].area), umlauts.substr(0, 18));  // 19 bytes would split a character
    EXPECT_EQ(std::string(fields.rows[0].label), umlauts.substr(0, 94));
    meta_list_free(&fields);
    EXPECT_LE(big.text_bytes, META_MAX_TEXT_BYTES);
    // The expected count charges each row 32769 bytes, one more than its value; with the 4 MiB cap
    // noted above that is 127 rows.
    EXPECT_EQ(big.row_count, META_MAX_TEXT_BYTES / 32769);
    EXPECT_TRUE(big.truncated);
    meta_list_free(&big);
}

TEST(MetaText, StringSet)
{
    MetaStringSet set = {};
    // A string already present returns success without a second entry, and the empty string
    // returns success without being stored, so the count stays 1.
    EXPECT_EQ(meta_string_set_add(&set, "a"), 1);
    EXPECT_EQ(meta_string_set_add(&set, "a"), 1);
    EXPECT_EQ(meta_string_set_add(&set, ""), 1);
    EXPECT_EQ(set.count, 1u);
    // push fills the set with "1" to "4095", reaching 4096; the next add is refused with 0 and the
    // count stays at 4096.
    for (int i = 1; i < 4096; ++i)
        ASSERT_EQ(meta_string_set_push(&set, std::to_string(i).c_str()), 1);
    EXPECT_EQ(meta_string_set_add(&set, "one more"), 0);
    EXPECT_EQ(set.count, 4096u);
    meta_string_set_free(&set);
}

TEST(MetaText, IptcFieldTable)
{
    // meta_iptc_field_index maps a dataset number to a table row: 25 to row 4, 122 to row 20, and
    // 0, not in the table, to -1.
    EXPECT_EQ(meta_iptc_field_index(25), 4);
    EXPECT_STREQ(meta_iptc_fields[4].name, "Stichwörter (eine Zeile je Begriff)");
    EXPECT_EQ(meta_iptc_fields[19].max_bytes, 2000u);
    EXPECT_EQ(meta_iptc_field_index(122), 20);
    EXPECT_EQ(meta_iptc_field_index(0), -1);
}
