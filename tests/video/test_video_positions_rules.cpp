// Remembered positions without Windows: the resume and store decisions, the
// record bytes, and rebuilding the positions file over files in memory —
// missing, damaged, busy, full at 300, hand-made with 100,000 keys, and
// damaged in single records.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "tests/thumbs/recstore_memory_file.h"
#include "tests/thumbs/recstore_test_bytes.h"
#include "video/video_positions_rules.h"

namespace {

const char kData[] = "video_positions.dat";
const char kTemp[] = "video_positions.dat.77.tmp";

// prefix, number and suffix (GCC 12 warns falsely on "text" + std::string).
std::string named(const char* prefix, uint64_t n, const char* suffix = "")
{
    return std::string(prefix).append(std::to_string(n)).append(suffix);
}

std::string record_bytes(uint64_t p, uint64_t d, uint64_t t)
{
    const VideoPosition v = {p, d, t};
    uint8_t out[kVideoPositionBytes];
    video_position_pack(&v, out);
    return std::string(reinterpret_cast<char*>(out), sizeof out);
}

// One save as the Windows side does it: rebuild, then the temporary file
// replaces the data file (or is deleted).
VideoPositionsRebuildResult save(MemoryDisk& disk, const std::string& key, uint64_t p, uint64_t d, uint64_t now,
                                 uint64_t a = 1, uint64_t b = 2)
{
    const VideoPosition record = {video_position_to_store(p, d, false), d, now};
    const VideoPositionsRebuildResult result =
        video_positions_rebuild(&disk.calls, kData, kTemp, key.c_str(), a, b, &record);
    if (result == VIDEO_POSITIONS_REBUILT)
        disk.files[kData] = disk.files[kTemp];
    disk.files.erase(kTemp);
    return result;
}

uint64_t load(MemoryDisk& disk, const std::string& key, uint64_t a = 1, uint64_t b = 2)
{
    return video_positions_read(&disk.calls, kData, key.c_str(), a, b, nullptr);
}

std::set<std::string> live_keys(MemoryDisk& disk, const char* path = kData)
{
    std::set<std::string> keys;
    RecordStore* store = recstore_open_with(&disk.calls, path, 0, 0);
    if (!store)
        return keys;
    for (size_t i = 0; i < store->entry_count; ++i)
        if (store->entries[i].data_length)
            keys.insert(store->entries[i].key);
    recstore_close(store);
    return keys;
}

TEST(VideoPositionRules, ResumeAndStoreDecisions)
{
    struct Row {
        uint64_t p, d, resume;
    };
    const Row rows[] = {
        {999, 0, 0},
        {1000, 0, 1000},
        {55000, 60000, 0},      // 5000 ms left
        {54999, 60000, 54999},  // 5001 ms left
        {60000, 64000, 0},
        {30000, 64000, 30000},
        {70000, 64000, 0},  // past the end
        {kVideoPositionMaxMs, 0, kVideoPositionMaxMs},
        {kVideoPositionMaxMs + 1, 0, 0},
        {UINT64_MAX, UINT64_MAX, 0},
    };
    for (const Row& r : rows) {
        const VideoPosition v = {r.p, r.d, 5};
        EXPECT_EQ(video_position_resume_ms(&v), r.resume) << r.p << " of " << r.d;
    }
    EXPECT_EQ(video_position_to_store(30000, 64000, false), 30000u);
    EXPECT_EQ(video_position_to_store(30000, 64000, true), 0u);
    EXPECT_EQ(video_position_to_store(59000, 64000, false), 0u);
    EXPECT_EQ(video_position_to_store(90000, 64000, false), 0u);
    EXPECT_EQ(video_position_to_store(90000, 0, false), 90000u);
}

TEST(VideoPositionRules, RecordBytesAndKind)
{
    MemoryDisk disk;
    ASSERT_EQ(save(disk, "c:/v/a.mp4", 0x0102030405060708ull, 0, 0x1112131415161718ull, 7, 9), VIDEO_POSITIONS_REBUILT);
    Bytes expected = test_file_header(1);
    test_append(expected, test_record("c:/v/a.mp4",
                                      std::string("\x08\x07\x06\x05\x04\x03\x02\x01"
                                                  "\0\0\0\0\0\0\0\0"
                                                  "\x18\x17\x16\x15\x14\x13\x12\x11",
                                                  24),
                                      0x77504F53, 7, 9));
    EXPECT_EQ(disk.files[kData], expected);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&disk.files[kData][32 + 16]), 4), "SOPw");
    VideoPosition v;
    EXPECT_FALSE(video_position_unpack(reinterpret_cast<const uint8_t*>("12345678901234567890123"), 23, &v));
    EXPECT_FALSE(video_position_unpack(reinterpret_cast<const uint8_t*>("1234567890123456789012345"), 25, &v));
}

