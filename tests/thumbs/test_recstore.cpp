// The keyed record store over files in memory: the bytes it writes, the
// scan at open over torn and damaged files, rollback of failed appends, the
// limits, filtered deletion and copying.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/thumbs/recstore_memory_file.h"
#include "tests/thumbs/recstore_test_bytes.h"
#include "thumbs/recstore.h"

namespace {

// Only equality matters here: a read matches a record only when the kind passed in equals the
// stored one.
const uint32_t kKind = 0x7700C800;

// Both helpers open the name "s" through the memory disk's call table, so every byte the store
// writes lands in disk.files["s"]. The last argument is 1 to create a store and 0 to open an
// existing one.
RecordStore* open_store(MemoryDisk& disk, int writable) { return recstore_open_with(&disk.calls, "s", writable, 0); }

RecordStore* create_store(MemoryDisk& disk) { return recstore_open_with(&disk.calls, "s", 1, 1); }

// The byte at i is (i*31 + seed*7 + i/256) mod 256; for example, seed 1 and i 0 give 7. Because 31
// is odd, any 256 consecutive bytes below i = 256 hold every byte value, and different seeds give
// different data of the same length.
std::string pattern(size_t n, int seed)
{
    std::string s(n, 0);
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 31 + seed * 7 + (i >> 8)) & 0xFF);
    return s;
}

// The whole file is compared with the hand-built header and records, so any change in layout,
// order or CRC fails the test. The second append, with kind 0 and no data, writes the record that
// deletes a key.
TEST(RecordStore, WritesTheFormatByteForByte)
{
    MemoryDisk disk;
    RecordStore* store = create_store(disk);
    ASSERT_NE(store, nullptr);
    ASSERT_TRUE(recstore_append(store, "C:/bilder/a.jpg", kKind, 0x1122334455667788ull, 42, "pixels", 6));
    ASSERT_TRUE(recstore_append(store, "C:/bilder/a.jpg", 0, 0, 0, nullptr, 0));
    recstore_close(store);
    Bytes expected = test_file_header(1);
    test_append(expected, test_record("C:/bilder/a.jpg", "pixels", kKind, 0x1122334455667788ull, 42));
    test_append(expected, test_record("C:/bilder/a.jpg", "", 0, 0, 0));
    EXPECT_EQ(disk.files["s"], expected);
    // A count of zero shows that close released every handle the store took.
    EXPECT_EQ(disk.open_files, 0);
}

