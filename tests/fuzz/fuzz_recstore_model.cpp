// The record store against a model of what must survive. The input is a
// program of operations: append, filtered delete, reopen, a cut of the file,
// a flipped byte in the last record, a failing write, and compaction into a
// fresh store. The model is the log of sound records; replaying it gives, per
// key, the data that must read back, or that the key is absent, or that its
// last record's data is damaged and must not read back.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "core/text_chars.h"
#include "tests/thumbs/recstore_memory_file.h"
#include "tests/thumbs/recstore_test_bytes.h"
#include "thumbs/recstore.h"

namespace {

// The kind every non-deletion append writes and every read-back in verify asks for.
const uint32_t kKind = 0x7700C800;
const int kKeys = 8;

// Aborting turns a broken expectation into a crash that libFuzzer reports with the input.
void check(bool condition)
{
    if (!condition)
        std::abort();
}

// One record the model expects in the file. start and end are its file offsets, and end equals
// append_offset right after it is written. damaged marks a flipped byte inside its data, so the
// record stays but must not read back.
struct LogRecord {
    std::string key;
    uint64_t a;
    std::string data;  // empty: a deletion record
    bool damaged;
    uint64_t start, end;
};

// Bytes past the end read as 0, so an operation cut short by the end of the input still runs, with
// zero arguments.
struct Program {
    const uint8_t* p;
    const uint8_t* end;
    uint8_t next() { return p < end ? *p++ : 0; }
    bool done() const { return p >= end; }
};

// Maps 0..7 to nested keys so the prefix filters split them. 0..3 give "k/0".."k/3", 4..6 give
// "k/0/x".."k/2/x", and 7 gives "k". For example, 5 gives "k/1/x".
std::string key_name(int i) { return i == 7 ? "k" : "k/" + std::to_string(i % 4) + (i >= 4 ? "/x" : ""); }

struct Expected {
    bool live;
    bool damaged;
    uint64_t a;
    std::string data;
};

// The last record of a key wins. Empty data makes the key not live.
std::map<std::string, Expected> replay(const std::vector<LogRecord>& log)
{
    std::map<std::string, Expected> m;
    for (const LogRecord& r : log)
        m[r.key] = Expected{!r.data.empty(), r.damaged, r.a, r.data};
    return m;
}

void verify(RecordStore* store, const std::vector<LogRecord>& log)
{
    const std::map<std::string, Expected> model = replay(log);
    check(store->append_offset == (log.empty() ? RECSTORE_HEADER_SIZE : log.back().end));
    for (int i = 0; i < kKeys; ++i) {
        const std::string key = key_name(i);
        auto found = model.find(key);
        const RecordStoreEntry* entry = recstore_find(store, key.c_str());
        if (found == model.end() || !found->second.live) {
            check(!entry || entry->data_length == 0);
            continue;
        }
        const std::string got = test_read(store, key.c_str(), kKind, found->second.a, 0);
        check(got == (found->second.damaged ? "<none>" : found->second.data));
    }
}

struct Offer {
    std::vector<std::string> offered, dropped;
};

// Collects every offered key. Keys with an odd a are kept; those with an even a are dropped and
// later logged by the caller as deletions.
int filter(const char* key, uint64_t a, uint64_t, void* context)
{
    Offer* offer = static_cast<Offer*>(context);
    offer->offered.push_back(key);
    if (a & 1)
        return 1;
    offer->dropped.push_back(key);
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    MemoryDisk disk;
    Program program{bytes, bytes + size};
    RecordStore* store = recstore_open_with(&disk.calls, "s", 1, 1);
    check(store != nullptr);
    std::vector<LogRecord> log;
    int steps = 0;
    // At most 64 operations per input bound the run time. The model is verified after each one.
    while (!program.done() && steps++ < 64) {
        const uint8_t op = program.next();
        switch (op % 7) {
        case 0: {  // append
            const std::string key = key_name(program.next() % kKeys);
            const uint64_t a = program.next();
            // Length is (byte % 40) times (byte % 8 + 1), so 0..312; for 7 and 2 that gives 7 * 3
            // = 21. Zero length appends a deletion, with kind and a set to 0.
            const size_t length = program.next() % 40 * static_cast<size_t>(program.next() % 8 + 1);
            std::string data(length, 0);
            for (size_t i = 0; i < length; ++i)
                data[i] = static_cast<char>(a + i * 13);
            const uint64_t start = store->append_offset;
            const bool deletion = data.empty();
            check(recstore_append(store, key.c_str(), deletion ? 0 : kKind, deletion ? 0 : a, 0, data.data(),
                                  static_cast<uint32_t>(length)));
            log.push_back(LogRecord{key, a, data, false, start, store->append_offset});
            break;
        }
        case 1: {  // filtered delete
            const char* prefixes[] = {nullptr, "k", "k/1", "k/2/x", "k/"};
            const char* prefix = prefixes[program.next() % 5];
            Offer offer;
            check(recstore_delete_filtered(store, prefix, filter, &offer));
            std::vector<std::string> live;
            // replay iterates the map in key order, so sorting the offered keys makes the two
            // lists comparable.
            for (const auto& [key, e] : replay(log))
                if (e.live && text_path_has_prefix(key.c_str(), prefix))
                    live.push_back(key);
            std::vector<std::string> offered = offer.offered;
            std::sort(offered.begin(), offered.end());
            check(offered == live);
            for (const std::string& key : offer.dropped) {
                // Each drop is modelled as a data-less record of key length plus
                // RECSTORE_RECORD_OVERHEAD, appended in drop order after the last logged record.
                const uint64_t start = log.empty() ? RECSTORE_HEADER_SIZE : log.back().end;
                log.push_back(LogRecord{key, 0, "", false, start, start + key.size() + RECSTORE_RECORD_OVERHEAD});
            }
            break;
        }
        case 2:  // reopen writable
            recstore_close(store);
            store = recstore_open_with(&disk.calls, "s", 1, 0);
            check(store != nullptr);
            break;
        case 3: {  // the file cut somewhere after the header
            recstore_close(store);
            Bytes& file = disk.files["s"];
            // The byte scales the cut over the records: 0 keeps only the header and 255 keeps the
            // whole file. Records ending past the cut leave the model, and reopening must trim the
            // file to the last whole record.
            const uint64_t at = RECSTORE_HEADER_SIZE +
                                (file.size() - RECSTORE_HEADER_SIZE) * program.next() / 255;
            file.resize(at);
            while (!log.empty() && log.back().end > at)
                log.pop_back();
            store = recstore_open_with(&disk.calls, "s", 1, 0);
            check(store != nullptr);
            check(disk.files["s"].size() == (log.empty() ? RECSTORE_HEADER_SIZE : log.back().end));
            break;
        }
        case 4: {  // a byte of the last record flipped
            // A damaged record is left alone: a second flip could undo the first.
            if (log.empty() || log.back().damaged)
                break;
            recstore_close(store);
            LogRecord& last = log.back();
            // Dividing by 256 keeps the position inside the record. OR-ing with 1 makes the XOR
            // value non-zero, so the byte always changes. A flip in the data leaves the record
            // damaged; a flip elsewhere must make reopening discard it, so it leaves the model.
            const uint64_t at = last.start + (last.end - last.start) * program.next() / 256;
            disk.files["s"][at] ^= static_cast<uint8_t>(program.next() | 1);
            const uint64_t data_start = last.start + RECSTORE_RECORD_HEADER_SIZE + last.key.size();
            if (at >= data_start && at < data_start + last.data.size())
                last.damaged = true;
            else
                log.pop_back();
            store = recstore_open_with(&disk.calls, "s", 1, 0);
            check(store != nullptr);
            break;
        }
        case 5: {  // one write of an append fails
            const std::string key = key_name(program.next() % kKeys);
            // One of the next one to four writes fails. The append must report failure, leave the
            // file byte-identical, and keep the store writable.
            disk.fail_write_number = disk.writes + 1 + program.next() % 4;
            const Bytes before = disk.files["s"];
            check(!recstore_append(store, key.c_str(), kKind, 99, 0, "fehl", 4));
            disk.fail_write_number = 0;
            check(disk.files["s"] == before && store->writable);
            break;
        }
        case 6: {  // compaction into a fresh file that then replaces the store
            RecordStore* target = recstore_open_with(&disk.calls, "t", 1, 1);
            check(target != nullptr && recstore_copy_live(store, target, "", nullptr, nullptr));
            std::vector<LogRecord> compacted;
            for (size_t i = 0; i < target->entry_count; ++i) {
                const RecordStoreEntry& e = target->entries[i];
                // The start is found by stepping back over the record header and key from the data
                // offset. The end adds the data and 8 trailing bytes. The data is taken from the
                // key's last logged record.
                const uint64_t start = e.data_offset - RECSTORE_RECORD_HEADER_SIZE - std::string(e.key).size();
                std::string data;
                for (const LogRecord& r : log)
                    if (r.key == e.key)
                        data = r.data;
                compacted.push_back(LogRecord{e.key, e.value_a, data, false, start, e.data_offset + e.data_length + 8});
            }
            // Every sound live key must survive compaction. Damaged keys may be left out.
            for (const auto& [key, e] : replay(log))
                if (e.live && !e.damaged)
                    check(recstore_find(target, key.c_str()) != nullptr);
            recstore_close(target);
            recstore_close(store);
            disk.files["s"] = disk.files["t"];
            log = compacted;
            store = recstore_open_with(&disk.calls, "s", 1, 0);
            check(store != nullptr);
            break;
        }
        }
        verify(store, log);
    }
    recstore_close(store);
    // A final open with both flags 0 must still show the model. After closing, no file may stay
    // open on the memory disk.
    store = recstore_open_with(&disk.calls, "s", 0, 0);
    check(store != nullptr);
    verify(store, log);
    recstore_close(store);
    check(disk.open_files == 0);
    return 0;
}
