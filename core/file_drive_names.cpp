/*
 * Keeps a drive-name cache of 26 entries, one per letter A to Z, guarded by one exclusive SRW
 * lock, and fills each entry from a thread of its own. file_drive_display_name reaps a finished
 * thread, starts a query when drive_entry_begin_query allows one, and formats whatever the entry
 * holds. The thread opens the volume without access rights, reads its storage descriptor (falling
 * back to the physical disk), then stores the name and posts to up to two windows under the lock.
 * A reset raises every entry's generation; shutdown detaches the threads and waits for them
 * against one shared deadline.
 */
#include "core/file_drive_names.h"

#include <winioctl.h>

#include <cwchar>

#include "core/file_path.h"
#include "core/text_format.h"

namespace {

// Guards g_drives and g_drive_notify. Query threads take it only at the end, to store their result
// and post.
SRWLOCK g_drives_lock = SRWLOCK_INIT;
DriveEntry g_drives[26];
// Two window slots. A third distinct window overwrites slot 1 while slot 0's window still exists.
HWND g_drive_notify[2];

// Heap block handed to the query thread, which frees it when done. If CreateThread fails,
// start_query frees it.
struct DriveQuery {
    int index;
    uint32_t generation;
};

// A zero time-out: true only when the thread has already ended, never waits.
bool thread_finished(HANDLE thread) { return WaitForSingleObject(thread, 0) == WAIT_OBJECT_0; }

void add_notify_window(HWND window)
{
    if (!window || window == g_drive_notify[0] || window == g_drive_notify[1])
        return;
    if (!g_drive_notify[0] || !IsWindow(g_drive_notify[0]))
        g_drive_notify[0] = window;
    else
        g_drive_notify[1] = window;
}

// Asks a device opened without access rights (enough for these queries, and
// no spin-up of a sleeping disk's media).
int query_device_path(const wchar_t* device_path, wchar_t* out)
{
    HANDLE device = CreateFileW(device_path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    if (device == INVALID_HANDLE_VALUE)
        return 0;
    const int found = file_query_device_name(device, out);
    CloseHandle(device);
    return found;
}

DWORD WINAPI file_drive_name_thread(void* parameter)
{
    DriveQuery* query = static_cast<DriveQuery*>(parameter);
    // Example: index 2 gives L'C' and the device path "\\.\C:".
    const wchar_t letter = static_cast<wchar_t>(L'A' + query->index);
    wchar_t name[FILE_DRIVE_NAME_CAPACITY] = {};
    wchar_t device_path[64];
    text_format(device_path, 64, L"\\\\.\\%c:", letter);
    HANDLE volume = CreateFileW(device_path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    if (volume != INVALID_HANDLE_VALUE) {
        if (!file_query_device_name(volume, name)) {
            // Volumes of some drivers answer only for the disk they live on.
            STORAGE_DEVICE_NUMBER number = {};
            DWORD returned = 0;
            if (DeviceIoControl(volume, IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &number, sizeof(number),
                                &returned, nullptr) &&
                returned >= sizeof(number)) {
                text_format(device_path, 64, L"\\\\.\\PhysicalDrive%lu", number.DeviceNumber);
                query_device_path(device_path, name);
            }
        }
        CloseHandle(volume);
    }
    AcquireSRWLockExclusive(&g_drives_lock);
    drive_entry_store(&g_drives[query->index], query->generation, name);
    // Posting while the lock is held means shutdown cannot clear the window slots between the
    // check and the post.
    for (HWND window : g_drive_notify) {
        if (window)
            PostMessageW(window, FILE_DRIVE_NAMES_MESSAGE, 0, 0);
    }
    ReleaseSRWLockExclusive(&g_drives_lock);
    HeapFree(GetProcessHeap(), 0, query);
    return 0;
}

// Under the lock.
void start_query(int index)
{
    DriveEntry* entry = &g_drives[index];
    // A non-null thread handle means a thread that has not been reaped yet, so no second query
    // starts. Since store leaves the entry done and only a reset makes it idle again, each letter
    // is asked once per reset.
    if (!drive_entry_begin_query(entry, entry->thread != nullptr))
        return;
    DriveQuery* query = static_cast<DriveQuery*>(HeapAlloc(GetProcessHeap(), 0, sizeof(DriveQuery)));
    HANDLE thread = nullptr;
    if (query) {
        query->index = index;
        query->generation = entry->generation;
        thread = CreateThread(nullptr, 0, file_drive_name_thread, query, 0, nullptr);
        if (!thread)
            HeapFree(GetProcessHeap(), 0, query);
    }
    if (thread)
        entry->thread = thread;
    else
        drive_entry_start_failed(entry);
}

}  // namespace

void file_drive_display_name(const wchar_t* path, wchar_t* out, HWND notify)
{
    // The output is emptied first, so paths that are neither drive nor network paths give an empty
    // text.
    out[0] = 0;
    const wchar_t letter = file_drive_letter(path);
    if (!letter) {
        if (path && path[0] == L'\\' && path[1] == L'\\')
            wcscpy(out, L"Netzlaufwerk");
        return;
    }
    // file_drive_letter returns only 'A' to 'Z', so the index is always 0 to 25.
    const int index = letter - L'A';
    AcquireSRWLockExclusive(&g_drives_lock);
    add_notify_window(notify);
    DriveEntry* entry = &g_drives[index];
    // Closing a finished thread's handle here is what lets a query start again for this letter
    // after a reset.
    if (entry->thread && thread_finished(entry->thread)) {
        CloseHandle(entry->thread);
        entry->thread = nullptr;
    }
    start_query(index);
    // On the first request this shows "?", because the thread has only just started; the posted
    // message tells the window to ask again.
    drive_entry_display_text(letter, entry, out);
    ReleaseSRWLockExclusive(&g_drives_lock);
}

void file_drive_cache_reset(void)
{
    AcquireSRWLockExclusive(&g_drives_lock);
    for (DriveEntry& entry : g_drives)
        drive_entry_reset(&entry);
    ReleaseSRWLockExclusive(&g_drives_lock);
}

void file_drive_cache_shutdown(DWORD wait_ms)
{
    // The wait_ms budget is shared across all threads. Example: with 500 ms, if the first thread
    // takes 300 ms the next gets 200 ms, and every one after that gets 0.
    const ULONGLONG start = GetTickCount64();
    HANDLE threads[26] = {};
    AcquireSRWLockExclusive(&g_drives_lock);
    for (int i = 0; i < 26; ++i) {
        threads[i] = g_drives[i].thread;
        g_drives[i].thread = nullptr;
    }
    // The handles are taken out under the lock and the lock is released before waiting. Each
    // entry's state stays as it was.
    ReleaseSRWLockExclusive(&g_drives_lock);
    // Outside the lock: a thread needs it to finish.
    for (HANDLE thread : threads) {
        if (thread) {
            const ULONGLONG spent = GetTickCount64() - start;
            const DWORD left = wait_ms == INFINITE ? INFINITE
                               : spent >= wait_ms  ? 0
                                                   : static_cast<DWORD>(wait_ms - spent);
            // The handle is closed whether or not the wait timed out; a thread still running goes
            // on without it.
            WaitForSingleObject(thread, left);
            CloseHandle(thread);
        }
    }
    AcquireSRWLockExclusive(&g_drives_lock);
    g_drive_notify[0] = nullptr;
    g_drive_notify[1] = nullptr;
    ReleaseSRWLockExclusive(&g_drives_lock);
}

int file_query_device_name(HANDLE device, wchar_t* out)
{
    out[0] = 0;
    // The standard query of the device property: PropertyId 0, QueryType 0
    // and one padding-rounded parameter byte, 12 zero bytes in all.
    STORAGE_PROPERTY_QUERY query = {};
    query.PropertyId = StorageDeviceProperty;
    query.QueryType = PropertyStandardQuery;
    alignas(8) uint8_t descriptor[1024];
    DWORD returned = 0;
    // Fails when the call fails or claims more bytes than the buffer holds. Only returned bytes
    // are passed on to file_storage_desc_name.
    if (!DeviceIoControl(device, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof(query), descriptor,
                         sizeof(descriptor), &returned, nullptr) ||
        returned > sizeof(descriptor))
        return 0;
    return file_storage_desc_name(descriptor, returned, out);
}