TEST(RecordStore, HeaderSizesFlagsAndDamage)
{
    struct Row {
        const char* what;
        Bytes file;
        bool opens;
        int flags;
    };
    // Three damaged headers: one byte short; one magic byte changed with the CRC recomputed, so
    // only the magic is wrong; and a reserved byte set with the old CRC kept, so only the CRC is
    // wrong.
    Bytes short_header = test_file_header(1);
    short_header.pop_back();
    Bytes bad_magic = test_file_header(1);
    bad_magic[6] = '8';
    test_put32(bad_magic, 28, test_crc(bad_magic.data(), 28));
    Bytes bad_crc = test_file_header(1);
    bad_crc[20] = 1;
    // Each row says whether the header opens and which flags the store should report. The row with
    // flags 2 expects header_flags to read 1.
    const Row rows[] = {
        {"exactly 32 header bytes", test_file_header(1), true, 1},
        {"31 bytes", short_header, false, 0},
        {"disabled", test_file_header(0), true, 0},
        {"flags 2 read as enabled", test_file_header(2), true, 1},
        {"version 2", test_file_header(1, 2), false, 0},
        {"another magic", bad_magic, false, 0},
        {"reserved byte set, CRC not matching", bad_crc, false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Each header is tried read-only and then writable. The file must stay byte-identical in
        // both, since a file holding only a header has no tail for a writable open to cut.
        for (int writable = 0; writable < 2; ++writable) {
            MemoryDisk disk;
            disk.files["s"] = row.file;
            RecordStore* store = open_store(disk, writable);
            EXPECT_EQ(store != nullptr, row.opens);
            if (store) {
                EXPECT_EQ(store->header_flags, row.flags);
                EXPECT_EQ(store->entry_count, 0u);
                EXPECT_EQ(store->append_offset, 32u);
            }
            recstore_close(store);
            EXPECT_EQ(disk.files["s"], row.file) << "an open that cuts nothing changes nothing";
        }
    }
    // recstore_write_header rebuilds the header from header_flags, so after setting it to 0 the
    // file must equal a header built with flags 0, CRC included.
    MemoryDisk disk;
    disk.files["s"] = test_file_header(2);
    RecordStore* store = open_store(disk, 1);
    ASSERT_NE(store, nullptr);
    store->header_flags = 0;
    ASSERT_TRUE(recstore_write_header(store));
    recstore_close(store);
    EXPECT_EQ(disk.files["s"], test_file_header(0));
}

TEST(RecordStore, ReplacesDeletesAndChecksKindAndValues)
{
    MemoryDisk disk;
    RecordStore* store = create_store(disk);
    ASSERT_TRUE(recstore_append(store, "k", kKind, 1, 2, "first", 5));
    ASSERT_TRUE(recstore_append(store, "k", kKind, 1, 3, "second", 6));
    ASSERT_TRUE(recstore_append(store, "gone", kKind, 0, 0, "x", 1));
    ASSERT_TRUE(recstore_append(store, "gone", 0, 0, 0, nullptr, 0));
    // The same reads run on the store as written and again after a read-only reopen, so the index
    // rebuilt by the scan must match the one kept during appends.
    for (int reopened = 0; reopened < 2; ++reopened) {
        SCOPED_TRACE(reopened ? "after reopening" : "as written");
        EXPECT_EQ(test_read(store, "k", kKind, 1, 3), "second");
        EXPECT_EQ(test_read(store, "k", kKind, 1, 2), "<none>");
        EXPECT_EQ(test_read(store, "k", kKind + 1, 1, 3), "<none>");
        EXPECT_EQ(test_read(store, "k", kKind, 2, 3), "<none>");
        EXPECT_EQ(test_read(store, "gone", kKind, 0, 0), "<none>");
        EXPECT_EQ(test_read(store, "gone", 0, 0, 0), "<none>");
        EXPECT_EQ(test_read(store, "unknown", kKind, 0, 0), "<none>");
        ASSERT_NE(recstore_find(store, "gone"), nullptr) << "a deleted key keeps its entry";
        EXPECT_EQ(recstore_find(store, "gone")->data_length, 0u);
        recstore_close(store);
        store = open_store(disk, 0);
        ASSERT_NE(store, nullptr);
    }
    // On the second pass the store is the read-only reopen, so the append is refused.
    EXPECT_FALSE(recstore_append(store, "k", kKind, 0, 0, "r", 1)) << "read-only";
    recstore_close(store);
}

// A store of C, A, B, A' cut at every offset inside its last three records,
// and A' with each byte flipped in turn.
TEST(RecordStore, TornAndDamagedTails)
{
    const std::string a1 = pattern(300, 1), b1 = pattern(77, 2), a2 = pattern(500, 3), c1 = "vorher";
    Bytes file = test_file_header(1);
    test_append(file, test_record("C", c1, kKind, 9, 9));
    const size_t a_start = file.size();
    test_append(file, test_record("A", a1, kKind, 1, 1));
    const size_t b_start = file.size();
    test_append(file, test_record("B", b1, kKind, 2, 2));
    const size_t a2_start = file.size();
    test_append(file, test_record("A", a2, kKind, 3, 3));
    // Each record is a 56-byte header, then the key, the data and 8 trailing bytes, which gives
    // the K + D + 64 total. Adding 56 + 1 skips the header of A' and its one-byte key to reach the
    // first byte of its data.
    const size_t a2_data = a2_start + 56 + 1;

    struct Expect {
        std::string a;  // A under its surviving values
        uint64_t a_values;
        bool b;
        size_t sound_end;
    };
    // Cuts below b_start tear A, so the scan stops at a_start and A is missing. Cuts from b_start
    // up to a2_start keep A, and the scan stops at b_start. Cuts from a2_start onward tear only
    // A', so A keeps values 1 and B survives. For example, cutting at b_start - 1 drops A's last
    // trailer byte.
    auto expect_for_length = [&](size_t length) {
        if (length < b_start)
            return Expect{"<none>", 1, false, a_start};
        if (length < a2_start)
            return Expect{a1, 1, false, b_start};
        return Expect{a1, 1, true, a2_start};
    };
    // First opens read-only, which must leave the file unchanged. Then opens writable, which must
    // cut the file to sound_end. A record appended after the cut must then read back together with
    // C and B.
    auto check = [&](const Bytes& damaged, const Expect& e, const char* what) {
        SCOPED_TRACE(what);
        MemoryDisk disk;
        disk.files["s"] = damaged;
        RecordStore* store = open_store(disk, 0);
        ASSERT_NE(store, nullptr);
        EXPECT_EQ(test_read(store, "C", kKind, 9, 9), c1);
        EXPECT_EQ(test_read(store, "A", kKind, e.a_values, e.a_values), e.a);
        EXPECT_EQ(test_read(store, "B", kKind, 2, 2), e.b ? b1 : "<none>");
        EXPECT_EQ(store->append_offset, e.sound_end);
        recstore_close(store);
        ASSERT_EQ(disk.files["s"], damaged) << "a read-only open changed the file";

        store = open_store(disk, 1);
        ASSERT_NE(store, nullptr);
        EXPECT_EQ(disk.files["s"].size(), e.sound_end) << "the writable open did not cut to the last whole record";
        EXPECT_TRUE(recstore_append(store, "neu", kKind, 5, 5, "danach", 6));
        recstore_close(store);
        store = open_store(disk, 0);
        ASSERT_NE(store, nullptr);
        EXPECT_EQ(test_read(store, "neu", kKind, 5, 5), "danach");
        EXPECT_EQ(test_read(store, "C", kKind, 9, 9), c1);
        EXPECT_EQ(test_read(store, "B", kKind, 2, 2), e.b ? b1 : "<none>");
        recstore_close(store);
    };

    // Cuts cover every length from A's start up to one byte short of the whole file.
    for (size_t cut = a_start; cut < file.size(); ++cut) {
        const Bytes torn(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cut));
        const std::string what = "cut at " + std::to_string(cut);
        check(torn, expect_for_length(cut), what.c_str());
    }
    // XOR with 0x5A changes every byte it touches. A flip in A's data leaves the scan complete, so
    // A' stays the newest entry with values 3, reads fail on it, and the scan reaches the file
    // end. A flip in the header, key or trailer ends the scan at a2_start, so A keeps its values
    // 1.
    for (size_t at = a2_start; at < file.size(); ++at) {
        Bytes flipped = file;
        flipped[at] ^= 0x5A;
        const std::string what = "byte " + std::to_string(at - a2_start) + " of A' flipped";
        if (at >= a2_data && at < a2_data + a2.size())
            // The scan does not check data: A' stays indexed and unreadable.
            check(flipped, Expect{"<none>", 3, true, file.size()}, what.c_str());
        else
            check(flipped, Expect{a1, 1, true, a2_start}, what.c_str());
    }
}