// Step 3: only a missing file or a bad header starts from an empty store; a
// file that exists but will not open now is kept and the save skipped.
TEST(VideoPositionRules, OnlyAMissingOrDamagedFileStartsEmpty)
{
    struct Row {
        const char* what;
        bool make_busy;
        bool remove;
        const Bytes* damage;  // replaces the file when given
        VideoPositionsRebuildResult result;
        size_t keys_after;
    };
    Bytes bad_crc = test_file_header(1);
    bad_crc[20] = 1;
    const Bytes empty, short_header(31, 0);
    const Row rows[] = {
        {"sound", false, false, nullptr, VIDEO_POSITIONS_REBUILT, 4},
        {"missing", false, true, nullptr, VIDEO_POSITIONS_REBUILT, 1},
        {"empty", false, false, &empty, VIDEO_POSITIONS_REBUILT, 1},
        {"short header", false, false, &short_header, VIDEO_POSITIONS_REBUILT, 1},
        {"bad header crc", false, false, &bad_crc, VIDEO_POSITIONS_REBUILT, 1},
        {"held without read sharing", true, false, nullptr, VIDEO_POSITIONS_BUSY, 3},
    };
    for (const Row& r : rows) {
        MemoryDisk disk;
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(save(disk, named("k", i), 10000 + i, 0, 100 + i), VIDEO_POSITIONS_REBUILT);
        if (r.remove)
            disk.files.erase(kData);
        else if (r.damage)
            disk.files[kData] = *r.damage;
        if (r.make_busy)
            disk.busy.insert(kData);
        const Bytes before = disk.files[kData];
        EXPECT_EQ(save(disk, "new", 20000, 0, 200), r.result) << r.what;
        disk.busy.clear();
        EXPECT_EQ(live_keys(disk).size(), r.keys_after) << r.what;
        if (r.result == VIDEO_POSITIONS_BUSY) {
            EXPECT_EQ(disk.files[kData], before) << r.what;
            EXPECT_EQ(load(disk, "k2"), 10002u) << r.what;
        } else {
            EXPECT_EQ(load(disk, "new"), 20000u) << r.what;
        }
        EXPECT_EQ(disk.open_files, 0) << r.what;
    }
}

TEST(VideoPositionRules, TheThreeHundredAndFirstDropsTheOldestSave)
{
    MemoryDisk disk;
    // Save times out of key order: key i saved at 5000 + (i * 7919) % 300;
    // the oldest is key 0 (time 5000).
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(save(disk, named("v", i), 2000, 0, 5000 + (i * 7919) % 300), VIDEO_POSITIONS_REBUILT);
    ASSERT_EQ(live_keys(disk).size(), 300u);
    ASSERT_EQ(save(disk, "v300", 2000, 0, 9000), VIDEO_POSITIONS_REBUILT);
    const std::set<std::string> keys = live_keys(disk);
    EXPECT_EQ(keys.size(), 300u);
    EXPECT_EQ(keys.count("v0"), 0u);
    EXPECT_EQ(keys.count("v300"), 1u);
    EXPECT_EQ(load(disk, "v0"), 0u);
    EXPECT_EQ(load(disk, "v1"), 2000u);

    // Saving a stored key again only refreshes it; the count stays.
    ASSERT_EQ(save(disk, "v1", 3000, 0, 9001), VIDEO_POSITIONS_REBUILT);
    EXPECT_EQ(live_keys(disk).size(), 300u);
    EXPECT_EQ(load(disk, "v1"), 3000u);
}

