// The catalog in memory and its file format (see catalog_store.h).
#include "catalog/catalog_store.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "core/text_chars.h"
#include "thumbs/thumbs_scan_rules.h"

namespace {

// Starting capacity of a growable array; grow doubles from here, so the sizes go 32, 64, 128 and
// so on.
constexpr uint32_t kFirstCapacity = 32;

// Counts units up to the terminator; text must not be null.
size_t text_length(const wchar_t* text)
{
    size_t n = 0;
    while (text[n])
        ++n;
    return n;
}

// Copies at most limit + 1 units: a longer text is refused by the caller
// without walking all of it.
bool length_within(const wchar_t* text, size_t limit, size_t* length)
{
    // Example: limit 255 and a 300-unit name give false as soon as n reaches 256, and *length is
    // left alone. Only on success is *length written, and it never exceeds limit.
    size_t n = 0;
    while (text[n]) {
        if (++n > limit)
            return false;
    }
    *length = n;
    return true;
}

// Allocates length units plus one for the terminator and copies exactly length units, so text need
// not be terminated at length. The caller frees the copy with free.
wchar_t* copy_text(const wchar_t* text, size_t length)
{
    wchar_t* copy = static_cast<wchar_t*>(malloc((length + 1) * sizeof(wchar_t)));
    if (!copy)
        return nullptr;
    memcpy(copy, text, length * sizeof(wchar_t));
    copy[length] = 0;
    return copy;
}

// Doubles (from 32) until `needed` fits; false without memory.
template <typename T>
bool grow(T** array, uint32_t* capacity, uint32_t needed)
{
    // Nothing to do when the array already holds needed elements, so repeated one-by-one appends
    // realloc only on the doublings.
    if (needed <= *capacity)
        return true;
    // wanted is 64-bit so doubling cannot wrap while it passes needed. Example: capacity 32 and
    // needed 33 give 64; capacity 0 and needed 1 give 32.
    uint64_t wanted = *capacity ? *capacity : kFirstCapacity;
    while (wanted < needed)
        wanted *= 2;
    // On failure realloc leaves the old block in place, so *array and *capacity keep their valid
    // old values.
    T* grown = static_cast<T*>(realloc(*array, static_cast<size_t>(wanted) * sizeof(T)));
    if (!grown)
        return false;
    *array = grown;
    *capacity = static_cast<uint32_t>(wanted);
    return true;
}

// The part after the last backslash. "C:\a\b.jpg" gives "b.jpg", and a path without any backslash
// comes back whole.
const wchar_t* file_name_of(const wchar_t* path)
{
    const wchar_t* name = path;
    for (const wchar_t* p = path; *p; ++p) {
        if (*p == L'\\')
            name = p + 1;
    }
    return name;
}

// One FNV-1a step per byte with the 64-bit prime. A null checksum skips folding, which is how the
// stored checksum itself is read and written.
void fold(uint64_t* checksum, const void* bytes, size_t length)
{
    if (!checksum)
        return;
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    uint64_t value = *checksum;
    for (size_t i = 0; i < length; ++i)
        value = (value ^ p[i]) * 0x100000001b3ull;
    *checksum = value;
}

}  // namespace

// Frees each entry's path and reference list and each tag's name before the arrays that hold them.
// Zeroing then leaves the empty catalog, ready for reuse.
void catalog_clear(Catalog* catalog)
{
    for (uint32_t i = 0; i < catalog->entry_count; ++i) {
        free(catalog->entries[i].path);
        free(catalog->entries[i].refs);
    }
    for (uint32_t i = 0; i < catalog->tag_count; ++i)
        free(catalog->tags[i].name);
    free(catalog->entries);
    free(catalog->tags);
    free(catalog->buckets);
    free(catalog->tag_buckets);
    memset(catalog, 0, sizeof(*catalog));
}

bool catalog_names_equal(const wchar_t* a, const wchar_t* b)
{
    // Both pointers advance together. True comes only from a unit pair that compared equal where a
    // is at its terminator. A shorter string differs at its terminator unless the longer one's
    // unit there lowers to the same value.
    for (;; ++a, ++b) {
        if (text_towlower(*a) != text_towlower(*b))
            return false;
        if (!*a)
            return true;
    }
}

