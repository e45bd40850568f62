// The scan's platform-free rules: supported files, path joining at the
// length limits, display names, the three sort orders (ordinal, not
// natural numbers; case ignored; equal keys by path; equal times by name;
// failed videos last), search words and the browser's filter.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/text_chars.h"
#include "thumbs/thumbs_scan_rules.h"

namespace {

// CompareStringOrdinal with case ignored upper-cases each unit; the names
// here differ in ASCII case only.
int ordinal_nocase(const wchar_t* a, const wchar_t* b)
{
    // Folds only a to z, then compares unit by unit as unsigned values. For example, '_' (0x5F)
    // against 'A' (0x41) gives 1, and a name that is a prefix of another meets its terminator 0
    // first and sorts before it.
    for (;; ++a, ++b) {
        wchar_t x = *a, y = *b;
        if (x >= L'a' && x <= L'z')
            x = static_cast<wchar_t>(x - 32);
        if (y >= L'a' && y <= L'z')
            y = static_cast<wchar_t>(y - 32);
        if (x != y)
            return static_cast<unsigned>(x) < static_cast<unsigned>(y) ? -1 : 1;
        // The units are equal here, so a zero means both names ended together.
        if (!x)
            return 0;
    }
}

wchar_t* dup(const wchar_t* s) { return text_wcsdup(s); }

TEST(ThumbScanRules, SupportedFilesJoinedPathsAndDisplayNames)
{
    struct Row {
        const wchar_t* path;
        bool supported;
    } rows[] = {{L"C:\\a\\b.JPG", true}, {L"b.webp", true},  {L"clip.MP4", true}, {L"x.pdf", true},
                {L"notes.txt", false},   {L"jpg", false},    {L"a.jpg.bak", false}, {L"C:\\v.mkv", true}};
    for (const Row& r : rows)
        EXPECT_EQ(thumbs_is_supported_file(r.path), r.supported) << r.path;

    wchar_t out[40];
    EXPECT_TRUE(thumbs_join_path(L"C:\\Pics", L"a.jpg", out, 40));
    EXPECT_STREQ(out, L"C:\\Pics\\a.jpg");
    EXPECT_TRUE(thumbs_join_path(L"C:\\", L"a.jpg", out, 40));
    EXPECT_STREQ(out, L"C:\\a.jpg");
    // A folder that already ends in a separator gets none added, and its forward slashes stay as
    // they are.
    EXPECT_TRUE(thumbs_join_path(L"//srv/share/", L"a.jpg", out, 40));
    EXPECT_STREQ(out, L"//srv/share/a.jpg");
    EXPECT_TRUE(thumbs_search_pattern_path(L"D:\\x", out, 40));
    EXPECT_STREQ(out, L"D:\\x\\*");
    // "C:\Pics\a.jpg" is 13 units, so it needs 14 with its terminator.
    EXPECT_FALSE(thumbs_join_path(L"C:\\Pics", L"a.jpg", out, 13));  // 13 units and no room for the end
    EXPECT_TRUE(thumbs_join_path(L"C:\\Pics", L"a.jpg", out, 14));

    // The limits: 32767 units joined, 32765 for the pattern.
    std::vector<wchar_t> big(40000);
    // 32765 units + '\' + "a" = 32767 fits. "ab" makes 32768 and fails, even though the buffer
    // holds 40000.
    const std::wstring folder(32765, L'f');
    EXPECT_TRUE(thumbs_join_path(folder.c_str(), L"a", big.data(), big.size()));  // 32765 + 1 + 1
    EXPECT_FALSE(thumbs_join_path(folder.c_str(), L"ab", big.data(), big.size()));
    const std::wstring shorter(32763, L'f');
    // 32763 + "\*" = 32765 fits, and one unit more fails.
    EXPECT_TRUE(thumbs_search_pattern_path(shorter.c_str(), big.data(), big.size()));
    EXPECT_FALSE(thumbs_search_pattern_path((shorter + L"f").c_str(), big.data(), big.size()));

    // The 7 is the length of "C:\Pics". With 0 only the file name remains; with 1 the part below
    // the folder, without its leading separator.
    EXPECT_STREQ(thumbs_display_name(L"C:\\Pics\\sub\\a.jpg", 7, 0), L"a.jpg");
    EXPECT_STREQ(thumbs_display_name(L"C:\\Pics\\sub\\a.jpg", 7, 1), L"sub\\a.jpg");
    EXPECT_STREQ(thumbs_display_name(L"C:\\a.jpg", 3, 1), L"a.jpg");  // the root keeps its '\'
}

// Sorts a copy of the list by name (0) or newest first (1) and returns the paths in the new order.
std::vector<std::wstring> sorted(std::vector<ScanFile> files, int by_date)
{
    thumbs_sort_scan_files(files.data(), files.size(), by_date, ordinal_nocase);
    std::vector<std::wstring> out;
    for (const ScanFile& f : files)
        out.push_back(f.path);
    return out;
}

TEST(ThumbScanRules, SortOrdersAreOrdinalCaseBlindAndTotal)
{
    auto f = [](const wchar_t* name, const wchar_t* path, uint64_t time) {
        return ScanFile{const_cast<wchar_t*>(name), const_cast<wchar_t*>(path), time};
    };
    // By date the trace is: time 90 has q\a.jpg before p\b.jpg by name; 50 has img10 before img2;
    // 20 has A.jpg then a.jpg, because the paths are equal ignoring case and 'A' (0x41) < 'a'
    // (0x61); then Img1 at 10 and _x at 5.
    const std::vector<ScanFile> files = {
        f(L"img2.jpg", L"C:\\p\\img2.jpg", 50),    f(L"img10.jpg", L"C:\\p\\img10.jpg", 50),
        f(L"Img1.jpg", L"C:\\p\\Img1.jpg", 10),    f(L"b.jpg", L"C:\\p\\b.jpg", 90),
        f(L"a.jpg", L"C:\\q\\a.jpg", 90),          f(L"a.jpg", L"C:\\p\\a.jpg", 20),
        f(L"A.jpg", L"C:\\p\\A.jpg", 20),          f(L"_x.jpg", L"C:\\p\\_x.jpg", 5),
    };
    // By name: ordinal, so "img10" before "img2" ('1' < '2') and '_' (0x5F)
    // after upper-cased letters; case ignored; equal names by path, equal
    // paths (a.jpg, A.jpg on a case-sensitive drive) exactly.
    EXPECT_EQ(sorted(files, 0), (std::vector<std::wstring>{L"C:\\p\\A.jpg", L"C:\\p\\a.jpg", L"C:\\q\\a.jpg",
                                                           L"C:\\p\\b.jpg", L"C:\\p\\Img1.jpg", L"C:\\p\\img10.jpg",
                                                           L"C:\\p\\img2.jpg", L"C:\\p\\_x.jpg"}));
    // Newest first; equal times in name order.
    EXPECT_EQ(sorted(files, 1), (std::vector<std::wstring>{L"C:\\q\\a.jpg", L"C:\\p\\b.jpg", L"C:\\p\\img10.jpg",
                                                           L"C:\\p\\img2.jpg", L"C:\\p\\A.jpg", L"C:\\p\\a.jpg",
                                                           L"C:\\p\\Img1.jpg", L"C:\\p\\_x.jpg"}));
    // An item compared with itself gives 0 in both orders, as a total order needs.
    ScanFile x = f(L"same", L"C:\\same", 1);
    EXPECT_EQ(thumbs_compare_names(&x, &x, ordinal_nocase), 0);
    EXPECT_EQ(thumbs_compare_newest_first(&x, &x, ordinal_nocase), 0);

    // The shown order: failed videos last whatever their time or name.
    auto item = [](const wchar_t* name, uint64_t time, int video, int state) {
        ThumbItem it = {};
        it.path = const_cast<wchar_t*>(name);
        it.display_name = const_cast<wchar_t*>(name);
        it.write_time = time;
        it.video = video;
        it.preview_state = state;
        it.catalog_row = -1;
        return it;
    };
    std::vector<ThumbItem> items = {item(L"z.jpg", 1, 0, 0),  item(L"a.mp4", 99, 1, -1), item(L"m.mp4", 5, 1, 1),
                                    item(L"b.jpg", 5, 0, 0),  item(L"c.mp4", 7, 1, 0),   item(L"0.mkv", 1, 1, -1)};
    ThumbFilter all = {1, -1, nullptr, nullptr, nullptr, nullptr};
    std::vector<int32_t> order(items.size());
    // At most 2048 items: the video of unknown state waits for its preview.
    int32_t shown = thumbs_build_order(items.data(), 6, order.data(), &all, 0, ordinal_nocase);
    order.resize(shown);
    EXPECT_EQ(order, (std::vector<int32_t>{3, 2, 0, 5, 1}));
    // The first failed video sits at position 3 of the order.
    EXPECT_EQ(thumbs_first_failed_video(items.data(), order.data(), shown), 3);
    order.assign(6, -1);
    // By date: b and m both at 5, then z at 1; then the failed a.mp4 (99) before 0.mkv (1).
    shown = thumbs_build_order(items.data(), 6, order.data(), &all, 1, ordinal_nocase);
    order.resize(shown);
    // b and m both at 5 in name order, then z; the failed videos last, newest first.
    EXPECT_EQ(order, (std::vector<int32_t>{3, 2, 0, 1, 5}));
    // Placing the known video c.mp4 (time 7): by name between b and m, by date first.
    items[4].preview_state = 1;
    order = {3, 2, 0, 5, 1};
    // By name "c.mp4" goes after "b.jpg" and before "m.mp4", so position 1. By date its 7 is the
    // newest of the non-failed items, so position 0.
    EXPECT_EQ(thumbs_order_insert_position(items.data(), order.data(), 5, 4, 0, ordinal_nocase), 1);
    EXPECT_EQ(thumbs_order_insert_position(items.data(), order.data(), 5, 4, 1, ordinal_nocase), 0);
    items[4].preview_state = -1;  // failed: after "0.mkv" and "a.mp4"
    // Failed, it goes after the failed 0.mkv and a.mp4, because "c" sorts after both; that is
    // position 5, the end.
    EXPECT_EQ(thumbs_order_insert_position(items.data(), order.data(), 5, 4, 0, ordinal_nocase), 5);
    std::vector<int32_t> none = {3, 2, 0};
    // With no failed video in the list the answer is the count, 3.
    EXPECT_EQ(thumbs_first_failed_video(items.data(), none.data(), 3), 3);
}

// A null or empty word matches any text. The pair "aab"/"ab" checks that a partial match at the
// first 'a' does not hide the real one.
TEST(ThumbScanRules, SearchWordsMatchTheNameIgnoringCase)
{
    struct Contains {
        const wchar_t* text;
        const wchar_t* word;
        bool found;
    } rows[] = {
        {L"Holiday.JPG", L"day.j", true}, {L"Holiday.JPG", L"", true},     {L"Holiday.JPG", nullptr, true},
        {L"", L"a", false},               {L"abc", L"abcd", false},        {L"aab", L"ab", true},
        {L"\u00C4pfel", L"\u00E4pf", true},   // umlauts fold the same in every locale
        {L"Stra\u00DFe", L"STRASSE", false},  // per unit: no ß to SS
        {L"\u00C9t\u00E9", L"\u00E9T\u00C9", true},
    };
    for (const Contains& r : rows)
        EXPECT_EQ(thumbs_contains_text(r.text, r.word), r.found) << (r.word ? r.word : L"(null)");

    // Spaces, tabs, CR and LF separate words. A 300-unit run longer than the word limit comes out
    // as 255 + 45 units.
    std::wstring long_word(300, L'x');
    const wchar_t* cursor = L"  one\ttwo\r\n";
    wchar_t word[THUMBS_SEARCH_WORD_MAX + 1];
    std::vector<std::wstring> words;
    while (thumbs_next_search_word(&cursor, word))
        words.push_back(word);
    EXPECT_EQ(words, (std::vector<std::wstring>{L"one", L"two"}));
    cursor = long_word.c_str();
    words.clear();
    while (thumbs_next_search_word(&cursor, word))
        words.push_back(word);
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words[0].size(), 255u);
    EXPECT_EQ(words[1].size(), 45u);

