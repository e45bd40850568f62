// Thumbnail cache rules that need no Win32: record keys and kinds, the three
// forms of a cache entry, the header probe of a found cache file, the choice
// of the cache root for a folder over an injected view of the folder tree,
// and the browser's status lines as a function of a status snapshot.
//
//   char key[THUMBCACHE_KEY_CAPACITY];
//   if (thumbcache_record_key(L"C:\\Pics\\a\\x.jpg", L"C:\\Pics", key, sizeof key))   // "a/x.jpg"
//       ...
//   ThumbCacheEntryView view;
//   if (thumbcache_entry_read(data, length, &view)) { make a DIB from view; thumbcache_entry_release(&view); }
//
// Paths are wchar_t texts as the system gives them (UTF-16 on Windows).
#pragma once

#include <cstddef>
#include <cstdint>

enum : uint32_t {
    THUMBCACHE_KIND_BASE = 0x7700C800u,
    THUMBCACHE_KIND_EMBEDDED_JPEG = 16,
    THUMBCACHE_MAX_SIDE = 200,
    THUMBCACHE_RAW_HEADER = 16,
    THUMBCACHE_PALETTE_BYTES = 1024,
    THUMBCACHE_MIN_RAW = 16,
    THUMBCACHE_MAX_RAW = 161040,
    THUMBCACHE_COMPRESSED_HEADER = 12,
    THUMBCACHE_FAILURE_LENGTH = 16,
    THUMBCACHE_MAX_LEVELS = 256,
    THUMBCACHE_KEY_CAPACITY = 131073,  // the store's longest key and its terminator
};

// The kind of a thumbnail record: colour mode 0 normal, 1 compact, 2 256
// colours; the embedded-JPEG mode adds 16 for names ending in ".jpg",
// ".jpeg" or ".jpe" (any case).
uint32_t thumbcache_record_kind(uint32_t color_mode, int embedded_jpeg_mode, const wchar_t* file_name);

// 1 when root is not empty, path starts with it (case ignored) and either
// ends there, or the root ends with '\', or the next character is '\'.
int thumbcache_path_under_root(const wchar_t* path, const wchar_t* root);

// The record key of path below root into out (UTF-8, terminated): the rest
// after the root with a leading separator skipped and '\' as '/'. Fails
// for a path not under the root, the root itself (empty key), a lone
// surrogate or a key that does not fit.
bool thumbcache_record_key(const wchar_t* path, const wchar_t* root, char* out, size_t capacity);

// Tidies a full path in place: '/' becomes '\', trailing '\' go while the
// path is longer than 3 units. Returns the new length.
size_t thumbcache_tidy_path(wchar_t* path);

// How far up the choice may look: the length of the path's drive root
// ("X:\" 3, "\\?\X:\" 7) or share root ("\\server\share", also after
// "\\?\UNC\"); 0 for any other form, which is probed at its own level only.
size_t thumbcache_probe_floor(const wchar_t* path, size_t length);

// The length of the parent of path[0, length) not above floor, or 0 when
// there is none (at or below the floor, or no '\').
size_t thumbcache_parent_length(const wchar_t* path, size_t length, size_t floor);

// The flags of a found cache file's first bytes: -1 unless they are a
// store header with the magic, version 1 and a correct CRC.
int64_t thumbcache_header_flags(const uint8_t* bytes, size_t length);

// ---- cache entries -------------------------------------------------------

// A checked raw bitmap: rows top first, `stride` bytes each; the palette
// (256 x blue, green, red, 0) only at 8 bits. Points into the entry or into
// `owned` (an inflated entry), which thumbcache_entry_release frees.
struct ThumbCacheEntryView {
    uint32_t width;
    uint32_t height;
    uint32_t bits;
    uint32_t stride;
    const uint8_t* palette;
    const uint8_t* rows;
    uint8_t* owned;
};

// Checks a raw entry in full: sides 1..200, 8 or 32 bits, the stride of the
// width, and a length of exactly 16 (+1024) + height x stride.
bool thumbcache_entry_check_raw(const uint8_t* data, uint64_t length, ThumbCacheEntryView* out);

// Reads a raw or compressed entry into a checked view. A compressed entry
// must declare 16..161040 bytes and inflate to exactly that many with its
// stream ending there. Failure markers and anything else fail.
bool thumbcache_entry_read(const uint8_t* data, uint64_t length, ThumbCacheEntryView* out);
void thumbcache_entry_release(ThumbCacheEntryView* view);

// A raw entry (free with thumbcache_entry_free) from rows of `source_stride`
// bytes; palette needed at 8 bits. Null on bad sizes or no memory.
uint8_t* thumbcache_entry_make_raw(uint32_t width, uint32_t height, uint32_t bits, const uint8_t* palette,
                                   const uint8_t* rows, uint32_t source_stride, uint32_t* length);
// The compressed form (zlib level 1) of a raw entry, or null when it would
// not be smaller than the raw form (or on failure).
uint8_t* thumbcache_entry_compress(const uint8_t* raw, uint32_t raw_length, uint32_t* length);
void thumbcache_entry_free(uint8_t* entry);

