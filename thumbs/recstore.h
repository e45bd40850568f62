// Keyed record store: one append-only file of checksummed key/data records
// with the key index in memory. A later record of a key replaces the earlier
// one, a record without data deletes the key; dead records go only when the
// live ones are copied into a fresh file (recstore_copy_live). The file
// holds the thumbnail caches and the video positions.
//
//   RecordStore* store = recstore_open(path, 1, 0);     // writable, existing
//   if (!store) store = recstore_open(path, 0, 0);       // another writer has it
//   recstore_append(store, "C:/a.jpg", kind, a, b, bytes, length);
//   uint8_t* data; uint32_t length;
//   if (recstore_read(store, "C:/a.jpg", kind, a, b, &data, &length)) { use; recstore_free_data(data); }
//   recstore_close(store);
//
// Not thread-safe: every user serialises its calls (a lock or a named mutex).
// All file access goes through RecordStoreFileCalls (thumbs/recstore_file.h),
// so the store also runs over files in memory and over failing writes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "thumbs/recstore_file.h"

enum : uint32_t {
    RECSTORE_HEADER_SIZE = 32,
    RECSTORE_RECORD_HEADER_SIZE = 56,
    RECSTORE_RECORD_OVERHEAD = 64,  // record header and the 8-byte trailer
    RECSTORE_MAX_KEY = 131072,
    RECSTORE_MAX_DATA = 1048576,
    RECSTORE_MAX_KEYS = 1000000,
};

// The file header at offset 0 (little-endian fields, CRC-32 of bytes 0..27).
struct RecordStoreHeader {
    uint8_t magic[8];  // "VLKTC77" and a zero byte
    uint32_t version;  // 1
    uint32_t flags;    // 1 enabled, 0 disabled; any non-zero reads as enabled
    uint8_t reserved[12];
    uint32_t crc;
};
static_assert(sizeof(RecordStoreHeader) == RECSTORE_HEADER_SIZE, "the file header is 32 bytes");

// The header of one record; the key, the data and the trailer ("DONE" and
// the data CRC again) follow it.
struct StoreRecordHeader {
    uint8_t tag[4];         // "TREC"
    uint32_t total;         // key length + data length + 64
    uint32_t key_length;    // 1..131072
    uint32_t data_length;   // 0..1048576; 0 marks a deletion
    uint32_t kind;          // the user's; 0 in a deletion record
    uint32_t reserved0;
    uint64_t value_a;
    uint64_t value_b;
    uint32_t data_crc;
    uint32_t key_crc;
    uint32_t reserved1;
    uint32_t header_crc;    // CRC-32 of bytes 0..51
};
static_assert(sizeof(StoreRecordHeader) == RECSTORE_RECORD_HEADER_SIZE, "a record header is 56 bytes");
static_assert(offsetof(StoreRecordHeader, value_a) == 24 && offsetof(StoreRecordHeader, data_crc) == 40 &&
                  offsetof(StoreRecordHeader, header_crc) == 52,
              "record header fields at their file offsets");
static_assert(offsetof(RecordStoreHeader, flags) == 12 && offsetof(RecordStoreHeader, crc) == 28,
              "file header fields at their file offsets");

// One per distinct key seen since the open, in order of first appearance.
struct RecordStoreEntry {
    char* key;             // heap copy, zero-terminated
    uint64_t data_offset;  // file offset of the data of the key's latest record
    uint64_t value_a;
    uint64_t value_b;
    uint32_t kind;
    uint32_t data_length;  // 0: deleted, or its latest record could not be written
    uint32_t data_crc;
};

struct RecordStore {
    const RecordStoreFileCalls* calls;
    void* file;
    uint32_t writable;     // 0 read-only; cleared when a failed append cannot be undone
    int32_t header_flags;  // 1 enabled, 0 disabled; written by recstore_write_header
    uint64_t append_offset;
    RecordStoreEntry* entries;
    size_t entry_count;
    size_t entry_capacity;
    uint64_t* slots;       // 0 empty, else entry index + 1
    size_t slot_count;     // 0 or a power of two, >= 128 and >= 2 x entry_count
};