TEST(RecordStore, CraftedRecordsEndTheScan)
{
    struct Row {
        const char* what;
        Bytes bad;
    };
    // Each bad record is correct except for the one property its row names. long_total sets the
    // total to 67, one more than 1 + 1 + 64, and recomputes the header CRC so that only the total
    // is wrong.
    Bytes zero_in_key = test_record(std::string("a\0b", 3), "d", kKind, 0, 0);
    Bytes long_total = test_record("k", "d", kKind, 0, 0);
    test_put32(long_total, 4, 67);
    test_put32(long_total, 52, test_crc(long_total.data(), 52));
    Bytes empty_key = test_record("", "d", kKind, 0, 0);
    Bytes bad_trailer_crc = test_record("k", "d", kKind, 0, 0);
    bad_trailer_crc.back() ^= 1;
    const Row rows[] = {
        {"a zero byte in the key", zero_in_key},
        {"total not K + D + 64", long_total},
        {"an empty key", empty_key},
        {"a trailer CRC that differs", bad_trailer_crc},
    };
    // The bad record sits between two good ones. The scan must keep the first good record, stop
    // before the bad one and never reach the record after it, so append_offset stays at the end of
    // the first good record.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Bytes file = test_file_header(1);
        test_append(file, test_record("gut", "eins", kKind, 0, 0));
        const size_t sound = file.size();
        test_append(file, row.bad);
        test_append(file, test_record("spaet", "zwei", kKind, 0, 0));
        MemoryDisk disk;
        disk.files["s"] = file;
        RecordStore* store = open_store(disk, 0);
        ASSERT_NE(store, nullptr);
        EXPECT_EQ(test_read(store, "gut", kKind, 0, 0), "eins");
        EXPECT_EQ(recstore_find(store, "spaet"), nullptr) << "the scan went past the bad record";
        EXPECT_EQ(store->append_offset, sound);
        recstore_close(store);
    }
}

