// The extra controls' pure rules: the progress word and the busy text built
// from it, the RAM display's tenths of a MiB and its glyph strip, and the
// affinity mask of a CPU box choice.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tamsel/tamsel_extras_rules.h"

TEST(TamselExtrasRules, BusyTextFromThePublishedProgress)
{
    struct Case {
        uint32_t stage, done, total;
        int format;
        uint32_t elapsed_ms;
        int german, pending;
        const wchar_t* expected;
    };
    const Case cases[] = {
        // A total above 255 becomes a percentage: 250 of 1,000 is 25 %.
        {1, 250, 1000, 1, 0, 0, 0, L"WebP\nEncoding 25 %.\nElapsed 0:00"},
        // The PNG trials count, German words, the pending note as a fourth line.
        {2, 3, 18, 2, 4200, 1, 1, L"PNG\nPNG-Variante 3/18..\nLaufzeit 0:04\nNeue Einstellungen warten"},
        {2, 3, 18, 2, 999, 0, 1, L"PNG\nPNG variant 3/18.\nElapsed 0:00\nNew settings pending"},
        {7, 0, 0, 3, 125000, 0, 0, L"AVIF\nFinalizing...\nElapsed 2:05"},
        {4, 1, 4, 0, 3000, 1, 0, L"JPEG\nBilddaten pr\u00FCfen 25 %.\nLaufzeit 0:03"},
        {7, 0, 0, 3, 61000, 1, 0, L"AVIF\nAbschlie\u00DFen..\nLaufzeit 1:01"},
        // done is clamped to a total of 255 or less.
        {5, 300, 200, 0, 0, 0, 0, L"JPEG\nCreating preview 100 %.\nElapsed 0:00"},
        // The percentage of a huge total is computed without overflow.
        {1, 0xFFFFFFFFu, 0xFFFFFFFFu, 1, 0, 0, 0, L"WebP\nEncoding 100 %.\nElapsed 0:00"},
        {1, 0xFFFFFFFEu, 0xFFFFFFFFu, 1, 0, 0, 0, L"WebP\nEncoding 99 %.\nElapsed 0:00"},
        // A stage outside 0..7 and a format outside 0..3 count as 0.
        {8, 1, 2, 9, 0, 0, 0, L"JPEG\nPreparing pixels 50 %.\nElapsed 0:00"},
        {6, 9, 0, -1, 0, 0, 0, L"JPEG\nReducing to 256 colors.\nElapsed 0:00"},
    };
    for (const Case& c : cases) {
        wchar_t text[256];
        const uint32_t word = tamsel_progress_word(c.stage, c.done, c.total);
        const int length = tamsel_busy_compose(text, 256, word, c.format, c.elapsed_ms, c.german, c.pending);
        EXPECT_EQ(std::wstring(text), c.expected) << c.stage << " " << c.done << "/" << c.total;
        EXPECT_EQ(length, static_cast<int>(std::wcslen(c.expected)));
    }
    EXPECT_EQ(tamsel_progress_word(1, 250, 1000), 0x011964u);  // stage 1, 25 of 100

    wchar_t small[8];
    EXPECT_EQ(tamsel_busy_compose(small, 8, 0, 0, 0, 0, 0), -1);
    EXPECT_EQ(small[7], L'\0');
}

TEST(TamselExtrasRules, RamNumbersInTenthsWithTheLanguagesSeparator)
{
    struct Case {
        uint64_t bytes;
        const char *comma, *point;
    };
    const Case cases[] = {
        {13107200, "12,5", "12.5"},
        {41943040, "40,0", "40.0"},
        {0, "0,0", "0.0"},
        {52428, "0,0", "0.0"},      // 0.0499... MiB rounds down
        {52429, "0,1", "0.1"},      // 0.0500... MiB rounds up
        {1048575, "1,0", "1.0"},    // the carry into the integer part
        {UINT64_MAX, "17592186044416,0", "17592186044416.0"},
    };
    for (const Case& c : cases) {
        char out[32];
        char* end = tamsel_ram_format_number(out, tamsel_ram_tenths(c.bytes), ',');
        EXPECT_STREQ(out, c.comma) << c.bytes;
        EXPECT_EQ(end, out + std::strlen(c.comma));
        end = tamsel_ram_format_number(out, tamsel_ram_tenths(c.bytes), '.');
        EXPECT_STREQ(out, c.point) << c.bytes;
        EXPECT_EQ(*end, '\0');
    }
    char line[64];
    tamsel_ram_text(line, sizeof line, 1, 13107200, 41943040, ',');
    EXPECT_STREQ(line, "RAM: 12,5 / 40,0 MiB");
    tamsel_ram_text(line, sizeof line, 0, 13107200, 41943040, ',');
    EXPECT_STREQ(line, "RAM: ? / ? MiB");
    char cut[8];
    tamsel_ram_text(cut, sizeof cut, 1, 13107200, 41943040, '.');
    EXPECT_STREQ(cut, "RAM: 12");
}

