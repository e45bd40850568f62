// Batch rename without Win32: the names a pattern gives a list of files, the
// checks of the preview, and the small path helpers the run shares.
#pragma once
#include <cstddef>
#include <cstdint>

enum {
    BATCH_NAME_CAPACITY = 1024,     // the preview's name buffers
    BATCH_PATH_MAX = 32766,         // longest new path of a rename
};

// Appends count characters of text when *length + count <= 1023, keeping
// buffer (BATCH_NAME_CAPACITY units) terminated and advancing *length; else
// leaves everything as it is and fails.
bool batch_append_name(wchar_t* buffer, size_t* length, const wchar_t* text, size_t count);

// New heap string (free with free): the folder part of path (through its last
// '\\' or '/', empty when there is none) followed by name. Null above
// BATCH_PATH_MAX units or without memory.
wchar_t* batch_path_with_name(const wchar_t* path, const wchar_t* name);

// Ordinal comparison ignoring letter case, as the file system compares names.
bool batch_name_equal(const wchar_t* a, const wchar_t* b);

// Frees each entry and the array; null-safe.
void batch_free_string_array(wchar_t** array, uint32_t count);

// The user's settings of one preview.
struct RenamePattern {
    const wchar_t* pattern;  // "{name}" and "{n}" stand for the renamed base and the number
    const wchar_t* search;   // replaced inside the base, case-sensitive; empty: nothing
    const wchar_t* replace;
    uint64_t start;          // number of the first file
    int digits;              // 1..12, zero-padded width of the number
};

// Reads the start number and the digit count as typed (blanks around them
// allowed). False when either is no number, the start does not fit 64 bits
// or digits is outside 1..12.
bool batch_rename_parse_numbers(const wchar_t* start_text, const wchar_t* digits_text, uint64_t* start,
                                int* digits);

// The new file name of the file at `path`, number start + index, into out
// (BATCH_NAME_CAPACITY units). The extension (from the last '.', unless that
// is the name's first character) never changes. False for a brace other than
// "{name}" / "{n}", a name over 1023 units, a number beyond 64 bits, or a name
// batch_valid_file_name refuses.
bool batch_rename_new_name(const RenamePattern* rule, const wchar_t* path, uint64_t index, wchar_t* out);

enum RenameRowStatus {
    RENAME_ROW_OK = 0,         // "OK" (also a change of letter case only)
    RENAME_ROW_UNCHANGED = 1,  // "Unverändert"
    RENAME_ROW_CONFLICT = 2,   // "Konflikt / ungültig"
};

// Asks the file system whether path exists (file or folder).
typedef bool (*RenameExistsFn)(void* context, const wchar_t* path);

// The whole preview for count files. new_paths[i] gets a heap path or null
// when no valid name could be built; status[i] a RenameRowStatus. A new path
// conflicts when it equals (ignoring case) an earlier file's new path, or
// exists and is not the original path of one of the files (ignoring case, so
// photo.JPG -> photo.jpg is no conflict). True when every file has a valid,
// conflict-free new path (the run may start). new_paths' old entries are not
// freed here.
bool batch_rename_build_preview(const RenamePattern* rule, const wchar_t* const* files, uint32_t count,
                                RenameExistsFn exists, void* context, wchar_t** new_paths, int* status);
