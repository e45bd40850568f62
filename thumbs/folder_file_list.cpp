/*
 * Keeps a growable array of heap-copied file names with their write times, sorts it, finds a name
 * in it and steps between neighbours. folder_list_add owns every name copy until folder_list_free
 * releases them; sorting and finding take the case-insensitive comparison from the caller and fall
 * back to compare_exact for a total order.
 */
#include "thumbs/folder_file_list.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <new>

namespace {

// Compares UTF-16 code units as unsigned values; a name that is a prefix of the other sorts first
// because its terminator 0 is below any unit.
int compare_exact(const wchar_t* a, const wchar_t* b)
{
    for (;; ++a, ++b) {
        if (*a != *b)
            return static_cast<uint32_t>(*a) < static_cast<uint32_t>(*b) ? -1 : 1;
        if (!*a)
            return 0;
    }
}

}  // namespace

bool folder_list_add(FolderFileList* list, const wchar_t* name, uint64_t write_time)
{
    if (list->count == list->capacity) {
        const size_t capacity = list->capacity ? list->capacity * 2 : 256;
        // Refuses a doubled capacity whose byte size would overflow size_t.
        if (capacity > SIZE_MAX / sizeof(FolderFileEntry))
            return false;
        // When realloc fails the old array stays in place, so the list remains usable.
        void* grown = std::realloc(list->entries, capacity * sizeof(FolderFileEntry));
        if (!grown)
            return false;
        list->entries = static_cast<FolderFileEntry*>(grown);
        list->capacity = capacity;
    }
    const size_t length = std::wcslen(name);
    wchar_t* copy = static_cast<wchar_t*>(std::malloc((length + 1) * sizeof(wchar_t)));
    if (!copy)
        return false;
    std::memcpy(copy, name, (length + 1) * sizeof(wchar_t));
    list->entries[list->count++] = FolderFileEntry{copy, write_time};
    return true;
}

void folder_list_free(FolderFileList* list)
{
    if (!list)
        return;
    for (size_t i = 0; i < list->count; ++i)
        std::free(list->entries[i].name);
    std::free(list->entries);
    list->entries = nullptr;
    list->count = 0;
    list->capacity = 0;
}

void folder_list_sort(FolderFileList* list, int by_date, FolderNameCompare compare_nocase)
{
    if (!list->count)
        return;
    std::sort(list->entries, list->entries + list->count, [&](const FolderFileEntry& a, const FolderFileEntry& b) {
        // Equal times fall through to the name keys, which keeps the comparator a strict weak
        // ordering.
        if (by_date && a.write_time != b.write_time)
            return a.write_time > b.write_time;  // newest first
        const int by_name = compare_nocase(a.name, b.name);
        if (by_name != 0)
            return by_name < 0;
        return compare_exact(a.name, b.name) < 0;
    });
}

long folder_list_find(const FolderFileList* list, const wchar_t* name, FolderNameCompare compare_nocase)
{
    long first_nocase = -1;
    for (size_t i = 0; i < list->count; ++i) {
        if (compare_exact(list->entries[i].name, name) == 0)
            return static_cast<long>(i);
        // Scanning goes on after a case-insensitive hit because a later exact match wins.
        if (first_nocase < 0 && compare_nocase(list->entries[i].name, name) == 0)
            first_nocase = static_cast<long>(i);
    }
    return first_nocase;
}

size_t folder_list_neighbour(size_t index, size_t count, int direction)
{
    if (count == 0)
        return 0;
    // Adding count - 1 rather than subtracting 1 keeps the unsigned index from wrapping below
    // zero: with count 5, index 0 steps back to 4 and index 4 forward to 0.
    return direction < 0 ? (index + count - 1) % count : (index + 1) % count;
}
