// Tamsel's language table and the slots built from it, without Win32: every
// row complete and really translated, the " / AVIF" insertions, the format
// conversions each slot carries into later formatting, and the choice of
// the start language.
#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <string>
#include <vector>

#include "core/text_format.h"
#include "tamsel/tamsel_languages.h"

namespace {

const TamselLanguage& english() { return g_tamsel_languages[TAMSEL_LANGUAGE_ENGLISH]; }
const TamselLanguage& german() { return g_tamsel_languages[TAMSEL_LANGUAGE_GERMAN]; }

struct Slots {
    wchar_t text[TAMSEL_SLOT_COUNT][TAMSEL_SLOT_CHARS];
    wchar_t* ptr[TAMSEL_SLOT_COUNT];
    explicit Slots(const TamselLanguage& row, int lossless = 0)
    {
        for (int i = 0; i < TAMSEL_SLOT_COUNT; ++i) {
            // Left-over bytes would hide a slot that is never written.
            wmemset(text[i], L'#', TAMSEL_SLOT_CHARS);
            ptr[i] = text[i];
        }
        tamsel_build_slots(&row, lossless, ptr);
    }
};

// The printf conversions of a format as written ("%u", "%s", "%I64u"...);
// "%%" is none.
std::vector<std::wstring> conversions(const wchar_t* format)
{
    std::vector<std::wstring> out;
    for (const wchar_t* p = format; *p; ++p) {
        if (*p != L'%')
            continue;
        if (p[1] == L'%') {
            ++p;
            continue;
        }
        const wchar_t* start = p++;
        while (*p && wcschr(L"-+ #0123456789.*hlLqjztI", *p))
            ++p;
        if (!*p) {
            out.push_back(std::wstring(start));  // a lone "%" at the end counts as a broken conversion
            break;
        }
        out.push_back(std::wstring(start, p + 1));
    }
    return out;
}

std::string utf8(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text) {
        const unsigned long u = static_cast<unsigned long>(c);
        if (u < 0x80) {
            out += static_cast<char>(u);
        } else if (u < 0x800) {
            out += static_cast<char>(0xC0 | (u >> 6));
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (u >> 12));
            out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return out;
}

size_t count_of(const std::wstring& text, const std::wstring& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::wstring::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

// Width of a text in Latin-letter units: ideographs and Hangul take two,
// Thai vowel and tone marks above or below a consonant none.
size_t shown_width(const wchar_t* text)
{
    size_t width = 0;
    for (const wchar_t* p = text; *p; ++p) {
        const unsigned long c = static_cast<unsigned long>(*p);
        if (c == 0x0E31 || (c >= 0x0E34 && c <= 0x0E3A) || (c >= 0x0E47 && c <= 0x0E4E))
            continue;
        const bool wide = (c >= 0x1100 && c <= 0x11FF) || (c >= 0x2E80 && c <= 0x9FFF) ||
                          (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xFF00 && c <= 0xFF60);
        width += wide ? 2 : 1;
    }
    return width;
}

TEST(TamselLanguages, TableRowsAsGiven)
{
    struct Row {
        const wchar_t* code;
        const wchar_t* name;
        unsigned langid;
    };
    const Row rows[TAMSEL_LANGUAGE_COUNT] = {
        {L"de", L"Deutsch", 0x0407},          {L"en", L"English - British", 0x0809},
        {L"ar", L"Arabic", 0x0401},           {L"ca", L"Catalan", 0x0403},
        {L"da", L"Dansk", 0x0406},            {L"fi", L"Finnish", 0x040B},
        {L"fr", L"French", 0x040C},           {L"he", L"Hebrew", 0x040D},
        {L"ja", L"Japanese", 0x0411},         {L"lv", L"Latvian", 0x0426},
        {L"lt", L"Lithuanian", 0x0427},       {L"nl", L"Nederlands", 0x0413},
        {L"no", L"Norwegian/Norsk", 0x0414},  {L"pl", L"Polski", 0x0415},
        {L"ro", L"Romanian", 0x0418},         {L"ru", L"Russian", 0x0419},
        {L"sk", L"Slovak", 0x041B},           {L"sv", L"Svenska/Swedish", 0x041D},
        {L"th", L"Thai", 0x041E},             {L"uk", L"Ukrainian", 0x0422},
        {L"uz", L"Uzbek", 0x0443},            {L"bg", L"Bulgarian", 0x0402},
        {L"zh", L"Chinese (Simplified)", 0x0804}, {L"cs", L"Czech/Cesky", 0x0405},
        {L"et", L"Estonian", 0x0425},         {L"el", L"Greek", 0x0408},
        {L"hu", L"Hungarian", 0x040E},        {L"it", L"Italian", 0x0410},
        {L"ko", L"Korean", 0x0412},           {L"pt", L"Portuguese", 0x0816},
        {L"pt-BR", L"Portugues-Brasil", 0x0416}, {L"sl", L"Slovenscina", 0x0424},
        {L"es", L"Spanish", 0x0C0A},          {L"tr", L"Turkish", 0x041F},
    };
    static_assert(sizeof(TamselLanguage) == 35 * sizeof(void*), "35 pointer-sized cells per row");
    for (int i = 0; i < TAMSEL_LANGUAGE_COUNT; ++i) {
        const TamselLanguage& row = g_tamsel_languages[i];
        EXPECT_STREQ(row.code, rows[i].code) << i;
        EXPECT_STREQ(row.name, rows[i].name) << i;
        EXPECT_EQ(row.langid, rows[i].langid) << i;
        for (int t = 0; t < TAMSEL_TEXT_COUNT; ++t) {
            ASSERT_NE(row.texts[t], nullptr) << i << " T" << t;
            EXPECT_GT(wcslen(row.texts[t]), 0u) << utf8(row.code) << " T" << t;
        }
    }
}

// Rows 2..33 translate English: a few texts may match it by nature
// ("ORIGINAL", "Error"), a row that copies more is no translation.
TEST(TamselLanguages, OtherRowsAreTranslations)
{
    for (int i = 2; i < TAMSEL_LANGUAGE_COUNT; ++i) {
        const TamselLanguage& row = g_tamsel_languages[i];
        int same_as_english = 0, same_as_german = 0;
        for (int t = 0; t < TAMSEL_TEXT_COUNT; ++t) {
            same_as_english += wcscmp(row.texts[t], english().texts[t]) == 0;
            same_as_german += wcscmp(row.texts[t], german().texts[t]) == 0;
        }
        EXPECT_LE(same_as_english, 3) << utf8(row.code);
        EXPECT_LE(same_as_german, 3) << utf8(row.code);
    }
}

// Format names and key letters stay in every language; the German keyboard
// prints "Strg", the others "Ctrl". Texts stay near the reference lengths so
// that they fit their controls.
TEST(TamselLanguages, NamesKeysAndLengthsKept)
{
    for (int i = 0; i < TAMSEL_LANGUAGE_COUNT; ++i) {
        const TamselLanguage& row = g_tamsel_languages[i];
        const std::string code = utf8(row.code);
        for (int t = 0; t < TAMSEL_TEXT_COUNT; ++t) {
            for (const wchar_t* name : {L"JPEG", L"PNG", L"WebP"}) {
                EXPECT_EQ(count_of(row.texts[t], name), count_of(english().texts[t], name))
                    << code << " T" << t << " " << utf8(name);
            }
            const size_t reference = std::max(wcslen(german().texts[t]), wcslen(english().texts[t]));
            EXPECT_LE(shown_width(row.texts[t]), reference * 3 / 2 + 4) << code << " T" << t << ": " << utf8(row.texts[t]);
        }
        const std::wstring keys = row.texts[9];
        const std::wstring ctrl = i == TAMSEL_LANGUAGE_GERMAN ? L"Strg" : L"Ctrl";
        EXPECT_NE(keys.find(ctrl + L"+O"), std::wstring::npos) << code;
        EXPECT_NE(keys.find(ctrl + L"+S"), std::wstring::npos) << code;
        EXPECT_NE(keys.find(L"1"), std::wstring::npos) << code;
        EXPECT_NE(keys.find(L"F"), std::wstring::npos) << code;
    }
}

// " / AVIF" lands once, right after "WebP", in the hint, the drop text and
// the load error of every language.
TEST(TamselLanguages, AvifInsertedOnceAfterWebp)
{
    for (int i = 0; i < TAMSEL_LANGUAGE_COUNT; ++i) {
        Slots slots(g_tamsel_languages[i]);
        for (int slot : {7, 13, 17}) {
            const std::wstring text = slots.text[slot];
            EXPECT_EQ(count_of(text, L"AVIF"), 1u) << utf8(g_tamsel_languages[i].code) << " slot " << slot;
            EXPECT_NE(text.find(L"WebP / AVIF"), std::wstring::npos) << utf8(g_tamsel_languages[i].code) << " slot " << slot;
        }
        for (int slot = 0; slot < TAMSEL_SLOT_COUNT; ++slot) {
            if (slot == 7 || slot == 13 || slot == 17)
                continue;
            EXPECT_EQ(count_of(slots.text[slot], L"AVIF"), 0u) << utf8(g_tamsel_languages[i].code) << " slot " << slot;
        }
    }
}

// Every text has English's conversions (none at all); every slot has its
// English slot's, in order, and fits its buffer.
TEST(TamselLanguages, ConversionsMatchEnglish)
{
    Slots reference(english());
    for (int i = 0; i < TAMSEL_LANGUAGE_COUNT; ++i) {
        const TamselLanguage& row = g_tamsel_languages[i];
        for (int t = 0; t < TAMSEL_TEXT_COUNT; ++t)
            EXPECT_EQ(conversions(row.texts[t]), conversions(english().texts[t])) << utf8(row.code) << " T" << t;
        for (int lossless = 0; lossless < 2; ++lossless) {
            Slots slots(row, lossless);
            for (int s = 0; s < TAMSEL_SLOT_COUNT; ++s) {
                EXPECT_LE(wcsnlen(slots.text[s], TAMSEL_SLOT_CHARS), 511u) << utf8(row.code) << " slot " << s;
                EXPECT_EQ(conversions(slots.text[s]), conversions(reference.text[s])) << utf8(row.code) << " slot " << s;
            }
        }
    }
    EXPECT_EQ(conversions(reference.text[23]), (std::vector<std::wstring>{L"%u", L"%s"}));
    EXPECT_EQ(conversions(reference.text[27]), (std::vector<std::wstring>{L"%u", L"%u", L"%s"}));
}

// Every slot of the German row, as the controls show it.
TEST(TamselLanguages, GermanSlots)
{
    const wchar_t* expected[TAMSEL_SLOT_COUNT] = {
        L"Öffnen…",
        L"Speichern unter…",
        L"Einpassen",
        L"ORIGINAL",
        L"VORSCHAU",
        L"Qualität",
        L"Aufwand",
        L"Ziehen: beide Bilder verschieben · Mausrad: Zoom · JPEG: weißer Hintergrund · WebP / AVIF/PNG: Transparenz",
        L"Bereit. Strg+O: Öffnen · Strg+S: Speichern · 1: Originalgröße · F: Einpassen",
        L"Vorschau wird berechnet…",
        L"Vorschau wird berechnet…",
        L"Fehler",
        L"Vorschau wird berechnet…",
        L"JPEG, PNG oder WebP / AVIF öffnen / hier ablegen",
        L"Vorschau fertig. Gespeichert werden exakt diese Ausgabedaten.",
        L"Gespeichert. Die Datei entspricht der Vorschau.",
        L"Das Programm konnte nicht gestartet werden.",
        L"Das Bild konnte nicht geladen werden. Unterstützt: JPEG, PNG, statisches WebP / AVIF; maximal 64 Megapixel.",
        L"Vorschau fehlgeschlagen. Bitte ein anderes Bild oder eine andere Einstellung versuchen.",
        L"Speichern fehlgeschlagen. Bitte Zielordner und Zugriffsrechte prüfen.",
        L"Bitte einen anderen Dateinamen wählen, damit das Original erhalten bleibt.",
        L"Verlustfrei",
        L"PNG optimiert",
        L"PNG Verlustfrei  |  Aufwand %u  |  %s",
        L"WebP  |  Qualität %u  |  %s",
        L"WebP Verlustfrei  |  %s",
        L"JPEG  |  Qualität %u  |  %s",
        L"ORIGINAL  |  %u x %u px  |  %s",
        L"%u %% kleiner als die Quelldatei. Vorschau fertig. Gespeichert werden exakt diese Ausgabedaten.",
        L"%u %% größer als die Quelldatei. Vorschau fertig. Gespeichert werden exakt diese Ausgabedaten.",
        L"PNG: 256 Farben (verlustbehaftet) · Aufwand 0–6",
        L"PNG 256 Farben (verlustbehaftet)  |  Aufwand %u  |  %s",
    };
    Slots slots(german());
    for (int s = 0; s < TAMSEL_SLOT_COUNT; ++s)
        EXPECT_STREQ(slots.text[s], expected[s]) << "slot " << s;
    Slots lossless(german(), 1);
    EXPECT_STREQ(lossless.text[30], L"PNG: Verlustfrei · Aufwand 0–6");

    wchar_t line[TAMSEL_SLOT_CHARS];
    ASSERT_GT(text_format(line, TAMSEL_SLOT_CHARS, slots.text[28], 5u), 0);
    EXPECT_EQ(std::wstring(line).substr(0, 32), L"5 % kleiner als die Quelldatei. ");
}

// A "%" in a translated text must show as itself where the text goes into a
// later format, and stay as it is in the plain labels.
TEST(TamselLanguages, PercentInTextIsDoubledInFormats)
{
    TamselLanguage row = english();
    row.texts[3] = L"100%";
    row.texts[5] = L"Q%s%u";
    row.texts[6] = L"Loss%less";
    row.texts[7] = L"%d";
    row.texts[13] = L"Ready %";
    row.texts[15] = L"%n less";
    row.texts[16] = L"%% more";
    row.texts[30] = L"50%";
    Slots reference(english());
    Slots slots(row);
    for (int s : {23, 24, 25, 26, 27, 28, 29, 31})
        EXPECT_EQ(conversions(slots.text[s]), conversions(reference.text[s])) << "slot " << s;

    wchar_t line[TAMSEL_SLOT_CHARS];
    ASSERT_GT(text_format(line, TAMSEL_SLOT_CHARS, slots.text[24], 80u, L"3 KiB"), 0);
    EXPECT_STREQ(line, L"WebP  |  Q%s%u 80  |  3 KiB");
    ASSERT_GT(text_format(line, TAMSEL_SLOT_CHARS, slots.text[23], 6u, L"9 Bytes"), 0);
    EXPECT_STREQ(line, L"PNG Loss%less  |  %d 6  |  9 Bytes");
    ASSERT_GT(text_format(line, TAMSEL_SLOT_CHARS, slots.text[27], 4u, 3u, L"1 KiB"), 0);
    EXPECT_STREQ(line, L"100%  |  4 x 3 px  |  1 KiB");
    ASSERT_GT(text_format(line, TAMSEL_SLOT_CHARS, slots.text[28], 7u), 0);
    EXPECT_STREQ(line, L"7 % %n less. Ready %");
    ASSERT_GT(text_format(line, TAMSEL_SLOT_CHARS, slots.text[29], 7u), 0);
    EXPECT_STREQ(line, L"7 % %% more. Ready %");
    ASSERT_GT(text_format(line, TAMSEL_SLOT_CHARS, slots.text[31], 2u, L"x"), 0);
    EXPECT_STREQ(line, L"PNG 50%  |  %d 2  |  x");

    EXPECT_STREQ(slots.text[21], L"Loss%less");  // labels, not formats
    EXPECT_STREQ(slots.text[30], L"PNG: 50% · %d 0–6");
}

// A format slot whose words do not fit is cut, never inside a doubled "%":
// a lone "%" at its end would start a broken conversion.
TEST(TamselLanguages, LongWordsAreCutBeforeAPercentPair)
{
    TamselLanguage row = english();
    const std::wstring percents(600, L'%');
    for (size_t lead = 0; lead < 2; ++lead) {
        std::wstring word = std::wstring(lead, L'a') + percents;
        row.texts[5] = word.c_str();
        Slots slots(row);
        const size_t length = wcsnlen(slots.text[26], TAMSEL_SLOT_CHARS);
        EXPECT_LE(length, 511u);
        EXPECT_TRUE(conversions(slots.text[26]).empty()) << "lead " << lead;
        EXPECT_TRUE(conversions(slots.text[24]).empty()) << "lead " << lead;
    }
}

TEST(TamselLanguages, AvifInsertionRules)
{
    struct Case {
        std::wstring text;
        bool inserted;
        std::wstring result;
    };
    const std::wstring filler504(500, L'x');
    const Case cases[] = {
        {L"a WebP b WebP", true, L"a WebP / AVIF b WebP"},  // the first only
        {L"WebP", true, L"WebP / AVIF"},
        {L"webp", false, L"webp"},  // the name as written
        {L"", false, L""},
        {filler504 + L"WebP", true, filler504 + L"WebP / AVIF"},        // 511 characters
        {filler504 + L"yWebP", false, filler504 + L"yWebP"},            // 512 would not fit
    };
    for (const Case& c : cases) {
        wchar_t slot[TAMSEL_SLOT_CHARS] = {};
        wcscpy(slot, c.text.c_str());
        EXPECT_EQ(tamsel_label_webp_avif(slot), c.inserted) << c.text.size();
        EXPECT_EQ(std::wstring(slot), c.result) << c.text.size();
    }
}

TEST(TamselLanguages, StartLanguageChoice)
{
    struct Case {
        const wchar_t* stored;
        uint16_t ui;
        int index;
    };
    const Case cases[] = {
        {L"EN", 0x0407, 0},      // no code in capitals: the German interface decides
        {L"EN", 0x0411, 8},      // ... or the Japanese
        {L"en", 0x0407, 1},      // a stored code wins over the interface
        {nullptr, 0x0807, 0},    // Swiss German: German by primary language
        {nullptr, 0x0409, 1},    // US English: English by primary language
        {nullptr, 0x042A, 1},    // Vietnamese: no row, English
        {L"pt-BR", 0x0407, 30},
        {L"pt-br", 0x0816, 29},  // case matters; the Portuguese interface decides
        {nullptr, 0x0416, 30},   // exact LANGID before the primary language
        {nullptr, 0x0816, 29},
        {nullptr, 0x0404, 22},   // Traditional Chinese: the Simplified row by primary language
        {nullptr, 0x2C0A, 32},   // Argentinian Spanish
        {L"", 0x0419, 15},
        {L"de ", 0x0419, 15},    // no trimming
        {L"tr", 0x0000, 33},
        {nullptr, 0x0000, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tamsel_choose_language(c.stored, c.ui), c.index) << (c.stored ? utf8(c.stored) : "null") << " " << c.ui;
}

TEST(TamselLanguages, ToggleGoesGermanEnglish)
{
    EXPECT_EQ(tamsel_toggle_target(0), 1);
    EXPECT_EQ(tamsel_toggle_target(1), 0);
    EXPECT_EQ(tamsel_toggle_target(6), 0);  // French
    EXPECT_EQ(tamsel_toggle_target(33), 0);
}

}  // namespace