TEST(TamselExtrasRules, GlyphStripLayout)
{
    const uint32_t ink = 0x000000, face = 0xF0F0F0;
    std::vector<uint32_t> pixels(TAMSEL_RAM_STRIP_WIDTH * TAMSEL_RAM_STRIP_HEIGHT, 0x123456);
    const char* text = "RAM: 12,5 / 40,0 MiB";
    const int length = static_cast<int>(std::strlen(text));
    ASSERT_EQ(tamsel_ram_strip_draw(pixels.data(), text, ink, face), 5 * length - 1);
    for (int y = 0; y < TAMSEL_RAM_STRIP_HEIGHT; ++y) {
        for (int x = 0; x < TAMSEL_RAM_STRIP_WIDTH; ++x) {
            const int position = x / 5, column = x % 5;
            const bool set = position < length && column < 4 &&
                             (tamsel_ram_glyph_row(text[position], y) & (8u >> column)) != 0;
            ASSERT_EQ(pixels[y * TAMSEL_RAM_STRIP_WIDTH + x], set ? ink : face) << x << "," << y;
        }
    }

    // Every character the display writes has a glyph of its own; the blank
    // has none.
    const char drawn[] = ",./0123456789:?ABMRi";
    for (size_t i = 0; i < sizeof drawn - 1; ++i) {
        uint32_t rows_i = 0;
        for (int y = 0; y < 5; ++y)
            rows_i = rows_i << 4 | tamsel_ram_glyph_row(drawn[i], y);
        EXPECT_NE(rows_i, 0u) << drawn[i];
        for (size_t j = 0; j < i; ++j) {
            uint32_t rows_j = 0;
            for (int y = 0; y < 5; ++y)
                rows_j = rows_j << 4 | tamsel_ram_glyph_row(drawn[j], y);
            EXPECT_NE(rows_i, rows_j) << drawn[i] << " looks like " << drawn[j];
        }
    }
    for (int y = 0; y < 5; ++y)
        EXPECT_EQ(tamsel_ram_glyph_row(' ', y), 0u);

    EXPECT_EQ(tamsel_ram_strip_draw(pixels.data(), "", ink, face), 0);
    const std::string long_text(80, '8');
    EXPECT_EQ(tamsel_ram_strip_draw(pixels.data(), long_text.c_str(), ink, face), 5 * 63 - 1);
    EXPECT_EQ(pixels[5 * 63], face);  // the 64th character is not drawn
}

TEST(TamselExtrasRules, CpuChoiceAndAffinityMask)
{
    struct Mask {
        uint32_t choice;
        uint64_t start, expected;
    };
    const Mask masks[] = {
        {0, 0b1011, 0b1011}, {1, 0b1011, 0b0001}, {2, 0b1011, 0b0011}, {3, 0b1011, 0b1011},
        {2, 0b1100, 0b1100}, {1, 1ull << 63, 1ull << 63},             {64, ~0ull, ~0ull},
        {63, ~0ull, ~0ull >> 1},
    };
    for (const Mask& m : masks)
        EXPECT_EQ(tamsel_affinity_mask_for(m.choice, m.start), m.expected) << m.choice << " of " << m.start;

    struct Choice {
        int64_t selection;
        uint32_t count, expected;
    };
    const Choice choices[] = {{0, 4, 0}, {4, 4, 4}, {5, 4, 1}, {-1, 4, 1}, {3, 3, 3}};
    for (const Choice& c : choices)
        EXPECT_EQ(tamsel_cpu_choice_of(c.selection, c.count), c.expected) << c.selection;
}