// Opens the file at `path` (UTF-8) with the system's file calls. create
// (always with writable = 1) empties or makes the file and writes a fresh
// header; writable opens an existing file and denies other writers (a second
// writable open fails: the caller may then open read-only); otherwise the
// file is opened read-only and other writers stay allowed. The scan indexes
// every sound record up to the first bad one; a writable open cuts the file
// there, a read-only one leaves it alone. Null on a bad path, an unopenable
// file, a bad header, too many keys, no memory or a tail that cannot be cut.
RecordStore* recstore_open(const char* path, int writable, int create);

// The same over the given file calls (which must outlive the store).
RecordStore* recstore_open_with(const RecordStoreFileCalls* calls, const char* path, int writable, int create);

// Why an open gave null, for users that replace a store they cannot read
// only when it is really missing or damaged, never when it is just busy.
enum RecordStoreOpenResult {
    RECSTORE_OPENED = 0,
    RECSTORE_NOT_FOUND = 1,   // no such file or folder
    RECSTORE_BAD_HEADER = 2,  // shorter than a header, or not a store's header
    RECSTORE_UNUSABLE = 3,    // sharing, rights, a read error, too many keys, no memory, a bad path
};
// recstore_open_with that also says why (*result is always set).
RecordStore* recstore_open_result(const RecordStoreFileCalls* calls, const char* path, int writable, int create,
                                  RecordStoreOpenResult* result);

// Closes the file and frees everything. Null is allowed.
void recstore_close(RecordStore* store);

// The key's entry (also a deleted one) or null; null also before any key.
RecordStoreEntry* recstore_find(RecordStore* store, const char* key);

// A new entry for `key` (zero but the key), indexed. Null past 1,000,000
// keys or when memory runs out. Does not look for the key first.
RecordStoreEntry* recstore_add_key(RecordStore* store, const char* key);

// The data of the key's latest record into a new buffer (free with
// recstore_free_data); a live record always has at least one byte.
// Fails when the key is unknown or deleted, when kind, value A or value B
// differ, when the file cannot be read, or when the bytes fail their CRC.
// On failure *data is null and *length 0.
bool recstore_read(RecordStore* store, const char* key, uint32_t kind, uint64_t value_a, uint64_t value_b,
                   uint8_t** data, uint32_t* length);
void recstore_free_data(uint8_t* data);  // null allowed

// Appends a record (data_length 0: a deletion record, which should carry
// kind, A and B of 0). Refused without writing on a null or read-only store,
// a null or empty key or one over 131072 bytes, data over 1,048,576 bytes or
// null data with a length. A failed write cuts the file back to where it
// was; when even that fails the store turns read-only.
bool recstore_append(RecordStore* store, const char* key, uint32_t kind, uint64_t value_a, uint64_t value_b,
                     const void* data, uint32_t data_length);

// Asks `filter` about every live key under `prefix` (null or empty: every
// key; else the key starts with it followed by its end, '/' or '\') and
// appends a deletion record where it answers 0. Fails at once on a store
// that is not writable and at the first failed append.
typedef int (*RecordStoreFilter)(const char* key, uint64_t value_a, uint64_t value_b, void* context);
bool recstore_delete_filtered(RecordStore* store, const char* prefix, RecordStoreFilter filter, void* context);

// Copies every live, readable entry of `source` into `target` in table
// order, under "prefix/key" when the prefix is not empty. Entries whose data
// fail their read are dropped silently. cancel (may be null) is asked before
// each entry; non-zero ends the copy with failure, as do a failed append,
// exhausted memory and source == target.
typedef int (*RecordStoreCancel)(void* context);
bool recstore_copy_live(RecordStore* source, RecordStore* target, const char* prefix, RecordStoreCancel cancel,
                        void* context);

// Writes the header with version 1 and the store's flags (non-zero as 1).
bool recstore_write_header(RecordStore* store);

// Cuts the file to `length`.
bool recstore_truncate(const RecordStoreFileCalls* calls, void* file, uint64_t length);

// Little-endian store of one 32-bit field into a header being built.
void recstore_put_u32(uint8_t* at, uint32_t value);
