// Batch rename as one transaction, without Win32: every file moves to a
// temporary name in its own folder, then every temporary name to its target;
// any failure moves everything back. Each move is preceded by a check that
// the file is still the one that was selected. A journal written (and
// flushed) before the first move lets a later start put every file back
// after a crash, kill or power cut.
//
// All file-system access goes through RenameOps, so the same code runs on
// the real disk (batch/batch_rename_files.h) and on a test's stand-in.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/cancel_flag.h"

// The three fields of a file's identity (volume serial, file index, creation
// time): equal for two paths naming the same file.
struct BatchFileId {
    uint32_t volume_serial;
    uint64_t file_index;
    uint64_t creation_time;
};

bool batch_file_id_equal(const BatchFileId& a, const BatchFileId& b);

struct RenameItem {
    wchar_t* original;    // heap strings
    wchar_t* target;
    wchar_t* temporary;
    const wchar_t* current;  // original, temporary or target (by pointer); null: not found
    BatchFileId identity;    // taken when the file was chosen
};

struct RenameOps {
    void* context;
    bool (*exists)(void* context, const wchar_t* path);
    // The identity of the file at path; false for a folder, a link or no file.
    bool (*identity)(void* context, const wchar_t* path, BatchFileId* out);
    // Moves without ever replacing an existing file.
    bool (*move)(void* context, const wchar_t* from, const wchar_t* to);
    // Stores the whole journal durably (written and flushed); false: the run
    // must not start.
    bool (*journal_write)(void* context, const uint8_t* bytes, size_t size);
    // Removes the journal: every file is at its original or its target.
    void (*journal_remove)(void* context);
};

struct RenameJob {
    RenameItem* items;
    uint32_t count;
    CancelFlag cancel;
    int32_t result;  // 1 all renamed, 0 nothing changed, -1 rollback incomplete
    const RenameOps* ops;
};

// The file at the item's current path has the recorded identity.
bool batch_rename_identity_same(const RenameItem* item, const RenameOps* ops);

// One move of the run through the job's operations (never replacing).
bool batch_rename_move(RenameJob* job, const wchar_t* from, const wchar_t* to);

// True when the job's cancel flag is set.
bool batch_rename_cancelled(RenameJob* job);

// The checks, the journal, both phases and on failure the rollback; sets and
// returns job->result. Each item's current follows its file.
int batch_rename_execute(RenameJob* job);

// Moves every item whose current is its target back to its temporary, then
// every item at its temporary back to its original, each after an identity
// check; ignores the cancel flag. 0 when every item is at its original, else -1.
int batch_rename_roll_back(RenameItem* items, uint32_t count, const RenameOps* ops);

// Journal bytes: "VLRJ", version 1, count, then per item its identity and
// its original, target and temporary paths (u32 length + UTF-16LE units),
// then the end mark "VLRJEND!" and the count again. Heap block (free with
// free) or null without memory or for a path over 32,767 units.
uint8_t* batch_rename_journal_encode(const RenameItem* items, uint32_t count, size_t* size);

enum {
    RENAME_JOURNAL_COMPLETE = 1,  // items read; moves may have happened
    RENAME_JOURNAL_TORN = 0,      // a clean prefix without the end mark: no move began
    RENAME_JOURNAL_DAMAGED = -1,  // anything else: move nothing
};

// Reads journal bytes; with COMPLETE *items is a heap array of *count items
// (current null) to be freed with batch_rename_free_items.
int batch_rename_journal_decode(const uint8_t* bytes, size_t size, RenameItem** items, uint32_t* count);

void batch_rename_free_items(RenameItem* items, uint32_t count);

// After a crash: finds each journal item's file by identity (at its target,
// temporary or original path; current null when none holds it) and rolls
// back as a failed run does. 0 when every file is at its original, else -1.
int batch_rename_recover_items(RenameItem* items, uint32_t count, const RenameOps* ops);

// The recovery list: byte order mark FF FE, "Originaler Pfad\tAktueller
// Pfad\r\n", then per item its original path, a tab, its current path (empty
// when not found) and CR LF, UTF-16LE. Heap block or null.
uint8_t* batch_rename_recovery_text(const RenameItem* items, uint32_t count, size_t* size);