// Fails each write of an append in turn (header, key, data, trailer), then
// the flush: the file keeps its length and the store stays writable; with
// the cut failing too, the store turns read-only.
TEST(RecordStore, FailedAppendsRollBack)
{
    // The write counter is reset after the first append. Steps 1 to 4 fail that numbered write of
    // the second append, and step 5 fails the flush instead. On the second pass, the truncate that
    // would remove the partial record fails as well.
    for (int cut_fails = 0; cut_fails < 2; ++cut_fails) {
        for (int step = 1; step <= 5; ++step) {
            SCOPED_TRACE("step " + std::to_string(step) + (cut_fails ? ", cut failing" : ""));
            MemoryDisk disk;
            RecordStore* store = create_store(disk);
            ASSERT_TRUE(recstore_append(store, "alt", kKind, 1, 1, "alte daten", 10));
            const Bytes before = disk.files["s"];
            disk.writes = 0;
            if (step <= 4)
                disk.fail_write_number = step;
            else
                disk.fail_next_flush = true;
            disk.fail_truncate = cut_fails != 0;
            // Every failure makes the append return false. The in-memory entry for "alt" must
            // still point at values 1,1.
            EXPECT_FALSE(recstore_append(store, "alt", kKind, 2, 2, "neue daten", 10));
            disk.fail_write_number = 0;
            disk.fail_truncate = false;
            EXPECT_EQ(test_read(store, "alt", kKind, 1, 1), "alte daten") << "the entry kept its values";
            // The store stays writable only when it could cut the partial record away. When the
            // cut failed it turns read-only, and the next append is refused.
            EXPECT_EQ(store->writable, cut_fails ? 0u : 1u);
            if (!cut_fails) {
                EXPECT_EQ(disk.files["s"], before) << "the file is as before the append";
                EXPECT_TRUE(recstore_append(store, "frisch", kKind, 3, 3, "danach", 6));
                EXPECT_EQ(test_read(store, "frisch", kKind, 3, 3), "danach");
            } else {
                EXPECT_FALSE(recstore_append(store, "frisch", kKind, 3, 3, "danach", 6)) << "read-only now";
            }
            recstore_close(store);
            store = open_store(disk, 0);
            ASSERT_NE(store, nullptr);
            if (cut_fails && step == 5)
                // Every write went through, only the flush failed and nothing
                // could be cut: the record may be whole in the file.
                EXPECT_EQ(test_read(store, "alt", kKind, 2, 2), "neue daten");
            else
                EXPECT_EQ(test_read(store, "alt", kKind, 1, 1), "alte daten") << "a torn record was ignored";
            // "frisch" reaches the file only in the pass where the store stayed writable.
            EXPECT_EQ(test_read(store, "frisch", kKind, 3, 3), cut_fails ? "<none>" : "danach");
            recstore_close(store);
        }
    }
    // A create whose header write fails returns null and must leave no handle open.
    MemoryDisk disk;
    disk.fail_write_number = 1;
    EXPECT_EQ(create_store(disk), nullptr) << "the header of a new store could not be written";
    EXPECT_EQ(disk.open_files, 0);
    disk.fail_write_number = 0;
    // The file's last record lacks its final byte, so a writable open has to cut it. With truncate
    // failing, that open returns null, while a read-only open, which never cuts, still succeeds.
    Bytes torn = test_file_header(1);
    test_append(torn, test_record("k", "d", kKind, 0, 0));
    torn.pop_back();
    disk.files["s"] = torn;
    disk.fail_truncate = true;
    EXPECT_EQ(open_store(disk, 1), nullptr) << "a writable open whose cut fails";
    RecordStore* reader = open_store(disk, 0);
    EXPECT_NE(reader, nullptr);
    recstore_close(reader);
}

