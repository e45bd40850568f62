/*
 * Holds the platform-independent rules of the folder browser. Paths and search patterns are joined
 * under length limits, and display names are derived. The scan list is sorted by name or by date,
 * and the browser's shown order is built and searched with the same comparison. Search words are
 * matched against file names, and items are filtered by video, album and search.
 * thumbs_take_scan_slice moves a finished scan's files into items in time-limited ticks.
 */
#include "thumbs/thumbs_scan_rules.h"

#include <algorithm>
#include <cstdlib>
#include <cwchar>

#include "core/text_chars.h"
#include "decode/supported_extensions.h"
#include "video/video_extension.h"

namespace {

bool is_separator(wchar_t ch) { return ch == L'\\' || ch == L'/'; }

bool is_space(wchar_t ch)
{
    return ch == L' ' || ch == L'\t' || ch == L'\r' || ch == L'\n' || ch == L'\v' || ch == L'\f';
}

// `limit` bounds the joined length without the terminator and `capacity` bounds the buffer. For
// example, "C:\pics" (7) + '\' + "a.jpg" (5) gives 13 units and needs a capacity of at least 14.
bool join(const wchar_t* folder, const wchar_t* name, wchar_t* out, size_t capacity, size_t limit)
{
    if (!folder || !name || !out)
        return false;
    const size_t a = std::wcslen(folder), b = std::wcslen(name);
    // An empty folder gets no separator, so the result is just name.
    const bool slash = a > 0 && !is_separator(folder[a - 1]);
    const size_t total = a + (slash ? 1 : 0) + b;
    if (total > limit || total + 1 > capacity)
        return false;
    std::wmemcpy(out, folder, a);
    size_t at = a;
    if (slash)
        out[at++] = L'\\';
    std::wmemcpy(out + at, name, b);
    out[total] = 0;
    return true;
}

// Only '\' separates here, unlike thumbs_display_name, which also accepts '/'.
const wchar_t* file_name_of(const wchar_t* path)
{
    const wchar_t* name = path;
    for (const wchar_t* p = path; *p; ++p) {
        if (*p == L'\\')
            name = p + 1;
    }
    return name;
}

// Reduces any comparator result to -1, 0 or 1, so comparators with different magnitudes combine
// consistently.
int sign(int value) { return (value > 0) - (value < 0); }

}  // namespace

bool thumbs_is_supported_file(const wchar_t* path)
{
    return path && (video_has_video_extension(path) || viewer_is_supported_ext(path));
}

bool thumbs_join_path(const wchar_t* folder, const wchar_t* name, wchar_t* out, size_t capacity)
{
    return join(folder, name, out, capacity, THUMBS_PATH_MAX);
}

bool thumbs_search_pattern_path(const wchar_t* folder, wchar_t* out, size_t capacity)
{
    return join(folder, L"*", out, capacity, THUMBS_PATTERN_MAX);
}

const wchar_t* thumbs_display_name(const wchar_t* path, size_t folder_length, int include_subfolders)
{
    // A path shorter than the folder length cannot lie below the folder, so it falls back to the
    // last-segment name.
    if (!include_subfolders || std::wcslen(path) < folder_length) {
        const wchar_t* name = path;
        for (const wchar_t* p = path; *p; ++p) {
            if (is_separator(*p))
                name = p + 1;
        }
        return name;
    }
    // For folder "C:\pics" (length 7) and path "C:\pics\trip\a.jpg", rest starts at "\trip\a.jpg"
    // and the loop below skips the separator, giving "trip\a.jpg".
    const wchar_t* rest = path + folder_length;
    while (is_separator(*rest))
        ++rest;
    return rest;
}

// Display names, then full paths, both ignoring case; paths equal ignoring
// case (a.jpg and A.jpg on a case-sensitive drive) exactly, so the order
// never depends on the sort algorithm.
static int compare_name_keys(const wchar_t* name_a, const wchar_t* path_a, const wchar_t* name_b, const wchar_t* path_b,
                      ThumbNameCompare compare)
{
    // Null texts compare as empty, so missing names sort first instead of being dereferenced.
    int c = sign(compare(name_a ? name_a : L"", name_b ? name_b : L""));
    if (!c)
        c = sign(compare(path_a ? path_a : L"", path_b ? path_b : L""));
    if (!c)
        c = sign(std::wcscmp(path_a ? path_a : L"", path_b ? path_b : L""));
    return c;
}