    // Every word must occur in the file name alone, in any order. A search of blanks matches
    // everything, and "25" is not found in "Strand 2024.jpg".
    struct Search {
        const wchar_t* path;
        const wchar_t* search;
        bool shown;
    } searches[] = {
        {L"C:\\Urlaub\\Strand 2024.jpg", L"strand 24", true},
        {L"C:\\Urlaub\\Strand 2024.jpg", L"urlaub", false},  // the folder is not searched
        {L"C:\\Urlaub\\Strand 2024.jpg", L"  ", true},
        {L"C:\\Urlaub\\Strand 2024.jpg", L"strand 25", false},
        {L"C:\\x\\IMG_0001.JPG", L"img_ .jpg 0001", true},
    };
    for (const Search& s : searches)
        EXPECT_EQ(thumbs_name_matches_search(s.path, s.search), s.shown) << s.path << " / " << s.search;
}

// Counts how often the filter calls each catalog hook.
struct Catalog {
    int tag_calls = 0;
    int search_calls = 0;
};
// Only row 1 carries tag 7.
bool has_tag(void* c, int32_t row, int32_t tag)
{
    ++static_cast<Catalog*>(c)->tag_calls;
    return row == 1 && tag == 7;
}
// Row 1's tags read "sunset", so any word of that matches only there.
bool tag_search(void* c, int32_t row, const wchar_t*, const wchar_t* search)
{
    ++static_cast<Catalog*>(c)->search_calls;
    return row == 1 && thumbs_contains_text(L"sunset", search);
}