uint32_t catalog_text_hash32(const wchar_t* text)
{
    uint32_t hash = 0x811c9dc5u;
    // Each lowered unit is XOR-ed in as 16 bits, so names differing only in case hash alike and
    // land in one bucket, as catalog_names_equal requires.
    for (; *text; ++text)
        hash = (hash ^ static_cast<uint16_t>(text_towlower(*text))) * 16777619u;
    return hash;
}

uint32_t catalog_path_hash(const wchar_t* path) { return catalog_text_hash32(path) % CATALOG_BUCKETS; }

int32_t catalog_find_entry(Catalog* catalog, const wchar_t* path, bool create)
{
    size_t length = 0;
    // Paths that are null, empty or longer than CATALOG_STRING_MAX can be neither found nor
    // created.
    if (!path || !*path || !length_within(path, CATALOG_STRING_MAX, &length))
        return -1;
    uint32_t bucket = catalog_path_hash(path);
    if (catalog->buckets) {
        // Links are index + 1, so 0 ends the chain: entry 0 is stored as link 1.
        for (uint32_t link = catalog->buckets[bucket]; link; link = catalog->entries[link - 1].next) {
            if (catalog_names_equal(catalog->entries[link - 1].path, path))
                return static_cast<int32_t>(link - 1);
        }
    }
    // The entry limit matches the reader's, so a catalog built here can always be read back.
    if (!create || catalog->entry_count >= CATALOG_MAX_ENTRIES)
        return -1;
    // The bucket table is allocated only when the first entry is created, so an empty catalog owns
    // no memory.
    if (!catalog->buckets) {
        catalog->buckets = static_cast<uint32_t*>(calloc(CATALOG_BUCKETS, sizeof(uint32_t)));
        if (!catalog->buckets)
            return -1;
    }
    // Growing and copying come before any count or bucket changes. On failure nothing visible
    // changes, and only the spare capacity may have grown.
    if (!grow(&catalog->entries, &catalog->entry_capacity, catalog->entry_count + 1))
        return -1;
    wchar_t* copy = copy_text(path, length);
    if (!copy)
        return -1;
    uint32_t index = catalog->entry_count++;
    CatalogEntry* entry = &catalog->entries[index];
    // Zeroed fields mean no references yet and file_size and write_time 0, which mark the entry as
    // never scanned.
    memset(entry, 0, sizeof(*entry));
    entry->path = copy;
    // The new entry goes to the front of its bucket chain.
    entry->next = catalog->buckets[bucket];
    catalog->buckets[bucket] = index + 1;
    return static_cast<int32_t>(index);
}

int32_t catalog_find_tag(Catalog* catalog, const wchar_t* name, uint32_t kind, bool create)
{
    size_t length = 0;
    // Tag names are capped at CATALOG_NAME_MAX, not CATALOG_STRING_MAX, so every stored name has
    // 1..255 units.
    if (!name || !*name || !length_within(name, CATALOG_NAME_MAX, &length))
        return -1;
    // Tags are looked up through a hash of their names (same answers as a
    // linear search, but reading 100,000 tags stays linear).
    uint32_t bucket = catalog_path_hash(name);
    if (catalog->tag_buckets) {
        for (uint32_t link = catalog->tag_buckets[bucket]; link; link = catalog->tags[link - 1].next) {
            const CatalogTag* tag = &catalog->tags[link - 1];
            // The kind must match too, so a tag and an album may share one name and still be two
            // distinct records.
            if (tag->kind == kind && catalog_names_equal(tag->name, name))
                return static_cast<int32_t>(link - 1);
        }
    }
    // An unknown kind is refused only on creation. A lookup with it finds nothing, because stored
    // kinds are only 0 or 1.
    if (!create || catalog->tag_count >= CATALOG_MAX_TAGS || kind > CATALOG_KIND_ALBUM)
        return -1;
    if (!catalog->tag_buckets) {
        catalog->tag_buckets = static_cast<uint32_t*>(calloc(CATALOG_BUCKETS, sizeof(uint32_t)));
        if (!catalog->tag_buckets)
            return -1;
    }
    if (!grow(&catalog->tags, &catalog->tag_capacity, catalog->tag_count + 1))
        return -1;
    wchar_t* copy = copy_text(name, length);
    if (!copy)
        return -1;
    uint32_t index = catalog->tag_count++;
    catalog->tags[index].name = copy;
    catalog->tags[index].kind = kind;
    catalog->tags[index].next = catalog->tag_buckets[bucket];
    catalog->tag_buckets[bucket] = index + 1;
    return static_cast<int32_t>(index);
}

