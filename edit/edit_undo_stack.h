// The two bounded snapshot stacks of undo and redo as plain data: their
// records and the moves that keep order, limit and ownership right. No
// Win32 here (the image is only carried, never touched), so the rules are
// tested natively; edit/edit_undo.h builds the commands on top.
//
// Ownership: a stack owns the entries it holds, and an entry owns its
// image. The take functions hand an entry (and its image) back to the
// caller, which disposes or re-places it.
#pragma once

#include <cstdint>

#include "core/file_path.h"

namespace Gdiplus {
class GpImage;
}

enum { UNDO_STACK_CAPACITY = 20 };

// One snapshot of the viewer's document fields.
struct UndoEntry {
    Gdiplus::GpImage* image;  // owned; may be null (no image shown)
    uint32_t width, height;
    int32_t doc_kind;
    uint32_t page_index, page_count;
    double load_time_ms;               // -1.0 when unknown
    wchar_t path[FILE_PATH_CAPACITY];  // NUL-terminated; the last unit is always 0
    uint64_t working_copy_generation;
};

struct UndoStack {
    UndoEntry* entries[UNDO_STACK_CAPACITY];  // 0 the oldest, count - 1 the newest
    uint32_t count;
    uint32_t limit;  // 1..20 once set; 0 before the viewer applies UndoSteps
};

// The limit a stack really gets: limit itself in 1..20, else 1.
uint32_t edit_undo_normal_limit(uint32_t limit);

// Removes and returns entry 0 (the oldest), shifting the rest down and
// clearing the freed top slot; null on an empty stack.
UndoEntry* edit_undo_take_oldest(UndoStack* stack);

// Removes and returns the newest entry; null on an empty stack.
UndoEntry* edit_undo_take_newest(UndoStack* stack);

// Stores entry on top. False (nothing stored) when the stack already holds
// its limit (or the capacity): the caller drops the oldest first.
bool edit_undo_place(UndoStack* stack, UndoEntry* entry);

// Copies path into entry->path: at most FILE_PATH_CAPACITY - 1 units, the
// rest cut off, always NUL-terminated. A null path stores "".
void edit_undo_set_path(UndoEntry* entry, const wchar_t* path);
