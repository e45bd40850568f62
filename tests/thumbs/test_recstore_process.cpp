// The record store on real files between processes: a writer killed at
// random moments loses nothing it reported; a second writer is refused and
// falls back to reading, appending nothing; a reader that opens while a
// record is half written reads everything before it and cuts nothing. The
// other processes are this test program started again as RecordStoreChild.Run.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "core/text_win.h"
#include "tests/support/test_child.h"
#include "tests/support/test_paths.h"
#include "tests/thumbs/recstore_test_bytes.h"
#include "thumbs/recstore.h"

namespace {

// Every record in these tests is written and read under this kind.
const uint32_t kKind = 0x77504F53;

// On success GetEnvironmentVariableW returns the length without the terminator, and when the
// buffer is too small it returns the size needed. Only a length from 1 to 32767 counts as found;
// an unset variable and every other case give an empty string.
std::wstring env(const wchar_t* name)
{
    std::vector<wchar_t> value(32768);
    const DWORD length = GetEnvironmentVariableW(name, value.data(), 32768);
    return length > 0 && length < 32768 ? std::wstring(value.data(), length) : std::wstring();
}

// recstore_open takes char paths, so wide paths are converted to UTF-8 first. A failed conversion
// gives an empty string.
std::string utf8(const std::wstring& text)
{
    char* bytes = text_utf16_to_utf8(text.c_str());
    std::string out = bytes ? bytes : "";
    free(bytes);
    return out;
}

std::string record_key(uint32_t n) { return "n/" + std::to_string(n); }

// The length is n*37 mod 3000 plus 1, so between 1 and 3000 bytes; for example, n = 1 gives 38
// bytes. The contents depend on n, so parent and child can each rebuild the expected data from the
// number alone.
std::string record_data(uint32_t n)
{
    std::string data(n * 37 % 3000 + 1, 0);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(n + i * 7);
    return data;
}

// Returns UINT64_MAX when the file cannot be queried.
uint64_t file_size_of(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return UINT64_MAX;
    return static_cast<uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
}

// --- the other process ---

// Appends numbered records from VELISK_RECSTORE_BASE on and reports each
// whole one as a line in the report file, until it is killed.
void child_append(const std::string& path, const std::wstring& report_path, uint32_t base)
{
    RecordStore* store = recstore_open(path.c_str(), 1, 0);
    ASSERT_NE(store, nullptr);
    HANDLE report = CreateFileW(report_path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(report, INVALID_HANDLE_VALUE);
    // A number is reported only after recstore_append returned true, so every line in the report
    // names a record the store said it had written. The kill may land between an append and its
    // report line.
    for (uint32_t n = base; n < base + 100000; ++n) {
        const std::string data = record_data(n);
        ASSERT_TRUE(recstore_append(store, record_key(n).c_str(), kKind, n, 0, data.data(),
                                    static_cast<uint32_t>(data.size())));
        const std::string line = std::to_string(n) + "\n";
        DWORD wrote = 0;
        WriteFile(report, line.data(), static_cast<DWORD>(line.size()), &wrote, nullptr);
    }
    ADD_FAILURE() << "the writer was never killed";
    CloseHandle(report);
    recstore_close(store);
}

// Another process holds the store writable: a writable open fails, the
// read-only one reads records 0..count-1, refuses appends and cuts nothing.
void child_read(const std::string& path, const std::wstring& wide_path, uint32_t count)
{
    // The size is taken before either open, so the final check covers both the refused writable
    // open and the read-only one.
    const uint64_t size = file_size_of(wide_path);
    EXPECT_EQ(recstore_open(path.c_str(), 1, 0), nullptr) << "a second writer was let in";
    RecordStore* store = recstore_open(path.c_str(), 0, 0);
    ASSERT_NE(store, nullptr);
    for (uint32_t n = 0; n < count; ++n)
        EXPECT_EQ(test_read(store, record_key(n).c_str(), kKind, n, 0), record_data(n)) << n;
    EXPECT_FALSE(recstore_append(store, "leser", kKind, 0, 0, "x", 1));
    recstore_close(store);
    EXPECT_EQ(file_size_of(wide_path), size) << "the reader changed the file";
}

TEST(RecordStoreChild, Run)
{
    // A normal run has no mode variable and skips. The parent sets all four variables before
    // starting a child.
    const std::wstring mode = env(L"VELISK_RECSTORE_CHILD");
    if (mode.empty())
        GTEST_SKIP() << "runs only in a copy started by the process tests";
    const std::wstring path = env(L"VELISK_RECSTORE_PATH");
    // _wtoi returns 0 for an empty string, so a missing number starts at record 0.
    const uint32_t number = static_cast<uint32_t>(_wtoi(env(L"VELISK_RECSTORE_NUMBER").c_str()));
    if (mode == L"append")
        child_append(utf8(path), env(L"VELISK_RECSTORE_REPORT"), number);
    else
        child_read(utf8(path), path, number);
}

// --- the parent ---

bool start_child(TestChild* child, const wchar_t* mode, const std::wstring& path, uint32_t number,
                 const std::wstring& report = L"")
{
    return test_child_start(child, L"RecordStoreChild.Run",
                            {{L"VELISK_RECSTORE_CHILD", mode},
                             {L"VELISK_RECSTORE_PATH", path},
                             {L"VELISK_RECSTORE_NUMBER", std::to_wstring(number)},
                             {L"VELISK_RECSTORE_REPORT", report}});
}

TEST(RecordStoreProcess, KilledWriterLosesNothingItReported)
{
    const std::wstring dir = test_temp_dir(L"recstore-kill");
    const std::wstring path = dir + L"Velisk.thumbnails.cache";
    const std::wstring report = dir + L"report.txt";
    RecordStore* store = recstore_open(utf8(path).c_str(), 1, 1);
    ASSERT_NE(store, nullptr);
    recstore_close(store);

    const int kKills = 50;
    uint32_t seed = 0x5EED1234u;
    // A linear congruential generator with a fixed seed, so the pauses repeat from run to run. The
    // shift drops the low 8 bits.
    auto next_random = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    size_t known = 0;
    uint32_t next_number = 0;
    int kills = 0;
    int torn = 0;
    // Each round starts a writer at next_number, waits until it has reported past known, pauses,
    // kills it and then checks what it left behind.
    for (; kills < kKills; ++kills) {
        TestChild child;
        ASSERT_TRUE(start_child(&child, L"append", path, next_number, report));
        // Kill once it reported a record, after a random pause of 0 to 15 ms.
        const DWORD until = GetTickCount() + 30000;
        // Polls in 1 ms waits and stops on a new report line, a 30 s timeout or the child's exit.
        // Only a new report line lets the ASSERT below pass.
        while (test_reported_numbers(report).size() <= known && GetTickCount() < until &&
               WaitForSingleObject(child.process.hProcess, 1) == WAIT_TIMEOUT) {
        }
        Sleep(next_random() % 16);
        child.kill();
        const std::vector<uint32_t> numbers = test_reported_numbers(report);
        ASSERT_GT(numbers.size(), known) << "the writer reported nothing (kill " << kills << ")";
        // What the dead writer left, seen by a reader before the next writer
        // cuts it: every reported record, and perhaps a torn one behind.
        store = recstore_open(utf8(path).c_str(), 0, 0);
        ASSERT_NE(store, nullptr);
        for (size_t i = known; i < numbers.size(); ++i)
            ASSERT_EQ(test_read(store, record_key(numbers[i]).c_str(), kKind, numbers[i], 0), record_data(numbers[i]))
                << "record " << numbers[i] << " reported before kill " << kills;
        // Counts the kills after which the read-only scan ended before the file's end, meaning a
        // torn record was left behind.
        torn += store->append_offset != file_size_of(path);
        recstore_close(store);
        known = numbers.size();
        // The next writer starts after the last reported number. A record that was appended but
        // never reported is written again under the same key and with the same data.
        next_number = numbers.back() + 1;
    }
    const std::vector<uint32_t> numbers = test_reported_numbers(report);
    // This writable open cuts any torn tail, so afterwards append_offset must equal the file size,
    // and every reported number must read back.
    store = recstore_open(utf8(path).c_str(), 1, 0);
    ASSERT_NE(store, nullptr);
    std::set<uint32_t> distinct(numbers.begin(), numbers.end());
    for (uint32_t n : distinct)
        ASSERT_EQ(test_read(store, record_key(n).c_str(), kKind, n, 0), record_data(n)) << "record " << n;
    EXPECT_EQ(store->append_offset, file_size_of(path));
    recstore_close(store);
    std::printf("%d kills (%d left a torn record), %zu records reported and read back\n", kills, torn, distinct.size());
    test_remove_tree(dir);
}

// Wraps the system's file calls: before the second write of an append (the
// header is in the file, the rest is not) the hook runs once.
struct HookedCalls {
    // The table handed to the store. Its context is this HookedCalls object, which lets
    // hooked_write reach the counter and the hook.
    RecordStoreFileCalls calls;
    // A value of -1 or 0 leaves the hook off. A positive n runs the hook once, just before the nth
    // write after it was set.
    int writes_until_hook = -1;
    void (*hook)(void* context) = nullptr;
    void* hook_context = nullptr;
};

const RecordStoreFileCalls& system_calls() { return *recstore_system_file_calls(); }

// These wrappers forward to the system calls with a null context. Only hooked_write adds anything.
void* hooked_open(void*, const char* path, RecordStoreOpenMode mode) { return system_calls().open(nullptr, path, mode); }
void hooked_close(void*, void* file) { system_calls().close(nullptr, file); }
int64_t hooked_read(void*, void* file, uint64_t offset, void* buffer, size_t size)
{
    return system_calls().read_at(nullptr, file, offset, buffer, size);
}
bool hooked_write(void* context, void* file, uint64_t offset, const void* data, size_t size)
{
    HookedCalls* hooked = static_cast<HookedCalls*>(context);
    // Decrements only while the counter is positive, so after it reaches 0 the hook never runs
    // again.
    if (hooked->writes_until_hook > 0 && --hooked->writes_until_hook == 0)
        hooked->hook(hooked->hook_context);
    return system_calls().write_at(nullptr, file, offset, data, size);
}
bool hooked_flush(void*, void* file) { return system_calls().flush(nullptr, file); }
bool hooked_size(void*, void* file, uint64_t* size) { return system_calls().size(nullptr, file, size); }
bool hooked_truncate(void*, void* file, uint64_t length) { return system_calls().truncate(nullptr, file, length); }

struct ReaderRun {
    std::wstring path;
    uint32_t count;
    uint64_t size_before = 0, size_after = 0;
    DWORD exit_code = 999;
};

// Starts a child in read mode that checks records 0 to count-1, and records the file size before
// and after the child ran. exit_code keeps 999 when the child could not be started.
void run_reader(void* context)
{
    ReaderRun* run = static_cast<ReaderRun*>(context);
    run->size_before = file_size_of(run->path);
    TestChild child;
    if (start_child(&child, L"read", run->path, run->count))
        run->exit_code = child.wait_exit();
    run->size_after = file_size_of(run->path);
}

TEST(RecordStoreProcess, SecondWriterFallsBackAndReaderNeverCuts)
{
    const std::wstring dir = test_temp_dir(L"recstore-two");
    const std::wstring path = dir + L"Thumbs-\u00dcbersicht.cache";
    HookedCalls hooked;
    // The context comes first, followed by the calls in the order of RecordStoreFileCalls.
    // open_found_nothing is taken from the system table unchanged.
    hooked.calls = {&hooked,      hooked_open,  hooked_close, hooked_read, hooked_write,
                    hooked_flush, hooked_size, hooked_truncate, system_calls().open_found_nothing};
    RecordStore* store = recstore_open_with(&hooked.calls, utf8(path).c_str(), 1, 1);
    ASSERT_NE(store, nullptr);
    for (uint32_t n = 0; n < 5; ++n) {
        const std::string data = record_data(n);
        ASSERT_TRUE(recstore_append(store, record_key(n).c_str(), kKind, n, 0, data.data(),
                                    static_cast<uint32_t>(data.size())));
    }
    ReaderRun between{path, 5};
    run_reader(&between);
    EXPECT_EQ(between.exit_code, 0u) << "the second process failed its checks between appends";
    EXPECT_EQ(between.size_after, between.size_before);

    ReaderRun mid{path, 5};
    // With the counter at 2, the hook runs on the second write of record 5's append. The reader
    // child expects 5 records and must neither cut the partly written record nor fail its checks.
    hooked.writes_until_hook = 2;
    hooked.hook = run_reader;
    hooked.hook_context = &mid;
    const std::string data = record_data(5);
    ASSERT_TRUE(
        recstore_append(store, record_key(5).c_str(), kKind, 5, 0, data.data(), static_cast<uint32_t>(data.size())));
    EXPECT_EQ(mid.exit_code, 0u) << "the reader opening mid-append failed its checks";
    EXPECT_EQ(mid.size_after, mid.size_before) << "the reader cut the half-written record";
    // The size seen by the reader is append_offset minus the data, the key and the 8 trailing
    // bytes. That leaves exactly the file before record 5 plus record 5's 56-byte header.
    EXPECT_EQ(mid.size_before, store->append_offset - data.size() - 8 - record_key(5).size())
        << "only the header of the record was in the file when the reader opened";
    recstore_close(store);

    // A fresh read-only open must find all six records, including record 5, which the reader saw
    // only half written.
    store = recstore_open(utf8(path).c_str(), 0, 0);
    ASSERT_NE(store, nullptr);
    for (uint32_t n = 0; n < 6; ++n)
        EXPECT_EQ(test_read(store, record_key(n).c_str(), kKind, n, 0), record_data(n)) << "the writer lost " << n;
    recstore_close(store);
    EXPECT_EQ(recstore_open("\xff\xfe.cache", 0, 0), nullptr) << "an invalid UTF-8 path";
    test_remove_tree(dir);
}

}  // namespace