TEST(ThumbScanRules, FilterHonoursVideosAlbumsAndCatalogSearch)
{
    Catalog cat;
    ThumbItem photo = {}, tagged = {}, video = {};
    photo.path = const_cast<wchar_t*>(L"C:\\p\\beach.jpg");
    photo.catalog_row = -1;
    tagged.path = const_cast<wchar_t*>(L"C:\\p\\dsc1.jpg");
    tagged.catalog_row = 1;
    video.path = const_cast<wchar_t*>(L"C:\\p\\beach.mp4");
    video.catalog_row = -1;
    video.video = 1;

    // show_videos 1 and album -1 show everything, so only the search word "beach" filters, and
    // both beach files match it by name.
    ThumbFilter f = {1, -1, L"beach", &cat, has_tag, tag_search};
    EXPECT_TRUE(thumbs_item_matches_filter(&photo, &f));  // no row: by name alone
    EXPECT_TRUE(thumbs_item_matches_filter(&video, &f));
    f.show_videos = 0;
    EXPECT_FALSE(thumbs_item_matches_filter(&video, &f));
    // "sun" is not in "dsc1.jpg", so the tagged item passes through tag_search alone; photo has no
    // catalog row and its name lacks "sun".
    f.search = L"sun";
    EXPECT_TRUE(thumbs_item_matches_filter(&tagged, &f));  // through its tags
    EXPECT_EQ(cat.search_calls, 1);
    EXPECT_FALSE(thumbs_item_matches_filter(&photo, &f));
    f.search = nullptr;
    // With the album set to 7, only the item whose row has tag 7 passes.
    f.album_id = 7;
    EXPECT_TRUE(thumbs_item_matches_filter(&tagged, &f));
    EXPECT_FALSE(thumbs_item_matches_filter(&photo, &f));  // no catalog row
    // Without the tag hook, the album filter lets nothing through.
    f.entry_has_tag = nullptr;  // the catalog is not open
    EXPECT_FALSE(thumbs_item_matches_filter(&tagged, &f));
}

