// A writer killed at any point of the replacement: the target holds exactly
// the old bytes (killed before the move) or the new bytes (after it), never
// nothing and never a part. The writer is this test program started again as
// AtomicKillChild.Run; its file calls stop at the chosen point, signal a named
// event and wait there until the parent terminates the process.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "save/atomic_write.h"
#include "tests/save/atomic_test_files.h"

namespace {

// Numbered from 1, so a point of 0 (which _wtoi gives for text it cannot read) matches no stop and
// the writer runs to the end.
enum KillPoint {
    KILL_AFTER_CREATE = 1,
    KILL_MID_COPY,  // after the second of five writes
    KILL_AFTER_FLUSH,
    KILL_BEFORE_MOVE,
    KILL_AFTER_MOVE,
};

std::string old_bytes() { return atomic_pattern(70000, 11); }
// Four full 64 KiB blocks plus a 1234-byte remainder make 263378 bytes. That size differs from
// old_bytes, so the two contents cannot be confused.
std::string new_bytes() { return atomic_pattern(4 * 65536 + 1234, 12); }

std::wstring env(const wchar_t* name)
{
    std::vector<wchar_t> value(32768);
    const DWORD length = GetEnvironmentVariableW(name, value.data(), 32768);
    // A length of 0 (unset) or of 32768 and more (too long, in which case the call reports the
    // size it needs) gives an empty string.
    return length > 0 && length < 32768 ? std::wstring(value.data(), length) : std::wstring();
}

// --- the writer (child process) ---

struct ChildStop {
    int point;
    HANDLE signal;
    int writes;
};
// Shared by the child's file calls: the chosen point, the event to set there and a running count
// of writes.
ChildStop g_stop = {};

const AtomicFileCalls& real() { return *encode_atomic_system_calls(); }

void stop_here_if(int point)
{
    if (g_stop.point != point)
        return;
    SetEvent(g_stop.signal);
    // Sleeping forever keeps every handle and the temporary file as they are until the parent
    // terminates the process.
    for (;;)
        Sleep(INFINITE);
}

HANDLE child_create(void*, const wchar_t* path, DWORD* error)
{
    HANDLE file = real().create_new(nullptr, path, error);
    // Stops only once a handle exists, so the temporary file is on disk when the writer dies.
    if (file != INVALID_HANDLE_VALUE)
        stop_here_if(KILL_AFTER_CREATE);
    return file;
}

HRESULT child_seek(void*, IStream* stream) { return real().seek_start(nullptr, stream); }

HRESULT child_read(void*, IStream* stream, void* buffer, ULONG size, ULONG* got)
{
    return real().read(nullptr, stream, buffer, size, got);
}

BOOL child_write(void*, HANDLE file, const void* data, DWORD size, DWORD* written)
{
    const BOOL ok = real().write(nullptr, file, data, size, written);
    // Writes are counted after the real write returns, so the second block is already written when
    // the writer stops.
    if (++g_stop.writes == 2)
        stop_here_if(KILL_MID_COPY);
    return ok;
}

BOOL child_flush(void*, HANDLE file)
{
    const BOOL ok = real().flush(nullptr, file);
    stop_here_if(KILL_AFTER_FLUSH);
    return ok;
}

BOOL child_close(void*, HANDLE file) { return real().close(nullptr, file); }

BOOL child_move(void*, const wchar_t* from, const wchar_t* to, DWORD flags)
{
    stop_here_if(KILL_BEFORE_MOVE);
    const BOOL ok = real().move(nullptr, from, to, flags);
    // Stops after the move only if the move succeeded, so the parent can expect the new bytes in
    // the target.
    if (ok)
        stop_here_if(KILL_AFTER_MOVE);
    return ok;
}

BOOL child_remove(void*, const wchar_t* path) { return real().remove(nullptr, path); }

TEST(AtomicKillChild, Run)
{
    const std::wstring point = env(L"VELISK_ATOMIC_KILL_POINT");
    // Without the variables this is an ordinary test run, not a child.
    if (point.empty())
        GTEST_SKIP() << "runs only in a copy started by AtomicKill";
    const std::wstring target = env(L"VELISK_ATOMIC_KILL_TARGET");
    g_stop.point = _wtoi(point.c_str());
    g_stop.signal = OpenEventW(EVENT_MODIFY_STATE, FALSE, env(L"VELISK_ATOMIC_KILL_EVENT").c_str());
    ASSERT_NE(g_stop.signal, nullptr);
    const AtomicFileCalls calls = {nullptr,     child_create, child_seek, child_read,  child_write,
                                   child_flush, child_close,  child_move, child_remove};
    IStream* stream = atomic_stream_of(new_bytes());
    ASSERT_NE(stream, nullptr);
    const int result = encode_atomic_write_with(&calls, stream, target.c_str(), nullptr, 1);
    // Reached only when no stop fired, because stop_here_if never returns after a match.
    ADD_FAILURE() << "the writer ran to the end (result " << result << ") instead of stopping";
    stream->Release();
}

// --- the parent ---

std::wstring own_path()
{
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    return length > 0 && length < MAX_PATH ? std::wstring(path, length) : std::wstring();
}

// Starts the writer, waits until it stops at `point` and terminates it. false
// when it never reached the point.
bool kill_writer_at(int point, const std::wstring& target)
{
    // The process id keeps names apart between test programs running at once; the counter keeps
    // them apart between writers of one run.
    static int run = 0;  // a fresh event for every writer
    const std::wstring event_name = L"Local\\velisk-atomic-kill-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                    std::to_wstring(++run);
    HANDLE signal = CreateEventW(nullptr, TRUE, FALSE, event_name.c_str());
    if (!signal)
        return false;
    // The child inherits these, because CreateProcessW is given no environment of its own.
    SetEnvironmentVariableW(L"VELISK_ATOMIC_KILL_POINT", std::to_wstring(point).c_str());
    SetEnvironmentVariableW(L"VELISK_ATOMIC_KILL_TARGET", target.c_str());
    SetEnvironmentVariableW(L"VELISK_ATOMIC_KILL_EVENT", event_name.c_str());
    const std::wstring exe = own_path();
    std::wstring command = L"\"" + exe + L"\" --gtest_filter=AtomicKillChild.Run";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    bool stopped = false;
    // The command line buffer is passed writable because CreateProcessW may change it.
    if (CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                       &process)) {
        HANDLE waits[2] = {signal, process.hProcess};
        // True only when the event comes first. A child that exits first, or does not signal
        // within 60 seconds, counts as not stopped.
        stopped = WaitForMultipleObjects(2, waits, FALSE, 60000) == WAIT_OBJECT_0;
        TerminateProcess(process.hProcess, 9);
        // Waits for the terminated child to end, so its handles are closed before the parent reads
        // the target.
        WaitForSingleObject(process.hProcess, 30000);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    // Cleared so that later children, or this process, see no stale point.
    for (const wchar_t* name : {L"VELISK_ATOMIC_KILL_POINT", L"VELISK_ATOMIC_KILL_TARGET", L"VELISK_ATOMIC_KILL_EVENT"})
        SetEnvironmentVariableW(name, nullptr);
    CloseHandle(signal);
    return stopped;
}

TEST(AtomicKill, TargetHoldsOldOrNewBytesWhereverTheWriterDies)
{
    // 236 units plus ".png" make a 240-unit name. For such a name the temporary name is expected
    // to start with the marker rather than with the target name.
    const std::wstring long_name = std::wstring(236, L'k') + L".png";
    struct Row {
        const char* what;
        int point;
        std::wstring name;
        bool expect_new;
    };
    const Row rows[] = {
        {"after the creation", KILL_AFTER_CREATE, L"bild.png", false},
        {"in the middle of the copy", KILL_MID_COPY, L"bild.png", false},
        {"after the flush", KILL_AFTER_FLUSH, L"bild.png", false},
        {"just before the move", KILL_BEFORE_MOVE, L"bild.png", false},
        {"just after the move", KILL_AFTER_MOVE, L"bild.png", true},
        {"240-unit name, just before the move", KILL_BEFORE_MOVE, long_name, false},
        {"240-unit name, just after the move", KILL_AFTER_MOVE, long_name, true},
    };
    AtomicTempDir dir(L"atomic-kill");
    const std::string old_content = old_bytes();
    const std::string new_content = new_bytes();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::wstring target = dir.path + row.name;
        // Every row starts from a target holding the old bytes and, after the cleanup below, no
        // other file.
        ASSERT_TRUE(atomic_write_plain(target, old_content));
        ASSERT_TRUE(kill_writer_at(row.point, target)) << "the writer never reached the point";
        bool exists = false;
        const std::string now = atomic_read_plain(target, &exists);
        ASSERT_TRUE(exists) << "the target is missing";
        EXPECT_TRUE(now == (row.expect_new ? new_content : old_content))
            << "the target holds " << now.size() << " bytes, neither the old nor the new content whole";
        // A killed writer cannot delete its temporary file; after the move
        // there is none, before it at most the writer's own.
        std::vector<std::wstring> others;
        for (const std::wstring& name : atomic_folder_names(dir.path))
            if (name != row.name)
                others.push_back(name);
        EXPECT_LE(others.size(), row.expect_new ? 0u : 1u);
        for (const std::wstring& name : others) {
            // A temporary name carries ".velisk-" right after the target's name, or at its start
            // when the target's name is longer than 200 units.
            EXPECT_EQ(name.find(L".velisk-"), row.name.size() > 200 ? 0 : row.name.size());
            DeleteFileW((dir.path + name).c_str());
        }
        DeleteFileW(target.c_str());
    }
}

}  // namespace
