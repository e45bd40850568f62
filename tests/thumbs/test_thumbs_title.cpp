// The browser's title for each state, in German and English, with the
// catalog notes and the drive text appended in their order.
#include <gtest/gtest.h>

#include <string>

#include "thumbs/thumbs_title.h"

namespace {

// Builds the title into 512 units and expects it to fit.
std::wstring title(const ThumbTitleState& s, int english)
{
    wchar_t out[512];
    EXPECT_TRUE(thumbs_progress_title(&s, english, out, 512));
    return out;
}

TEST(ThumbTitle, EachStateInBothLanguages)
{
    struct Row {
        ThumbTitleState state;
        const wchar_t* german;
        const wchar_t* english;
    };
    // Starts from an all-zero state and lets each row set only the fields it tests.
    auto st = [](auto setup) {
        ThumbTitleState s = {};
        setup(s);
        return s;
    };
    // Each row shows a case that wins over the rows below it. Consuming shows consumed / total,
    // reading subfolders has its own text, scanning wins over inserting, and inserting shows shown
    // / to_insert even with a search on. A search shows matches and files, previews count done /
    // total while unfinished, and 1 file takes the singular.
    const Row rows[] = {
        {st([](ThumbTitleState& s) { s.scanning = 1; s.consuming = 1; s.consumed = 128; s.total = 10000; }),
         L"Velisk Thumbnails – Dateiliste wird aufgebaut (128 / 10000)",
         L"Velisk Thumbnails – Building file list (128 / 10000)"},
        {st([](ThumbTitleState& s) { s.scanning = 1; s.include_subfolders = 1; }),
         L"Velisk Thumbnails – Unterordner werden eingelesen...", L"Velisk Thumbnails – Reading subfolders..."},
        {st([](ThumbTitleState& s) { s.scanning = 1; s.inserting = 1; }),  // scanning wins
         L"Velisk Thumbnails – Ordner wird eingelesen...", L"Velisk Thumbnails – Reading folder..."},
        {st([](ThumbTitleState& s) { s.inserting = 1; s.shown = 40; s.to_insert = 2049; s.search_active = 1; }),
         L"Velisk Thumbnails – Ansicht wird angeordnet (40 / 2049)", L"Velisk Thumbnails – Arranging view (40 / 2049)"},
        {st([](ThumbTitleState& s) { s.search_active = 1; s.shown = 3; s.item_count = 50; s.thumbs_total = 9; }),
         L"Velisk Thumbnails (3 Treffer / 50 Dateien)", L"Velisk Thumbnails (3 matches / 50 files)"},
        {st([](ThumbTitleState& s) { s.shown = 9; s.thumbs_done = 7; s.thumbs_total = 9; }),
         L"Velisk Thumbnails – Vorschauen werden geladen (7 / 9)", L"Velisk Thumbnails – Loading previews (7 / 9)"},
        {st([](ThumbTitleState& s) { s.shown = 1; s.thumbs_done = 1; s.thumbs_total = 1; }),
         L"Velisk Thumbnails (1 Datei)", L"Velisk Thumbnails (1 file)"},
        {st([](ThumbTitleState& s) { s.shown = 12; }), L"Velisk Thumbnails (12 Dateien)",
         L"Velisk Thumbnails (12 files)"},
        {st([](ThumbTitleState&) {}), L"Velisk Thumbnails (0 Dateien)", L"Velisk Thumbnails (0 files)"},
        // The notes: keyword scan, then one of not saved > memory > unreadable, then the drive.
        {st([](ThumbTitleState& s) {
             // With these flags the not-saved note replaces the unreadable count, and the drive
             // text follows after "  |  ".
             s.shown = 2; s.keyword_scan_running = 1; s.catalog_flags = 6; s.unreadable_files = 4;
             s.drive_text = L"C:\\ (SSD)";
         }),
         L"Velisk Thumbnails (2 Dateien) – Tags werden eingelesen... – Katalog NICHT gespeichert  |  C:\\ (SSD)",
         L"Velisk Thumbnails (2 files) – Reading tags... – Catalog NOT saved  |  C:\\ (SSD)"},
        {st([](ThumbTitleState& s) { s.shown = 2; s.catalog_flags = 2; s.unreadable_files = 4; s.multi_drive = 1;
                                     // multi_drive replaces the drive text, and the memory note
                                     // again hides the unreadable count.
                                     s.drive_text = L"C:\\"; }),
         L"Velisk Thumbnails (2 Dateien) – Speicherfehler beim Tagimport  |  Mehrere Laufwerke",
         L"Velisk Thumbnails (2 files) – Tag memory error  |  Multiple drives"},
        {st([](ThumbTitleState& s) { s.shown = 2; s.unreadable_files = 4; }),
         L"Velisk Thumbnails (2 Dateien) – Tags nicht lesbar: 4 Dateien",
         L"Velisk Thumbnails (2 files) – Tags unreadable: 4 files"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(title(r.state, 0), r.german);
        EXPECT_EQ(title(r.state, 1), r.english);
    }
    // "Velisk Thumbnails (12 Dateien)" needs more than 10 units. The title is cut to 9 units plus
    // its terminator, and the call returns false.
    ThumbTitleState s = {};
    s.shown = 12;
    wchar_t small[10];
    EXPECT_FALSE(thumbs_progress_title(&s, 0, small, 10));
    EXPECT_EQ(std::wstring(small).size(), 9u);
}

}  // namespace