bool catalog_set_tag(Catalog* catalog, uint32_t entry_index, uint32_t tag, bool add)
{
    if (entry_index >= catalog->entry_count || tag >= catalog->tag_count)
        return false;
    CatalogEntry* entry = &catalog->entries[entry_index];
    bool album = catalog->tags[tag].kind == CATALOG_KIND_ALBUM;
    for (uint32_t i = 0; i < entry->ref_count; ++i) {
        // The removal mark is masked off, so a plain reference and its mark both match the same
        // tag. An entry holds at most one of the two.
        if ((entry->refs[i] & ~CATALOG_REMOVED) != tag)
            continue;
        if (add) {
            // Adding overwrites a mark with the plain index. Example: refs {5|REMOVED} with add of
            // 5 become {5}.
            entry->refs[i] = tag;
        } else if (album) {
            // Album references are deleted outright and the later ones shift down. Albums never
            // keep removal marks.
            memmove(&entry->refs[i], &entry->refs[i + 1], (entry->ref_count - i - 1) * sizeof(uint32_t));
            --entry->ref_count;
        } else {
            entry->refs[i] = tag | CATALOG_REMOVED;
        }
        return true;
    }
    // Removing an album the entry never had changes nothing.
    if (!add && album)
        return true;
    // Grows the list by exactly one, so each append reallocs. On failure the old list stays
    // intact.
    uint32_t* grown = static_cast<uint32_t*>(realloc(entry->refs, (entry->ref_count + 1) * sizeof(uint32_t)));
    if (!grown)
        return false;
    entry->refs = grown;
    // Removing a tag the entry never had still records a mark, so a later scan that finds the
    // keyword in the file does not add it.
    entry->refs[entry->ref_count++] = add ? tag : (tag | CATALOG_REMOVED);
    return true;
}

bool catalog_entry_has_tag(const Catalog* catalog, uint32_t entry, uint32_t reference)
{
    if (entry >= catalog->entry_count)
        return false;
    const CatalogEntry* e = &catalog->entries[entry];
    for (uint32_t i = 0; i < e->ref_count; ++i) {
        // The comparison is exact, so a caller asks separately for tag and for tag |
        // CATALOG_REMOVED.
        if (e->refs[i] == reference)
            return true;
    }
    return false;
}

bool catalog_add_file_keyword(Catalog* catalog, uint32_t entry, uint32_t tag)
{
    if (entry >= catalog->entry_count || tag >= catalog->tag_count)
        return false;
    // A removal mark means the user took this keyword off, so the file's copy of it is ignored.
    if (catalog_entry_has_tag(catalog, entry, tag | CATALOG_REMOVED))
        return true;
    return catalog_set_tag(catalog, entry, tag, true);
}

bool catalog_entry_matches_search(const Catalog* catalog, uint32_t entry, const wchar_t* search)
{
    if (entry >= catalog->entry_count)
        return false;
    const CatalogEntry* e = &catalog->entries[entry];
    const wchar_t* name = file_name_of(e->path);
    wchar_t word[THUMBS_SEARCH_WORD_MAX + 1];
    const wchar_t* cursor = search;
    // The search is checked word by word; a single missing word ends it with false. With no words
    // the loop never runs and the entry matches.
    while (thumbs_next_search_word(&cursor, word)) {
        bool found = thumbs_contains_text(name, word);
        for (uint32_t i = 0; !found && i < e->ref_count; ++i) {
            uint32_t ref = e->refs[i];
            // Removal marks and out-of-range references never match.
            if (ref & CATALOG_REMOVED || ref >= catalog->tag_count)
                continue;
            const CatalogTag* tag = &catalog->tags[ref];
            // Only plain tags count; an album's name does not make its entries match.
            found = tag->kind == CATALOG_KIND_TAG && thumbs_contains_text(tag->name, word);
        }
        if (!found)
            return false;
    }
    return true;
}

