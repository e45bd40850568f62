/*
 * Keeps the parts of remembered positions that need no platform calls: packing the 24-byte record,
 * deciding which stored position to resume and which to store, reading one record, and rebuilding
 * the positions file. A rebuild copies the live records of the old store into a writable temporary
 * store, appends the new record, then prunes to kVideoPositionsKept keys. The prune makes two
 * recstore_delete_filtered passes that share one VideoPositionsPrune. The first pass only collects
 * each live entry's save time by index; after sorting, the second pass deletes the entries marked
 * doomed.
 */
#include "video/video_positions_rules.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "image/image_alloc.h"

namespace {

void put_u64(uint8_t* at, uint64_t value)
{
    // Little-endian: byte i holds bits 8i to 8i+7, so 0x0102 becomes 02 01 00 00 00 00 00 00.
    for (int i = 0; i < 8; ++i)
        at[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint64_t load_u64(const uint8_t* at)
{
    uint64_t value = 0;
    // Reads from the last byte down, so each shift moves the bytes already read upward; this
    // reverses put_u64.
    for (int i = 7; i >= 0; --i)
        value = value << 8 | at[i];
    return value;
}

// Whether a known duration leaves 5000 ms or less after the position.
bool near_end(uint64_t position_ms, uint64_t duration_ms)
{
    // The first comparison avoids unsigned wrap-around: with duration 60000 and position 61000 the
    // subtraction would wrap. With position 55000, 5000 ms are left, which counts as near the end.
    return duration_ms != 0 && (position_ms >= duration_ms || duration_ms - position_ms <= 5000);
}

}  // namespace

// Context shared by the two prune filters. Both arrays are indexed by position in store->entries
// and hold entry_count items.
struct VideoPositionsPrune {
    RecordStore* store;
    uint64_t* save_times;  // per entry index
    uint8_t* doomed;       // per entry index
};

void video_position_pack(const VideoPosition* position, uint8_t out[kVideoPositionBytes])
{
    put_u64(out, position->position_ms);
    put_u64(out + 8, position->duration_ms);
    put_u64(out + 16, position->saved_time);
}

bool video_position_unpack(const uint8_t* data, uint32_t length, VideoPosition* out)
{
    *out = VideoPosition{};
    if (!data || length != kVideoPositionBytes)
        return false;
    out->position_ms = load_u64(data);
    out->duration_ms = load_u64(data + 8);
    out->saved_time = load_u64(data + 16);
    return true;
}

uint64_t video_position_resume_ms(const VideoPosition* position)
{
    const uint64_t p = position->position_ms;
    // For example, 800 ms gives 0 (under a second), 30000 of 60000 gives 30000, and 56000 of 60000
    // gives 0.
    if (p < 1000 || p > kVideoPositionMaxMs || near_end(p, position->duration_ms))
        return 0;
    return p;
}

uint64_t video_position_to_store(uint64_t position_ms, uint64_t duration_ms, bool ended)
{
    return ended || near_end(position_ms, duration_ms) ? 0 : position_ms;
}

uint64_t video_positions_read(const RecordStoreFileCalls* calls, const char* data_path, const char* key,
                              uint64_t write_time, uint64_t size, VideoPosition* record)
{
    VideoPosition found = {};
    RecordStore* store = recstore_open_with(calls, data_path, 0, 0);
    if (store) {
        uint8_t* data = nullptr;
        uint32_t length = 0;
        if (recstore_read(store, key, kVideoPositionKind, write_time, size, &data, &length))
            video_position_unpack(data, length, &found);
        recstore_free_data(data);
        recstore_close(store);
    }
    if (record)
        *record = found;
    // The resume rules run on the zeroed record too, so a missing record gives 0.
    return video_position_resume_ms(&found);
}

int video_positions_find_oldest(const char* key, uint64_t value_a, uint64_t value_b, void* context)
{
    VideoPositionsPrune* prune = static_cast<VideoPositionsPrune*>(context);
    // The callback gets only the key, so the entry is looked up again to find its index into
    // save_times.
    const RecordStoreEntry* entry = recstore_find(prune->store, key);
    if (!entry)
        return 1;
    uint8_t* data = nullptr;
    uint32_t length = 0;
    VideoPosition position = {};
    if (recstore_read(prune->store, key, kVideoPositionKind, value_a, value_b, &data, &length))
        video_position_unpack(data, length, &position);
    recstore_free_data(data);
    // Pointer difference gives the entry's index. A record that did not unpack leaves saved_time
    // 0, which makes it the oldest.
    prune->save_times[entry - prune->store->entries] = position.saved_time;
    return 1;
}

int video_positions_key_compare(const char* key, uint64_t, uint64_t, void* context)
{
    VideoPositionsPrune* prune = static_cast<VideoPositionsPrune*>(context);
    const RecordStoreEntry* entry = recstore_find(prune->store, key);
    // Returning 0 deletes a key marked doomed; unknown keys and all other keys return 1 and stay.
    return entry && prune->doomed[entry - prune->store->entries] ? 0 : 1;
}

bool video_positions_prune(RecordStore* store, uint32_t keep, const char* kept_key)
{
    if (!store || !store->writable)
        return false;
    size_t live = 0;
    // Only entries that have data count toward keep.
    for (size_t i = 0; i < store->entry_count; ++i)
        live += store->entries[i].data_length != 0;
    // Nothing needs deleting, which includes the empty store.
    if (live <= keep)
        return true;
    VideoPositionsPrune prune = {store, nullptr, nullptr};
    prune.save_times = static_cast<uint64_t*>(image_alloc_array_zeroed(store->entry_count, sizeof(uint64_t)));
    prune.doomed = static_cast<uint8_t*>(image_alloc_array_zeroed(store->entry_count, 1));
    size_t* order = static_cast<size_t*>(image_alloc_array(live, sizeof(size_t)));
    // This first filtered delete keeps every key; it runs only to visit the live keys and fill
    // save_times.
    bool ok = prune.save_times && prune.doomed && order &&
              recstore_delete_filtered(store, nullptr, video_positions_find_oldest, &prune);
    if (ok) {
        // The key just saved is never a candidate: with the clock set back
        // it would be the oldest and every new position would go at once.
        const RecordStoreEntry* kept = kept_key ? recstore_find(store, kept_key) : nullptr;
        // SIZE_MAX stands for no kept entry, since no real index reaches it.
        const size_t kept_index = kept && kept->data_length != 0 ? static_cast<size_t>(kept - store->entries) : SIZE_MAX;
        size_t n = 0;
        for (size_t i = 0; i < store->entry_count; ++i)
            if (store->entries[i].data_length != 0 && i != kept_index)
                order[n++] = i;
        // Capped at the number of candidates. For example, live 305 with keep 300 dooms 5; with
        // keep 0 and kept_key live, n is live - 1, so kept_key survives alone.
        const size_t doomed = live - keep < n ? live - keep : n;
        // Repeatedly deleting the oldest (the first met on ties) removes the
        // keys in this order.
        const uint64_t* times = prune.save_times;
        std::sort(order, order + n, [times](size_t a, size_t b) {
            return times[a] != times[b] ? times[a] < times[b] : a < b;
        });
        for (size_t i = 0; i < doomed; ++i)
            prune.doomed[order[i]] = 1;
        ok = recstore_delete_filtered(store, nullptr, video_positions_key_compare, &prune);
    }
    // All three arrays are freed on every path, including when an allocation failed.
    image_free(order);
    image_free(prune.doomed);
    image_free(prune.save_times);
    return ok;
}

VideoPositionsRebuildResult video_positions_rebuild(const RecordStoreFileCalls* calls, const char* data_path,
                                                    const char* temp_path, const char* key, uint64_t write_time,
                                                    uint64_t size, const VideoPosition* record)
{
    RecordStoreOpenResult why = RECSTORE_UNUSABLE;
    // why tells a missing or damaged file apart from one that exists but will not open.
    RecordStore* old_store = recstore_open_result(calls, data_path, 0, 0, &why);
    // Only a missing or damaged file may be replaced by one that starts
    // empty; one that is merely busy still holds everybody's positions.
    if (!old_store && why != RECSTORE_NOT_FOUND && why != RECSTORE_BAD_HEADER)
        return VIDEO_POSITIONS_BUSY;
    RecordStore* temp = recstore_open_with(calls, temp_path, 1, 1);
    bool ok = temp != nullptr;
    // When the old file was missing or damaged, old_store is null and the temporary store starts
    // empty.
    if (ok && old_store)
        ok = recstore_copy_live(old_store, temp, nullptr, nullptr, nullptr);
    recstore_close(old_store);
    if (ok) {
        uint8_t data[kVideoPositionBytes];
        video_position_pack(record, data);
        // The prune receives this key as kept_key, so the new record is never removed, even when
        // its save time is the smallest.
        ok = recstore_append(temp, key, kVideoPositionKind, write_time, size, data, kVideoPositionBytes) &&
             video_positions_prune(temp, kVideoPositionsKept, key);
    }
    recstore_close(temp);
    // FAILED is also returned when the temporary store never opened; the caller deletes the
    // temporary file in both cases.
    return ok ? VIDEO_POSITIONS_REBUILT : VIDEO_POSITIONS_FAILED;
}
