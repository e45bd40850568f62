// The platform-free part of remembered playback positions: the 24-byte
// record, the resume and store decisions, and reading and rebuilding the
// positions file over record-store file calls. video/video_positions.cpp adds
// the setting, the file identity, the named mutex and the file replacement.
//
//   VideoPosition saved;
//   uint64_t resume = video_positions_read(calls, data_path_utf8, key, write_time, size, &saved);
//   VideoPosition record = {video_position_to_store(p, d, ended), d, now};
//   switch (video_positions_rebuild(calls, data, temp, key, write_time, size, &record)) { ... }
#pragma once

#include <cstdint>

#include "thumbs/recstore.h"

constexpr uint32_t kVideoPositionKind = 0x77504F53;  // "SOPw" in the file
constexpr uint32_t kVideoPositionBytes = 24;
constexpr uint32_t kVideoPositionsKept = 300;
// The largest millisecond value whose 100-ns form fits a signed 64-bit number.
constexpr uint64_t kVideoPositionMaxMs = 922337203685477ull;

struct VideoPosition {
    uint64_t position_ms;  // 0: start from the beginning
    uint64_t duration_ms;  // 0: unknown
    uint64_t saved_time;   // FILETIME (UTC) of the save
};

// The record's data: three little-endian u64.
void video_position_pack(const VideoPosition* position, uint8_t out[kVideoPositionBytes]);
// False unless `length` is exactly 24.
bool video_position_unpack(const uint8_t* data, uint32_t length, VideoPosition* out);

// Where to resume for a stored record: 0 below 1000 ms, above
// kVideoPositionMaxMs, at or past a known duration, or with 5000 ms or less
// left; else the stored position.
uint64_t video_position_resume_ms(const VideoPosition* position);
// The position a save stores: 0 for ended playback or with 5000 ms or less
// left of a known duration; else position_ms.
uint64_t video_position_to_store(uint64_t position_ms, uint64_t duration_ms, bool ended);

// The resume position (video_position_resume_ms) stored for `key` with the
// file's write time and size; 0 when the file cannot be opened read-only or
// holds no sound 24-byte record of that kind, key, time and size. *record
// (may be null) gets the record, zero when there is none.
uint64_t video_positions_read(const RecordStoreFileCalls* calls, const char* data_path, const char* key,
                              uint64_t write_time, uint64_t size, VideoPosition* record);

// The two filters of the prune, for recstore_delete_filtered: the first
// notes each live key's save time and keeps every key (a record that does
// not read as 24 bytes counts as saved at time 0); the second deletes the
// keys the prune chose and keeps every other. Both take a
// VideoPositionsPrune as context.
struct VideoPositionsPrune;
int video_positions_find_oldest(const char* key, uint64_t value_a, uint64_t value_b, void* context);
int video_positions_key_compare(const char* key, uint64_t value_a, uint64_t value_b, void* context);

// Deletes the keys with the oldest save times until at most `keep` keys are
// live; on equal times the key first in the store goes first. kept_key (may
// be null: none) is never deleted, whatever its save time, so the position
// just saved survives a clock set back; with keep 0 it stays alone. One
// sorted pass: the same keys as deleting the single oldest other key again
// and again. False when the store is not writable, memory runs out or a
// deletion record cannot be appended.
bool video_positions_prune(RecordStore* store, uint32_t keep, const char* kept_key);

enum VideoPositionsRebuildResult {
    VIDEO_POSITIONS_REBUILT = 0,  // temp_path holds the live records, the new one, pruned: move it over data_path
    VIDEO_POSITIONS_BUSY = 1,     // data_path exists but cannot be read now: keep it, nothing was created
    VIDEO_POSITIONS_FAILED = 2,   // temp_path may exist and is to be deleted; data_path is untouched
};
// Save steps 3 to 5 and the close of step 6: copies the live records of
// data_path (none when it is missing or its header is bad) into a new
// store at temp_path, appends `record` (position, duration, save time)
// under key, write_time and size, and prunes to kVideoPositionsKept keys
// (never the key just saved).
// A data file that exists but does not open (held without read sharing,
// out of memory) or does not copy fails the save rather than losing it.
VideoPositionsRebuildResult video_positions_rebuild(const RecordStoreFileCalls* calls, const char* data_path,
                                                    const char* temp_path, const char* key, uint64_t write_time,
                                                    uint64_t size, const VideoPosition* record);
