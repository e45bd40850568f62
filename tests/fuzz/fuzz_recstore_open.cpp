// The record store's open over any bytes: a read-only open never changes
// the file; the index keeps its invariants and every read either fails or
// gives bytes of the stated length; a writable open cuts exactly to the
// append offset, and a record appended then reads back after reopening with
// every earlier entry unchanged.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tests/thumbs/recstore_memory_file.h"
#include "tests/thumbs/recstore_test_bytes.h"
#include "thumbs/recstore.h"

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void check_index(RecordStore* store, uint64_t file_size)
{
    check(store->append_offset >= RECSTORE_HEADER_SIZE && store->append_offset <= file_size);
    check(store->entry_count <= RECSTORE_MAX_KEYS);
    if (store->entry_count > 0)
        check(store->slot_count >= 128 && (store->slot_count & (store->slot_count - 1)) == 0 &&
              store->slot_count >= 2 * store->entry_count);
    for (size_t i = 0; i < store->entry_count; ++i) {
        const RecordStoreEntry& e = store->entries[i];
        check(recstore_find(store, e.key) == &e);
        check(e.data_length <= RECSTORE_MAX_DATA);
        if (e.data_length)
            check(e.data_offset + e.data_length + 8 <= store->append_offset);
        uint8_t* data = nullptr;
        uint32_t length = 0;
        if (recstore_read(store, e.key, e.kind, e.value_a, e.value_b, &data, &length)) {
            check(length == e.data_length && length > 0 && test_crc(data, length) == e.data_crc);
            recstore_free_data(data);
        } else {
            check(data == nullptr && length == 0);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    MemoryDisk disk;
    const Bytes original(bytes, bytes + size);
    disk.files["s"] = original;
    RecordStore* store = recstore_open_with(&disk.calls, "s", 0, 0);
    const bool opened = store != nullptr;
    size_t entries = 0;
    uint64_t sound_end = 0;
    if (store) {
        check_index(store, size);
        entries = store->entry_count;
        sound_end = store->append_offset;
        recstore_close(store);
    }
    check(disk.files["s"] == original);
    check(disk.open_files == 0);

    store = recstore_open_with(&disk.calls, "s", 1, 0);
    check((store != nullptr) == opened);
    if (!store)
        return 0;
    check(store->entry_count == entries && store->append_offset == sound_end);
    check(disk.files["s"].size() == sound_end);
    check(std::equal(disk.files["s"].begin(), disk.files["s"].end(), original.begin()));
    check(recstore_append(store, "fuzz/new", 7, 1, 2, "neu", 3));
    recstore_close(store);

    store = recstore_open_with(&disk.calls, "s", 0, 0);
    check(store != nullptr);
    check_index(store, disk.files["s"].size());
    check(store->append_offset == disk.files["s"].size());
    check(test_read(store, "fuzz/new", 7, 1, 2) == "neu");
    check(store->entry_count == entries || store->entry_count == entries + 1);
    recstore_close(store);
    return 0;
}