int catalog_rename_entries(Catalog* catalog, const wchar_t* const* old_paths, const wchar_t* const* new_paths,
                           int count)
{
    // A count of zero or less changes nothing and reports 0, the same as no old path found.
    if (count <= 0)
        return 0;
    int32_t* rows = static_cast<int32_t*>(malloc(static_cast<size_t>(count) * sizeof(int32_t)));
    wchar_t** copies = static_cast<wchar_t**>(calloc(static_cast<size_t>(count), sizeof(wchar_t*)));
    uint32_t* buckets = static_cast<uint32_t*>(calloc(CATALOG_BUCKETS, sizeof(uint32_t)));
    // links holds, for each entry, the next link of the chains being built, so the live chains
    // stay untouched until commit.
    uint32_t* links = catalog->entry_count
                          ? static_cast<uint32_t*>(malloc(catalog->entry_count * sizeof(uint32_t)))
                          : nullptr;
    int result = -1;
    bool any = false;
    // Any failed allocation refuses the whole rename with -1.
    if (!rows || !copies || !buckets || (catalog->entry_count && !links))
        goto done;
    for (int i = 0; i < count; ++i) {
        rows[i] = catalog_find_entry(catalog, old_paths[i], false);
        if (rows[i] >= 0)
            any = true;
    }
    if (!any) {
        result = 0;
        goto done;
    }
    for (int i = 0; i < count; ++i) {
        if (rows[i] < 0)
            continue;
        // Two old paths that resolve to one entry, even differing only in case, refuse the rename.
        for (int j = 0; j < i; ++j) {
            if (rows[j] == rows[i])
                goto done;
        }
        size_t length = 0;
        if (!new_paths[i] || !*new_paths[i] || !length_within(new_paths[i], CATALOG_STRING_MAX, &length))
            goto done;
        int32_t other = catalog_find_entry(catalog, new_paths[i], false);
        // A new path may name an existing entry only if that entry is renamed as well, as in a
        // swap. Example: A to B and B to A pass, because both rows are in the list.
        if (other >= 0 && other != rows[i]) {
            bool renamed_too = false;
            for (int j = 0; j < count && !renamed_too; ++j)
                renamed_too = rows[j] == other;
            if (!renamed_too)
                goto done;
        }
        copies[i] = copy_text(new_paths[i], length);
        if (!copies[i])
            goto done;
    }
    // Build the new chains before touching anything, so that two entries
    // ending on the same path refuse the whole change.
    for (uint32_t e = 0; e < catalog->entry_count; ++e) {
        // The path this entry will have after the change: its new copy if renamed, otherwise its
        // current path.
        const wchar_t* path = catalog->entries[e].path;
        for (int i = 0; i < count; ++i) {
            if (rows[i] == static_cast<int32_t>(e))
                path = copies[i];
        }
        uint32_t bucket = catalog_path_hash(path);
        // Walks the chain built so far, comparing against the future paths of earlier entries. A
        // match means two entries would share a path, and -1 leaves the catalog as it was.
        for (uint32_t link = buckets[bucket]; link; link = links[link - 1]) {
            const wchar_t* seen = catalog->entries[link - 1].path;
            for (int i = 0; i < count; ++i) {
                if (rows[i] == static_cast<int32_t>(link - 1))
                    seen = copies[i];
            }
            if (catalog_names_equal(seen, path))
                goto done;
        }
        links[e] = buckets[bucket];
        buckets[bucket] = e + 1;
    }
    // The commit: every check has passed, so no failure can leave a half-renamed catalog.
    // Ownership of each copy moves to the entry, and the nulled slot keeps the cleanup below from
    // freeing it.
    for (int i = 0; i < count; ++i) {
        if (rows[i] < 0)
            continue;
        free(catalog->entries[rows[i]].path);
        catalog->entries[rows[i]].path = copies[i];
        copies[i] = nullptr;
    }
    // The new chains were built with the same index + 1 links, so they replace the live ones
    // whole.
    for (uint32_t e = 0; e < catalog->entry_count; ++e)
        catalog->entries[e].next = links[e];
    free(catalog->buckets);
    catalog->buckets = buckets;
    buckets = nullptr;
    result = 1;
done:
    // On every path out, the copies still owned here, the old or unused bucket table and the
    // scratch arrays are freed.
    if (copies) {
        for (int i = 0; i < count; ++i)
            free(copies[i]);
    }
    free(copies);
    free(rows);
    free(buckets);
    free(links);
    return result;
}

