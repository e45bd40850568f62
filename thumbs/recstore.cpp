/*
 * An append-only record file indexed in memory: a fixed header, then records each made of a header
 * with its own CRC, the key, the data and a DONE trailer carrying the data CRC. Opening scans
 * records after the header, so the newest record for a key wins and a zero-length record hides it;
 * the first unsound record ends the scan and a writable store cuts the file there. Keys sit in an
 * entries array reached through an open-addressing slot table. All file access goes through the
 * RecordStoreFileCalls table, and append_offset sits right after the last sound record.
 */
#include "thumbs/recstore.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>

#include "core/text_chars.h"
#include "image/image_alloc.h"

namespace {

// Compared against the file's first bytes on open and written by recstore_write_header.
const uint8_t kMagic[8] = {'V', 'L', 'K', 'T', 'C', '7', '7', 0};
// A power of two, so hashes are masked instead of divided; doubling keeps it one.
const size_t kFirstSlots = 128;
const size_t kFirstEntries = 64;

uint32_t crc_of(const void* bytes, size_t length)
{
    // zlib CRC-32 seeded with 0, used alike for the file header, record headers, keys and data.
    return static_cast<uint32_t>(crc32_z(0, static_cast<const Bytef*>(bytes), length));
}

void put_u64(uint8_t* at, uint64_t value)
{
    // Little-endian: the low 32 bits first, then the high.
    recstore_put_u32(at, static_cast<uint32_t>(value));
    recstore_put_u32(at + 4, static_cast<uint32_t>(value >> 32));
}

uint64_t load_u64(const uint8_t* p) { return text_load_u32(p) | static_cast<uint64_t>(text_load_u32(p + 4)) << 32; }

// A byte-wise xor-then-multiply hash over the key up to its terminator.
uint64_t fnv1a(const char* key)
{
    uint64_t hash = 0xcbf29ce484222325ull;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(key); *p; ++p) {
        hash ^= *p;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

bool read_exact(const RecordStore* store, uint64_t offset, void* buffer, size_t size)
{
    const int64_t got = store->calls->read_at(store->calls->context, store->file, offset, buffer, size);
    // A short read counts as failure, as does a negative result from read_at.
    return got >= 0 && static_cast<uint64_t>(got) == size;
}

void place_in_slots(uint64_t* slots, size_t slot_count, const char* key, size_t index)
{
    // Linear probing; recstore_add_key keeps the table at most half full, so an empty slot is
    // always reached.
    size_t slot = static_cast<size_t>(fnv1a(key)) & (slot_count - 1);
    while (slots[slot] != 0)
        slot = (slot + 1) & (slot_count - 1);
    // Slots hold index + 1 so that 0 marks an empty slot.
    slots[slot] = index + 1;
}

bool rebuild_slots(RecordStore* store, size_t slot_count)
{
    // The new table is filled before the old one is freed, so an allocation failure leaves the
    // store as it was.
    uint64_t* slots = static_cast<uint64_t*>(image_alloc_array_zeroed(slot_count, sizeof(uint64_t)));
    if (!slots)
        return false;
    for (size_t i = 0; i < store->entry_count; ++i)
        place_in_slots(slots, slot_count, store->entries[i].key, i);
    image_free(store->slots);
    store->slots = slots;
    store->slot_count = slot_count;
    return true;
}

// The header of a record being written or checked: the 56 bytes as they lie
// in the file.
void build_record_header(uint8_t* out, uint32_t key_length, uint32_t data_length, uint32_t kind, uint64_t value_a,
                         uint64_t value_b, uint32_t data_crc, uint32_t key_crc)
{
    std::memset(out, 0, RECSTORE_RECORD_HEADER_SIZE);
    std::memcpy(out + offsetof(StoreRecordHeader, tag), "TREC", 4);
    // total covers header, key, data and the 8-byte trailer; RECSTORE_RECORD_OVERHEAD is the
    // header plus that trailer.
    recstore_put_u32(out + offsetof(StoreRecordHeader, total), key_length + data_length + RECSTORE_RECORD_OVERHEAD);
    recstore_put_u32(out + offsetof(StoreRecordHeader, key_length), key_length);
    recstore_put_u32(out + offsetof(StoreRecordHeader, data_length), data_length);
    recstore_put_u32(out + offsetof(StoreRecordHeader, kind), kind);
    put_u64(out + offsetof(StoreRecordHeader, value_a), value_a);
    put_u64(out + offsetof(StoreRecordHeader, value_b), value_b);
    recstore_put_u32(out + offsetof(StoreRecordHeader, data_crc), data_crc);
    recstore_put_u32(out + offsetof(StoreRecordHeader, key_crc), key_crc);
    // The header CRC covers every byte before the header_crc field, so it is computed after all
    // other fields are in place.
    recstore_put_u32(out + offsetof(StoreRecordHeader, header_crc),
                     crc_of(out, offsetof(StoreRecordHeader, header_crc)));
}

// One record at `offset`: true with its total length when it is sound (the
// data CRC is left to recstore_read). *key_out is a heap copy of its key.
bool check_record(const RecordStore* store, uint64_t offset, uint64_t file_size, StoreRecordHeader* out,
                  char** key_out)
{
    *key_out = nullptr;
    uint8_t raw[RECSTORE_RECORD_HEADER_SIZE];
    if (!read_exact(store, offset, raw, sizeof raw) || std::memcmp(raw, "TREC", 4) != 0)
        return false;
    const uint32_t header_crc = text_load_u32(raw + offsetof(StoreRecordHeader, header_crc));
    if (crc_of(raw, offsetof(StoreRecordHeader, header_crc)) != header_crc)
        return false;
    out->total = text_load_u32(raw + offsetof(StoreRecordHeader, total));
    out->key_length = text_load_u32(raw + offsetof(StoreRecordHeader, key_length));
    out->data_length = text_load_u32(raw + offsetof(StoreRecordHeader, data_length));
    out->kind = text_load_u32(raw + offsetof(StoreRecordHeader, kind));
    out->value_a = load_u64(raw + offsetof(StoreRecordHeader, value_a));
    out->value_b = load_u64(raw + offsetof(StoreRecordHeader, value_b));
    out->data_crc = text_load_u32(raw + offsetof(StoreRecordHeader, data_crc));
    out->key_crc = text_load_u32(raw + offsetof(StoreRecordHeader, key_crc));
    // The lengths are bounded before anything is allocated or read from them.
    if (out->key_length < 1 || out->key_length > RECSTORE_MAX_KEY || out->data_length > RECSTORE_MAX_DATA)
        return false;
    if (static_cast<uint64_t>(out->total) !=
        static_cast<uint64_t>(out->key_length) + out->data_length + RECSTORE_RECORD_OVERHEAD)
        return false;
    // A record running past the end of the file ends the scan as a torn tail.
    if (offset + out->total > file_size)
        return false;
    char* key = static_cast<char*>(image_alloc_array(static_cast<uint64_t>(out->key_length) + 1, 1));
    if (!key)
        return false;
    bool sound = read_exact(store, offset + RECSTORE_RECORD_HEADER_SIZE, key, out->key_length) &&
                 std::memchr(key, 0, out->key_length) == nullptr && crc_of(key, out->key_length) == out->key_crc;
    uint8_t trailer[8];
    // The trailer is written last, so its presence with a matching data CRC shows the whole record
    // reached the file.
    sound = sound && read_exact(store, offset + out->total - 8, trailer, sizeof trailer) &&
            std::memcmp(trailer, "DONE", 4) == 0 && text_load_u32(trailer + 4) == out->data_crc;
    if (!sound) {
        image_free(key);
        return false;
    }
    key[out->key_length] = 0;
    *key_out = key;
    return true;
}

enum ScanResult { SCAN_DONE, SCAN_FAILED };

// Indexes the sound records from offset 32 on; the append offset ends after
// the last of them.
ScanResult scan_records(RecordStore* store, uint64_t file_size)
{
    uint64_t offset = RECSTORE_HEADER_SIZE;
    // Stops once fewer bytes remain than the fixed record overhead.
    while (file_size >= offset + RECSTORE_RECORD_OVERHEAD) {
        StoreRecordHeader record = {};
        char* key = nullptr;
        // The first unsound record ends the scan; records after it are never indexed.
        if (!check_record(store, offset, file_size, &record, &key))
            break;
        // A later record for the same key overwrites the entry's fields, so the newest one wins.
        RecordStoreEntry* entry = recstore_find(store, key);
        if (!entry)
            entry = recstore_add_key(store, key);
        image_free(key);
        // Only a failed allocation or the key limit aborts the open; a bad record merely ends the
        // scan.
        if (!entry)
            return SCAN_FAILED;
        entry->kind = record.kind;
        entry->value_a = record.value_a;
        entry->value_b = record.value_b;
        entry->data_length = record.data_length;
        entry->data_crc = record.data_crc;
        // The data starts after the record header and the key.
        entry->data_offset = offset + RECSTORE_RECORD_HEADER_SIZE + record.key_length;
        offset += record.total;
    }
    store->append_offset = offset;
    return SCAN_DONE;
}

RecordStoreOpenResult open_existing(RecordStore* store)
{
    uint8_t header[RECSTORE_HEADER_SIZE];
    const int64_t got = store->calls->read_at(store->calls->context, store->file, 0, header, sizeof header);
    // A read error makes the store unusable, while a short read means the file is too small to
    // hold a header.
    if (got < 0)
        return RECSTORE_UNUSABLE;
    if (static_cast<uint64_t>(got) != sizeof header)
        return RECSTORE_BAD_HEADER;
    // The u32 at offset 8 must be 1, and the CRC must match the bytes before the crc field.
    if (std::memcmp(header, kMagic, sizeof kMagic) != 0 || text_load_u32(header + 8) != 1 ||
        crc_of(header, offsetof(RecordStoreHeader, crc)) != text_load_u32(header + offsetof(RecordStoreHeader, crc)))
        return RECSTORE_BAD_HEADER;
    // Any nonzero flags value is kept as 1.
    store->header_flags = text_load_u32(header + offsetof(RecordStoreHeader, flags)) != 0 ? 1 : 0;
    uint64_t file_size = 0;
    if (!store->calls->size(store->calls->context, store->file, &file_size) || file_size < RECSTORE_HEADER_SIZE)
        return RECSTORE_UNUSABLE;
    if (scan_records(store, file_size) != SCAN_DONE)
        return RECSTORE_UNUSABLE;
    // A torn or damaged tail: the writer cuts it so the next append follows
    // the last sound record; a reader leaves the file to whoever writes it.
    if (store->append_offset != file_size && store->writable &&
        !recstore_truncate(store->calls, store->file, store->append_offset))
        return RECSTORE_UNUSABLE;
    return RECSTORE_OPENED;
}

bool write_record(RecordStore* store, const uint8_t* header, const char* key, uint32_t key_length,
                  const void* data, uint32_t data_length, const uint8_t* trailer)
{
    const RecordStoreFileCalls* c = store->calls;
    uint64_t at = store->append_offset;
    // Header, key, data and trailer go in file order with a flush at the end, so an interrupted
    // write leaves a tail without a valid trailer.
    if (!c->write_at(c->context, store->file, at, header, RECSTORE_RECORD_HEADER_SIZE))
        return false;
    at += RECSTORE_RECORD_HEADER_SIZE;
    if (!c->write_at(c->context, store->file, at, key, key_length))
        return false;
    at += key_length;
    // Zero-length data writes nothing between key and trailer.
    if (data_length > 0) {
        if (!c->write_at(c->context, store->file, at, data, data_length))
            return false;
        at += data_length;
    }
    if (!c->write_at(c->context, store->file, at, trailer, 8))
        return false;
    return c->flush(c->context, store->file);
}

}  // namespace

void recstore_put_u32(uint8_t* at, uint32_t value)
{
    // Little-endian byte order, matching how records are read back.
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
    at[2] = static_cast<uint8_t>(value >> 16);
    at[3] = static_cast<uint8_t>(value >> 24);
}

bool recstore_truncate(const RecordStoreFileCalls* calls, void* file, uint64_t length)
{
    // Flushes before cutting; if either call fails the result is false.
    return calls->flush(calls->context, file) && calls->truncate(calls->context, file, length);
}

RecordStore* recstore_open_with(const RecordStoreFileCalls* calls, const char* path, int writable, int create)
{
    RecordStoreOpenResult result;
    // For callers that need only the store or null, not the reason.
    return recstore_open_result(calls, path, writable, create, &result);
}

RecordStore* recstore_open_result(const RecordStoreFileCalls* calls, const char* path, int writable, int create,
                                  RecordStoreOpenResult* result)
{
    *result = RECSTORE_UNUSABLE;
    if (!calls || !path)
        return nullptr;
    RecordStore* store = static_cast<RecordStore*>(std::calloc(1, sizeof(RecordStore)));
    if (!store)
        return nullptr;
    store->calls = calls;
    // Create takes precedence over writable; the store is writable in both cases.
    const RecordStoreOpenMode mode = create ? RECSTORE_OPEN_CREATE : writable ? RECSTORE_OPEN_WRITE : RECSTORE_OPEN_READ;
    store->file = calls->open(calls->context, path, mode);
    store->writable = (create || writable) ? 1 : 0;
    // When open returns nothing, the optional open_found_nothing hook chooses between
    // RECSTORE_NOT_FOUND and RECSTORE_UNUSABLE.
    if (!store->file) {
        *result = calls->open_found_nothing && calls->open_found_nothing(calls->context) ? RECSTORE_NOT_FOUND
                                                                                         : RECSTORE_UNUSABLE;
    } else if (create) {
        // A new file starts with flags 1 and appends straight after the header.
        store->header_flags = 1;
        store->append_offset = RECSTORE_HEADER_SIZE;
        *result = recstore_write_header(store) ? RECSTORE_OPENED : RECSTORE_UNUSABLE;
    } else {
        *result = open_existing(store);
    }
    // Every failure closes the half-built store, leaving the caller with null and the reason in
    // *result.
    if (*result != RECSTORE_OPENED) {
        recstore_close(store);
        return nullptr;
    }
    return store;
}

void recstore_close(RecordStore* store)
{
    if (!store)
        return;
    // file is null when open failed.
    if (store->file)
        store->calls->close(store->calls->context, store->file);
    for (size_t i = 0; i < store->entry_count; ++i)
        image_free(store->entries[i].key);
    image_free(store->entries);
    image_free(store->slots);
    std::free(store);
}

RecordStoreEntry* recstore_find(RecordStore* store, const char* key)
{
    if (!store || !key || store->slot_count == 0)
        return nullptr;
    // The same probe as place_in_slots; since an empty slot always exists, a miss ends the loop.
    size_t slot = static_cast<size_t>(fnv1a(key)) & (store->slot_count - 1);
    while (store->slots[slot] != 0) {
        RecordStoreEntry* entry = &store->entries[store->slots[slot] - 1];
        if (std::strcmp(entry->key, key) == 0)
            return entry;
        slot = (slot + 1) & (store->slot_count - 1);
    }
    return nullptr;
}

RecordStoreEntry* recstore_add_key(RecordStore* store, const char* key)
{
    // Past RECSTORE_MAX_KEYS new keys are refused, which makes recstore_append for them fail.
    if (!store || !key || store->entry_count >= RECSTORE_MAX_KEYS)
        return nullptr;
    if (store->slot_count == 0) {
        if (!rebuild_slots(store, kFirstSlots))
            return nullptr;
    } else if (2 * store->entry_count >= store->slot_count) {
        if (!rebuild_slots(store, store->slot_count * 2))
            return nullptr;
    }
    if (store->entry_count == store->entry_capacity) {
        const size_t capacity = store->entry_capacity ? store->entry_capacity * 2 : kFirstEntries;
        // A new zeroed array plus a copy instead of realloc; key pointers move along with the
        // entries.
        RecordStoreEntry* grown =
            static_cast<RecordStoreEntry*>(image_alloc_array_zeroed(capacity, sizeof(RecordStoreEntry)));
        if (!grown)
            return nullptr;
        if (store->entry_count)
            std::memcpy(grown, store->entries, store->entry_count * sizeof(RecordStoreEntry));
        image_free(store->entries);
        store->entries = grown;
        store->entry_capacity = capacity;
    }
    const size_t length = std::strlen(key);
    char* copy = static_cast<char*>(image_alloc_array(static_cast<uint64_t>(length) + 1, 1));
    // On failure the slot table may already have grown, but no entry is added.
    if (!copy)
        return nullptr;
    std::memcpy(copy, key, length + 1);
    RecordStoreEntry* entry = &store->entries[store->entry_count];
    *entry = RecordStoreEntry{};
    entry->key = copy;
    place_in_slots(store->slots, store->slot_count, copy, store->entry_count);
    ++store->entry_count;
    return entry;
}

bool recstore_read(RecordStore* store, const char* key, uint32_t kind, uint64_t value_a, uint64_t value_b,
                   uint8_t** data, uint32_t* length)
{
    *data = nullptr;
    *length = 0;
    const RecordStoreEntry* entry = recstore_find(store, key);
    // A zero data length marks a deleted key; kind and both values must match exactly, so a record
    // saved for other values reads as a miss.
    if (!entry || entry->data_length == 0 || entry->kind != kind || entry->value_a != value_a ||
        entry->value_b != value_b)
        return false;
    uint8_t* bytes = static_cast<uint8_t*>(image_alloc_array(entry->data_length, 1));
    if (!bytes)
        return false;
    // A mismatch frees the buffer and reports a miss, the same as an absent key.
    if (!read_exact(store, entry->data_offset, bytes, entry->data_length) ||
        crc_of(bytes, entry->data_length) != entry->data_crc) {
        image_free(bytes);
        return false;
    }
    *data = bytes;
    *length = entry->data_length;
    return true;
}

void recstore_free_data(uint8_t* data) { image_free(data); }

bool recstore_append(RecordStore* store, const char* key, uint32_t kind, uint64_t value_a, uint64_t value_b,
                     const void* data, uint32_t data_length)
{
    // Zero-length data stands for deletion and may come with a null pointer.
    if (!store || !store->writable || !key || data_length > RECSTORE_MAX_DATA || (!data && data_length != 0))
        return false;
    // strnlen stops one past the limit, so an overlong key is caught without scanning all of it.
    const size_t key_length = strnlen(key, static_cast<size_t>(RECSTORE_MAX_KEY) + 1);
    if (key_length == 0 || key_length > RECSTORE_MAX_KEY)
        return false;
    RecordStoreEntry* entry = recstore_find(store, key);
    // The key is indexed before the write; if the write fails, a new entry keeps data_length 0 and
    // stays absent.
    if (!entry)
        entry = recstore_add_key(store, key);
    if (!entry)
        return false;
    const uint32_t k = static_cast<uint32_t>(key_length);
    const uint32_t data_crc = data_length ? crc_of(data, data_length) : 0;
    uint8_t header[RECSTORE_RECORD_HEADER_SIZE];
    build_record_header(header, k, data_length, kind, value_a, value_b, data_crc, crc_of(key, k));
    uint8_t trailer[8];
    std::memcpy(trailer, "DONE", 4);
    recstore_put_u32(trailer + 4, data_crc);
    if (!write_record(store, header, key, k, data, data_length, trailer)) {
        // Leave the file as it was; a store whose tail cannot be cut again
        // would put the next record behind half of this one.
        if (!recstore_truncate(store->calls, store->file, store->append_offset))
            store->writable = 0;
        return false;
    }
    // The index is updated only after the record has been flushed.
    entry->kind = kind;
    entry->value_a = value_a;
    entry->value_b = value_b;
    entry->data_length = data_length;
    entry->data_crc = data_crc;
    // Example: key a/b.jpg (7 bytes) with 100 data bytes puts the data at append_offset + header
    // size + 7 and moves append_offset on by 107 + RECSTORE_RECORD_OVERHEAD.
    entry->data_offset = store->append_offset + RECSTORE_RECORD_HEADER_SIZE + k;
    store->append_offset += static_cast<uint64_t>(k) + data_length + RECSTORE_RECORD_OVERHEAD;
    return true;
}

bool recstore_delete_filtered(RecordStore* store, const char* prefix, RecordStoreFilter filter, void* context)
{
    if (!store || !store->writable || !filter)
        return false;
    for (size_t i = 0; i < store->entry_count; ++i) {
        // A copy, so the key and values stay as read while recstore_append rewrites this entry's
        // fields.
        const RecordStoreEntry entry = store->entries[i];
        // Skips keys already deleted and keys that text_path_has_prefix rejects for this prefix.
        if (entry.data_length == 0 || !text_path_has_prefix(entry.key, prefix))
            continue;
        // A filter answer of 0 deletes the key by appending a zero-length record with kind and
        // values 0.
        if (filter(entry.key, entry.value_a, entry.value_b, context) == 0 &&
            !recstore_append(store, entry.key, 0, 0, 0, nullptr, 0))
            return false;
    }
    return true;
}

bool recstore_copy_live(RecordStore* source, RecordStore* target, const char* prefix, RecordStoreCancel cancel,
                        void* context)
{
    // Copying a store into itself is refused.
    if (!source || !target || source == target)
        return false;
    const size_t prefix_length = prefix ? std::strlen(prefix) : 0;
    for (size_t i = 0; i < source->entry_count; ++i) {
        // cancel is asked before each entry; a nonzero answer stops with false, keeping what was
        // already appended.
        if (cancel && cancel(context) != 0)
            return false;
        const RecordStoreEntry entry = source->entries[i];
        if (entry.data_length == 0)
            continue;
        uint8_t* data = nullptr;
        uint32_t length = 0;
        // Records that cannot be read or fail their data CRC are skipped, not copied.
        if (!recstore_read(source, entry.key, entry.kind, entry.value_a, entry.value_b, &data, &length))
            continue;
        const char* key = entry.key;
        char* joined = nullptr;
        if (prefix_length > 0) {
            const size_t key_length = std::strlen(entry.key);
            // Two extra bytes for the '/' and the terminator: prefix x and key a.jpg give x/a.jpg.
            joined = static_cast<char*>(image_alloc_array(static_cast<uint64_t>(prefix_length) + key_length + 2, 1));
            if (!joined) {
                recstore_free_data(data);
                return false;
            }
            std::memcpy(joined, prefix, prefix_length);
            joined[prefix_length] = '/';
            std::memcpy(joined + prefix_length + 1, entry.key, key_length + 1);
            key = joined;
        }
        // Kind and values carry over unchanged, so reading from the target needs only the joined
        // key.
        const bool appended = recstore_append(target, key, entry.kind, entry.value_a, entry.value_b, data, length);
        image_free(joined);
        recstore_free_data(data);
        if (!appended)
            return false;
    }
    return true;
}

bool recstore_write_header(RecordStore* store)
{
    if (!store || !store->file)
        return false;
    // Zero-filled, so bytes not set below are written as 0.
    uint8_t header[RECSTORE_HEADER_SIZE] = {};
    std::memcpy(header, kMagic, sizeof kMagic);
    recstore_put_u32(header + offsetof(RecordStoreHeader, version), 1);
    recstore_put_u32(header + offsetof(RecordStoreHeader, flags), store->header_flags != 0 ? 1 : 0);
    recstore_put_u32(header + offsetof(RecordStoreHeader, crc), crc_of(header, offsetof(RecordStoreHeader, crc)));
    const RecordStoreFileCalls* c = store->calls;
    // Written at offset 0 and flushed; append_offset is left as it is.
    return c->write_at(c->context, store->file, 0, header, sizeof header) && c->flush(c->context, store->file);
}
