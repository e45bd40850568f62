// One entry of the drive-name cache and the decisions taken on it. The table,
// its lock and the query threads live in core/file_drive_names.cpp; these
// functions only decide, so the generation rules can be tested without
// devices or threads. Callers hold the table's lock.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/file_storage_desc.h"

enum : uint32_t { DRIVE_STATE_IDLE = 0, DRIVE_STATE_QUERYING = 1, DRIVE_STATE_DONE = 2 };
enum { FILE_DRIVE_TEXT_CAPACITY = 160 };

struct DriveEntry {
    void* thread;  // query thread handle, null when none
    wchar_t name[FILE_DRIVE_NAME_CAPACITY];
    uint32_t generation;
    uint32_t state;
};

// When the entry is idle and no thread runs: state := querying and 1 (the
// caller starts a thread with the entry's generation, and calls
// drive_entry_start_failed when it cannot).
int drive_entry_begin_query(DriveEntry* entry, int thread_running);
void drive_entry_start_failed(DriveEntry* entry);

// A query thread's result: stored (name cut to 127 units, state done) only
// when generation is still the entry's; a result that finishes after a reset
// is dropped. Returns 1 when stored.
int drive_entry_store(DriveEntry* entry, uint32_t generation, const wchar_t* name);

// Forgets the name: generation + 1, idle, empty name.
void drive_entry_reset(DriveEntry* entry);

// "%c: %ls" with the letter and the name when the query is done and found a
// name, else with "?". out holds FILE_DRIVE_TEXT_CAPACITY units.
void drive_entry_display_text(wchar_t letter, const DriveEntry* entry, wchar_t* out);