// The position just saved is never the one pruned, whatever the clock said:
// a clock set back would otherwise drop every new position at once.
TEST(VideoPositionRules, TheNewPositionSurvivesAFullStoreWhateverItsSaveTime)
{
    struct Row {
        const char* what;
        uint64_t now;
        const char* key;  // saved into the full store
        const char* dropped;
    };
    // v0..v299 saved at 5000..5299: v0 is the oldest, v1 the next.
    const Row rows[] = {
        {"clock ahead of every save", 9000, "new", "v0"},
        {"clock behind every save", 100, "new", "v0"},
        {"clock at 0", 0, "new", "v0"},
        {"clock equal to the oldest save", 5000, "new", "v0"},
        {"a stored key saved again with a clock behind", 100, "v0", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        MemoryDisk disk;
        for (int i = 0; i < 300; ++i)
            ASSERT_EQ(save(disk, named("v", i), 2000, 0, 5000 + i), VIDEO_POSITIONS_REBUILT);
        ASSERT_EQ(save(disk, row.key, 4321, 0, row.now), VIDEO_POSITIONS_REBUILT);
        const std::set<std::string> keys = live_keys(disk);
        EXPECT_EQ(keys.size(), 300u);
        EXPECT_EQ(load(disk, row.key), 4321u);
        if (row.dropped) {
            EXPECT_EQ(keys.count(row.dropped), 0u);
        }
        EXPECT_EQ(load(disk, "v1"), 2000u);
        EXPECT_EQ(load(disk, "v299"), 2000u);
    }
}

// Pruning means a repeated walk: delete the single oldest key (the
// first met on ties) until 300 are left. The one sorted pass must delete the
// same keys; checked on a store with many equal times and unreadable records.
TEST(VideoPositionRules, SortedPruneDeletesWhatTheRepeatedWalkWould)
{
    auto build = [](MemoryDisk& disk) {
        RecordStore* s = recstore_open_with(&disk.calls, "s", 1, 1);
        for (int i = 0; i < 700; ++i) {
            const std::string key = named("k", i);
            if (i % 97 == 5) {  // not a 24-byte record: counts as saved at time 0
                recstore_append(s, key.c_str(), kVideoPositionKind, 1, 2, "short", 5);
            } else {
                const std::string data = record_bytes(1000, 0, (i * 37) % 11);
                recstore_append(s, key.c_str(), kVideoPositionKind, 1, 2, data.data(), 24);
            }
            if (i % 50 == 3)  // deleted keys do not count
                recstore_append(s, key.c_str(), 0, 0, 0, nullptr, 0);
        }
        return s;
    };
    MemoryDisk fast_disk, walk_disk;
    RecordStore* fast = build(fast_disk);
    RecordStore* walk = build(walk_disk);
    ASSERT_TRUE(video_positions_prune(fast, 300, nullptr));
    for (;;) {
        size_t live = 0, oldest = SIZE_MAX;
        uint64_t oldest_time = 0;
        for (size_t i = 0; i < walk->entry_count; ++i) {
            const RecordStoreEntry& e = walk->entries[i];
            if (!e.data_length)
                continue;
            ++live;
            uint8_t* data = nullptr;
            uint32_t length = 0;
            VideoPosition v = {};
            if (recstore_read(walk, e.key, kVideoPositionKind, e.value_a, e.value_b, &data, &length))
                video_position_unpack(data, length, &v);
            recstore_free_data(data);
            if (oldest == SIZE_MAX || v.saved_time < oldest_time) {
                oldest = i;
                oldest_time = v.saved_time;
            }
        }
        if (live <= 300)
            break;
        ASSERT_TRUE(recstore_append(walk, walk->entries[oldest].key, 0, 0, 0, nullptr, 0));
    }
    recstore_close(fast);
    recstore_close(walk);
    EXPECT_EQ(live_keys(fast_disk, "s"), live_keys(walk_disk, "s"));
    EXPECT_EQ(live_keys(fast_disk, "s").size(), 300u);
}

TEST(VideoPositionRules, AHandMadeFileOfOneHundredThousandKeysSavesInBoundedTime)
{
    MemoryDisk disk;
    RecordStore* s = recstore_open_with(&disk.calls, kData, 1, 1);
    ASSERT_NE(s, nullptr);
    // Save times with many ties.
    auto time_of = [](uint32_t i) { return 1000000 + (i * 2654435761u) % 40000; };
    for (uint32_t i = 0; i < 100000; ++i) {
        const std::string key = named("c:/videos/", i, ".mp4");
        const std::string data = record_bytes(5000, 0, time_of(i));
        ASSERT_TRUE(recstore_append(s, key.c_str(), kVideoPositionKind, 1, 2, data.data(), 24));
    }
    recstore_close(s);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(save(disk, "c:/videos/new.mp4", 7000, 0, 5000000), VIDEO_POSITIONS_REBUILT);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("100,000 keys pruned to 300 in %.2f s\n", seconds);
    EXPECT_LT(seconds, 60.0);
    const std::set<std::string> keys = live_keys(disk);
    EXPECT_EQ(keys.size(), 300u);
    EXPECT_EQ(load(disk, "c:/videos/new.mp4"), 7000u);
    // The newest 299 hand-made saves stay; on equal times the later key.
    std::vector<std::pair<uint64_t, uint32_t>> order;
    for (uint32_t i = 0; i < 100000; ++i)
        order.push_back({time_of(i), i});
    std::sort(order.begin(), order.end());
    std::set<std::string> expected = {"c:/videos/new.mp4"};
    for (size_t n = order.size() - 299; n < order.size(); ++n)
        expected.insert(named("c:/videos/", order[n].second, ".mp4"));
    EXPECT_EQ(keys, expected);
}

// Damage in one record: that key has no position; every sound record still
// reads and survives the next save.
TEST(VideoPositionRules, ADamagedRecordLosesOnlyItsKey)
{
    struct Row {
        const char* what;
        int damage;
    };
    enum { FLIPPED_DATA_BYTE, SHORT_RECORD, OTHER_KIND, CUT_MID_RECORD };
    const Row rows[] = {{"a flipped data byte", FLIPPED_DATA_BYTE},
                        {"a 23-byte record", SHORT_RECORD},
                        {"another kind", OTHER_KIND},
                        {"cut mid-record", CUT_MID_RECORD}};
    for (const Row& r : rows) {
        Bytes file = test_file_header(1);
        size_t damaged_data_at = 0;
        for (int i = 0; i < 5; ++i) {
            const std::string key = named("k", i);
            std::string data = record_bytes(10000 + i, 0, 50 + i);
            uint32_t kind = kVideoPositionKind;
            const bool damaged = r.damage == CUT_MID_RECORD ? i == 4 : i == 2;
            if (damaged && r.damage == SHORT_RECORD)
                data.pop_back();
            if (damaged && r.damage == OTHER_KIND)
                kind = 0x7700C800;
            if (damaged)
                damaged_data_at = file.size() + 56 + key.size();
            test_append(file, test_record(key, data, kind, 1, 2));
        }
        if (r.damage == FLIPPED_DATA_BYTE)
            file[damaged_data_at + 3] ^= 0x10;
        if (r.damage == CUT_MID_RECORD)
            file.resize(damaged_data_at + 5);
        MemoryDisk disk;
        disk.files[kData] = file;
        const int damaged = r.damage == CUT_MID_RECORD ? 4 : 2;
        for (int round = 0; round < 2; ++round) {
            for (int i = 0; i < 5; ++i)
                EXPECT_EQ(load(disk, named("k", i)), i == damaged ? 0u : 10000u + i)
                    << r.what << ", key " << i << (round ? " after a save" : "");
            ASSERT_EQ(save(disk, "new", 3000, 0, 60), VIDEO_POSITIONS_REBUILT) << r.what;
        }
    }
}

}  // namespace
