/*
 * Runs a batch rename as a transaction that can be undone, with all disk access going through the
 * RenameOps callbacks. batch_rename_execute first sets each item's current to its original and
 * runs checks_pass. It then writes the journal built by batch_rename_journal_encode, moves every
 * file to its temporary name and afterwards to its target; if anything fails,
 * batch_rename_roll_back undoes the moves. On a later start, batch_rename_journal_decode turns the
 * stored bytes back into items, batch_rename_recover_items finds each file by identity and rolls
 * back, and batch_rename_recovery_text lists where the files were left. current is compared by
 * pointer with the item's own three strings, so it must point at one of them or be null.
 */
#include "batch/batch_rename_plan.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "batch/batch_rename_rules.h"

bool batch_file_id_equal(const BatchFileId& a, const BatchFileId& b)
{
    // All three fields must agree; this is the test each move check and the recovery search use to
    // decide whether a path still holds the selected file.
    return a.volume_serial == b.volume_serial && a.file_index == b.file_index &&
           a.creation_time == b.creation_time;
}

bool batch_rename_identity_same(const RenameItem* item, const RenameOps* ops)
{
    BatchFileId now = {};
    // Fails when current is null (the file was not found) or when the identity callback fails;
    // only after both succeed is the fresh identity compared with the recorded one.
    return item->current && ops->identity(ops->context, item->current, &now) &&
           batch_file_id_equal(now, item->identity);
}

bool batch_rename_move(RenameJob* job, const wchar_t* from, const wchar_t* to)
{
    return job->ops->move(job->ops->context, from, to);
}

bool batch_rename_cancelled(RenameJob* job)
{
    std::int32_t expected = 0;
    // A compare-exchange of 0 with 0 never changes the flag: it succeeds, and so reports not
    // cancelled, only while the flag holds 0; any nonzero value makes it fail and counts as
    // cancelled.
    return !job->cancel.compare_exchange_strong(expected, 0);
}

namespace {

// The rollback's single move: unlike the run's step it ignores the cancel flag, so a cancelled run
// is still undone. current advances only after a successful move, so after a failure it still
// names where the file is.
bool move_item(const RenameOps* ops, RenameItem* item, const wchar_t* to)
{
    if (!batch_rename_identity_same(item, ops) || !ops->move(ops->context, item->current, to))
        return false;
    item->current = to;
    return true;
}

// Preflight before the journal is written, so a failure here leaves the disk untouched. Each item
// needs a temporary name that does not exist yet and its recorded identity at its current path,
// which is the original at this point. No two items may share an original, target or temporary
// (ignoring case).
bool checks_pass(RenameJob* job)
{
    const RenameOps* ops = job->ops;
    for (uint32_t i = 0; i < job->count; ++i) {
        RenameItem* item = &job->items[i];
        if (batch_rename_cancelled(job) || ops->exists(ops->context, item->temporary) ||
            !batch_rename_identity_same(item, ops))
            return false;
        for (uint32_t j = 0; j < i; ++j) {
            const RenameItem* earlier = &job->items[j];
            if (batch_name_equal(item->original, earlier->original) ||
                batch_name_equal(item->target, earlier->target) ||
                batch_name_equal(item->temporary, earlier->temporary))
                return false;
        }
        // An existing target is allowed only when it is some item's original, because phase 1
        // moves that file aside first. Example: the swap a.jpg -> b.jpg, b.jpg -> a.jpg passes,
        // since each target is the other item's original.
        if (ops->exists(ops->context, item->target)) {
            bool selected = false;
            for (uint32_t j = 0; j < job->count && !selected; ++j)
                selected = batch_name_equal(item->target, job->items[j].original);
            if (!selected)
                return false;
        }
    }
    return true;
}

}  // namespace

// Two passes: first every file at its target goes back to its temporary, which frees every target
// name; only then do temporaries move to originals. Example: after the swap a -> b, b -> a, moving
// the file at b straight to a would fail because a still holds the other file. Failed moves are
// skipped, not retried.
int batch_rename_roll_back(RenameItem* items, uint32_t count, const RenameOps* ops)
{
    for (uint32_t i = 0; i < count; ++i) {
        if (items[i].current && items[i].current == items[i].target)
            move_item(ops, &items[i], items[i].temporary);
    }
    int result = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (items[i].current && items[i].current == items[i].temporary)
            move_item(ops, &items[i], items[i].original);
        // Compared by pointer: an item left at its temporary or target, or not found (null), makes
        // the result -1.
        if (items[i].current != items[i].original)
            result = -1;
    }
    return result;
}

