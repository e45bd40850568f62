// The folder scan's rules without Win32: which files are listed, how paths
// and display names are made, the three sort orders of the browser, the
// search-word test and the filter of the shown list. The platform's ordinal
// comparison that ignores case (CompareStringOrdinal on Windows) comes in as
// a function, so the order is the same in every build.
//
//   thumbs_sort_scan_files(files, count, by_date, compare);            // the scan thread
//   int32_t shown = thumbs_build_order(items, count, order, &filter, by_date, compare);
//   if (thumbs_contains_text(L"Holiday.JPG", L"day.j")) ...            // true
#pragma once

#include <cstddef>
#include <cstdint>

enum : int32_t {
    THUMBS_SCAN_MAX_FILES = 100000,
    THUMBS_SCAN_MAX_DEPTH = 64,      // folders this many levels below the scanned one are still listed
    THUMBS_SCAN_FIRST_CAPACITY = 128,
    THUMBS_PATH_MAX = 32767,         // units of a joined path, terminator not counted
    THUMBS_PATTERN_MAX = 32765,
    THUMBS_SEARCH_WORD_MAX = 255,
    THUMBS_LIST_VIEW_MAX = 2048,     // above this the grid shows the items
};

// One listed file. Both texts are heap copies (free with std::free).
struct ScanFile {
    wchar_t* display_name;  // file name, or with sub-folders the path below the scanned folder
    wchar_t* path;
    uint64_t write_time;    // FILETIME ticks from the listing
};

// One file of the browser's list.
struct ThumbItem {
    wchar_t* path;          // heap; also the list item's parameter
    wchar_t* display_name;  // heap
    uint8_t* dib;           // device-independent thumbnail copy (compact and 256-colour modes), or null
    int32_t image_index;    // 0: the grey placeholder
    int32_t list_position;  // -1: not shown
    int32_t selected;
    int32_t video;
    int32_t preview_state;  // 0 unknown, 1 made, -1 failed (videos)
    int32_t catalog_row;    // -1 none
    uint64_t write_time;
};

// <0, 0, >0 as a is ordered before, with or after b; ordinal, case ignored.
typedef int (*ThumbNameCompare)(const wchar_t* a, const wchar_t* b);

// A video (video_has_video_extension) or a name whose extension is in the
// viewer's 56-entry table.
bool thumbs_is_supported_file(const wchar_t* path);

// folder + one '\' + name (no '\' added when the folder ends with '\' or
// '/'). False when the result would exceed 32767 units or capacity.
bool thumbs_join_path(const wchar_t* folder, const wchar_t* name, wchar_t* out, size_t capacity);
// folder joined with "*" by the same rule, at most 32765 units.
bool thumbs_search_pattern_path(const wchar_t* folder, wchar_t* out, size_t capacity);
// The display name of a listed file: its name (after the last '\' or '/'),
// or with sub-folders the part after the scanned folder's `folder_length`
// units without leading separators. Points into path.
const wchar_t* thumbs_display_name(const wchar_t* path, size_t folder_length, int include_subfolders);

// Display names, ties by full paths (both through compare), paths equal
// ignoring case exactly.
int thumbs_compare_names(const ScanFile* a, const ScanFile* b, ThumbNameCompare compare);
// The later last-write time first, ties as thumbs_compare_names.
int thumbs_compare_newest_first(const ScanFile* a, const ScanFile* b, ThumbNameCompare compare);
// Sorts by date (newest first) or by name.
void thumbs_sort_scan_files(ScanFile* files, size_t count, int by_date, ThumbNameCompare compare);
// Frees every text and the array. Null is fine.
void thumbs_free_file_list(ScanFile* files, size_t count);

// The shown order: videos whose preview failed after everything else; then
// with by_date the later time first; then display names and full paths.
int thumbs_compare_time_then_name(const ThumbItem* a, const ThumbItem* b, int by_date, ThumbNameCompare compare);