// Keys of exactly RECSTORE_MAX_KEY bytes and data of exactly RECSTORE_MAX_DATA bytes are accepted,
// and one byte more is refused. An empty or null key, null data with a nonzero length and a null
// store are refused too, and no refusal writes to the file or adds to the index.
TEST(RecordStore, KeyAndDataLimitsAtTheirEdges)
{
    MemoryDisk disk;
    RecordStore* store = create_store(disk);
    const std::string key_max(RECSTORE_MAX_KEY, 'k');
    const std::string key_over(RECSTORE_MAX_KEY + 1, 'k');
    const std::string data_max = pattern(RECSTORE_MAX_DATA, 5);
    const std::string data_over = pattern(RECSTORE_MAX_DATA + 1, 5);
    const uint64_t size_before = disk.files["s"].size();
    EXPECT_FALSE(recstore_append(store, key_over.c_str(), kKind, 0, 0, "d", 1));
    EXPECT_FALSE(recstore_append(store, "d", kKind, 0, 0, data_over.data(), RECSTORE_MAX_DATA + 1));
    EXPECT_FALSE(recstore_append(store, "", kKind, 0, 0, "d", 1));
    EXPECT_FALSE(recstore_append(store, nullptr, kKind, 0, 0, "d", 1));
    EXPECT_FALSE(recstore_append(store, "d", kKind, 0, 0, nullptr, 1));
    EXPECT_FALSE(recstore_append(nullptr, "d", kKind, 0, 0, "d", 1));
    EXPECT_EQ(disk.files["s"].size(), size_before) << "a refused append wrote something";
    EXPECT_EQ(store->entry_count, 0u) << "a refused append indexed its key";
    ASSERT_TRUE(recstore_append(store, key_max.c_str(), kKind, 0, 0, "d", 1));
    ASSERT_TRUE(recstore_append(store, "d", kKind, 0, 0, data_max.data(), RECSTORE_MAX_DATA));
    recstore_close(store);
    store = open_store(disk, 0);
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(test_read(store, key_max.c_str(), kKind, 0, 0), "d");
    EXPECT_TRUE(test_read(store, "d", kKind, 0, 0) == data_max);
    recstore_close(store);

    // A record claiming one byte more than the limits ends the scan.
    for (int which = 0; which < 2; ++which) {
        // A file holding only one over-limit record opens with no entries and append_offset at 32,
        // the end of the header.
        Bytes file = test_file_header(1);
        test_append(file, which ? test_record("d", data_over, kKind, 0, 0) : test_record(key_over, "d", kKind, 0, 0));
        disk.files["s"] = file;
        store = open_store(disk, 0);
        ASSERT_NE(store, nullptr);
        EXPECT_EQ(store->entry_count, 0u);
        EXPECT_EQ(store->append_offset, 32u);
        recstore_close(store);
    }
}

TEST(RecordStore, KeyCountLimit)
{
    MemoryDisk disk;
    RecordStore* store = create_store(disk);
    char key[32];
    // The keys are decimal numbers counting from "0", each with a equal to its number. That is why
    // "123456" reads back under a = 123456 after the reopen.
    for (uint32_t i = 0; i < RECSTORE_MAX_KEYS; ++i) {
        snprintf(key, sizeof key, "%u", i);
        ASSERT_TRUE(recstore_append(store, key, kKind, i, 0, "v", 1)) << i;
    }
    // At the key limit a new key is refused, but "999999", a key already present, still takes an
    // update.
    EXPECT_FALSE(recstore_append(store, "one more", kKind, 0, 0, "v", 1));
    EXPECT_TRUE(recstore_append(store, "999999", kKind, 7, 0, "w", 1)) << "updates of known keys still work";
    // slot_count must be at least twice entry_count, checked here while the store is at its
    // fullest.
    EXPECT_GE(store->slot_count, 2 * store->entry_count);
    recstore_close(store);

    store = open_store(disk, 1);
    ASSERT_NE(store, nullptr) << "a store of exactly 1,000,000 keys opens";
    EXPECT_EQ(store->entry_count, static_cast<size_t>(RECSTORE_MAX_KEYS));
    EXPECT_EQ(test_read(store, "999999", kKind, 7, 0), "w");
    EXPECT_EQ(test_read(store, "123456", kKind, 123456, 0), "v");
    EXPECT_FALSE(recstore_append(store, "one more", kKind, 0, 0, "v", 1));
    recstore_close(store);

    // A valid record with a new key, appended by hand, takes the file past the key limit. Such a
    // file fails to open at all, and no handle stays open.
    test_append(disk.files["s"], test_record("one more", "v", kKind, 0, 0));
    EXPECT_EQ(open_store(disk, 0), nullptr) << "a file of 1,000,001 keys does not open";
    EXPECT_EQ(disk.open_files, 0);
}

