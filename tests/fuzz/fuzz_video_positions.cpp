// The positions file as outside input: any bytes as "video_positions.dat".
// Reading a key never changes the file and gives 0 or a resumable position;
// a save either fails and leaves the file alone, or writes a store that
// opens whole, holds at most 300 live keys, gives back the new position
// (saved with a clock older than every stored save), and keeps every other
// record that read before byte for byte; when the store was full, the ones
// pruned were saved no later than any one kept.
#include <algorithm>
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
    uint32_t kind;
    uint64_t a, b, resume, saved_time;
    bool readable;  // the copy into the new store drops an entry that is not
    std::vector<uint8_t> data;
    bool kept;
};

// The record's data under its own kind and values; false when it does not read.
bool read_record(RecordStore* store, const char* key, uint32_t kind, uint64_t a, uint64_t b,
                 std::vector<uint8_t>* out)
{
    uint8_t* data = nullptr;
    uint32_t length = 0;
    const bool read = recstore_read(store, key, kind, a, b, &data, &length);
    if (read)
        out->assign(data, data + length);
    recstore_free_data(data);
    return read;
}

// Every reopen rescans all records, so reading back each key through
// video_positions_read cost keys × records: only these few go that way.
// The two oldest kept (next to the pruned ones), the middle one and the
// two newest.
std::vector<size_t> sample_of(const std::vector<size_t>& by_age)
{
    const size_t n = by_age.size();
    if (n <= 5)
        return by_age;
    return {by_age[0], by_age[1], by_age[n / 2], by_age[n - 2], by_age[n - 1]};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    MemoryDisk disk;
    const std::vector<uint8_t> original(bytes, bytes + size);
    disk.files["d"] = original;

    // Every live key with its position and the save time the prune goes
    // by: 0 unless the record reads as 24 bytes of our kind.
    std::vector<Sound> sound;
    size_t live = 0;
    if (RecordStore* store = recstore_open_with(&disk.calls, "d", 0, 0)) {
        for (size_t i = 0; i < store->entry_count; ++i) {
            const RecordStoreEntry& e = store->entries[i];
            if (!e.data_length)
                continue;
            ++live;
            Sound s = {e.key, e.kind, e.value_a, e.value_b, 0, 0, false, {}, false};
            s.readable = read_record(store, e.key, e.kind, e.value_a, e.value_b, &s.data);
            VideoPosition record;
            video_position_unpack(e.kind == kVideoPositionKind ? s.data.data() : nullptr,
                                  static_cast<uint32_t>(s.data.size()), &record);
            s.resume = video_position_resume_ms(&record);
            s.saved_time = record.saved_time;
            sound.push_back(std::move(s));
        }
        recstore_close(store);
    }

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
    for (Sound& s : sound) {
        const RecordStoreEntry* e = recstore_find(rebuilt, s.key.c_str());
        s.kept = e && e->data_length != 0;
        std::vector<uint8_t> copy;
        if (s.kept && s.key != "fuzz/new")
            check(read_record(rebuilt, s.key.c_str(), s.kind, s.a, s.b, &copy) && copy == s.data);
    }
    recstore_close(rebuilt);
    check(rebuilt_live <= kVideoPositionsKept);
    check(video_positions_read(&disk.calls, "t", "fuzz/new", 3, 4, nullptr) == 7000);

    uint64_t newest_dropped = 0, oldest_kept = UINT64_MAX;
    bool dropped = false;
    std::vector<size_t> kept_by_age;
    for (size_t i = 0; i < sound.size(); ++i) {
        const Sound& s = sound[i];
        if (s.key == "fuzz/new" || (!s.kept && !s.readable))
            continue;
        if (!s.kept) {
            check(live >= kVideoPositionsKept);
            dropped = true;
            newest_dropped = s.saved_time > newest_dropped ? s.saved_time : newest_dropped;
            continue;
        }
        oldest_kept = s.saved_time < oldest_kept ? s.saved_time : oldest_kept;
        kept_by_age.push_back(i);
    }
    check(!dropped || newest_dropped <= oldest_kept);

    // The reader's own view of the new file, for a few keys; reading
    // changes nothing.
    const std::vector<uint8_t> rebuilt_bytes = disk.files["t"];
    std::stable_sort(kept_by_age.begin(), kept_by_age.end(),
                     [&sound](size_t x, size_t y) { return sound[x].saved_time < sound[y].saved_time; });
    for (size_t i : sample_of(kept_by_age)) {
        const Sound& s = sound[i];
        VideoPosition read;
        const uint64_t resume = video_positions_read(&disk.calls, "t", s.key.c_str(), s.a, s.b, &read);
        check(resume == 0 || (resume >= 1000 && resume <= kVideoPositionMaxMs));
        check(resume == 0 || resume == read.position_ms);
        check(resume == s.resume && read.saved_time == s.saved_time);
    }
    check(disk.files["t"] == rebuilt_bytes);
    return 0;
}
