// The catalog of tags and virtual albums in memory, and its file format.
// No Win32: the file goes through a stream of two calls, so that tests and
// the fuzz target can read and write memory and fail any write.
//
// File (little-endian, no padding): "CTA1", version 2, tag count, entry
// count, the tag records (u32 kind, string name), the entry records (string
// path, u64 size, u64 write time, u32 reference count, the references), and
// the FNV-1a-64 of every byte before it. A string is a u32 unit count
// (0..32767) and its UTF-16 units without terminator, none of them 0.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr uint32_t CATALOG_MAGIC = 0x31415443u;  // "CTA1"
constexpr uint32_t CATALOG_VERSION = 2;
constexpr uint32_t CATALOG_MAX_TAGS = 100000;
constexpr uint32_t CATALOG_MAX_ENTRIES = 1000000;
constexpr uint32_t CATALOG_NAME_MAX = 255;       // units of a tag or album name
constexpr uint32_t CATALOG_STRING_MAX = 32767;   // units of any stored string
constexpr uint32_t CATALOG_BUCKETS = 131071;
constexpr uint32_t CATALOG_REMOVED = 0x80000000u;  // removal mark on a tag reference
constexpr uint32_t CATALOG_KIND_TAG = 0;
constexpr uint32_t CATALOG_KIND_ALBUM = 1;
constexpr uint64_t CATALOG_CHECKSUM_START = 0xcbf29ce484222325ull;

struct CatalogEntry {
    wchar_t* path;       // stored form, non-empty, unique without regard to case
    uint32_t* refs;      // tag index, with CATALOG_REMOVED for a removal mark
    uint32_t ref_count;
    uint64_t file_size;  // when the keywords were last scanned; 0 until then
    uint64_t write_time;
    uint32_t next;       // next entry of the bucket, index + 1; 0 ends the chain
};

struct CatalogTag {
    wchar_t* name;  // 1..255 units, unique per kind without regard to case
    uint32_t kind;  // CATALOG_KIND_TAG or CATALOG_KIND_ALBUM
    uint32_t next;  // next tag of the name bucket, index + 1
};

// Zero-initialised it is the empty catalog.
struct Catalog {
    CatalogEntry* entries;
    uint32_t entry_count;
    uint32_t entry_capacity;
    CatalogTag* tags;
    uint32_t tag_count;
    uint32_t tag_capacity;
    uint32_t* buckets;      // CATALOG_BUCKETS chain heads of entries (index + 1), null before the first entry
    uint32_t* tag_buckets;  // the same for tag names, null before the first tag
};

// Frees everything and zeroes the record.
void catalog_clear(Catalog* catalog);
// Equality without regard to letter case, unit by unit (text_towlower).
bool catalog_names_equal(const wchar_t* a, const wchar_t* b);
// FNV-1a-32 over the lower-cased units, each XOR-ed in as 16 bits, modulo
// CATALOG_BUCKETS.
uint32_t catalog_path_hash(const wchar_t* path);
// FNV-1a-32 over the lower-cased units (the mutex name's hash), no modulo.
uint32_t catalog_text_hash32(const wchar_t* text);

// Index of the entry with this stored path, or -1. With create a missing
// entry is appended; -1 for an empty path, one longer than
// CATALOG_STRING_MAX units, a catalog already holding CATALOG_MAX_ENTRIES
// (the reader would refuse the saved file) or no memory, and then nothing
// changed.
int32_t catalog_find_entry(Catalog* catalog, const wchar_t* path, bool create);
// Index of the tag of this kind and name, or -1; names empty or longer than
// CATALOG_NAME_MAX give -1, and so does creation past CATALOG_MAX_TAGS or
// without memory.
int32_t catalog_find_tag(Catalog* catalog, const wchar_t* name, uint32_t kind, bool create);

// Adds (the plain index, which lifts a removal mark) or removes a tag or
// album on an entry. Removing an album deletes its reference (nothing to do
// when absent); removing a tag leaves its removal mark, also on an entry that
// never had it. False for indices out of range or no memory (then unchanged).
bool catalog_set_tag(Catalog* catalog, uint32_t entry, uint32_t tag, bool add);
// The entry's list holds exactly this reference value.
bool catalog_entry_has_tag(const Catalog* catalog, uint32_t entry, uint32_t reference);
// A keyword found inside the file: added unless the entry holds its removal
// mark (then true without change).
bool catalog_add_file_keyword(Catalog* catalog, uint32_t entry, uint32_t tag);
// Every word of search (split at white space, 255 units each) occurs without
// regard to case in the entry's file name or in the name of one of its tags
// of kind 0 (not albums, not removal marks). An empty search matches; an
// entry index out of range never matches.
bool catalog_entry_matches_search(const Catalog* catalog, uint32_t entry, const wchar_t* search);

// Moves entries to new stored paths after files were renamed. 0: no old path
// has an entry, nothing changed. 1: done, buckets rebuilt. -1: refused and
// the catalog unchanged: a new path names an entry that is not itself
// renamed, two renamed entries would end on one path, an old path repeats,
// a new path is empty or too long, or no memory.
int catalog_rename_entries(Catalog* catalog, const wchar_t* const* old_paths, const wchar_t* const* new_paths,
                           int count);

// The byte stream the file goes through.
struct CatalogStream {
    void* context;
    // Bytes read into buffer; fewer than size only at the end or on failure.
    size_t (*read)(void* context, void* buffer, size_t size);
    // All bytes written, or false.
    bool (*write)(void* context, const void* data, size_t size);
};

// Reads (write false) or writes a block and folds its bytes into *checksum
// (null: not folded); a short read or a failed write gives false.
bool catalog_io_block(const CatalogStream* stream, void* bytes, size_t length, bool write, uint64_t* checksum);
bool catalog_io_u32(const CatalogStream* stream, uint32_t* value, bool write, uint64_t* checksum);
bool catalog_io_u64(const CatalogStream* stream, uint64_t* value, bool write, uint64_t* checksum);
// Reading allocates *text (free with free), terminated; it refuses a length
// over CATALOG_STRING_MAX or a unit 0. Writing takes *text as it is.
bool catalog_io_string(const CatalogStream* stream, wchar_t** text, bool write, uint64_t* checksum);

// Reads a whole catalog file, which must end right after its checksum. On
// success *catalog is cleared and replaced; otherwise it is unchanged.
bool catalog_read_stream(const CatalogStream* stream, Catalog* catalog);
// Writes the catalog as one file; false when any write fails.
bool catalog_write_stream(const CatalogStream* stream, const Catalog* catalog);

// A copy of a stored path for use (free with free): a leading "@:" becomes
// drive_letter and ':' when drive_letter is not 0. Null without memory.
wchar_t* catalog_copy_path_for_use(const wchar_t* stored, wchar_t drive_letter);
// Copies (as above) of the paths of every entry carrying the tag (its plain
// index), in entry order. Null and *count 0 when none does, the tag is out
// of range, or memory runs out. Free with catalog_free_paths.
wchar_t** catalog_collect_paths_with_tag(const Catalog* catalog, uint32_t tag, wchar_t drive_letter,
                                         uint32_t* count);
void catalog_free_paths(wchar_t** paths, uint32_t count);
// The path begins "::catalog:" (a tag or album node of the folder tree).
bool catalog_is_tree_path(const wchar_t* path);