// Collects the keys that the filter callback was offered.
struct Offered {
    std::vector<std::string> keys;
};

// Records each key it is offered and returns 0 for all of them. In these tests a return of 0
// deletes the key and a nonzero return keeps it.
int drop_all(const char* key, uint64_t, uint64_t, void* context)
{
    static_cast<Offered*>(context)->keys.push_back(key);
    return 0;
}

// Keeps a key when its a value is odd.
int keep_odd_a(const char*, uint64_t a, uint64_t, void*) { return static_cast<int>(a & 1); }

TEST(RecordStore, DeleteFilteredTakesKeysUnderThePrefix)
{
    MemoryDisk disk;
    RecordStore* store = create_store(disk);
    for (const char* key : {"a", "a/x", "a\\x", "ab/x", "b/a"})
        ASSERT_TRUE(recstore_append(store, key, kKind, 0, 0, "d", 1));
    ASSERT_TRUE(recstore_append(store, "a/tot", kKind, 0, 0, "d", 1));
    ASSERT_TRUE(recstore_append(store, "a/tot", 0, 0, 0, nullptr, 0));
    Offered offered;
    // Prefix "a" offers "a" itself and keys that continue with "/" or "\\" after it. "ab/x" and
    // "b/a" are not offered, and "a/tot" is skipped because its key is already deleted.
    ASSERT_TRUE(recstore_delete_filtered(store, "a", drop_all, &offered));
    EXPECT_EQ(offered.keys, (std::vector<std::string>{"a", "a/x", "a\\x"})) << "live keys under a only";
    recstore_close(store);
    store = open_store(disk, 1);
    for (const char* key : {"a", "a/x", "a\\x"})
        EXPECT_EQ(test_read(store, key, kKind, 0, 0), "<none>") << key;
    EXPECT_EQ(test_read(store, "ab/x", kKind, 0, 0), "d");
    EXPECT_EQ(test_read(store, "b/a", kKind, 0, 0), "d");

    for (uint64_t i = 0; i < 6; ++i)
        ASSERT_TRUE(recstore_append(store, ("n/" + std::to_string(i)).c_str(), kKind, i, 0, "d", 1));
    // A null prefix offers every live key. keep_odd_a keeps n/1, n/3 and n/5 and deletes the rest,
    // including "b/a", whose a is 0.
    ASSERT_TRUE(recstore_delete_filtered(store, nullptr, keep_odd_a, nullptr)) << "no prefix: every key";
    for (uint64_t i = 0; i < 6; ++i)
        EXPECT_EQ(test_read(store, ("n/" + std::to_string(i)).c_str(), kKind, i, 0), i & 1 ? "d" : "<none>");
    EXPECT_EQ(test_read(store, "b/a", kKind, 0, 0), "<none>");
    recstore_close(store);

    store = open_store(disk, 0);
    Offered none;
    // A read-only store refuses before calling the filter, so no keys are offered.
    EXPECT_FALSE(recstore_delete_filtered(store, nullptr, drop_all, &none)) << "read-only";
    EXPECT_TRUE(none.keys.empty());
    recstore_close(store);
}

// Returns 1 to cancel once the counter has reached zero, and decrements the counter on each call.
// Starting from 1, the first call returns 0 and the second returns 1.
int cancel_after(void* context)
{
    int* left = static_cast<int*>(context);
    return (*left)-- <= 0;
}