bool catalog_io_block(const CatalogStream* stream, void* bytes, size_t length, bool write, uint64_t* checksum)
{
    // A zero-length block makes no stream call. The fold over zero bytes changes nothing.
    if (write) {
        if (length && !stream->write(stream->context, bytes, length))
            return false;
    } else if (length && stream->read(stream->context, bytes, length) != length) {
        return false;
    }
    fold(checksum, bytes, length);
    return true;
}

bool catalog_io_u32(const CatalogStream* stream, uint32_t* value, bool write, uint64_t* checksum)
{
    // Little-endian whatever the host order: 0x01020304 is written as the bytes 04 03 02 01.
    unsigned char b[4];
    if (write) {
        for (int i = 0; i < 4; ++i)
            b[i] = static_cast<unsigned char>(*value >> (8 * i));
    }
    if (!catalog_io_block(stream, b, 4, write, checksum))
        return false;
    if (!write)
        *value = text_load_u32(b);
    return true;
}

bool catalog_io_u64(const CatalogStream* stream, uint64_t* value, bool write, uint64_t* checksum)
{
    // Low half first, then high. When reading, the incoming *value only seeds the halves, which
    // are then overwritten.
    uint32_t low = static_cast<uint32_t>(*value), high = static_cast<uint32_t>(*value >> 32);
    if (!catalog_io_u32(stream, &low, write, checksum) || !catalog_io_u32(stream, &high, write, checksum))
        return false;
    *value = (static_cast<uint64_t>(high) << 32) | low;
    return true;
}

bool catalog_io_string(const CatalogStream* stream, wchar_t** text, bool write, uint64_t* checksum)
{
    // Units are 16 bits in the file whatever wchar_t is where this runs.
    unsigned char units[2 * 256];
    if (write) {
        size_t n = text_length(*text);
        // A longer string is refused before its length is written.
        if (n > CATALOG_STRING_MAX)
            return false;
        uint32_t length = static_cast<uint32_t>(n);
        if (!catalog_io_u32(stream, &length, true, checksum))
            return false;
        for (size_t done = 0; done < n;) {
            // The units go through the fixed buffer 256 at a time. Example: 600 units are written
            // as parts of 256, 256 and 88.
            size_t part = n - done < 256 ? n - done : 256;
            for (size_t i = 0; i < part; ++i) {
                // Each unit is cut to its low 16 bits, as the file stores them.
                uint16_t unit = static_cast<uint16_t>((*text)[done + i]);
                units[2 * i] = static_cast<unsigned char>(unit);
                units[2 * i + 1] = static_cast<unsigned char>(unit >> 8);
            }
            if (!catalog_io_block(stream, units, 2 * part, true, checksum))
                return false;
            done += part;
        }
        return true;
    }
    uint32_t length = 0;
    if (!catalog_io_u32(stream, &length, false, checksum) || length > CATALOG_STRING_MAX)
        return false;
    // One extra unit for the terminator, so a length of 0 yields an empty terminated string.
    wchar_t* result = static_cast<wchar_t*>(malloc((length + 1) * sizeof(wchar_t)));
    if (!result)
        return false;
    for (uint32_t done = 0; done < length;) {
        uint32_t part = length - done < 256 ? length - done : 256;
        if (!catalog_io_block(stream, units, 2 * part, false, checksum)) {
            free(result);
            return false;
        }
        for (uint32_t i = 0; i < part; ++i) {
            wchar_t unit = static_cast<wchar_t>(units[2 * i] | (units[2 * i + 1] << 8));
            // A unit 0 would end the string early when it is used as terminated text, so the file
            // is refused.
            if (!unit) {
                free(result);
                return false;
            }
            result[done + i] = unit;
        }
        done += part;
    }
    result[length] = 0;
    *text = result;
    return true;
}

