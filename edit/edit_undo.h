// Undo and redo: whole snapshots of the viewer's document on two bounded
// stacks, both part of ViewerState. User-interface thread only.
#pragma once
#include <windows.h>
#include <gdiplus.h>

#include <cstdint>

enum { UNDO_STACK_CAPACITY = 20, UNDO_PATH_UNITS = 32768 };

// One snapshot of the document fields, owned by the stack that holds it.
struct UndoEntry {
    Gdiplus::GpImage* image;  // owned; may be null (no image shown)
    uint32_t width, height;
    int32_t doc_kind;
    uint32_t page_index, page_count;
    double load_time_ms;
    wchar_t path[UNDO_PATH_UNITS];
    uint64_t working_copy_generation;
};

struct UndoStack {
    UndoEntry* entries[UNDO_STACK_CAPACITY];  // 0 the oldest, count - 1 the newest
    uint32_t count;
    uint32_t limit;  // 1..20 once set
};

// Disposes the image of entry 0, frees the entry and shifts the rest down.
// Only for a non-empty stack.
void edit_undo_drop_oldest(UndoStack* stack);
