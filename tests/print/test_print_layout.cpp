// The print layout record and the page computation, from the worked A4 cases.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "print/print_layout.h"

namespace {

// A4 with printer edges of 4 mm on every side, 5-mm margins.
PageGeometry a4_geometry(double pixel_width, double pixel_height, double dpi, uint32_t mode, bool shrink,
                         bool header)
{
    PrintLayout layout;
    print_layout_defaults(&layout);
    layout.size_mode = mode;
    layout.shrink = shrink;
    // Any non-empty header reserves a header band; in the table below that band takes 6 mm
    // (content top 11 instead of 5, height 281 instead of 287).
    if (header) layout.header[0] = u'$';
    PageGeometry g{};
    g.paper_width = 210;
    g.paper_height = 297;
    // Printable width is 210 - 4 - 4 = 202. The 5-mm margins are measured from the paper edge,
    // giving content 200 x 287 at (5, 5).
    g.edge_left = g.edge_top = g.edge_right = g.edge_bottom = 4;
    print_fill_geometry(layout, pixel_width, pixel_height, dpi, dpi, &g);
    return g;
}

}  // namespace

TEST(PrintLayout, ComputationTable)
{
    struct Case {
        const char* name;
        double pw, ph, dpi;
        uint32_t mode;
        bool shrink, header, ok;
        double content_w, content_h, image_w, image_h;
        uint32_t overflow;
    } cases[] = {
        {"fit", 3000, 2000, 300, kPrintModeFit, true, false, true, 200, 287, 200, 133.333, 0},
        {"fit with a 9-pt header", 3000, 2000, 300, kPrintModeFit, true, true, true, 200, 281, 200, 133.333, 0},
        {"fill crops", 3000, 2000, 300, kPrintModeFill, true, true, true, 200, 281, 421.5, 281, 1},
        {"original at 300 dpi, shrunk", 3000, 2000, 300, kPrintModeOriginal, true, false, true, 200, 287, 200, 133.333, 0},
        {"original at 300 dpi, overflowing", 3000, 2000, 300, kPrintModeOriginal, false, false, true, 200, 287, 254,
         169.333, 1},
        {"scaled 100 %", 3000, 2000, 300, kPrintModeScaled, false, false, true, 200, 287, 254, 169.333, 1},
        {"custom 150 x 100", 3000, 2000, 300, kPrintModeCustom, true, false, true, 200, 287, 150, 100, 0},
        {"stretch", 3000, 2000, 300, kPrintModeStretch, true, false, true, 200, 287, 200, 287, 0},
        {"unknown mode", 3000, 2000, 300, 6, true, false, false, 0, 0, 0, 0, 0},
        {"zero pixels", 0, 2000, 300, kPrintModeFit, true, false, false, 0, 0, 0, 0, 0},
        {"nan dpi", 3000, 2000, std::numeric_limits<double>::quiet_NaN(), kPrintModeFit, true, false, false, 0, 0, 0,
         0, 0},
        // One pixel at 0.00001 dpi is 2,540,000 mm: out of range.
        {"absurd size", 1, 1, 0.00001, kPrintModeOriginal, false, false, false, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        PageGeometry g = a4_geometry(c.pw, c.ph, c.dpi, c.mode, c.shrink, c.header);
        PagePlacement p{};
        ASSERT_EQ(print_compute_layout(g, &p), c.ok) << c.name;
        if (!c.ok) continue;
        EXPECT_NEAR(p.content_width, c.content_w, 0.001) << c.name;
        EXPECT_NEAR(p.content_height, c.content_h, 0.001) << c.name;
        EXPECT_NEAR(p.image_width, c.image_w, 0.001) << c.name;
        EXPECT_NEAR(p.image_height, c.image_h, 0.001) << c.name;
        EXPECT_EQ(p.overflow, c.overflow) << c.name;
        // Content left and printable width do not depend on mode or header, so every valid case
        // shares them.
        EXPECT_DOUBLE_EQ(p.content_left, 5) << c.name;
        EXPECT_DOUBLE_EQ(p.content_top, c.header ? 11 : 5) << c.name;
        EXPECT_DOUBLE_EQ(p.printable_width, 202) << c.name;
    }
}

TEST(PrintLayout, CentringAndMarginsNoRoom)
{
    PageGeometry g = a4_geometry(3000, 2000, 300, kPrintModeCustom, true, false);
    g.centre_horizontally = g.centre_vertically = 1;
    PagePlacement p{};
    ASSERT_TRUE(print_compute_layout(g, &p));
    // Horizontal: 5 + (200 - 150) / 2 = 30. Vertical: 5 + (287 - 100) / 2 = 98.5.
    EXPECT_DOUBLE_EQ(p.image_left, 5 + 25);
    EXPECT_DOUBLE_EQ(p.image_top, 5 + 93.5);
    // 105 + 105 = 210 mm of margins leaves no width on a 210-mm sheet, so the layout fails.
    g.margin_left = 105;
    g.margin_right = 105;
    EXPECT_FALSE(print_compute_layout(g, &p));
    g = a4_geometry(3000, 2000, 300, kPrintModeFit, true, false);
    // A negative margin is rejected outright, not clamped.
    g.margin_top = -1;
    EXPECT_FALSE(print_compute_layout(g, &p));
}

TEST(PrintLayout, DeviceMetricsAndDeviceUnits)
{
    // A4 at 300 dpi with 47-pixel offsets all round.
    DeviceCaps caps{300, 300, 2480, 3508, 2386, 3414, 47, 47};
    PageGeometry g{};
    ASSERT_TRUE(print_device_metrics_from(caps, &g));
    // 2480 px * 25.4 / 300 = 209.97 mm; 3508 px gives 297.01 mm. A 47-px offset gives 3.979 mm,
    // and the right edge 2480 - 47 - 2386 = 47 px gives the same.
    EXPECT_NEAR(g.paper_width, 209.97, 0.01);
    EXPECT_NEAR(g.paper_height, 297.01, 0.01);
    EXPECT_NEAR(g.edge_left, 3.979, 0.001);
    EXPECT_NEAR(g.edge_right, 3.979, 0.001);
    DeviceCaps bad = caps;
    bad.printable_width = 0;
    // A printable width of 0 is refused.
    EXPECT_FALSE(print_device_metrics_from(bad, &g));

    DeviceRect r;
    // Millimetres times 300 / 25.4 px per mm, then the -47 offsets move the origin from the paper
    // corner to the printable area. Each edge is rounded to the nearest pixel.
    print_mm_to_device(&r, 5, 11, 200, 133.333, 300 / 25.4, 300 / 25.4, -47, -47);
    EXPECT_EQ(r.left, 12);    // 59.06 - 47
    EXPECT_EQ(r.top, 83);     // 129.92 - 47
    EXPECT_EQ(r.right, 2374); // 2421.26 - 47
    // (11 + 133.333) * 11.811 = 1704.7, minus 47 = 1657.7, which rounds to 1658.
    EXPECT_EQ(r.bottom, 1658);
}

TEST(PrintLayout, RecordValidationAndRoundTrip)
{
    PrintLayout layout;
    print_layout_defaults(&layout);
    ASSERT_TRUE(print_layout_validate(layout));
    struct Case {
        const char* name;
        void (*change)(PrintLayout*);
        bool valid;
    } cases[] = {
        {"margin 5000", [](PrintLayout* l) { l->margin_bottom = 5000; }, true},
        {"margin 5000.0001", [](PrintLayout* l) { l->margin_bottom = 5000.0001; }, false},
        {"scale 0.1", [](PrintLayout* l) { l->scale = 0.1; }, true},
        {"scale 0.09", [](PrintLayout* l) { l->scale = 0.09; }, false},
        {"width 0", [](PrintLayout* l) { l->width = 0; }, false},
        {"nan height", [](PrintLayout* l) { l->height = std::nan(""); }, false},
        {"infinite margin", [](PrintLayout* l) { l->margin_left = INFINITY; }, false},
        {"version 3", [](PrintLayout* l) { l->version = 3; }, false},
        {"mode 6", [](PrintLayout* l) { l->size_mode = 6; }, false},
        {"unit 3", [](PrintLayout* l) { l->unit = 3; }, false},
        {"caption 39", [](PrintLayout* l) { l->caption_size = 39; }, false},
        {"caption 720", [](PrintLayout* l) { l->caption_size = 720; }, true},
    };
    for (const Case& c : cases) {
        PrintLayout changed = layout;
        c.change(&changed);
        EXPECT_EQ(print_layout_validate(changed), c.valid) << c.name;
        // A stored record that fails gives the defaults as a whole.
        uint8_t bytes[kPrintLayoutBytes];
        // The record is written even when invalid, so the reader's own checks decide; the reader
        // must reject exactly what print_layout_validate rejects.
        print_layout_to_bytes(changed, bytes);
        std::memcpy(bytes, &changed.version, 4);  // the writer always says 2
        PrintLayout read;
        EXPECT_EQ(print_layout_from_bytes(bytes, sizeof bytes, &read), c.valid) << c.name;
        if (!c.valid) {
            // On rejection `read` holds the defaults byte for byte, not a partly read record.
            EXPECT_EQ(0, std::memcmp(&read, &layout, sizeof read)) << c.name;
        }
    }

    // Byte-exact round trip of a record with every field set.
    PrintLayout full = layout;
    full.size_mode = 4;
    full.unit = 2;
    full.centre_horizontally = full.centre_vertically = 1;
    full.auto_orientation = 1;
    full.width = 123.25;
    full.scale = 42.5;
    full.margin_top = 7.75;
    full.caption_size = 111;
    full.font.italic = 1;
    const char16_t header[] = u"$F – $D";
    std::memcpy(full.header, header, sizeof header);
    full.footer[0] = u'x';
    uint8_t bytes[kPrintLayoutBytes];
    print_layout_to_bytes(full, bytes);
    // Little-endian offsets: version at 0, size_mode at 4, unit at 8, caption_size at 96, the font
    // block at 128, the header at 192 as UTF-16 (so '$' is its low byte), and the footer at 704 =
    // 192 + 256 * 2.
    EXPECT_EQ(bytes[0], 2);
    EXPECT_EQ(bytes[4], 4);
    EXPECT_EQ(bytes[8], 2);
    EXPECT_EQ(bytes[96], 111);
    EXPECT_EQ(bytes[128], 'S');
    EXPECT_EQ(bytes[192], '$');
    EXPECT_EQ(bytes[704], 'x');
    PrintLayout read;
    ASSERT_TRUE(print_layout_from_bytes(bytes, sizeof bytes, &read));
    uint8_t again[kPrintLayoutBytes];
    print_layout_to_bytes(read, again);
    // Writing what was read gives the same bytes, so every field survives the round trip.
    EXPECT_EQ(0, std::memcmp(bytes, again, sizeof bytes));

    // Another size gives the defaults.
    EXPECT_FALSE(print_layout_from_bytes(bytes, sizeof bytes - 1, &read));
    EXPECT_EQ(0, std::memcmp(&read, &layout, sizeof read));

    // Version 1 loses its centring; unterminated texts are cut.
    bytes[0] = 1;
    // Fills all 256 header characters with 0x6161 and no terminator.
    for (int i = 0; i < 512; ++i) bytes[192 + i] = 'a';
    ASSERT_TRUE(print_layout_from_bytes(bytes, sizeof bytes, &read));
    EXPECT_EQ(read.version, 2);
    EXPECT_EQ(read.centre_horizontally, 0);
    EXPECT_EQ(read.centre_vertically, 0);
    // The last character is forced to 0 while the one before keeps its value.
    EXPECT_EQ(read.header[255], 0);
    EXPECT_EQ(read.header[254], u'a' | (u'a' << 8));
}

TEST(PrintLayout, PackingOntoSheets)
{
    // Content area 200 x 287 at (5, 5); page sizes in mm.
    auto pages_of = [](const std::vector<std::pair<double, double>>& sizes) {
        std::vector<PagePlacement> pages;
        for (auto [w, h] : sizes) {
            PagePlacement p{};
            p.content_left = p.content_top = 5;
            p.content_width = 200;
            p.content_height = 287;
            p.image_left = 7;
            p.image_top = 9;
            p.image_width = w;
            p.image_height = h;
            pages.push_back(p);
        }
        return pages;
    };
    struct Item {
        double left, top;
        int32_t sheet;
    };
    struct Case {
        const char* name;
        uint32_t mode, centre;
        std::vector<std::pair<double, double>> sizes;
        uint32_t sheets;
        std::vector<Item> want;
    } cases[] = {
        // 100 + 2 + 100 > 200: the second page starts a new row.
        {"100 x 100 twice", kPrintModeOriginal, 0, {{100, 100}, {100, 100}}, 1, {{5, 5, 0}, {5, 107, 0}}},
        {"two in a row", kPrintModeOriginal, 0, {{99, 50}, {99, 60}, {50, 10}}, 1, {{5, 5, 0}, {106, 5, 0}, {5, 67, 0}}},
        {"third row does not fit", kPrintModeCustom, 0, {{150, 140}, {150, 140}, {150, 10}}, 2,
         {{5, 5, 0}, {5, 147, 0}, {5, 5, 1}}},
        {"an oversize page ends its sheet", kPrintModeScaled, 0, {{10, 10}, {250, 10}, {10, 10}}, 2,
         {{5, 5, 0}, {5, 17, 0}, {5, 5, 1}}},
        {"centred group", kPrintModeOriginal, 1, {{50, 20}, {50, 40}}, 1, {{5 + 49, 5 + 123.5, 0}, {5 + 52 + 49, 5 + 123.5, 0}}},
        {"fit: a sheet per page at its own place", kPrintModeFit, 0, {{100, 100}, {10, 10}}, 2, {{7, 9, 0}, {7, 9, 1}}},
    };
    for (const Case& c : cases) {
        std::vector<PagePlacement> pages = pages_of(c.sizes);
        std::vector<SheetItem> items(pages.size());
        uint32_t sheets = 0;
        ASSERT_TRUE(print_pack_sheets(pages.data(), static_cast<uint32_t>(pages.size()), c.mode, c.centre, c.centre,
                                      items.data(), &sheets))
            << c.name;
        EXPECT_EQ(sheets, c.sheets) << c.name;
        for (size_t i = 0; i < c.want.size(); ++i) {
            EXPECT_NEAR(items[i].left, c.want[i].left, 1e-9) << c.name << " page " << i;
            EXPECT_NEAR(items[i].top, c.want[i].top, 1e-9) << c.name << " page " << i;
            EXPECT_EQ(items[i].sheet, c.want[i].sheet) << c.name << " page " << i;
        }
    }
    // A NaN page width makes packing fail instead of placing the page.
    std::vector<PagePlacement> bad = pages_of({{10, 10}, {std::nan(""), 5}});
    std::vector<SheetItem> items(2);
    uint32_t sheets;
    EXPECT_FALSE(print_pack_sheets(bad.data(), 2, kPrintModeOriginal, 0, 0, items.data(), &sheets));
}
