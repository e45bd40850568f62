// The batch-rename transaction on a stand-in disk: both phases, the rollback
// after a failure at every position, identity checks, the journal, and a
// process killed at every step followed by the recovery at the next start.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <map>
#include <string>
#include <vector>

#include "batch/batch_rename_plan.h"
#include "batch/batch_rename_rules.h"

namespace {

// A disk that compares names ignoring case (as Windows does) and moves like
// MoveFileExW without replacing. Every change is one step; at step `kill_at`
// the process dies: that step does nothing (a journal write leaves half its
// bytes) and every later call fails.
struct FakeDisk {
    std::vector<std::pair<std::wstring, uint64_t>> files;  // path, identity (file index)
    std::vector<uint8_t> journal;
    bool has_journal = false;
    int steps = 0;
    int kill_at = -1;
    int fail_move_at = -1;  // the n-th move (0-based) fails cleanly
    int moves = 0;
    bool dead = false;

    int find(const wchar_t* path) const
    {
        for (size_t i = 0; i < files.size(); ++i) {
            if (batch_name_equal(files[i].first.c_str(), path))
                return static_cast<int>(i);
        }
        return -1;
    }
    bool step()
    {
        if (dead)
            return false;
        if (steps++ == kill_at) {
            dead = true;
            return false;
        }
        return true;
    }
    // Path of the file with that identity; empty when none, "*" when several.
    std::wstring where(uint64_t id) const
    {
        std::wstring found;
        for (const auto& f : files) {
            if (f.second == id)
                found = found.empty() ? f.first : L"*";
        }
        return found;
    }
};

bool fake_exists(void* c, const wchar_t* path)
{
    const FakeDisk* d = static_cast<FakeDisk*>(c);
    return !d->dead && d->find(path) >= 0;
}

bool fake_identity(void* c, const wchar_t* path, BatchFileId* out)
{
    const FakeDisk* d = static_cast<FakeDisk*>(c);
    const int i = d->dead ? -1 : d->find(path);
    if (i < 0)
        return false;
    *out = {7, d->files[static_cast<size_t>(i)].second, 1000 + d->files[static_cast<size_t>(i)].second};
    return true;
}

bool fake_move(void* c, const wchar_t* from, const wchar_t* to)
{
    FakeDisk* d = static_cast<FakeDisk*>(c);
    if (d->dead)
        return false;
    if (d->moves++ == d->fail_move_at)
        return false;
    const int source = d->find(from);
    if (source < 0 || d->find(to) >= 0 || !d->step())
        return false;
    d->files[static_cast<size_t>(source)].first = to;
    return true;
}

bool fake_journal_write(void* c, const uint8_t* bytes, size_t size)
{
    FakeDisk* d = static_cast<FakeDisk*>(c);
    if (d->dead)
        return false;
    d->has_journal = true;
    if (!d->step()) {
        d->journal.assign(bytes, bytes + size / 2);  // torn by the kill
        return false;
    }
    d->journal.assign(bytes, bytes + size);
    return true;
}

void fake_journal_remove(void* c)
{
    FakeDisk* d = static_cast<FakeDisk*>(c);
    if (d->step()) {
        d->has_journal = false;
        d->journal.clear();
    }
}

RenameOps fake_ops(FakeDisk* d)
{
    return {d, fake_exists, fake_identity, fake_move, fake_journal_write, fake_journal_remove};
}

wchar_t* dup(const std::wstring& s)
{
    wchar_t* p = static_cast<wchar_t*>(std::malloc((s.size() + 1) * sizeof(wchar_t)));
    std::wmemcpy(p, s.c_str(), s.size() + 1);
    return p;
}

struct Plan {
    std::vector<std::wstring> originals;
    std::vector<std::wstring> targets;
};

// Items of a plan; identities are 1..n in list order.
RenameItem* make_items(const Plan& plan)
{
    const size_t n = plan.originals.size();
    RenameItem* items = static_cast<RenameItem*>(std::calloc(n, sizeof(RenameItem)));
    for (size_t i = 0; i < n; ++i) {
        items[i].original = dup(plan.originals[i]);
        items[i].target = dup(plan.targets[i]);
        wchar_t name[64];
        std::swprintf(name, 64, L".vlrename-1-2-%u.tmp", static_cast<unsigned>(i));
        items[i].temporary = batch_path_with_name(items[i].original, name);
        items[i].current = items[i].original;
        items[i].identity = {7, i + 1, 1000 + i + 1};
    }
    return items;
}

void put_files(FakeDisk* d, const Plan& plan)
{
    for (size_t i = 0; i < plan.originals.size(); ++i)
        d->files.push_back({plan.originals[i], i + 1});
}

// A swap, a change of case only, a number shift onto a selected name, and
// two folders.
const Plan kSixFiles = {
    {L"C:\\a\\a.jpg", L"C:\\a\\b.jpg", L"C:\\a\\photo.JPG", L"C:\\b\\1.jpg", L"C:\\b\\2.jpg", L"C:\\b\\x.png"},
    {L"C:\\a\\b.jpg", L"C:\\a\\a.jpg", L"C:\\a\\photo.jpg", L"C:\\b\\2.jpg", L"C:\\b\\3.jpg", L"C:\\b\\y.png"},
};

TEST(BatchRenamePlan, AllFilesReachTheirTargets)
{
    FakeDisk disk;
    put_files(&disk, kSixFiles);
    disk.files.push_back({L"C:\\a\\other.jpg", 99});
    const RenameOps ops = fake_ops(&disk);
    RenameJob job = {};
    job.items = make_items(kSixFiles);
    job.count = 6;
    job.ops = &ops;
    EXPECT_EQ(batch_rename_execute(&job), 1);
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(disk.where(i + 1), kSixFiles.targets[i]) << i;  // exact text: the case changed
        EXPECT_EQ(job.items[i].current, job.items[i].target);
    }
    EXPECT_EQ(disk.where(99), L"C:\\a\\other.jpg");
    EXPECT_FALSE(disk.has_journal);
    // Phase 1 moved every file aside before any target was taken.
    EXPECT_EQ(disk.moves, 12);
    batch_rename_free_items(job.items, job.count);
}

