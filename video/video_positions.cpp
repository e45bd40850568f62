/*
 * Connects the player to the platform-free position rules. It turns a video path into a record key
 * plus the file's write time and size, finds the data file in the settings data folder, and reads
 * or rebuilds that file through the system record-store file calls. A save takes a named mutex
 * derived from the data path, rebuilds into a temporary file for this process and then moves that
 * file over the data file; loads take no lock. Load and save return at once while the remember
 * setting is off. video_positions_store_current is the entry point the player uses, and it
 * converts the player's tick values to milliseconds.
 */
#include "video/video_positions.h"

#include <windows.h>

#include <cstdlib>
#include <cwchar>

#include "core/file_path.h"
#include "core/settings.h"
#include "core/text_win.h"
#include "video/video_player.h"
#include "video/video_positions_rules.h"

namespace {

// Longest path accepted, in UTF-16 units. wcsnlen scans one unit past this, so a longer path is
// recognised without reading its whole length.
constexpr size_t kMaxPathUnits = 32767;
// How long a save waits for another instance's save before giving up without writing.
constexpr DWORD kMutexWaitMs = 100;

// Set only by video_positions_clock_override_for_test; while it is null, save times come from
// system_now.
uint64_t (*g_clock_override)() = nullptr;

uint64_t system_now()
{
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    // Joins the two FILETIME halves into one u64, high half above low: high 1 and low 2 give
    // 0x100000002.
    return static_cast<uint64_t>(now.dwHighDateTime) << 32 | now.dwLowDateTime;
}

// The data file's path, and its UTF-8 form for the store (free it).
char* data_file(wchar_t* out)
{
    if (!settings_data_path(out, L"video_positions.dat"))
        return nullptr;
    return text_utf16_to_utf8(out);
}

// "Local\Velisk.Positions.%08X%08X" over FNV-1a-64 of the data path's
// UTF-16 units, so every instance using this file shares one mutex.
void mutex_name(const wchar_t* data_path, wchar_t* out, size_t units)
{
    uint64_t hash = 0xcbf29ce484222325ull;
    for (const wchar_t* p = data_path; *p; ++p) {
        hash ^= static_cast<uint16_t>(*p);
        hash *= 0x100000001b3ull;
    }
    // The fixed prefix plus the hash's two halves as 16 hex digits comes to 39 units, which fits
    // the 64-unit buffer the caller passes.
    swprintf(out, units, L"Local\\Velisk.Positions.%08X%08X", static_cast<unsigned>(hash >> 32),
             static_cast<unsigned>(hash));
}

}  // namespace

bool video_remember_position_enabled() { return settings_read_catalog(SETTING_VIDEO_REMEMBER_POSITION) != 0; }

char* video_file_identity(const wchar_t* path, uint64_t* write_time, uint64_t* size)
{
    *write_time = 0;
    *size = 0;
    // Rejects null, empty and over-long paths before any file system call. Both outputs are
    // already 0, so every null return leaves them zeroed.
    if (!path || !path[0] || wcsnlen(path, kMaxPathUnits + 1) > kMaxPathUnits)
        return nullptr;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path, GetFileExInfoStandard, &data) || (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return nullptr;
    // One allocation holds two FILE_PATH_CAPACITY buffers: the lowered path, then its stored form
    // right after it.
    wchar_t* lower = static_cast<wchar_t*>(malloc(2 * FILE_PATH_CAPACITY * sizeof(wchar_t)));
    if (!lower)
        return nullptr;
    wchar_t* stored = lower + FILE_PATH_CAPACITY;
    char* key = nullptr;
    // Lowercasing with the invariant locale gives differently cased spellings of one path the same
    // key. The length -1 makes the call read up to the terminator and copy it.
    if (LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, path, -1, lower, FILE_PATH_CAPACITY, nullptr, nullptr,
                      0) > 0 &&
        settings_path_to_stored(stored, lower))
        key = text_utf16_to_utf8(stored);
    free(lower);
    // Write time and size are filled only when a key was made, so any failed identity reports 0
    // and 0.
    if (key) {
        *write_time = static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32 | data.ftLastWriteTime.dwLowDateTime;
        *size = static_cast<uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
    }
    return key;
}