int thumbs_compare_names(const ScanFile* a, const ScanFile* b, ThumbNameCompare compare)
{
    return compare_name_keys(a->display_name, a->path, b->display_name, b->path, compare);
}

int thumbs_compare_newest_first(const ScanFile* a, const ScanFile* b, ThumbNameCompare compare)
{
    // A larger tick count means a later write time, and it sorts first.
    if (a->write_time != b->write_time)
        return a->write_time > b->write_time ? -1 : 1;
    return thumbs_compare_names(a, b, compare);
}

void thumbs_sort_scan_files(ScanFile* files, size_t count, int by_date, ThumbNameCompare compare)
{
    if (count < 2)
        return;
    // std::sort is not stable; the comparators give a total order on distinct paths, so the result
    // is still deterministic.
    std::sort(files, files + count, [=](const ScanFile& a, const ScanFile& b) {
        return (by_date ? thumbs_compare_newest_first(&a, &b, compare) : thumbs_compare_names(&a, &b, compare)) < 0;
    });
}

void thumbs_free_file_list(ScanFile* files, size_t count)
{
    if (!files)
        return;
    for (size_t i = 0; i < count; ++i) {
        std::free(files[i].display_name);
        std::free(files[i].path);
    }
    std::free(files);
}

int thumbs_compare_time_then_name(const ThumbItem* a, const ThumbItem* b, int by_date, ThumbNameCompare compare)
{
    // Only videos whose preview failed (state -1) are moved to the end; every other item keeps the
    // normal order.
    const bool a_failed = a->video && a->preview_state < 0, b_failed = b->video && b->preview_state < 0;
    if (a_failed != b_failed)
        return a_failed ? 1 : -1;
    if (by_date && a->write_time != b->write_time)
        return a->write_time > b->write_time ? -1 : 1;
    return compare_name_keys(a->display_name, a->path, b->display_name, b->path, compare);
}

bool thumbs_contains_text(const wchar_t* text, const wchar_t* word)
{
    // An empty word matches anything, even a null text.
    if (!word || !*word)
        return true;
    if (!text)
        return false;
    // Tries each start position in turn and compares case-folded units until the word ends (a
    // match) or a unit differs.
    for (const wchar_t* start = text; *start; ++start) {
        size_t i = 0;
        while (word[i] && start[i] && text_towlower(start[i]) == text_towlower(word[i]))
            ++i;
        if (!word[i])
            return true;
    }
    return false;
}

bool thumbs_next_search_word(const wchar_t** cursor, wchar_t word[THUMBS_SEARCH_WORD_MAX + 1])
{
    const wchar_t* p = *cursor;
    if (!p)
        return false;
    // Leading white space is skipped, so a search made only of blanks yields no word.
    while (*p && is_space(*p))
        ++p;
    size_t length = 0;
    // A run longer than 255 units is cut here; the next call continues inside the same run.
    while (*p && !is_space(*p) && length < THUMBS_SEARCH_WORD_MAX)
        word[length++] = *p++;
    word[length] = 0;
    *cursor = p;
    return length > 0;
}

bool thumbs_name_matches_search(const wchar_t* path, const wchar_t* search)
{
    const wchar_t* name = file_name_of(path ? path : L"");
    wchar_t word[THUMBS_SEARCH_WORD_MAX + 1];
    const wchar_t* cursor = search;
    // Every word must occur somewhere in the name, in any order; a single miss rejects the file.
    while (thumbs_next_search_word(&cursor, word)) {
        if (!thumbs_contains_text(name, word))
            return false;
    }
    return true;
}

bool thumbs_item_matches_filter(const ThumbItem* item, const ThumbFilter* filter)
{
    if (item->video && !filter->show_videos)
        return false;
    // An album filter needs both a catalog row and the tag function; without either, the item is
    // hidden.
    if (filter->album_id >= 0) {
        if (item->catalog_row < 0 || !filter->entry_has_tag ||
            !filter->entry_has_tag(filter->context, item->catalog_row, filter->album_id))
            return false;
    }
    if (!filter->search || !*filter->search)
        return true;
    // Catalogued items are searched through the catalog (names and tags); the others are searched
    // by file name only.
    if (item->catalog_row >= 0 && filter->entry_matches_search)
        return filter->entry_matches_search(filter->context, item->catalog_row, item->path, filter->search);
    return thumbs_name_matches_search(item->path, filter->search);
}

