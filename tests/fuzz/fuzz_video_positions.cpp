// The positions file as outside input: any bytes as "video_positions.dat".
// Reading a key never changes the file and gives 0 or a resumable position;
// a save either fails and leaves the file alone, or writes a store that
// opens whole, holds at most 300 live keys, gives back the new position
// (saved with a clock older than every stored save), and keeps every other
// position that read before unchanged; when the store was full, the ones
// pruned were saved no later than any one kept.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/thumbs/recstore_memory_file.h"
#include "video/video_positions_rules.h"

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

struct Sound {
    std::string key;
    uint64_t a, b, resume, saved_time;
    bool readable;  // the copy into the new store drops an entry that is not
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    MemoryDisk disk;
    const std::vector<uint8_t> original(bytes, bytes + size);
    disk.files["d"] = original;

    std::vector<Sound> sound;
    size_t live = 0;
    if (RecordStore* store = recstore_open_with(&disk.calls, "d", 0, 0)) {
        for (size_t i = 0; i < store->entry_count; ++i) {
            const RecordStoreEntry& e = store->entries[i];
            if (!e.data_length)
                continue;
            ++live;
            VideoPosition record;
            const uint64_t resume = video_positions_read(&disk.calls, "d", e.key, e.value_a, e.value_b, &record);
            check(resume == 0 || (resume >= 1000 && resume <= kVideoPositionMaxMs));
            check(resume == 0 || resume == record.position_ms);
            uint8_t* data = nullptr;
            uint32_t length = 0;
            const bool readable = recstore_read(store, e.key, e.kind, e.value_a, e.value_b, &data, &length);
            recstore_free_data(data);
            sound.push_back({e.key, e.value_a, e.value_b, resume, record.saved_time, readable});
        }
        recstore_close(store);
    }
    check(disk.files["d"] == original);

    const VideoPosition record = {7000, 60000, 99};
    const VideoPositionsRebuildResult result =
        video_positions_rebuild(&disk.calls, "d", "t", "fuzz/new", 3, 4, &record);
    check(result == VIDEO_POSITIONS_REBUILT || result == VIDEO_POSITIONS_FAILED);
    check(disk.files["d"] == original);
    check(disk.open_files == 0);
    if (result != VIDEO_POSITIONS_REBUILT)
        return 0;
    RecordStore* rebuilt = recstore_open_with(&disk.calls, "t", 0, 0);
    check(rebuilt != nullptr);
    size_t rebuilt_live = 0;
    for (size_t i = 0; i < rebuilt->entry_count; ++i)
        rebuilt_live += rebuilt->entries[i].data_length != 0;
    uint64_t file_size = 0;
    disk.calls.size(disk.calls.context, rebuilt->file, &file_size);
    check(rebuilt->append_offset == file_size);
    std::vector<bool> kept(sound.size());
    for (size_t i = 0; i < sound.size(); ++i) {
        const RecordStoreEntry* e = recstore_find(rebuilt, sound[i].key.c_str());
        kept[i] = e && e->data_length != 0;
    }
    recstore_close(rebuilt);
    check(rebuilt_live <= kVideoPositionsKept);
    check(video_positions_read(&disk.calls, "t", "fuzz/new", 3, 4, nullptr) == 7000);
    uint64_t newest_dropped = 0, oldest_kept = UINT64_MAX;
    bool dropped = false;
    for (size_t i = 0; i < sound.size(); ++i) {
        const Sound& s = sound[i];
        if (s.key == "fuzz/new" || (!kept[i] && !s.readable))
            continue;
        if (!kept[i]) {
            check(live >= kVideoPositionsKept);
            dropped = true;
            newest_dropped = s.saved_time > newest_dropped ? s.saved_time : newest_dropped;
            continue;
        }
        oldest_kept = s.saved_time < oldest_kept ? s.saved_time : oldest_kept;
        check(video_positions_read(&disk.calls, "t", s.key.c_str(), s.a, s.b, nullptr) == s.resume);
    }
    check(!dropped || newest_dropped <= oldest_kept);
    return 0;
}