TEST(BatchRenamePlan, AFailedMoveAtAnyPositionRestoresEveryName)
{
    for (int fail = 0; fail < 12; ++fail) {
        SCOPED_TRACE(fail);
        FakeDisk disk;
        put_files(&disk, kSixFiles);
        disk.fail_move_at = fail;
        const RenameOps ops = fake_ops(&disk);
        RenameJob job = {};
        job.items = make_items(kSixFiles);
        job.count = 6;
        job.ops = &ops;
        EXPECT_EQ(batch_rename_execute(&job), 0);
        for (size_t i = 0; i < 6; ++i)
            EXPECT_EQ(disk.where(i + 1), kSixFiles.originals[i]);
        EXPECT_FALSE(disk.has_journal);
        batch_rename_free_items(job.items, job.count);
    }
}

TEST(BatchRenamePlan, AFailedMoveBackLeavesTheJournalAndAnHonestList)
{
    // Phase 2's third move fails, then the first move back fails too.
    for (int fail_back = 0; fail_back < 8; ++fail_back) {
        SCOPED_TRACE(fail_back);
        FakeDisk disk;
        put_files(&disk, kSixFiles);
        struct Twice {
            FakeDisk* disk;
            int first, second;
        } twice = {&disk, 8, 9 + fail_back};
        RenameOps ops = fake_ops(&disk);
        ops.context = &twice;
        ops.exists = [](void* c, const wchar_t* p) { return fake_exists(static_cast<Twice*>(c)->disk, p); };
        ops.identity = [](void* c, const wchar_t* p, BatchFileId* o) {
            return fake_identity(static_cast<Twice*>(c)->disk, p, o);
        };
        ops.move = [](void* c, const wchar_t* f, const wchar_t* t) {
            Twice* w = static_cast<Twice*>(c);
            const int n = w->disk->moves;
            if (n == w->first || n == w->second) {
                ++w->disk->moves;
                return false;
            }
            return fake_move(w->disk, f, t);
        };
        ops.journal_write = [](void* c, const uint8_t* b, size_t s) {
            return fake_journal_write(static_cast<Twice*>(c)->disk, b, s);
        };
        ops.journal_remove = [](void* c) { fake_journal_remove(static_cast<Twice*>(c)->disk); };
        RenameJob job = {};
        job.items = make_items(kSixFiles);
        job.count = 6;
        job.ops = &ops;
        EXPECT_EQ(batch_rename_execute(&job), -1);
        EXPECT_TRUE(disk.has_journal);
        // Every current path names the file truly there, and the list says so.
        for (size_t i = 0; i < 6; ++i) {
            ASSERT_NE(job.items[i].current, nullptr);
            EXPECT_EQ(disk.where(i + 1), job.items[i].current) << i;
        }
        size_t size = 0;
        uint8_t* text = batch_rename_recovery_text(job.items, 6, &size);
        ASSERT_NE(text, nullptr);
        std::wstring decoded;
        for (size_t i = 2; i + 1 < size; i += 2)
            decoded += static_cast<wchar_t>(text[i] | text[i + 1] << 8);
        EXPECT_EQ(text[0], 0xFF);
        EXPECT_EQ(text[1], 0xFE);
        std::wstring expected = L"Originaler Pfad\tAktueller Pfad\r\n";
        for (size_t i = 0; i < 6; ++i)
            expected += kSixFiles.originals[i] + L"\t" + job.items[i].current + L"\r\n";
        EXPECT_EQ(decoded, expected);
        std::free(text);

        // The next start finishes the job from the journal.
        RenameItem* back = nullptr;
        uint32_t count = 0;
        ASSERT_EQ(batch_rename_journal_decode(disk.journal.data(), disk.journal.size(), &back, &count),
                  RENAME_JOURNAL_COMPLETE);
        const RenameOps plain = fake_ops(&disk);
        EXPECT_EQ(batch_rename_recover_items(back, count, &plain), 0);
        for (size_t i = 0; i < 6; ++i)
            EXPECT_EQ(disk.where(i + 1), kSixFiles.originals[i]);
        batch_rename_free_items(back, count);
        batch_rename_free_items(job.items, job.count);
    }
}