// Case-insensitive substring test, towlower per UTF-16 unit (the umlauts
// fold the same in every locale); an empty or null word matches.
bool thumbs_contains_text(const wchar_t* text, const wchar_t* word);
// The next search word from *cursor (split at white space; a longer run is
// cut into words of 255 units). False when no word is left.
bool thumbs_next_search_word(const wchar_t** cursor, wchar_t word[THUMBS_SEARCH_WORD_MAX + 1]);
// Every word of search occurs in the file's name (after the last '\');
// an empty search matches.
bool thumbs_name_matches_search(const wchar_t* path, const wchar_t* search);

// The browser's filter. Catalog questions go through the functions, which
// run under the catalog lock; null functions mean no open catalog.
struct ThumbFilter {
    int32_t show_videos;
    int32_t album_id;        // -1: folder mode
    const wchar_t* search;   // null or empty: no search
    void* context;
    bool (*entry_has_tag)(void* context, int32_t catalog_row, int32_t tag_id);
    // Every search word in the file's name or one of its tag names.
    bool (*entry_matches_search)(void* context, int32_t catalog_row, const wchar_t* path, const wchar_t* search);
};
bool thumbs_item_matches_filter(const ThumbItem* item, const ThumbFilter* filter);

// Fills order with the items that pass the filter (leaving out videos with
// an unknown preview state while there are at most 2048 items), sorted by
// thumbs_compare_time_then_name. Returns how many.
int32_t thumbs_build_order(const ThumbItem* items, int32_t count, int32_t* order, const ThumbFilter* filter,
                           int by_date, ThumbNameCompare compare);
// Where item `item` belongs in the sorted order[0..shown) (binary search:
// the first position whose item sorts after it).
int32_t thumbs_order_insert_position(const ThumbItem* items, const int32_t* order, int32_t shown, int32_t item,
                                     int by_date, ThumbNameCompare compare);
// The first position of order[0..shown) holding a failed video (they sort
// last), or shown when there is none.
int32_t thumbs_first_failed_video(const ThumbItem* items, const int32_t* order, int32_t shown);

// --- taking a finished scan into the browser's items -------------------

// The result being taken, owned by the UI thread: files moved out of the
// job (thumbs_scan_take_result), consumed front to back.
struct ThumbScanHandOver {
    ScanFile* files;
    int32_t total;
    int32_t consumed;
    int32_t error;
    int32_t generation;
};

struct ThumbTakeHooks {
    void* context;
    uint32_t (*now_ms)(void* context);                            // a millisecond clock
    int32_t (*catalog_row)(void* context, const wchar_t* path);   // -1 none
    bool (*is_video)(void* context, const wchar_t* path);
    // Appends the item to the list control (text, parameter = path, image
    // 0, no group): its position, or -1.
    int32_t (*insert)(void* context, const ThumbItem* item, int32_t item_number);
};

enum : int32_t { THUMBS_TAKE_PER_TICK = 128, THUMBS_TAKE_BUDGET_MS = 7 };

// One tick of the hand-over: at most 128 entries, none started after 7 ms.
// Each becomes items[consumed] (path and display name moved from its
// ScanFile, catalog row, write time, video flag, position -1); one that is
// not a video, or any when there are more than 2048, and that passes the
// filter is appended to the list and *shown counts it. True when every
// entry is taken.
bool thumbs_take_scan_slice(ThumbScanHandOver* hand_over, ThumbItem* items, const ThumbTakeHooks* hooks,
                            const ThumbFilter* filter, int32_t* shown);

// --- choosing a folder in the tree ---------------------------------------

enum ThumbSelectAction {
    THUMBS_SELECT_SCAN,         // thumbs_start_search(folder, without sub-folders)
    THUMBS_SELECT_LEAVE_ALBUM,  // same folder shown: album id -1, path label reset, rebuild
};
// In folder mode, with no scan running and items present, the folder shown
// (compared ignoring case) only leaves an album filter; anything else scans.
ThumbSelectAction thumbs_select_folder_action(int folder_mode, int scanning, int32_t item_count,
                                              const wchar_t* shown_folder, const wchar_t* folder,
                                              ThumbNameCompare compare);