TEST(RecordStore, CopyLiveTakesLiveReadableEntries)
{
    MemoryDisk disk;
    Bytes file = test_file_header(1);
    test_append(file, test_record("x", "eins", kKind, 1, 2));
    test_append(file, test_record("tot", "weg", kKind, 0, 0));
    test_append(file, test_record("tot", "", 0, 0, 0));
    // The next record starts at file.size(). Its header is 56 bytes and its key "kaputt" is 6, so
    // adding 56 + 7 lands on byte 1 of its data. Flipping that byte leaves the scan intact but
    // breaks the data CRC.
    const size_t damaged_at = file.size() + 56 + 7;
    test_append(file, test_record("kaputt", "daten", kKind, 0, 0));
    test_append(file, test_record("y", "zwei", kKind + 1, 3, 4));
    file[damaged_at] ^= 1;
    disk.files["s"] = file;
    RecordStore* source = open_store(disk, 0);
    ASSERT_NE(source, nullptr);
    ASSERT_NE(recstore_find(source, "kaputt"), nullptr) << "damaged data is indexed";
    EXPECT_EQ(test_read(source, "kaputt", kKind, 0, 0), "<none>") << "but not readable";

    // A non-empty prefix is joined to each copied key with "/", while an empty or null prefix
    // copies keys unchanged. Only x and y, which are live and readable, arrive in the target.
    for (const char* prefix : {"a/b", "", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(prefix ? prefix : "null prefix");
        RecordStore* target = recstore_open_with(&disk.calls, "t", 1, 1);
        ASSERT_TRUE(recstore_copy_live(source, target, prefix, nullptr, nullptr));
        const std::string p = prefix && *prefix ? std::string(prefix) + "/" : "";
        EXPECT_EQ(test_read(target, (p + "x").c_str(), kKind, 1, 2), "eins");
        EXPECT_EQ(test_read(target, (p + "y").c_str(), kKind + 1, 3, 4), "zwei");
        EXPECT_EQ(target->entry_count, 2u) << "deleted and damaged entries stay behind";
        recstore_close(target);
    }
    RecordStore* target = recstore_open_with(&disk.calls, "t", 1, 1);
    int left = 1;
    EXPECT_FALSE(recstore_copy_live(source, target, "", cancel_after, &left)) << "cancelled before the second entry";
    EXPECT_EQ(target->entry_count, 1u);
    // Copying a store into itself is refused.
    EXPECT_FALSE(recstore_copy_live(source, source, "", nullptr, nullptr));
    recstore_close(target);
    target = recstore_open_with(&disk.calls, "t", 1, 1);
    // Writes are counted from after the target was created, so the failing write 2 falls inside
    // the first copied append, and the copy returns false.
    disk.writes = 0;
    disk.fail_write_number = 2;
    EXPECT_FALSE(recstore_copy_live(source, target, "", nullptr, nullptr)) << "a failed append ends the copy";
    recstore_close(target);
    recstore_close(source);
}

}  // namespace

// Users that replace an unreadable store must tell a missing or damaged file
// from one that exists but cannot be opened now.
TEST(RecordStore, OpenSaysWhyItFailed)
{
    // A null file means nothing is on the disk under "s". busy puts the name in disk.busy, so the
    // open fails even though the file exists.
    struct Row {
        const char* what;
        const Bytes* file;  // null: no file
        bool busy;
        RecordStoreOpenResult result;
    };
    Bytes sound = test_file_header(1);
    test_append(sound, test_record("k", "v", kKind, 1, 2));
    Bytes bad_magic = test_file_header(1);
    bad_magic[0] = 'W';
    Bytes short_header = test_file_header(1);
    short_header.pop_back();
    const Bytes empty;
    // The failures are kept apart: no file gives NOT_FOUND; an empty, short or wrong-magic file
    // gives BAD_HEADER; a busy one gives UNUSABLE. A store comes back only with OPENED.
    const Row rows[] = {
        {"sound", &sound, false, RECSTORE_OPENED},
        {"missing", nullptr, false, RECSTORE_NOT_FOUND},
        {"empty", &empty, false, RECSTORE_BAD_HEADER},
        {"short header", &short_header, false, RECSTORE_BAD_HEADER},
        {"bad magic", &bad_magic, false, RECSTORE_BAD_HEADER},
        {"busy", &sound, true, RECSTORE_UNUSABLE},
    };
    for (const Row& r : rows) {
        for (int writable = 0; writable < 2; ++writable) {
            MemoryDisk disk;
            if (r.file)
                disk.files["s"] = *r.file;
            if (r.busy)
                disk.busy.insert("s");
            // result starts as RECSTORE_OPENED, so each failure row passes only if the call itself
            // wrote the failure code.
            RecordStoreOpenResult result = RECSTORE_OPENED;
            RecordStore* store = recstore_open_result(&disk.calls, "s", writable, 0, &result);
            EXPECT_EQ(result, r.result) << r.what;
            EXPECT_EQ(store != nullptr, r.result == RECSTORE_OPENED) << r.what;
            recstore_close(store);
            EXPECT_EQ(disk.open_files, 0) << r.what;
        }
    }
}