int32_t thumbs_build_order(const ThumbItem* items, int32_t count, int32_t* order, const ThumbFilter* filter,
                           int by_date, ThumbNameCompare compare)
{
    int32_t shown = 0;
    for (int32_t i = 0; i < count; ++i) {
        const ThumbItem* item = &items[i];
        // In lists of at most 2048 items, videos with an unknown preview state stay out of the
        // order.
        if (item->video && item->preview_state == 0 && count <= THUMBS_LIST_VIEW_MAX)
            continue;
        if (thumbs_item_matches_filter(item, filter))
            order[shown++] = i;
    }
    std::sort(order, order + shown, [=](int32_t a, int32_t b) {
        const int c = thumbs_compare_time_then_name(&items[a], &items[b], by_date, compare);
        // Equal items fall back to their index, which gives std::sort a strict order.
        return c != 0 ? c < 0 : a < b;
    });
    return shown;
}

int32_t thumbs_order_insert_position(const ThumbItem* items, const int32_t* order, int32_t shown, int32_t item,
                                     int by_date, ThumbNameCompare compare)
{
    // Upper-bound search: the item goes after any entries that compare equal to it, so repeated
    // inserts keep arrival order among ties.
    int32_t lo = 0, hi = shown;
    while (lo < hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        if (thumbs_compare_time_then_name(&items[order[mid]], &items[item], by_date, compare) <= 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

int32_t thumbs_first_failed_video(const ThumbItem* items, const int32_t* order, int32_t shown)
{
    // Partition-point search; it relies on failed videos being sorted last, as
    // thumbs_compare_time_then_name does.
    int32_t lo = 0, hi = shown;
    while (lo < hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        const ThumbItem* it = &items[order[mid]];
        if (it->video && it->preview_state < 0)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

bool thumbs_take_scan_slice(ThumbScanHandOver* hand_over, ThumbItem* items, const ThumbTakeHooks* hooks,
                            const ThumbFilter* filter, int32_t* shown)
{
    const uint32_t start = hooks->now_ms(hooks->context);
    for (int32_t taken = 0; taken < THUMBS_TAKE_PER_TICK && hand_over->consumed < hand_over->total; ++taken) {
        // The budget is tested only after the first entry, so every tick takes at least one.
        // Unsigned subtraction keeps the elapsed time right across a clock wrap.
        if (taken > 0 && hooks->now_ms(hooks->context) - start >= static_cast<uint32_t>(THUMBS_TAKE_BUDGET_MS))
            break;
        const int32_t number = hand_over->consumed++;
        ScanFile* file = &hand_over->files[number];
        ThumbItem* item = &items[number];
        *item = ThumbItem{};
        item->path = file->path;
        item->display_name = file->display_name;
        // Nulling the moved pointers lets thumbs_free_file_list free the rest of the hand-over
        // later without freeing these texts.
        file->path = nullptr;
        file->display_name = nullptr;
        item->write_time = file->write_time;
        item->list_position = -1;
        item->catalog_row = hooks->catalog_row ? hooks->catalog_row(hooks->context, item->path) : -1;
        item->video = hooks->is_video && hooks->is_video(hooks->context, item->path) ? 1 : 0;
        // In lists of at most 2048 items, videos are stored but not inserted here.
        if ((!item->video || hand_over->total > THUMBS_LIST_VIEW_MAX) && thumbs_item_matches_filter(item, filter)) {
            item->list_position = hooks->insert(hooks->context, item, number);
            if (item->list_position >= 0)
                ++*shown;
        }
    }
    // True once every entry has been consumed; earlier ticks return false.
    return hand_over->consumed >= hand_over->total;
}

ThumbSelectAction thumbs_select_folder_action(int folder_mode, int scanning, int32_t item_count,
                                              const wchar_t* shown_folder, const wchar_t* folder,
                                              ThumbNameCompare compare)
{
    // Both folders must be non-null and the shown folder non-empty; otherwise a scan is started.
    if (folder_mode && !scanning && item_count > 0 && shown_folder && folder && *shown_folder &&
        compare(shown_folder, folder) == 0)
        return THUMBS_SELECT_LEAVE_ALBUM;
    return THUMBS_SELECT_SCAN;
}
