// Position of the viewer's current file in its folder, and its neighbours.
#pragma once
#include <windows.h>

#include "thumbs/folder_file_list.h"

// Lists the folder of the viewer's current path afresh (supported extensions
// only, sub-folders never), sorts it like the thumbnail browser (by name, or
// newest first when `ThumbnailSortDate` is set) and finds the current file.
//  - direction: -1 previous, 0 none (only position and count), other: next;
//  - position: 1-based index of the current file, 0 when absent or on failure;
//  - count: number of files, 0 when the list could not be built;
//  - neighbour (may be null, FILE_PATH_CAPACITY units): folder + neighbour name.
// True only when a neighbour path was written. The caller opens it when it
// differs from the current path; compare exactly (case-sensitively): on a
// case-sensitive drive a.jpg and A.jpg are two files.
bool thumbs_current_folder_position(wchar_t* neighbour, int direction, int* position, int* count);

// The supported files of `folder` (with its trailing separator, at most
// 32765 units) in the order the steps above walk them; the caller frees the
// list with folder_list_free. False when the folder cannot be listed.
bool thumbs_folder_sorted_list(const wchar_t* folder, size_t folder_length, FolderFileList* list);

// The same for any path; thumbs_current_folder_position passes the viewer's.
bool thumbs_folder_position_of(const wchar_t* current, wchar_t* neighbour, int direction, int* position, int* count);
