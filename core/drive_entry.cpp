/*
 * Decides state changes of one drive-cache entry: idle, querying, done, plus a generation that
 * each reset raises so a late thread result is refused. begin_query moves idle to querying, store
 * moves to done, reset returns to idle, and display_text only reads.
 */
#include "core/drive_entry.h"

int drive_entry_begin_query(DriveEntry* entry, int thread_running)
{
    if (entry->state != DRIVE_STATE_IDLE || thread_running)
        return 0;
    entry->state = DRIVE_STATE_QUERYING;
    return 1;
}

void drive_entry_start_failed(DriveEntry* entry) { entry->state = DRIVE_STATE_IDLE; }

int drive_entry_store(DriveEntry* entry, uint32_t generation, const wchar_t* name)
{
    if (entry->generation != generation)
        return 0;
    size_t n = 0;
    // At most FILE_DRIVE_NAME_CAPACITY − 1 units are copied. A null name stores an empty name but
    // still marks the entry done.
    while (name && name[n] && n < FILE_DRIVE_NAME_CAPACITY - 1) {
        entry->name[n] = name[n];
        ++n;
    }
    entry->name[n] = 0;
    entry->state = DRIVE_STATE_DONE;
    return 1;
}

void drive_entry_reset(DriveEntry* entry)
{
    entry->generation += 1;
    entry->state = DRIVE_STATE_IDLE;
    entry->name[0] = 0;
}

void drive_entry_display_text(wchar_t letter, const DriveEntry* entry, wchar_t* out)
{
    const wchar_t* name = (entry->state == DRIVE_STATE_DONE && entry->name[0]) ? entry->name : L"?";
    size_t n = 0;
    out[n++] = letter;
    out[n++] = L':';
    out[n++] = L' ';
    for (size_t i = 0; name[i] && n < FILE_DRIVE_TEXT_CAPACITY - 1; ++i)
        out[n++] = name[i];
    out[n] = 0;
}
