// The page limit, header and footer placeholders, page compositing, the
// copies field and the metrics check of the print job.
#include <gtest/gtest.h>

#include <cstring>

#include "print/print_job_rules.h"

TEST(PrintJobRules, Placeholders)
{
    // Each case expands `text` for `file` and compares the whole result with `want`.
    struct Case {
        const wchar_t* file;
        const wchar_t* text;
        const wchar_t* want;
    } cases[] = {
        {L"C:\\Bilder\\Urlaub\\a.jpg", L"$F – $D", L"a.jpg – C:\\Bilder\\Urlaub\\"},
        {L"C:\\Bilder\\Urlaub\\a.jpg", L"$$5", L"$5"},
        {L"C:\\Bilder\\Urlaub\\a.jpg", L"$x", L"$x"},
        {L"C:\\Bilder\\Urlaub\\a.jpg", L"$f $d", L"$f $d"},
        {L"C:\\Bilder\\Urlaub\\a.jpg", L"end $", L"end $"},
        {L"C:\\Bilder\\Urlaub\\a.jpg", L"$$F", L"$F"},
        {L"/home/u/b.png", L"[$D][$F]", L"[/home/u/][b.png]"},
        {L"b.png", L"[$D][$F]", L"[][b.png]"},
        {L"C:\\Bilder\\", L"$F", L"Untitled"},
        {nullptr, L"$F$D", L"Untitled"},
    };
    for (const Case& c : cases) {
        wchar_t out[kPrintHeaderCapacity];
        print_expand_header_footer(c.file, c.text, L"Untitled", out);
        EXPECT_STREQ(out, c.want) << c.text;
    }
    // The result holds at most 2047 characters.
    std::wstring name(3000, L'n');
    wchar_t out[kPrintHeaderCapacity];
    print_expand_header_footer(name.c_str(), L"$F$F", L"Untitled", out);
    EXPECT_EQ(std::wcslen(out), kPrintHeaderCapacity - 1);
}

TEST(PrintJobRules, CompositeAndCopies)
{
    // A 50 % transparent black pixel prints as grey 127; alpha 0 as white.
    uint8_t row[12] = {0, 0, 0, 128, 10, 20, 30, 0, 10, 20, 30, 255};
    // Pixels are 4 bytes each; the first three are composited over white by the fourth, and the
    // fourth comes out 0. For alpha 128 over black: 0 + 255 * (255 - 128) / 255 = 127. Alpha 0
    // gives 255 and alpha 255 keeps the colour.
    print_composite_row(row, 3);
    const uint8_t want[12] = {127, 127, 127, 0, 255, 255, 255, 0, 10, 20, 30, 0};
    EXPECT_EQ(0, std::memcmp(row, want, sizeof row));

    struct Case {
        const wchar_t* text;
        bool ok;
        int32_t copies;
    } cases[] = {{L"1", true, 1},      {L"12", true, 12},     {L"999", true, 999}, {L"2.5", false, 0},
                 {L"1000", false, 0},  {L"0", false, 0},      {L"-3", false, 0},   {L"nan", false, 0},
                 {L"1e400", false, 0}, {L"12 ", true, 12},    {L"x", false, 0},    {L"", false, 0},
                 {L"99999999999999999999", false, 0}};
    for (const Case& c : cases) {
        // Preset to -1 so a value left unwritten would show; it is only compared when the read
        // succeeds.
        int32_t copies = -1;
        EXPECT_EQ(print_read_copies(c.text, &copies), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(copies, c.copies) << c.text;
        }
    }
}

TEST(PrintJobRules, MetricsWithinTwoTenths)
{
    PageGeometry expected{};
    expected.paper_width = 210;
    expected.paper_height = 297;
    expected.edge_left = expected.edge_top = expected.edge_right = expected.edge_bottom = 4;
    struct Case {
        // Pointer to the one field each case nudges, so a single loop covers width, height and the
        // edges.
        double PageGeometry::*field;
        double delta;
        bool match;
    } cases[] = {{&PageGeometry::paper_width, 0.2, true},   {&PageGeometry::paper_width, 0.3, false},
                 {&PageGeometry::edge_left, -0.19, true},   {&PageGeometry::edge_bottom, 0.3, false},
                 {&PageGeometry::paper_height, -0.3, false}, {&PageGeometry::edge_top, 0.0, true}};
    for (const Case& c : cases) {
        PageGeometry measured = expected;
        measured.*c.field += c.delta;
        EXPECT_EQ(print_metrics_match(measured, expected), c.match) << c.delta;
    }
}

// The page limit the dialog checks before the job: exactly 64,000,000
// pixels are prepared, one more is not, and no product of two sides wraps
// around.
TEST(PrintJobRules, PageLimit)
{
    struct Case {
        uint32_t w, h;
        bool too_large;
    } cases[] = {{8000, 8000, false}, {8001, 7999, false}, {8001, 8000, true},
                 {64000000, 1, false}, {1, 64000001, true}, {65535, 65535, true},
                 {0xFFFFFFFFu, 0xFFFFFFFFu, true}};
    for (const Case& c : cases) EXPECT_EQ(print_page_too_large(c.w, c.h), c.too_large) << c.w << " x " << c.h;
}
