// The metadata dialog's decisions: the filters, the status line, the text
// report, the map address and the layout.
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>

#include "image/image_alloc.h"
#include "metadata/meta_report.h"

namespace {

// Builds each area's eight-character pattern by asking every filter index in turn, then compares
// it with the table; the streamed area name tells which row failed.
TEST(MetaDialogRules, FilterByArea)
{
    // Per area, which of the eight filters show it.
    struct Case {
        const char* area;
        // Read down the table: filter 0 shows every area, filters 1 to 6 each show one kind
        // (filter 1 the three EXIF areas), and filter 7 gathers EXIFX, Farbprofil and Datei.
        const char* shown_by;  // '1' for each filter 0..7 that shows the area
    } const cases[] = {
        {"EXIF", "11000000"},      {"EXIF Vorschaubild", "11000000"}, {"EXIF Interop", "11000000"},
        {"EXIFX", "10000001"},     {"GPS", "10100000"},               {"IPTC", "10010000"},
        {"XMP", "10001000"},       {"Kommentar", "10000100"},         {"PNG", "10000010"},
        {"Farbprofil", "10000001"}, {"Datei", "10000001"},
    };
    for (const Case& c : cases) {
        std::string shown;
        // META_FILTER_COUNT must be eight for these patterns to line up; any other count changes
        // the length of shown and fails every row.
        for (int f = 0; f < META_FILTER_COUNT; ++f)
            shown += meta_filter_shows(f, c.area) ? '1' : '0';
        EXPECT_EQ(shown, c.shown_by) << c.area;
    }
}

TEST(MetaDialogRules, StatusLine)
{
    // Each set of facts is formatted twice, language 0 giving German and 1 English, and both must
    // match exactly, down to the ellipsis character and the inserted numbers.
    struct Case {
        // In these cases a first value of 1 gives the reading line, the third is the error number
        // printed, the fifth is the count printed, a nonzero sixth adds the damaged-data note and
        // a seventh of 1 the display-limited note; zero entries with problems still get a count
        // line.
        MetaStatusFacts facts;
        const wchar_t* german;
        const wchar_t* english;
    } const cases[] = {
        {{1, 0, 0, 0, 0, 0, 0}, L"Metadaten werden gelesen …", L"Reading metadata …"},
        {{0, 0, 223, 1, 0, 0, 0}, L"Datei konnte nicht gelesen werden (Windows-Fehler 223).",
         L"The file could not be read (Windows error 223)."},
        {{0, 1, 0, 0, 5, 0, 0}, L"Für dieses Dateiformat ist hier kein Metadaten-Leser verfügbar.",
         L"No metadata reader is available for this format."},
        {{0, 1, 0, 1, 0, 0, 0}, L"Keine unterstützten Metadaten gefunden.", L"No supported metadata found."},
        {{0, 1, 0, 1, 0, 2, 0},
         L"0 Einträge; fehlerhafte oder nicht vollständig unterstützte Daten. Metadaten stammen aus der gespeicherten "
         L"Datei.",
         L"0 entries; damaged or not fully supported data. Metadata comes from the saved file."},
        {{0, 1, 0, 1, 12, 3, 0},
         L"12 Einträge; fehlerhafte oder nicht vollständig unterstützte Daten. Metadaten stammen aus der "
         L"gespeicherten Datei.",
         L"12 entries; damaged or not fully supported data. Metadata comes from the saved file."},
        {{0, 1, 0, 2, 2048, 0, 1}, L"2048 Einträge; Anzeige begrenzt. Metadaten stammen aus der gespeicherten Datei.",
         L"2048 entries; display limited. Metadata comes from the saved file."},
    };
    for (const Case& c : cases) {
        wchar_t out[512];
        // The buffer size is passed as a count of wide characters, 512, not as bytes.
        meta_status_format(&c.facts, 0, out, 512);
        EXPECT_STREQ(out, c.german);
        meta_status_format(&c.facts, 1, out, 512);
        EXPECT_STREQ(out, c.english);
    }
}

TEST(MetaDialogRules, ReportListsEveryRowInGerman)
{
    MetaList list = {};
    meta_list_add_row(&list, "EXIF", "0x010F", "Hersteller", "Velisk");
    meta_list_add_row(&list, "Kommentar", "JPEG COM", "JPEG-Kommentar", "Zeile 1\r\nZeile 2");
    // Set by hand so the footer shows the count 2 and, with truncated, the display-limited note.
    list.problem_count = 2;
    list.truncated = 1;
    char* report = meta_build_report(&list);
    ASSERT_NE(report, nullptr);
    // Each row is "[area] tag", two spaces, the label, then the value on its own line with its own
    // line breaks kept, then an empty line.
    EXPECT_STREQ(report, "Velisk – Metadaten der gespeicherten Datei\r\n\r\n"
                         "[EXIF] 0x010F  Hersteller\r\nVelisk\r\n\r\n"
                         "[Kommentar] JPEG COM  JPEG-Kommentar\r\nZeile 1\r\nZeile 2\r\n\r\n"
                         "Hinweise auf begrenzte/fehlerhafte Daten: 2; Anzeige begrenzt\r\n");
    image_free(report);
    // Freeing leaves the list empty, so the same variable is filled again below.
    meta_list_free(&list);

    // Rows at their largest still fit the buffer the report sizes.
    for (int i = 0; i < 40; ++i)
        meta_list_add_row(&list, "EXIF Vorschaubild", std::string(31, 't').c_str(), std::string(95, 'l').c_str(),
                          std::string(32768, 'v').c_str());
    report = meta_build_report(&list);
    ASSERT_NE(report, nullptr);
    // Per row: 1 for "[", 17 for the area, 2 for "] ", 31 tag bytes, 2 spaces, 95 label bytes,
    // CRLF, 32768 value bytes and two CRLFs, 32922 bytes in all; the footer has no limit note
    // because rows at the field caps are not cut.
    EXPECT_EQ(std::strlen(report), std::strlen("Velisk – Metadaten der gespeicherten Datei\r\n\r\n") +
                                       40u * (1 + 17 + 2 + 31 + 2 + 95 + 2 + 32768 + 4) +
                                       std::strlen("Hinweise auf begrenzte/fehlerhafte Daten: 0\r\n"));
    image_free(report);
    meta_list_free(&list);
}

TEST(MetaDialogRules, MapAddressHasADotInEveryLocale)
{
    // If that locale is missing, setlocale fails and the cases run in the current locale, which
    // must give dots all the same.
    std::setlocale(LC_ALL, "de_DE.UTF-8");  // where installed: "%f" would write a comma
    struct Case {
        double latitude, longitude;
        // Coordinates are written with eight decimals and a map zoom of 17; negative values keep
        // their sign, and -151.2152967 is written as -151.21529670.
        const char* address;
    } const cases[] = {
        {48.137154, 11.576124,
         "https://www.openstreetmap.org/?mlat=48.13715400&mlon=11.57612400#map=17/48.13715400/11.57612400"},
        {-33.856784, -151.2152967,
         "https://www.openstreetmap.org/?mlat=-33.85678400&mlon=-151.21529670#map=17/-33.85678400/-151.21529670"},
    };
    for (const Case& c : cases) {
        char out[256];
        ASSERT_TRUE(meta_map_address(c.latitude, c.longitude, out, sizeof out));
        EXPECT_STREQ(out, c.address);
    }
    char small[20];
    // A 20-byte buffer cannot hold the address, so the call reports failure rather than a cut
    // address.
    EXPECT_FALSE(meta_map_address(1, 2, small, sizeof small));
    // Restores the C locale so later tests do not format numbers with a comma.
    std::setlocale(LC_ALL, "C");
}

TEST(MetaDialogRules, LayoutScalesWithDpi)
{
    // A 760 × 420 area at 96 dpi and 1140 × 630 at 144 dpi; every value in the second case is the
    // first times 1.5, for example list height 164 to 246.
    struct Case {
        int width, height, dpi;
        MetaRect path, filter, list, value, status, first_button, last_button, close;
    } const cases[] = {
        {760, 420, 96, {10, 10, 740, 24}, {10, 39, 210, 220}, {10, 68, 740, 164}, {10, 232, 740, 100},
         {10, 342, 740, 29}, {10, 386, 100, 24}, {480, 386, 135, 24}, {670, 386, 80, 24}},
        {1140, 630, 144, {15, 15, 1110, 36}, {15, 59, 315, 330}, {15, 102, 1110, 246}, {15, 348, 1110, 150},
         {15, 513, 1110, 44}, {15, 579, 150, 36}, {720, 579, 203, 36}, {1005, 579, 120, 36}},
    };
    for (const Case& c : cases) {
        MetaDialogLayout l;
        meta_dialog_layout(c.width, c.height, c.dpi, &l);
        auto same = [](const MetaRect& a, const MetaRect& b) {
            return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
        };
        EXPECT_TRUE(same(l.path, c.path)) << c.dpi;
        EXPECT_TRUE(same(l.filter, c.filter)) << c.dpi;
        // The extra y and height in the message show which of the stacked rows moved when a case
        // fails.
        EXPECT_TRUE(same(l.list, c.list)) << c.dpi << ": " << l.list.y << " " << l.list.height;
        EXPECT_TRUE(same(l.value, c.value)) << c.dpi << ": " << l.value.y << " " << l.value.height;
        EXPECT_TRUE(same(l.status, c.status)) << c.dpi << ": " << l.status.y << " " << l.status.height;
        EXPECT_TRUE(same(l.buttons[0], c.first_button)) << c.dpi;
        // Only the first and fifth buttons are checked; the ones between are not.
        EXPECT_TRUE(same(l.buttons[4], c.last_button)) << c.dpi << ": " << l.buttons[4].x;
        EXPECT_TRUE(same(l.close, c.close)) << c.dpi;
        // Traced: 480 + 135 = 615 ≤ 670 at 96 dpi, and 720 + 203 = 923 ≤ 1005 at 144 dpi.
        EXPECT_LE(l.buttons[4].x + l.buttons[4].width, l.close.x) << "the buttons do not overlap at the minimum size";
    }
}

}  // namespace