namespace {

bool read_into(const CatalogStream* stream, Catalog* out)
{
    // The checksum starts from the FNV-1a 64-bit offset basis and takes in every header and record
    // byte.
    uint64_t sum = CATALOG_CHECKSUM_START;
    uint32_t magic = 0, version = 0, tag_count = 0, entry_count = 0;
    if (!catalog_io_u32(stream, &magic, false, &sum) || magic != CATALOG_MAGIC ||
        !catalog_io_u32(stream, &version, false, &sum) || version != CATALOG_VERSION ||
        !catalog_io_u32(stream, &tag_count, false, &sum) || tag_count > CATALOG_MAX_TAGS ||
        !catalog_io_u32(stream, &entry_count, false, &sum) || entry_count > CATALOG_MAX_ENTRIES)
        return false;
    for (uint32_t i = 0; i < tag_count; ++i) {
        uint32_t kind = 0;
        wchar_t* name = nullptr;
        if (!catalog_io_u32(stream, &kind, false, &sum) || kind > CATALOG_KIND_ALBUM ||
            !catalog_io_string(stream, &name, false, &sum))
            return false;
        // Recreating through catalog_find_tag rebuilds the name buckets. A duplicate name of the
        // same kind returns an earlier index instead of i, and the file is refused.
        int32_t index = catalog_find_tag(out, name, kind, true);
        free(name);
        if (index != static_cast<int32_t>(i))
            return false;
    }
    for (uint32_t j = 0; j < entry_count; ++j) {
        wchar_t* path = nullptr;
        if (!catalog_io_string(stream, &path, false, &sum))
            return false;
        // The same check for entries: a path that repeats without regard to case cannot land at
        // index j.
        int32_t index = catalog_find_entry(out, path, true);
        free(path);
        if (index != static_cast<int32_t>(j))
            return false;
        CatalogEntry* entry = &out->entries[j];
        uint32_t ref_count = 0;
        if (!catalog_io_u64(stream, &entry->file_size, false, &sum) ||
            !catalog_io_u64(stream, &entry->write_time, false, &sum) ||
            !catalog_io_u32(stream, &ref_count, false, &sum) || ref_count > tag_count)
            return false;
        if (ref_count) {
            entry->refs = static_cast<uint32_t*>(malloc(ref_count * sizeof(uint32_t)));
            if (!entry->refs)
                return false;
        }
        for (uint32_t r = 0; r < ref_count; ++r) {
            uint32_t ref = 0;
            if (!catalog_io_u32(stream, &ref, false, &sum))
                return false;
            uint32_t tag = ref & ~CATALOG_REMOVED;
            // References must name a tag read above, and only kind-0 tags may carry removal marks,
            // the same rule catalog_set_tag keeps.
            if (tag >= tag_count || ((ref & CATALOG_REMOVED) && out->tags[tag].kind != CATALOG_KIND_TAG))
                return false;
            entry->refs[entry->ref_count++] = ref;
        }
    }
    uint64_t stored = 0;
    unsigned char extra = 0;
    // The stored checksum is read without folding. After it the stream must be at its end: reading
    // one more byte has to return 0.
    return catalog_io_u64(stream, &stored, false, nullptr) && stored == sum &&
           stream->read(stream->context, &extra, 1) == 0;
}

}  // namespace

// The file is read into a separate catalog so a failure leaves the caller's catalog as it was. The
// partial result is freed with catalog_clear.
bool catalog_read_stream(const CatalogStream* stream, Catalog* catalog)
{
    Catalog read{};
    if (!read_into(stream, &read)) {
        catalog_clear(&read);
        return false;
    }
    catalog_clear(catalog);
    *catalog = read;
    return true;
}

