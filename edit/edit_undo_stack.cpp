/*
 * Low-level operations on a bounded array of entry pointers. entries[0] is the oldest,
 * entries[count-1] is the newest, and the slots vacated by takes are set to null. Taking the
 * newest is constant time; taking the oldest shifts every remaining entry down one slot. None of
 * these functions frees anything: ownership passes to and from the caller.
 */
#include "edit/edit_undo_stack.h"

uint32_t edit_undo_normal_limit(uint32_t limit)
{
    // Example: 0, or UNDO_STACK_CAPACITY + 1, gives 1.
    return limit >= 1 && limit <= UNDO_STACK_CAPACITY ? limit : 1;
}

UndoEntry* edit_undo_take_oldest(UndoStack* stack)
{
    if (stack->count == 0)
        return nullptr;
    UndoEntry* oldest = stack->entries[0];
    for (uint32_t i = 1; i < stack->count; ++i)
        stack->entries[i - 1] = stack->entries[i];
    stack->entries[--stack->count] = nullptr;
    return oldest;
}

UndoEntry* edit_undo_take_newest(UndoStack* stack)
{
    if (stack->count == 0)
        return nullptr;
    UndoEntry* newest = stack->entries[--stack->count];
    stack->entries[stack->count] = nullptr;
    return newest;
}

bool edit_undo_place(UndoStack* stack, UndoEntry* entry)
{
    // A full stack refuses the entry, which stays with the caller; callers make room first.
    if (stack->count >= stack->limit || stack->count >= UNDO_STACK_CAPACITY)
        return false;
    stack->entries[stack->count++] = entry;
    return true;
}

void edit_undo_set_path(UndoEntry* entry, const wchar_t* path)
{
    uint32_t i = 0;
    if (path) {
        // Copies at most FILE_PATH_CAPACITY - 1 units, cutting off longer paths. A null path gives
        // an empty string.
        for (; i < FILE_PATH_CAPACITY - 1 && path[i] != 0; ++i)
            entry->path[i] = path[i];
    }
    entry->path[i] = 0;
    entry->path[FILE_PATH_CAPACITY - 1] = 0;
}
