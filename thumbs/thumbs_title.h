// The thumbnail browser's title as a function of its state, in either
// interface language (the text table's German and English rows).
//
//   ThumbTitleState s = {};  s.scanning = 1;  s.include_subfolders = 1;
//   thumbs_progress_title(&s, ui_lang_is_english(), title, 512);   // "... Reading subfolders..."
#pragma once

#include <cstddef>
#include <cstdint>

enum : uint32_t {
    THUMBS_CATALOG_TAG_MEMORY = 2,  // result flags of the catalog's keyword scan
    THUMBS_CATALOG_NOT_SAVED = 4,
};

struct ThumbTitleState {
    int32_t scanning;
    int32_t consuming;           // a finished scan's result is being taken
    int32_t consumed, total;     // entries taken / in the result
    int32_t include_subfolders;
    int32_t inserting;           // a rebuild inserts items
    int32_t shown, to_insert;
    int32_t search_active;       // the search text is not empty
    int32_t item_count;
    int32_t thumbs_done, thumbs_total;
    int32_t keyword_scan_running;
    uint32_t catalog_flags;
    uint32_t unreadable_files;
    int32_t multi_drive;
    const wchar_t* drive_text;   // the shown folder's drive, or null
};

// Writes the title into out (capacity units). False when it does not fit
// (out then holds what fits).
bool thumbs_progress_title(const ThumbTitleState* state, int english, wchar_t* out, size_t capacity);