// The 16-byte failure marker of a video with the tools' signature.
void thumbcache_failure_marker(int64_t tool_signature, uint8_t out[THUMBCACHE_FAILURE_LENGTH]);
// 1 when the entry is a failure marker (*tool_signature set, may be null).
int thumbcache_is_failure_marker(const uint8_t* data, uint64_t length, int64_t* tool_signature);

// ---- the choice of the cache -----------------------------------------------

// What the choice asks about one folder level.
struct ThumbCacheTreeView {
    void* context;
    // 1 when the folder has a sound root record of this user (*enabled and
    // *portable 0 or 1), else 0.
    int (*read_root)(void* context, const wchar_t* folder, int* enabled, int* portable);
    // thumbcache_header_flags of the folder's "Velisk.thumbnails.cache",
    // -1 when it is missing or unreadable.
    int64_t (*probe_file)(void* context, const wchar_t* folder);
};

enum ThumbCacheChoiceKind {
    THUMBCACHE_CHOICE_NONE = 0,      // no cache
    THUMBCACHE_CHOICE_ROOT = 1,      // an enabled root record of this user
    THUMBCACHE_CHOICE_FOUND = 2,     // a cache file found without a record: read-only
    THUMBCACHE_CHOICE_AUTOMATIC = 3, // the automatic central cache of the folder
    THUMBCACHE_CHOICE_DISABLED = 4,  // none, but the folder's own disabled root, shown read-only
};

struct ThumbCacheChoice {
    ThumbCacheChoiceKind kind;
    size_t root_length;  // the root is folder[0, root_length)
    int in_root_folder;  // the file lies in the root folder (portable)
    int read_only;       // open the file read-only whatever else allows
};

// Walks from the normalised folder upward (at most 256 levels, never above
// its drive or share root). A level with a root record is a candidate when
// enabled and is not probed for a file; a level without one is a candidate
// when its file's header flags are exactly 1 — read-only, since anyone who
// can write a parent folder can put a file there. A higher root record wins
// over anything below it; a found file never replaces a root record. Without
// a candidate, all_folders makes the folder automatic unless it has a record.
ThumbCacheChoice thumbcache_choose(const wchar_t* folder, const ThumbCacheTreeView* view, int all_folders);

// ---- status ---------------------------------------------------------------

struct ThumbCacheStatus {
    int active;
    int in_root_folder;
    int inherited;
    int writable;
    int file_exists;
    int automatic;
    const wchar_t* root;  // may be null
    const wchar_t* file;
    uint64_t file_size;
    uint64_t branch_bytes;
    uint64_t live_entries;
};

// What the browser's cache controls show. line1/line2 are German rows of
// the text table (translate before formatting), null for an empty line;
// line1 takes line1_argument (%ls), line2 the two MiB figures.
struct ThumbCacheStatusLines {
    int subfolders_checked;
    int subfolders_enabled;
    int in_folder_checked;
    int in_folder_enabled;
    int delete_enabled;
    int compact_enabled;
    const wchar_t* line1;
    const wchar_t* line1_argument;  // points into status.root, or null
    const wchar_t* line2;
    double branch_mib;
    double file_mib;
};

ThumbCacheStatusLines thumbcache_status_lines(const ThumbCacheStatus* status);

// The last component of a root for texts (the whole root when it ends with '\').
const wchar_t* thumbcache_root_display_name(const wchar_t* root);

// Opens a chosen cache file over the store's file calls: writable when
// allowed, else read-only (another process holds it writable, or read_only
// is set); a file that does not exist at all is created when may_create and
// not read_only. A file that exists but does not open (a bad header) is left
// alone. *writable 1 for a writable or created store.
struct RecordStore;
struct RecordStoreFileCalls;
RecordStore* thumbcache_open_store_with(const RecordStoreFileCalls* calls, const char* path_utf8, int may_create,
                                        int read_only, int* writable);

// The video tools' signature, kept in failure markers: a video whose frame
// could not be taken is tried again only when the tools changed. The start
// folds the tools switch; each tool then folds its path (every unit), and
// its size and last-write time as four 32-bit words (zeros when missing).
uint64_t thumbcache_signature_start(int external_tools);
uint64_t thumbcache_signature_fold(uint64_t hash, const wchar_t* path, uint64_t size, uint64_t write_time);

// ---- store filters (for recstore_delete_filtered) --------------------------

// Prune after a folder scan: the record keys of the scanned files sorted by
// strcmp, the length of the folder's key (0 for the root) and whether the
// scan went into sub-folders. A key of a deeper folder that was not scanned
// is kept; any other key only when it is listed.
struct ThumbCacheListedChildren {
    const char* const* keys;
    size_t count;
    size_t prefix_length;
    int recursive;
};
int thumbcache_keep_listed_child(const char* key, uint64_t value_a, uint64_t value_b, void* context);

// Retry of failed videos: keeps keys of deeper folders (unless recursive)
// and keys none of whose three colour kinds reads; drops the key when the
// first kind that reads is a failure marker.
struct ThumbCacheFailureFilter {
    RecordStore* store;
    size_t prefix_length;
    int recursive;
};
int thumbcache_is_failure_entry(const char* key, uint64_t value_a, uint64_t value_b, void* context);