int batch_rename_execute(RenameJob* job)
{
    const RenameOps* ops = job->ops;
    // 0 is the result of every early return below, because no file has moved yet.
    job->result = 0;
    // checks_pass and every identity check read current, so each item has to start at its
    // original.
    for (uint32_t i = 0; i < job->count; ++i)
        job->items[i].current = job->items[i].original;
    if (!checks_pass(job))
        return job->result;
    size_t size = 0;
    // The journal must be stored durably before the first move so that a later start can recover;
    // if it cannot be encoded or written, the run does not start.
    uint8_t* journal = batch_rename_journal_encode(job->items, job->count, &size);
    const bool journal_written = journal && ops->journal_write(ops->context, journal, size);
    std::free(journal);
    if (!journal_written)
        return job->result;

    // Phase 1 moves every file aside, phase 2 to its target, each move after
    // the identity check.
    auto step = [job](RenameItem* item, const wchar_t* to) {
        if (batch_rename_cancelled(job) || !batch_rename_identity_same(item, job->ops) ||
            !batch_rename_move(job, item->current, to))
            return false;
        item->current = to;
        return true;
    };
    bool ok = true;
    // Phase 2 runs only when every file reached its temporary, so any target that is another
    // item's original has already been freed.
    for (uint32_t i = 0; ok && i < job->count; ++i)
        ok = step(&job->items[i], job->items[i].temporary);
    for (uint32_t i = 0; ok && i < job->count; ++i)
        ok = step(&job->items[i], job->items[i].target);
    // A failed move or a cancel in either phase leads to the rollback; a rollback result of 0
    // means every file is back at its original.
    if (ok) {
        job->result = 1;
    } else {
        job->result = batch_rename_roll_back(job->items, job->count, ops);
        if (job->result != 0)
            return job->result;  // the journal stays for the recovery at the next start
    }
    // Reached after full success or after a complete rollback: every file is at its original or
    // its target, so the journal is no longer needed.
    ops->journal_remove(ops->context);
    return job->result;
}

// --- journal -------------------------------------------------------------

namespace {

// kMagic opens the journal, and kEnd plus the repeated count close it, so the decoder can tell a
// write that stopped early from a complete one. kMaxPath limits one path, in UTF-16 units, for
// both encoding and decoding.
const uint8_t kMagic[4] = {'V', 'L', 'R', 'J'};
const uint8_t kEnd[8] = {'V', 'L', 'R', 'J', 'E', 'N', 'D', '!'};
constexpr uint32_t kVersion = 1;
constexpr uint32_t kMaxItems = 100000;
constexpr uint32_t kMaxPath = 32767;

// With data null the writer only counts bytes: batch_rename_journal_encode runs put_journal once
// to measure and a second time into a buffer of exactly that size.
struct Writer {
    uint8_t* data;
    size_t at;
};

void put_bytes(Writer* w, const void* bytes, size_t n)
{
    if (w->data)
        std::memcpy(w->data + w->at, bytes, n);
    w->at += n;
}

// Little-endian on any host: 0x01020304 is stored as 04 03 02 01.
void put_u32(Writer* w, uint32_t v)
{
    const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                          static_cast<uint8_t>(v >> 24)};
    put_bytes(w, b, 4);
}

void put_u64(Writer* w, uint64_t v)
{
    put_u32(w, static_cast<uint32_t>(v));
    put_u32(w, static_cast<uint32_t>(v >> 32));
}

// A path is stored as its unit count followed by the low 16 bits of each wchar_t, low byte first,
// with no terminator. Example: "a.jpg" takes 4 + 10 = 14 bytes.
void put_path(Writer* w, const wchar_t* path)
{
    const size_t length = std::wcslen(path);
    put_u32(w, static_cast<uint32_t>(length));
    for (size_t i = 0; i < length; ++i) {
        const uint32_t unit = static_cast<uint32_t>(path[i]);
        const uint8_t b[2] = {static_cast<uint8_t>(unit), static_cast<uint8_t>(unit >> 8)};
        put_bytes(w, b, 2);
    }
}

// Size: 12 header bytes, then 20 identity bytes plus three paths per item, then 12 trailer bytes;
// with no items the journal is 24 bytes.
void put_journal(Writer* w, const RenameItem* items, uint32_t count)
{
    put_bytes(w, kMagic, 4);
    put_u32(w, kVersion);
    put_u32(w, count);
    for (uint32_t i = 0; i < count; ++i) {
        put_u32(w, items[i].identity.volume_serial);
        put_u64(w, items[i].identity.file_index);
        put_u64(w, items[i].identity.creation_time);
        put_path(w, items[i].original);
        put_path(w, items[i].target);
        put_path(w, items[i].temporary);
    }
    put_bytes(w, kEnd, 8);
    put_u32(w, count);
}