TEST(BatchRenamePlan, AChangedFileStopsTheRunBeforeAnyMove)
{
    struct {
        const char* what;
        void (*spoil)(FakeDisk*);
    } const cases[] = {
        {"replaced by another file", [](FakeDisk* d) { d->files[3].second = 42; }},
        {"deleted", [](FakeDisk* d) { d->files.erase(d->files.begin() + 4); }},
        {"a stranger holds a temporary name", [](FakeDisk* d) { d->files.push_back({L"C:\\b\\.vlrename-1-2-5.tmp", 50}); }},
        {"a stranger holds a target", [](FakeDisk* d) { d->files.push_back({L"C:\\b\\Y.PNG", 51}); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeDisk disk;
        put_files(&disk, kSixFiles);
        c.spoil(&disk);
        const auto before = disk.files;
        const RenameOps ops = fake_ops(&disk);
        RenameJob job = {};
        job.items = make_items(kSixFiles);
        job.count = 6;
        job.ops = &ops;
        EXPECT_EQ(batch_rename_execute(&job), 0);
        EXPECT_EQ(disk.moves, 0);
        EXPECT_EQ(disk.files, before);
        EXPECT_FALSE(disk.has_journal);
        batch_rename_free_items(job.items, job.count);
    }
}

TEST(BatchRenamePlan, ACancelStopsOrRollsBack)
{
    FakeDisk disk;
    put_files(&disk, kSixFiles);
    const RenameOps ops = fake_ops(&disk);
    RenameJob job = {};
    job.items = make_items(kSixFiles);
    job.count = 6;
    job.ops = &ops;
    job.cancel = 1;
    EXPECT_EQ(batch_rename_execute(&job), 0);
    EXPECT_EQ(disk.moves, 0);
    batch_rename_free_items(job.items, job.count);
}

TEST(BatchRenamePlan, DuplicatePathsInOneRunAreRefused)
{
    const Plan twice = {{L"C:\\a\\a.jpg", L"C:\\a\\b.jpg"}, {L"C:\\a\\c.jpg", L"C:\\a\\C.JPG"}};
    FakeDisk disk;
    put_files(&disk, twice);
    const RenameOps ops = fake_ops(&disk);
    RenameJob job = {};
    job.items = make_items(twice);
    job.count = 2;
    job.ops = &ops;
    EXPECT_EQ(batch_rename_execute(&job), 0);
    EXPECT_EQ(disk.moves, 0);
    batch_rename_free_items(job.items, job.count);
}

// A kill at step k of a run, then the recovery of the next start, itself
// killed at step r, then a full recovery: every file under exactly one name -
// its original, or its target when the journal was already gone - and no
// temporary left.
TEST(BatchRenamePlan, AKillAtAnyStepIsRecovered)
{
    for (int inject = 0; inject < 2; ++inject) {
        for (int k = 0; k < 20; ++k) {
            for (int r = -1; r < 8; ++r) {
                SCOPED_TRACE(testing::Message() << "failure injected " << inject << ", kill " << k << ", recovery kill " << r);
                FakeDisk disk;
                put_files(&disk, kSixFiles);
                disk.kill_at = k;
                if (inject)
                    disk.fail_move_at = 9;  // a rollback runs before the kill comes
                const RenameOps ops = fake_ops(&disk);
                RenameJob job = {};
                job.items = make_items(kSixFiles);
                job.count = 6;
                job.ops = &ops;
                const int result = batch_rename_execute(&job);
                batch_rename_free_items(job.items, job.count);

                // The next process.
                disk.dead = false;
                disk.steps = 0;
                disk.moves = 0;
                disk.fail_move_at = -1;
                bool journal = disk.has_journal;
                for (int attempt = 0; journal && attempt < 2; ++attempt) {
                    disk.kill_at = attempt == 0 ? r : -1;
                    disk.steps = 0;
                    disk.dead = false;
                    RenameItem* items = nullptr;
                    uint32_t count = 0;
                    const int kind = batch_rename_journal_decode(disk.journal.data(), disk.journal.size(), &items,
                                                                 &count);
                    ASSERT_NE(kind, RENAME_JOURNAL_DAMAGED);
                    const RenameOps again = fake_ops(&disk);
                    if (kind == RENAME_JOURNAL_TORN || batch_rename_recover_items(items, count, &again) == 0)
                        fake_journal_remove(&disk);
                    batch_rename_free_items(items, count);
                    journal = disk.has_journal;
                }
                disk.dead = false;
                EXPECT_FALSE(disk.has_journal);
                const bool renamed = result == 1 && k > 13;  // the run ended, its journal removed
                for (size_t i = 0; i < 6; ++i) {
                    const std::wstring expected = renamed ? kSixFiles.targets[i] : kSixFiles.originals[i];
                    EXPECT_EQ(disk.where(i + 1), expected) << i;
                }
            }
        }
    }
}

TEST(BatchRenamePlan, RecoveryMovesNothingWhoseIdentityDiffers)
{
    // A journal from a run cut short in phase 2; since then another program
    // put a file of its own under one temporary name and replaced a target.
    FakeDisk disk;
    put_files(&disk, kSixFiles);
    disk.kill_at = 9;  // after the first two moves in
    const RenameOps ops = fake_ops(&disk);
    RenameJob job = {};
    job.items = make_items(kSixFiles);
    job.count = 6;
    job.ops = &ops;
    batch_rename_execute(&job);
    batch_rename_free_items(job.items, job.count);
    disk.dead = false;
    disk.kill_at = -1;
    ASSERT_EQ(disk.where(3), L"C:\\a\\.vlrename-1-2-2.tmp");
    ASSERT_EQ(disk.where(1), L"C:\\a\\b.jpg");
    for (auto& f : disk.files) {
        if (f.second == 3)
            f.second = 33;  // a stranger at item 2's temporary name
        if (f.second == 1)
            f.second = 11;  // a stranger at item 0's target
    }
    RenameItem* items = nullptr;
    uint32_t count = 0;
    ASSERT_EQ(batch_rename_journal_decode(disk.journal.data(), disk.journal.size(), &items, &count),
              RENAME_JOURNAL_COMPLETE);
    const RenameOps plain = fake_ops(&disk);
    EXPECT_EQ(batch_rename_recover_items(items, count, &plain), -1);
    EXPECT_EQ(disk.where(33), L"C:\\a\\.vlrename-1-2-2.tmp");
    EXPECT_EQ(disk.where(11), L"C:\\a\\b.jpg");
    EXPECT_EQ(items[0].current, nullptr);
    EXPECT_EQ(items[2].current, nullptr);
    // The files it does recognise go back, unless their name is taken.
    EXPECT_EQ(disk.where(2), L"C:\\a\\.vlrename-1-2-1.tmp") << "b.jpg is held by the stranger";
    for (size_t i = 3; i < 6; ++i)
        EXPECT_EQ(disk.where(i + 1), kSixFiles.originals[i]);
    batch_rename_free_items(items, count);
}

TEST(BatchRenamePlan, JournalRoundTripAndDamage)
{
    RenameItem* items = make_items(kSixFiles);
    size_t size = 0;
    uint8_t* bytes = batch_rename_journal_encode(items, 6, &size);
    ASSERT_NE(bytes, nullptr);
    RenameItem* back = nullptr;
    uint32_t count = 0;
    ASSERT_EQ(batch_rename_journal_decode(bytes, size, &back, &count), RENAME_JOURNAL_COMPLETE);
    ASSERT_EQ(count, 6u);
    for (uint32_t i = 0; i < 6; ++i) {
        EXPECT_STREQ(back[i].original, items[i].original);
        EXPECT_STREQ(back[i].target, items[i].target);
        EXPECT_STREQ(back[i].temporary, items[i].temporary);
        EXPECT_TRUE(batch_file_id_equal(back[i].identity, items[i].identity));
    }
    batch_rename_free_items(back, count);
    // Every cut is torn (no move began); a changed byte in the structure or
    // trailing bytes are damage.
    for (size_t cut = 0; cut < size; ++cut) {
        ASSERT_EQ(batch_rename_journal_decode(bytes, cut, &back, &count), RENAME_JOURNAL_TORN) << cut;
        EXPECT_EQ(back, nullptr);
    }
    std::vector<uint8_t> spoiled(bytes, bytes + size);
    spoiled[0] = 'X';
    EXPECT_EQ(batch_rename_journal_decode(spoiled.data(), size, &back, &count), RENAME_JOURNAL_DAMAGED);
    spoiled.assign(bytes, bytes + size);
    spoiled[size - 6] ^= 1;  // the end mark
    EXPECT_EQ(batch_rename_journal_decode(spoiled.data(), size, &back, &count), RENAME_JOURNAL_DAMAGED);
    spoiled.assign(bytes, bytes + size);
    spoiled[32] = 0xFF;  // the first path's length
    spoiled[33] = 0xFF;
    EXPECT_EQ(batch_rename_journal_decode(spoiled.data(), size, &back, &count), RENAME_JOURNAL_DAMAGED);
    spoiled.assign(bytes, bytes + size);
    spoiled.push_back(0);
    EXPECT_EQ(batch_rename_journal_decode(spoiled.data(), spoiled.size(), &back, &count), RENAME_JOURNAL_DAMAGED);
    std::free(bytes);
    batch_rename_free_items(items, 6);
}

}  // namespace
