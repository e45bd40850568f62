// The shown image's folder as a sorted list of supported files, built afresh
// for every question (position in the status bar, previous/next step).
//
// The list logic is platform-free; the folder listing itself is in
// thumbs_current_folder_position (thumbs/folder_position.h).
#pragma once

#include <cstddef>
#include <cstdint>

struct FolderFileEntry {
    wchar_t* name;        // file name without folder, heap copy
    uint64_t write_time;  // last-write time as the listing reports it (FILETIME ticks)
};

struct FolderFileList {
    FolderFileEntry* entries;
    size_t count;
    size_t capacity;  // 256 at the first entry, doubled when full
};

// Adds a copy of `name`. False when memory runs out (the list stays valid).
bool folder_list_add(FolderFileList* list, const wchar_t* name, uint64_t write_time);

// Frees every name and the array; the list becomes empty. Null is fine.
void folder_list_free(FolderFileList* list);

// Ordinal name comparison ignoring case (CompareStringOrdinal on Windows).
typedef int (*FolderNameCompare)(const wchar_t* a, const wchar_t* b);

// Sorts by name, or newest first with names breaking ties when `by_date`.
// Names equal ignoring case (a.jpg and A.jpg in a case-sensitive folder)
// are ordered by an exact ordinal comparison so the order never depends on
// the sort algorithm.
void folder_list_sort(FolderFileList* list, int by_date, FolderNameCompare compare_nocase);

// Index of `name` in the list: the exact (case-sensitive) match when there is
// one, else the first entry equal ignoring case; -1 when absent. Preferring
// the exact name keeps stepping through a.jpg and A.jpg from getting stuck.
long folder_list_find(const FolderFileList* list, const wchar_t* name, FolderNameCompare compare_nocase);

// Neighbour index for a step: direction < 0 previous, otherwise next,
// wrapping around at both ends.
size_t folder_list_neighbour(size_t index, size_t count, int direction);