// at never exceeds size, so size - at cannot wrap in the checks below.
struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at;
    bool short_read;  // ran out of bytes (a torn write), as opposed to bad bytes
};

bool get_bytes(Reader* r, void* out, size_t n)
{
    // Asking for more than remains marks a short read (a torn write), not damage, and leaves at
    // unchanged.
    if (r->size - r->at < n) {
        r->short_read = true;
        return false;
    }
    std::memcpy(out, r->data + r->at, n);
    r->at += n;
    return true;
}

bool get_u32(Reader* r, uint32_t* v)
{
    uint8_t b[4];
    if (!get_bytes(r, b, 4))
        return false;
    *v = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
         static_cast<uint32_t>(b[3]) << 24;
    return true;
}

bool get_u64(Reader* r, uint64_t* v)
{
    uint32_t lo = 0;
    uint32_t hi = 0;
    if (!get_u32(r, &lo) || !get_u32(r, &hi))
        return false;
    *v = static_cast<uint64_t>(hi) << 32 | lo;
    return true;
}

// false with *path null: out of bytes or memory, or a bad length.
bool get_path(Reader* r, wchar_t** path, bool* bad)
{
    // A length of 0 or above kMaxPath is damage, while too few bytes for the units is a short
    // read. at moves past the units only after all of them are read.
    uint32_t length = 0;
    if (!get_u32(r, &length))
        return false;
    if (length == 0 || length > kMaxPath) {
        *bad = true;
        return false;
    }
    // Halving the remaining bytes avoids multiplying length; for example, 7 bytes left hold only 3
    // units.
    if ((r->size - r->at) / 2 < length) {
        r->short_read = true;
        return false;
    }
    wchar_t* out = static_cast<wchar_t*>(std::malloc((static_cast<size_t>(length) + 1) * sizeof(wchar_t)));
    if (!out) {
        *bad = true;
        return false;
    }
    for (uint32_t i = 0; i < length; ++i) {
        const uint8_t* p = r->data + r->at + 2 * static_cast<size_t>(i);
        out[i] = static_cast<wchar_t>(p[0] | p[1] << 8);
        // A zero unit inside a path is damage, because the result is used as a terminated string.
        if (!out[i]) {
            std::free(out);
            *bad = true;
            return false;
        }
    }
    out[length] = 0;
    r->at += 2 * static_cast<size_t>(length);
    *path = out;
    return true;
}

}  // namespace

// Enforces the same limits as decode before measuring: at most kMaxItems items, and no null, empty
// or over-long path. *size is set only on success.
uint8_t* batch_rename_journal_encode(const RenameItem* items, uint32_t count, size_t* size)
{
    if (!size || count > kMaxItems || (count && !items))
        return nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        const wchar_t* paths[3] = {items[i].original, items[i].target, items[i].temporary};
        for (const wchar_t* path : paths) {
            if (!path || !*path || std::wcslen(path) > kMaxPath)
                return nullptr;
        }
    }
    Writer measure = {nullptr, 0};
    put_journal(&measure, items, count);
    Writer w = {static_cast<uint8_t*>(std::malloc(measure.at)), 0};
    if (!w.data)
        return nullptr;
    put_journal(&w, items, count);
    *size = w.at;
    return w.data;
}

void batch_rename_free_items(RenameItem* items, uint32_t count)
{
    if (!items)
        return;
    for (uint32_t i = 0; i < count; ++i) {
        std::free(items[i].original);
        std::free(items[i].target);
        std::free(items[i].temporary);
    }
    std::free(items);
}

