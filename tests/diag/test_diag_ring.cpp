// The action ring: claim / publish / read protocol, truncation, the
// last-media slot, and many writers against a concurrent reader.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "diag/diag_ring.h"

namespace {

// Zeroes the whole block before setting magic and size, so every slot starts with sequence 0 and
// busy 0. The tests treat that as an empty slot that no one holds.
std::unique_ptr<DiagBlock> new_block()
{
    auto block = std::make_unique<DiagBlock>();
    std::memset(block.get(), 0, sizeof(DiagBlock));
    block->magic = DIAG_MAGIC;
    block->size = DIAG_BLOCK_SIZE;
    return block;
}

// Reads the detail only up to its first NUL, so it depends on the slot's detail being terminated,
// which these tests check separately.
std::u16string detail_of(const ActionSlot& slot) { return std::u16string(slot.detail); }

// A 100-char tag keeps 79 chars and a 2000-unit detail keeps 1023 units, so each field gives up
// one unit to its terminator. The first append gets sequence 1 and lands in ring[1], which shows
// that slot index and sequence line up.
TEST(DiagRing, TextsAreCutAndTerminated)
{
    auto block = new_block();
    const std::string tag(100, 't');
    const std::u16string detail(2000, u'd');
    const uint32_t sequence = diag_ring_append(block.get(), tag.c_str(), detail.c_str(), 7, 11, 13);
    ASSERT_EQ(sequence, 1u);
    const ActionSlot& slot = block->ring[1];
    EXPECT_EQ(std::string(slot.name), tag.substr(0, 79));
    EXPECT_EQ(detail_of(slot), detail.substr(0, 1023));
    EXPECT_EQ(slot.value, 7u);
    EXPECT_EQ(slot.thread_id, 11u);
    EXPECT_EQ(slot.tick, 13u);
    EXPECT_EQ(slot.busy, 0u);

    // Null tag and null detail are stored as empty strings rather than refused, and the sequence
    // still advances to 2.
    ASSERT_EQ(diag_ring_append(block.get(), nullptr, nullptr, 0, 0, 0), 2u);
    EXPECT_STREQ(block->ring[2].name, "");
    EXPECT_EQ(block->ring[2].detail[0], u'\0');
}

// Slots are picked by sequence masked to the ring size: 257 & 255 = 1, so action 257 overwrites
// action 1, while ring[2] still holds action 2.
TEST(DiagRing, Action257TakesTheSlotOfAction1)
{
    auto block = new_block();
    for (uint32_t i = 1; i <= 257; ++i)
        ASSERT_EQ(diag_ring_append(block.get(), "step", u"x", i, 1, 1), i);
    EXPECT_EQ(block->action_counter, 257u);
    EXPECT_EQ(block->ring[1].sequence, 257u);
    EXPECT_EQ(block->ring[1].value, 257u);
    EXPECT_EQ(block->ring[2].sequence, 2u);
}

// A held slot makes append return 0 and leave the slot alone, yet action_counter still moves to 1.
// The next append therefore gets 2 and slot 2, and number 1 is never handed out again. try_read
// also returns 0 on a held slot.
TEST(DiagRing, HeldSlotDropsTheActionButCountsIt)
{
    auto block = new_block();
    block->ring[1].busy = 1;  // a reader or a writer 256 actions away
    EXPECT_EQ(diag_ring_append(block.get(), "dropped", u"x", 0, 1, 1), 0u);
    EXPECT_EQ(block->action_counter, 1u);
    EXPECT_EQ(block->ring[1].sequence, 0u);
    ActionSlot copy;
    EXPECT_EQ(diag_slot_try_read(&block->ring[1], &copy), 0);
    EXPECT_EQ(diag_ring_append(block.get(), "next", u"x", 0, 1, 1), 2u);
}

// With the counter at 4 the next action is 5, but slot 5 already carries 261 (5 + 256). Append
// must refuse it, keep "newer", and still clear busy on the way out.
TEST(DiagRing, OlderActionNeverReplacesANewerOne)
{
    auto block = new_block();
    block->action_counter = 4;
    block->ring[5].sequence = 5 + 256;  // its successor won the slot first
    std::memcpy(block->ring[5].name, "newer", 6);
    EXPECT_EQ(diag_ring_append(block.get(), "older", u"x", 0, 1, 1), 0u);
    EXPECT_STREQ(block->ring[5].name, "newer");
    EXPECT_EQ(block->ring[5].busy, 0u);
}

// last_media takes only these exact tags, and only with a non-empty detail. Longer or shorter
// variants of a media tag are rejected, and so is a non-media tag. When it is taken, every field
// is copied.
TEST(DiagRing, LastMediaSlotTakesOnlyMediaTagsWithADetail)
{
    struct Case {
        const char* tag;
        const char16_t* detail;
        bool recorded;
    } cases[] = {
        {"video-playback-request", u"C:\\v\\a.mp4", true},
        {"video-playback-request", u"", false},
        {"video-playback-request", nullptr, false},
        {"video-thumbnail-request", u"b.mkv", true},
        {"mf-thumbnail-open", u"c.avi", true},
        {"intentional-crash-selftest", u"SELFTEST - no real video file", true},
        {"viewer-open-file", u"d.png", false},
        {"video-playback-request-x", u"e.mp4", false},
        {"video-playback", u"f.mp4", false},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh block so that a slot filled by an earlier case cannot satisfy a
        // later one.
        auto block = new_block();
        const uint32_t sequence = diag_ring_append(block.get(), c.tag, c.detail, 196, 3, 5);
        ASSERT_EQ(sequence, 1u);
        const ActionSlot& media = block->last_media;
        if (c.recorded) {
            EXPECT_EQ(media.sequence, sequence) << c.tag;
            EXPECT_STREQ(media.name, c.tag);
            EXPECT_EQ(detail_of(media), std::u16string(c.detail));
            EXPECT_EQ(media.value, 196u);
            EXPECT_EQ(media.thread_id, 3u);
            EXPECT_EQ(media.tick, 5u);
        } else {
            EXPECT_EQ(media.sequence, 0u) << c.tag;
            EXPECT_STREQ(media.name, "") << c.tag;
        }
        EXPECT_EQ(media.busy, 0u);
    }
}

// The slot is filled with no NUL anywhere, yet the copy still ends up 79 chars and 1023 units
// long. try_read terminates its copy itself and leaves busy cleared afterwards.
TEST(DiagRing, ReadCopyIsTerminatedEvenWhenTheBlockIsNot)
{
    auto block = new_block();
    ActionSlot* slot = &block->ring[9];
    slot->sequence = 9;
    std::memset(slot->name, 'n', sizeof slot->name);
    for (char16_t& unit : slot->detail)
        unit = u'd';
    ActionSlot copy;
    ASSERT_EQ(diag_slot_try_read(slot, &copy), 1);
    EXPECT_EQ(std::strlen(copy.name), 79u);
    EXPECT_EQ(detail_of(copy).size(), 1023u);
    EXPECT_EQ(slot->busy, 0u);
}

// The detail of writer `thread`'s `index`-th action: both numbers, then a
// filler that depends on them, to the full 1023 units, so that a copy mixing
// two actions cannot pass.
std::u16string stress_detail(uint32_t thread, uint32_t index)
{
    // For example, thread 2, index 5 gives head "t=2 i=5 " (8 units) and fill 'A' + (14 + 5) % 26
    // = 'T', repeated 1015 times to reach 1023.
    std::string head = "t=" + std::to_string(thread) + " i=" + std::to_string(index) + " ";
    std::u16string text(head.begin(), head.end());
    const char16_t fill = static_cast<char16_t>(u'A' + (thread * 7 + index) % 26);
    text.append(1023 - text.size(), fill);
    return text;
}

// Checks one copied slot against the writers' encoding. Empty string: fine.
std::string check_copy(const ActionSlot& copy)
{
    // Sequence 0 means the slot was never written, so its name must also be empty.
    if (copy.sequence == 0)
        return std::string(copy.name).empty() ? "" : "name without sequence";
    const std::string expected_tag = "stress-" + std::to_string(copy.thread_id);
    if (expected_tag != copy.name)
        return "tag " + std::string(copy.name) + " from thread " + std::to_string(copy.thread_id);
    // The writer's index travels in value and its thread in thread_id, so the detail can be
    // rebuilt and compared. The tick was written as index * 3.
    if (detail_of(copy) != stress_detail(copy.thread_id, copy.value))
        return "torn detail at sequence " + std::to_string(copy.sequence);
    if (copy.tick != copy.value * 3u)
        return "torn tick at sequence " + std::to_string(copy.sequence);
    return "";
}

TEST(DiagRing, ConcurrentWritersAndReaderNeverShowATornSlot)
{
    // 8 writers × 20000 actions = 160000 appends into 256 slots, so slots are reused constantly
    // while the reader runs.
    enum : uint32_t { kThreads = 8, kActions = 20000 };
    auto block = new_block();
    std::atomic<bool> writers_done{false};
    std::atomic<uint32_t> published{0};
    std::atomic<uint64_t> reads{0};
    // Written only by the reader thread; the main thread reads it only after reader.join().
    std::string reader_failure;

    std::thread reader([&] {
        // Per thread: the highest (sequence, index) pair seen, to check that
        // one writer's actions get sequence numbers in the order it logged them.
        while (!writers_done.load() && reader_failure.empty()) {
            // Declared inside the while loop, so the per-thread history resets on each sweep and
            // ordering is compared only within one pass over the ring.
            uint32_t last_index[kThreads] = {};
            uint32_t last_sequence[kThreads] = {};
            for (uint32_t i = 0; i < DIAG_RING_SLOTS && reader_failure.empty(); ++i) {
                ActionSlot copy;
                // A slot that is held by a writer is skipped, not waited on.
                if (!diag_slot_try_read(&block->ring[i], &copy))
                    continue;
                reads.fetch_add(1);
                reader_failure = check_copy(copy);
                // A slot still at sequence 0 ends this sweep early; the outer loop then starts a
                // new one.
                if (!reader_failure.empty() || copy.sequence == 0)
                    break;
                // Sequence and slot index must agree modulo the ring size.
                if ((copy.sequence & DIAG_RING_MASK) != i)
                    reader_failure = "sequence in the wrong slot";
                const uint32_t t = copy.thread_id;
                // Higher sequence must go with higher index. For example, after sequence 300 with
                // index 10, a sequence of 290 with index 12 fails.
                if (t < kThreads && last_sequence[t] &&
                    (copy.sequence > last_sequence[t]) != (copy.value > last_index[t]))
                    reader_failure = "sequence order differs from the writer's order";
                // The t < kThreads guard keeps a bad thread_id from indexing past the arrays.
                if (t < kThreads && copy.sequence > last_sequence[t]) {
                    last_sequence[t] = copy.sequence;
                    last_index[t] = copy.value;
                }
            }
        }
    });

    std::vector<std::thread> writers;
    for (uint32_t t = 0; t < kThreads; ++t)
        writers.emplace_back([&, t] {
            const std::string tag = "stress-" + std::to_string(t);
            for (uint32_t i = 1; i <= kActions; ++i) {
                const std::u16string detail = stress_detail(t, i);
                // Append returns 0 for a dropped action, so only published actions are counted
                // here.
                if (diag_ring_append(block.get(), tag.c_str(), detail.c_str(), i, t, i * 3u))
                    published.fetch_add(1);
            }
        });
    for (std::thread& w : writers)
        w.join();
    // Set only after every writer has joined, so the reader's last sweeps overlap the end of
    // writing.
    writers_done = true;
    reader.join();

    EXPECT_EQ(reader_failure, "");
    EXPECT_GT(reads.load(), 0u);
    // The counter includes dropped actions, so it must equal every append made.
    EXPECT_EQ(block->action_counter, kThreads * kActions);
    // More than 144000 of the 160000 actions must have been published.
    EXPECT_GT(published.load(), kThreads * kActions * 9 / 10) << "dropping should be rare";
    // Once every thread has finished, no slot may be left held and each slot must read back as one
    // whole action.
    for (uint32_t i = 0; i < DIAG_RING_SLOTS; ++i) {
        ActionSlot copy;
        ASSERT_EQ(diag_slot_try_read(&block->ring[i], &copy), 1);
        EXPECT_EQ(check_copy(copy), "");
        EXPECT_EQ(block->ring[i].busy, 0u);
    }
}

}  // namespace
