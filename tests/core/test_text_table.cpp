// The German/English table itself and its lookup, and the formatter on every
// format row. Platform-free: runs natively under the sanitizers and under Wine.
#include <gtest/gtest.h>

#include <cstdint>
#include <cwchar>
#include <map>
#include <set>
#include <string>

#include "core/text_format.h"
#include "core/text_table.h"
#include "tests/core/format_row_cases.h"

namespace {

// Has no bounds check, so callers keep the index below kTextPairCount.
const TextPair* row(std::size_t index) { return &g_text_pairs[index]; }

// Returns the run of trailing spaces. A text made only of spaces is returned whole.
std::wstring trailing_space(const std::wstring& text)
{
    const std::size_t end = text.find_last_not_of(L' ');
    return end == std::wstring::npos ? text : text.substr(end + 1);
}

// substr with npos takes the whole text when it has only spaces.
std::wstring leading_space(const std::wstring& text) { return text.substr(0, text.find_first_not_of(L' ')); }

std::size_t count_of(const std::wstring& text, const std::wstring& part)
{
    std::size_t count = 0;
    // Steps past each match, so matches do not overlap: "%%%%" counts as two "%%".
    for (std::size_t at = text.find(part); at != std::wstring::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// The English texts that serve two German rows, with both rows.
const std::map<std::wstring, std::pair<std::size_t, std::size_t>> kSharedEnglish = {
    {L"Capture screen...", {19, 20}},
    {L"Start", {68, 69}},
    {L"Center horizontally", {336, 723}},
    {L"Center vertically", {337, 724}},
    {L"Stretch to page", {356, 545}},
    {L"Original images are unchanged. Changes reload the current thumbnail view.", {621, 854}},
};

}  // namespace

// Every row needs both texts non-empty and a German text no other row has. The exact longest
// length, 264 units, is pinned, so any table change that alters it fails here.
TEST(TextTable, EveryRowHasTwoTextsAndTheGermanTextsAreUnique)
{
    std::set<std::wstring> german;
    std::size_t longest = 0;
    for (std::size_t i = 0; i < kTextPairCount; ++i) {
        ASSERT_NE(row(i)->german, nullptr) << i;
        ASSERT_NE(row(i)->english, nullptr) << i;
        EXPECT_NE(row(i)->german[0], 0) << i;
        EXPECT_NE(row(i)->english[0], 0) << i;
        EXPECT_TRUE(german.insert(row(i)->german).second) << "duplicate German text in row " << i;
        longest = std::max({longest, std::wcslen(row(i)->german), std::wcslen(row(i)->english)});
    }
    EXPECT_EQ(longest, 264u);
}

// The first six rows must be the menu titles in this order.
TEST(TextTable, MenuTitlesComeFirst)
{
    const wchar_t* titles[6][2] = {{L"Datei", L"File"},       {L"Bearbeiten", L"Edit"}, {L"Bild", L"Image"},
                                   {L"Optionen", L"Options"}, {L"Ansicht", L"View"},    {L"Hilfe", L"Help"}};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_STREQ(row(i)->german, titles[i][0]);
        EXPECT_STREQ(row(i)->english, titles[i][1]);
    }
}

// Groups rows by English text. Only the English texts in kSharedEnglish may repeat, and only at
// their listed rows. The reverse lookup must give the German of the lower row, rows[0], since rows
// are pushed in order.
TEST(TextTable, OnlyTheSixNamedEnglishTextsRepeatAndTheyLeadBackToTheEarlierRow)
{
    std::map<std::wstring, std::vector<std::size_t>> rows_by_english;
    for (std::size_t i = 0; i < kTextPairCount; ++i)
        rows_by_english[row(i)->english].push_back(i);
    std::size_t repeated = 0;
    for (const auto& [english, rows] : rows_by_english) {
        if (rows.size() < 2)
            continue;
        ++repeated;
        const auto expected = kSharedEnglish.find(english);
        ASSERT_NE(expected, kSharedEnglish.end()) << "unexpected repeated English text in rows " << rows[0];
        EXPECT_EQ(rows, (std::vector<std::size_t>{expected->second.first, expected->second.second}));
        EXPECT_EQ(text_table_lookup(english.c_str(), 0), row(rows[0])->german);
    }
    EXPECT_EQ(repeated, kSharedEnglish.size());
}

// german_rows maps each German text to its row. A row whose English equals its own German is
// skipped, and any other clash must be in the allowed set.
TEST(TextTable, GermanTextsEqualAnotherRowsEnglishOnlyWhereTheyMeanTheSame)
{
    // "Start" (row 69) is its own English and also the English of "Starten".
    const std::set<std::pair<std::size_t, std::size_t>> allowed = {{69, 68}};
    std::map<std::wstring, std::size_t> german_rows;
    for (std::size_t i = 0; i < kTextPairCount; ++i)
        german_rows[row(i)->german] = i;
    for (std::size_t i = 0; i < kTextPairCount; ++i) {
        const auto german = german_rows.find(row(i)->english);
        if (german == german_rows.end() || german->second == i)
            continue;
        EXPECT_TRUE(allowed.count({german->second, i}))
            << "English of row " << i << " is the German text of row " << german->second;
    }
}

TEST(TextTable, RowsThatReadTheSameInBothLanguages)
{
    // Each of these texts has the same German and English.
    for (const wchar_t* text : {L"Start", L"Bitmap (*.bmp)", L"Bilinear", L"Ellipse", L"Text", L"Name", L"Thumbnails",
                                L"Video", L"Videos"}) {
        // A different pointer with the same contents shows the text was found in the table and was
        // not just passed through.
        const wchar_t* english = text_table_lookup(text, 1);
        EXPECT_NE(english, text) << "not in the table";
        EXPECT_STREQ(english, text);
    }
}

// Both languages of a row must have the same conversions, literal "%%", tabs, line breaks, '&'
// accelerator marks, leading and trailing spaces, and closing ellipsis. The "\n" count includes
// those inside "\r\n".
TEST(TextTable, BothLanguagesKeepConversionsLayoutAndAcceleratorHints)
{
    for (std::size_t i = 0; i < kTextPairCount; ++i) {
        const std::wstring de = row(i)->german;
        const std::wstring en = row(i)->english;
        EXPECT_EQ(format_conversions(de.c_str()), format_conversions(en.c_str())) << "row " << i;
        EXPECT_EQ(count_of(de, L"%%"), count_of(en, L"%%")) << "row " << i;
        EXPECT_EQ(count_of(de, L"\t"), count_of(en, L"\t")) << "row " << i;
        EXPECT_EQ(count_of(de, L"\r\n"), count_of(en, L"\r\n")) << "row " << i;
        EXPECT_EQ(count_of(de, L"\n"), count_of(en, L"\n")) << "row " << i;
        EXPECT_EQ(count_of(de, L"&"), count_of(en, L"&")) << "row " << i;
        EXPECT_EQ(leading_space(de), leading_space(en)) << "row " << i;
        EXPECT_EQ(trailing_space(de), trailing_space(en)) << "row " << i;
        EXPECT_EQ(de.ends_with(L"..."), en.ends_with(L"...")) << "row " << i;
        EXPECT_EQ(de.ends_with(L"…"), en.ends_with(L"…")) << "row " << i;
        // After the tab, which is where the accelerator hint starts, the English text must not use
        // a German key name.
        for (const wchar_t* german_key : {L"Strg", L"Entf", L"Bild auf", L"Bild ab", L"Links", L"Rechts"}) {
            const std::size_t tab = en.find(L'\t');
            if (tab != std::wstring::npos) {
                EXPECT_EQ(en.find(german_key, tab), std::wstring::npos) << "German key name in row " << i;
            }
        }
    }
}

TEST(TextLookup, TranslatesBothWaysAndLeavesOtherTextsAndNumbersAlone)
{
    wchar_t copy[32];
    std::wcscpy(copy, L"Abbrechen");
    EXPECT_STREQ(text_table_lookup(copy, 1), L"Cancel");
    EXPECT_STREQ(text_table_lookup(copy, 0), L"Abbrechen");
    std::wcscpy(copy, L"Cancel");
    EXPECT_STREQ(text_table_lookup(copy, 0), L"Abbrechen");
    EXPECT_STREQ(text_table_lookup(copy, 1), L"Cancel");

    std::wcscpy(copy, L"abbrechen");  // comparison is exact
    // When no row matches, the lookup returns the caller's own pointer, not a copy.
    EXPECT_EQ(text_table_lookup(copy, 1), copy);
    std::wcscpy(copy, L"Urlaub.jpg");
    EXPECT_EQ(text_table_lookup(copy, 1), copy);

    // Values up to 0xFFFF passed as string pointers are Windows resource identifiers. The lookup
    // must return them unchanged without reading through them.
    for (std::uintptr_t number : {std::uintptr_t{1}, std::uintptr_t{3600}, std::uintptr_t{0xFFFF}}) {
        const wchar_t* resource = reinterpret_cast<const wchar_t*>(number);
        EXPECT_EQ(text_table_lookup(resource, 1), resource);
        EXPECT_EQ(text_table_lookup(resource, 0), resource);
    }
}

TEST(TextLookup, FollowsTheInterfaceLanguageFlag)
{
    // g_ui_english is atomic. The saved value is put back at the end, so other tests keep their
    // language.
    const int saved = g_ui_english.exchange(1);
    EXPECT_EQ(ui_lang_is_english(), 1);
    EXPECT_STREQ(ui_tr_lookup(L"Öffnen...\tStrg+O"), L"Open...\tCtrl+O");
    g_ui_english.exchange(0);
    EXPECT_EQ(ui_lang_is_english(), 0);
    EXPECT_STREQ(ui_tr_lookup(L"Open...\tCtrl+O"), L"Öffnen...\tStrg+O");
    // "Capture screen..." is shared by two rows. Translating back gives the German of the earlier
    // one.
    EXPECT_STREQ(ui_tr_lookup(L"Capture screen..."), L"Fotografieren...");
    g_ui_english.exchange(saved);
}

// format_row_cases gives sample arguments for format rows. Each is rendered through text_format in
// both languages and compared with format_expected. Afterwards, every row whose German has
// conversions must have appeared among the cases.
TEST(TextFormatRows, EveryFormatRowFormatsItsSampleArgumentsInBothLanguages)
{
    std::set<std::size_t> covered;
    for (const FormatRowCase& c : format_row_cases()) {
        covered.insert(c.row);
        for (int english = 0; english <= 1; ++english) {
            const wchar_t* format = english ? row(c.row)->english : row(c.row)->german;
            ASSERT_EQ(format_conversions(format).size(), c.tokens.size()) << "row " << c.row;
            wchar_t buffer[2048];
            const int length = c.render(text_format, buffer, 2048, format);
            const std::wstring expected = format_expected(format, c.tokens);
            EXPECT_EQ(std::wstring(buffer), expected) << "row " << c.row << (english ? " English" : " German");
            EXPECT_EQ(length, static_cast<int>(expected.size())) << "row " << c.row;
        }
    }
    for (std::size_t i = 0; i < kTextPairCount; ++i) {
        if (!format_conversions(row(i)->german).empty()) {
            EXPECT_TRUE(covered.count(i)) << "format row " << i << " has no sample arguments";
        }
    }
}

TEST(TextFormat, WideAndNarrowStringsNumbersAndWindowsLengthModifiers)
{
    wchar_t buffer[256];
    // Here %s and %c take wide arguments, %hs, %S and %hc take narrow ones, and the I64 and I32
    // size prefixes are accepted.
    const int length = text_format(buffer, 256, L"%s|%ls|%ws|%hs|%S|%c|%hc|%5.2s|%-4d|%+.3f|%zu|%lld|%I64d|%I32u|%08lX|%p",
                                   L"wide", L"wide", L"wide", "narrow", "narrow", L'W', 'n', L"abc", 7, 2.0,
                                   static_cast<std::size_t>(123456789), -5000000000ll, 6000000000ll, 42u,
                                   0xBEEFul, static_cast<void*>(nullptr));
    const std::wstring text(buffer);
    // The text after the last '|', the %p output, is cut off, so its exact form is not checked.
    EXPECT_EQ(text.substr(0, text.rfind(L'|')),
              L"wide|wide|wide|narrow|narrow|W|n|   ab|7   |+2.000|123456789|-5000000000|6000000000|42|0000BEEF");
    EXPECT_EQ(length, static_cast<int>(text.size()));
}

TEST(TextFormat, CutsToTheBufferAndRefusesWhatItCannotFormat)
{
    wchar_t buffer[8];
    // Too long: the result is -1, but the buffer still holds the 7 units that fit plus a NUL.
    EXPECT_EQ(text_format(buffer, 8, L"%s", L"0123456789"), -1);
    EXPECT_STREQ(buffer, L"0123456");
    EXPECT_EQ(text_format(buffer, 8, L"%s", L"0123456"), 7);
    EXPECT_STREQ(buffer, L"0123456");

    int written = 0;
    // %n, a trailing lone '%' and an unknown conversion are all refused, and the buffer is left
    // empty.
    EXPECT_EQ(text_format(buffer, 8, L"ab%n", &written), -1);
    EXPECT_STREQ(buffer, L"");
    EXPECT_EQ(text_format(buffer, 8, L"ab%"), -1);
    EXPECT_STREQ(buffer, L"");
    EXPECT_EQ(text_format(buffer, 8, L"%y", 1), -1);
    // A null format, a zero size and a null buffer each give -1.
    EXPECT_EQ(text_format(buffer, 8, nullptr), -1);
    EXPECT_EQ(text_format(buffer, 0, L"x"), -1);
    EXPECT_EQ(text_format(nullptr, 8, L"x"), -1);

    // A long format goes through the heap copy of the rewritten format.
    std::wstring long_format(600, L'x');
    long_format += L"%s";
    std::wstring long_buffer(700, L'\0');
    // 600 letters plus the one-unit argument give 601.
    EXPECT_EQ(text_format(long_buffer.data(), long_buffer.size(), long_format.c_str(), L"!"), 601);
    EXPECT_EQ(long_buffer.c_str(), std::wstring(600, L'x') + L"!");
}