// Every exit except COMPLETE leaves *items null and *count 0; the caller owns the list only on
// COMPLETE.
int batch_rename_journal_decode(const uint8_t* bytes, size_t size, RenameItem** items, uint32_t* count)
{
    *items = nullptr;
    *count = 0;
    if (!bytes || size == 0)
        return RENAME_JOURNAL_TORN;  // created, nothing written yet
    // If fewer than 4 bytes exist, the result is torn when they match the start of the magic and
    // damaged otherwise; that memcmp compares only the size bytes that are present.
    Reader r = {bytes, size, 0, false};
    uint8_t magic[4] = {};
    uint32_t version = 0;
    uint32_t n = 0;
    // Running out of bytes where everything read so far agrees is a torn
    // write: the run stops before its first move until the journal is whole.
    if (!get_bytes(&r, magic, 4))
        return std::memcmp(bytes, kMagic, size) == 0 ? RENAME_JOURNAL_TORN : RENAME_JOURNAL_DAMAGED;
    if (std::memcmp(magic, kMagic, 4) != 0)
        return RENAME_JOURNAL_DAMAGED;
    if (!get_u32(&r, &version))
        return RENAME_JOURNAL_TORN;
    if (version != kVersion)
        return RENAME_JOURNAL_DAMAGED;
    if (!get_u32(&r, &n))
        return RENAME_JOURNAL_TORN;
    if (n > kMaxItems)
        return RENAME_JOURNAL_DAMAGED;
    // calloc zeroes every path pointer, so unfilled items free as null. One element is allocated
    // for an empty journal so that a null result still means no memory.
    RenameItem* list = static_cast<RenameItem*>(std::calloc(n ? n : 1, sizeof(RenameItem)));
    if (!list)
        return RENAME_JOURNAL_DAMAGED;
    bool bad = false;
    uint32_t read = 0;
    for (; read < n; ++read) {
        RenameItem* item = &list[read];
        if (!get_u32(&r, &item->identity.volume_serial) || !get_u64(&r, &item->identity.file_index) ||
            !get_u64(&r, &item->identity.creation_time) || !get_path(&r, &item->original, &bad) ||
            !get_path(&r, &item->target, &bad) || !get_path(&r, &item->temporary, &bad)) {
            ++read;  // the partly read item is freed with the others
            break;
        }
    }
    uint8_t end[8] = {};
    uint32_t again = 0;
    // Accepted only when all n items were read, the end mark and the repeated count follow, and no
    // byte is left over; trailing bytes count as damage.
    const bool complete = read == n && !bad && !r.short_read && get_bytes(&r, end, 8) &&
                          std::memcmp(end, kEnd, 8) == 0 && get_u32(&r, &again) && again == n && r.at == size;
    if (!complete) {
        // Torn requires running out of bytes with nothing bad seen; a wrong end mark, a wrong
        // repeated count or extra bytes make it damaged.
        const bool torn = r.short_read && !bad;
        batch_rename_free_items(list, read);
        return torn ? RENAME_JOURNAL_TORN : RENAME_JOURNAL_DAMAGED;
    }
    *items = list;
    *count = n;
    return RENAME_JOURNAL_COMPLETE;
}

// Each item's current is looked up afresh at its target, then its temporary, then its original.
// The first path whose identity matches wins, and current stays null when none does, which
// rollback then reports as -1.
int batch_rename_recover_items(RenameItem* items, uint32_t count, const RenameOps* ops)
{
    for (uint32_t i = 0; i < count; ++i) {
        RenameItem* item = &items[i];
        item->current = nullptr;
        const wchar_t* places[3] = {item->target, item->temporary, item->original};
        for (const wchar_t* place : places) {
            BatchFileId now = {};
            if (ops->identity(ops->context, place, &now) && batch_file_id_equal(now, item->identity)) {
                item->current = place;
                break;
            }
        }
    }
    return batch_rename_roll_back(items, count, ops);
}

// The size is computed before writing: the header units plus, for each item, its original, a tab,
// its current (0 when null) and CR LF, at two bytes per unit after the 2-byte mark. Example: an
// 8-unit original with no current adds 11 units, or 22 bytes.
uint8_t* batch_rename_recovery_text(const RenameItem* items, uint32_t count, size_t* size)
{
    static const wchar_t kHeader[] = L"Originaler Pfad\tAktueller Pfad\r\n";
    size_t units = std::wcslen(kHeader);
    for (uint32_t i = 0; i < count; ++i)
        units += std::wcslen(items[i].original) + 1 + (items[i].current ? std::wcslen(items[i].current) : 0) + 2;
    uint8_t* out = static_cast<uint8_t*>(std::malloc(2 + 2 * units));
    if (!out)
        return nullptr;
    size_t at = 0;
    out[at++] = 0xFF;
    out[at++] = 0xFE;
    // put skips a null text, so a file that was not found leaves its column empty.
    auto put = [&](const wchar_t* text) {
        for (; text && *text; ++text) {
            out[at++] = static_cast<uint8_t>(*text);
            out[at++] = static_cast<uint8_t>(static_cast<uint32_t>(*text) >> 8);
        }
    };
    put(kHeader);
    for (uint32_t i = 0; i < count; ++i) {
        put(items[i].original);
        put(L"\t");
        put(items[i].current);
        put(L"\r\n");
    }
    *size = at;
    return out;
}