TEST(ThumbScanRules, FreeingAListReleasesEveryText)
{
    ScanFile* files = static_cast<ScanFile*>(std::calloc(3, sizeof(ScanFile)));
    ASSERT_NE(files, nullptr);
    for (int i = 0; i < 3; ++i) {
        files[i].display_name = dup(L"n");
        files[i].path = dup(L"C:\\n");
    }
    thumbs_free_file_list(files, 3);  // the sanitizer lane reports a leak otherwise
    // A null list with count 0 is accepted.
    thumbs_free_file_list(nullptr, 0);
}

}  // namespace

namespace {

// A clock that moves step ms on every reading, plus the insertion numbers the take handed out.
struct TakeWorld {
    uint32_t clock = 0;
    uint32_t step = 0;  // ms per clock reading
    std::vector<int32_t> inserted;
};
uint32_t take_clock(void* c)
{
    TakeWorld* w = static_cast<TakeWorld*>(c);
    w->clock += w->step;
    return w->clock;
}
bool take_is_video(void*, const wchar_t* path) { return std::wcsstr(path, L".mp4") != nullptr; }
// Any path containing '7' gets catalog row 7 (f7.jpg, but also f17.jpg and others).
int32_t take_row(void*, const wchar_t* path) { return std::wcsstr(path, L"7") ? 7 : -1; }
// Returns the index the item got in the fake list.
int32_t take_insert(void* c, const ThumbItem*, int32_t number)
{
    TakeWorld* w = static_cast<TakeWorld*>(c);
    w->inserted.push_back(number);
    return static_cast<int32_t>(w->inserted.size()) - 1;
}

struct TakeCase {
    int32_t total;
    uint32_t ms_per_reading;
    std::vector<int32_t> per_tick;  // entries taken per tick
    int32_t shown;                  // videos (every tenth) wait at most 2048 files
};

TEST(ThumbScanRules, TakingTheResultIsCappedPerTickAndByTime)
{
    // Files whose index is a multiple of ten are videos. 300 files: 128 + 128 + 44 taken, with 30
    // videos waiting, so 270 shown. 5 files: f0 waits, so 4 shown.
    const TakeCase cases[] = {
        {300, 0, {128, 128, 44}, 270},
        {5, 0, {5}, 5 - 1},
        {10, 3, {3, 3, 3, 1}, 9},          // readings 3, 6 ms go on; 9 ms stops the tick
        {3000, 0, {128}, 128},             // above 2048 the videos are listed at once (first tick only checked)
    };
    for (const TakeCase& c : cases) {
        ScanFile* files = static_cast<ScanFile*>(std::calloc(static_cast<size_t>(c.total), sizeof(ScanFile)));
        ASSERT_NE(files, nullptr);
        for (int32_t i = 0; i < c.total; ++i) {
            const std::wstring name = L"f" + std::to_wstring(i) + (i % 10 == 0 ? L".mp4" : L".jpg");
            files[i].display_name = dup(name.c_str());
            files[i].path = dup((L"C:\\p\\" + name).c_str());
            files[i].write_time = 100u + i;
        }
        std::vector<ThumbItem> items(static_cast<size_t>(c.total));
        ThumbScanHandOver h = {files, c.total, 0, 0, 1};
        TakeWorld world;
        world.step = c.ms_per_reading;
        ThumbTakeHooks hooks = {&world, take_clock, take_row, take_is_video, take_insert};
        ThumbFilter all = {1, -1, nullptr, nullptr, nullptr, nullptr};
        int32_t shown = 0;
        for (size_t tick = 0; tick < c.per_tick.size(); ++tick) {
            const int32_t before = h.consumed;
            // A slice reports finished exactly when every entry has been consumed.
            const bool finished = thumbs_take_scan_slice(&h, items.data(), &hooks, &all, &shown);
            EXPECT_EQ(h.consumed - before, c.per_tick[tick]) << c.total << " tick " << tick;
            EXPECT_EQ(finished, h.consumed == c.total);
        }
        if (c.total <= 2048)
            EXPECT_EQ(shown, c.shown) << c.total;
        else
            EXPECT_EQ(shown, 128);
        // Moved, not copied: the result holds no texts any more.
        EXPECT_EQ(files[0].path, nullptr);
        EXPECT_EQ(items[0].display_name, std::wstring(L"f0.mp4"));
        EXPECT_EQ(items[0].video, 1);
        // List position 0 means it was listed at once above 2048 files; -1 means it still waits
        // for its preview.
        EXPECT_EQ(items[0].list_position, c.total > 2048 ? 0 : -1);
        if (h.consumed > 7) {
            // "f7.jpg" contains '7', so it gets row 7, and its time is 100 + 7.
            EXPECT_EQ(items[7].catalog_row, 7);
            EXPECT_EQ(items[7].write_time, 107u);
        }
        // The consumed texts now belong to the items. thumbs_free_file_list releases the entries
        // not yet taken, as in the 3000-file case.
        for (int32_t i = 0; i < h.consumed; ++i) {
            std::free(items[static_cast<size_t>(i)].path);
            std::free(items[static_cast<size_t>(i)].display_name);
        }
        thumbs_free_file_list(files, static_cast<size_t>(c.total));
    }
}

}  // namespace