uint64_t video_positions_load(const wchar_t* path)
{
    if (!video_remember_position_enabled())
        return 0;
    uint64_t write_time = 0, size = 0;
    char* key = video_file_identity(path, &write_time, &size);
    wchar_t* data_path = static_cast<wchar_t*>(malloc(FILE_PATH_CAPACITY * sizeof(wchar_t)));
    // Each step runs only when the one before succeeded. Any failure ends with resume 0, and every
    // buffer is still freed.
    char* data_utf8 = key && data_path ? data_file(data_path) : nullptr;
    const uint64_t resume =
        data_utf8 ? video_positions_read(recstore_system_file_calls(), data_utf8, key, write_time, size, nullptr) : 0;
    free(data_utf8);
    free(data_path);
    free(key);
    return resume;
}

bool video_positions_save(const wchar_t* path, uint64_t position_ms, uint64_t duration_ms, bool ended)
{
    if (!video_remember_position_enabled())
        return false;
    uint64_t write_time = 0, size = 0;
    char* key = video_file_identity(path, &write_time, &size);
    // One block holds two buffers: the data path, then the temporary path that is built from it.
    wchar_t* data_path = static_cast<wchar_t*>(malloc(2 * FILE_PATH_CAPACITY * sizeof(wchar_t)));
    wchar_t* temp_path = data_path ? data_path + FILE_PATH_CAPACITY : nullptr;
    char* data_utf8 = key && data_path ? data_file(data_path) : nullptr;
    char* temp_utf8 = nullptr;
    HANDLE mutex = nullptr;
    bool locked = false, saved = false;
    if (data_utf8) {
        wchar_t name[64];
        mutex_name(data_path, name, 64);
        mutex = CreateMutexW(nullptr, FALSE, name);
        // A null mutex counts as a failed wait, so without the lock no temporary file is made and
        // nothing is written.
        const DWORD waited = mutex ? WaitForSingleObject(mutex, kMutexWaitMs) : WAIT_FAILED;
        // A saver killed while holding the mutex leaves the file whole (the
        // move is the only change to it): its abandoned mutex is ours.
        locked = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
        // The process id makes each running instance's temporary name its own, for example
        // video_positions.dat.1234.tmp. A negative result or one at capacity means the name was
        // cut off, and the save is skipped.
        const int n = swprintf(temp_path, FILE_PATH_CAPACITY, L"%ls.%lu.tmp", data_path, GetCurrentProcessId());
        if (locked && n > 0 && n < static_cast<int>(FILE_PATH_CAPACITY))
            temp_utf8 = text_utf16_to_utf8(temp_path);
    }
    if (temp_utf8) {
        // The stored position may be 0 (ended, or too near the end), and a later load treats that
        // as starting from the beginning.
        const VideoPosition record = {video_position_to_store(position_ms, duration_ms, ended), duration_ms,
                                      g_clock_override ? g_clock_override() : system_now()};
        const VideoPositionsRebuildResult result = video_positions_rebuild(
            recstore_system_file_calls(), data_utf8, temp_utf8, key, write_time, size, &record);
        if (result == VIDEO_POSITIONS_REBUILT)
            saved = MoveFileExW(temp_path, data_path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
        // BUSY means no temporary file was created. After any other failure, or a failed move, the
        // leftover temporary file is deleted.
        if (result != VIDEO_POSITIONS_BUSY && !saved)
            DeleteFileW(temp_path);
    }
    // The mutex is released only if the wait acquired it, but the handle is closed whenever
    // CreateMutexW returned one.
    if (locked)
        ReleaseMutex(mutex);
    if (mutex)
        CloseHandle(mutex);
    free(temp_utf8);
    free(data_utf8);
    free(data_path);
    free(key);
    return saved;
}

void video_positions_store_current(VideoPlayer* p, bool ended)
{
    if (!p || !p->path || !p->path[0])
        return;
    // Ended playback is always stored, as 0. Otherwise a stop by the user, or a position of 0,
    // leaves the earlier record as it is.
    if (!ended && (p->stopped_by_user || p->position == 0))
        return;
    // Integer division truncates to whole ms. last_save_tick is set even when the save returned
    // false.
    video_positions_save(p->path, p->position / kVideoTicksPerMs, p->duration / kVideoTicksPerMs, ended);
    p->last_save_tick = GetTickCount();
}

void video_positions_clock_override_for_test(uint64_t (*now)()) { g_clock_override = now; }