bool catalog_write_stream(const CatalogStream* stream, const Catalog* catalog)
{
    uint64_t sum = CATALOG_CHECKSUM_START;
    // The header holds the same four u32 values the reader checks, in the same order.
    uint32_t header[4] = {CATALOG_MAGIC, CATALOG_VERSION, catalog->tag_count, catalog->entry_count};
    for (uint32_t& value : header) {
        if (!catalog_io_u32(stream, &value, true, &sum))
            return false;
    }
    for (uint32_t i = 0; i < catalog->tag_count; ++i) {
        uint32_t kind = catalog->tags[i].kind;
        wchar_t* name = catalog->tags[i].name;
        if (!catalog_io_u32(stream, &kind, true, &sum) || !catalog_io_string(stream, &name, true, &sum))
            return false;
    }
    for (uint32_t j = 0; j < catalog->entry_count; ++j) {
        const CatalogEntry* entry = &catalog->entries[j];
        wchar_t* path = entry->path;
        uint64_t size = entry->file_size, time = entry->write_time;
        uint32_t ref_count = entry->ref_count;
        if (!catalog_io_string(stream, &path, true, &sum) || !catalog_io_u64(stream, &size, true, &sum) ||
            !catalog_io_u64(stream, &time, true, &sum) || !catalog_io_u32(stream, &ref_count, true, &sum))
            return false;
        for (uint32_t r = 0; r < ref_count; ++r) {
            uint32_t ref = entry->refs[r];
            if (!catalog_io_u32(stream, &ref, true, &sum))
                return false;
        }
    }
    // The checksum goes out unfolded, after every other byte, as the reader expects.
    return catalog_io_u64(stream, &sum, true, nullptr);
}

wchar_t* catalog_copy_path_for_use(const wchar_t* stored, wchar_t drive_letter)
{
    wchar_t* copy = copy_text(stored, text_length(stored));
    // Only a leading "@:" is replaced: with 'D', "@:\Photos\a.jpg" becomes "D:\Photos\a.jpg". A
    // drive_letter of 0 returns the stored path as it is.
    if (copy && drive_letter && copy[0] == L'@' && copy[1] == L':')
        copy[0] = drive_letter;
    return copy;
}

wchar_t** catalog_collect_paths_with_tag(const Catalog* catalog, uint32_t tag, wchar_t drive_letter,
                                         uint32_t* count)
{
    *count = 0;
    if (tag >= catalog->tag_count)
        return nullptr;
    uint32_t found = 0;
    // The first pass counts matches so the array is allocated once at its exact size. The second
    // pass fills it, and n < found bounds the writes.
    for (uint32_t e = 0; e < catalog->entry_count; ++e)
        found += catalog_entry_has_tag(catalog, e, tag) ? 1 : 0;
    if (!found)
        return nullptr;
    wchar_t** paths = static_cast<wchar_t**>(calloc(found, sizeof(wchar_t*)));
    if (!paths)
        return nullptr;
    uint32_t n = 0;
    for (uint32_t e = 0; e < catalog->entry_count && n < found; ++e) {
        if (!catalog_entry_has_tag(catalog, e, tag))
            continue;
        paths[n] = catalog_copy_path_for_use(catalog->entries[e].path, drive_letter);
        if (!paths[n]) {
            // The n copies made so far are freed with the array, so the caller gets null and
            // *count stays 0.
            catalog_free_paths(paths, n);
            return nullptr;
        }
        ++n;
    }
    *count = n;
    return paths;
}

void catalog_free_paths(wchar_t** paths, uint32_t count)
{
    // A null array is accepted, which matches what catalog_collect_paths_with_tag returns when
    // nothing matches.
    if (!paths)
        return;
    for (uint32_t i = 0; i < count; ++i)
        free(paths[i]);
    free(paths);
}

// 10 is the length of "::catalog:", so only the prefix is compared and the case must match
// exactly.
bool catalog_is_tree_path(const wchar_t* path) { return path && wcsncmp(path, L"::catalog:", 10) == 0; }