namespace {

// Only the same folder, compared case-blind, in folder mode, with no scan running and items
// listed, leaves the album. Every other row, even two empty folders, starts a scan.
TEST(ThumbScanRules, ChoosingTheShownFolderAgainOnlyLeavesTheAlbum)
{
    struct Row {
        int folder_mode, scanning;
        int32_t items;
        const wchar_t* shown;
        const wchar_t* chosen;
        ThumbSelectAction action;
    } rows[] = {
        {1, 0, 5, L"C:\\Pics", L"c:\\PICS", THUMBS_SELECT_LEAVE_ALBUM},
        {1, 0, 5, L"C:\\Pics", L"C:\\Pics2", THUMBS_SELECT_SCAN},
        {1, 1, 5, L"C:\\Pics", L"C:\\Pics", THUMBS_SELECT_SCAN},  // a scan runs: start again
        {1, 0, 0, L"C:\\Pics", L"C:\\Pics", THUMBS_SELECT_SCAN},  // nothing listed yet
        {0, 0, 5, L"C:\\Pics", L"C:\\Pics", THUMBS_SELECT_SCAN},  // album mode
        {1, 0, 5, L"", L"", THUMBS_SELECT_SCAN},
    };
    for (const Row& r : rows)
        EXPECT_EQ(thumbs_select_folder_action(r.folder_mode, r.scanning, r.items, r.shown, r.chosen, ordinal_nocase),
                  r.action)
            << r.shown << " / " << r.chosen;
}

}  // namespace
