// Remembered positions on the real data file: resume cases, the key, the
// setting, the 301st video with an injected clock, a file held by another
// program, a saver killed 50 times, and two savers with a reader. The other
// processes are this program started again as VideoPositionsChild.Run.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwctype>
#include <string>
#include <vector>

#include "core/settings.h"
#include "core/text_win.h"
#include "tests/support/settings_override.h"
#include "tests/support/test_child.h"
#include "tests/support/test_paths.h"
#include "thumbs/recstore.h"
#include "video/video_positions.h"
#include "video/video_positions_rules.h"

namespace {

// Reads a variable into a buffer of 32768 characters; an unset variable, an empty value, or a
// value too long for the buffer (the call then returns the size it needs, 32768 or more) all give
// an empty string.
std::wstring env(const wchar_t* name)
{
    std::vector<wchar_t> value(32768);
    const DWORD length = GetEnvironmentVariableW(name, value.data(), 32768);
    return length > 0 && length < 32768 ? std::wstring(value.data(), length) : std::wstring();
}

std::string utf8(const std::wstring& text)
{
    // A null result from the conversion becomes an empty string; the converted bytes are released
    // with free once copied.
    char* bytes = text_utf16_to_utf8(text.c_str());
    std::string out = bytes ? bytes : "";
    free(bytes);
    return out;
}

std::wstring data_file()
{
    // An empty string means settings_data_path failed; SetUp asserts against that before deleting
    // anything.
    std::vector<wchar_t> path(FILE_PATH_CAPACITY);
    return settings_data_path(path.data(), L"video_positions.dat") ? std::wstring(path.data()) : std::wstring();
}

bool exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// ASSERT_NE here returns from this function on failure and marks the test failed, so nothing is
// written through a null handle.
void write_file(const std::wstring& path, const std::string& bytes)
{
    FILE* f = _wfopen(path.c_str(), L"wb");
    ASSERT_NE(f, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

// Temporary files of savers ("video_positions.dat.<pid>.tmp") left beside the file.
int temp_files()
{
    // FindFirstFileW returns INVALID_HANDLE_VALUE when nothing matches, which counts as zero.
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((data_file() + L".*.tmp").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return 0;
    int count = 0;
    do
        ++count;
    while (FindNextFileW(search, &found));
    FindClose(search);
    return count;
}

void remove_temp_files()
{
    WIN32_FIND_DATAW found;
    const std::wstring file = data_file();
    // cFileName carries only the name, so the folder is put back in front before deleting; with no
    // backslash, rfind gives npos, npos + 1 wraps to 0, and the folder is empty.
    const std::wstring folder = file.substr(0, file.rfind(L'\\') + 1);
    HANDLE search = FindFirstFileW((file + L".*.tmp").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do
        DeleteFileW((folder + found.cFileName).c_str());
    while (FindNextFileW(search, &found));
    FindClose(search);
}

// --- the other processes ---

void append_line(const std::wstring& path, uint32_t n)
{
    // FILE_APPEND_DATA puts every write at the end, OPEN_ALWAYS creates the report on the first
    // save, and the sharing flags let the parent read the report while the child still writes it.
    HANDLE report = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    const std::string line = std::to_string(n) + "\n";
    DWORD wrote = 0;
    WriteFile(report, line.data(), static_cast<DWORD>(line.size()), &wrote, nullptr);
    CloseHandle(report);
}

// Runs only in a child started by start_child, which sets the variables read below.
TEST(VideoPositionsChild, Run)
{
    const std::wstring mode = env(L"VELISK_POSITIONS_CHILD");
    if (mode.empty())
        GTEST_SKIP() << "runs only in a copy started by the process tests";
    const std::wstring video = env(L"VELISK_POSITIONS_VIDEO");
    const std::wstring report = env(L"VELISK_POSITIONS_REPORT");
    // An unset count reads as 0 through _wtoi, and the loop then saves nothing.
    const uint32_t count = static_cast<uint32_t>(_wtoi(env(L"VELISK_POSITIONS_COUNT").c_str()));
    // Save n x 1000 ms for n = 2, 3, ...; a save that met a busy mutex or a
    // reader is skipped, as the 10-s period would retry it.
    for (uint32_t n = 2; n < count + 2; ++n)
        if (video_positions_save(video.c_str(), n * 1000, 0, false))
            append_line(report, n);
}

// --- the parent ---

bool start_child(TestChild* child, const std::wstring& video, const std::wstring& report, uint32_t count)
{
    // The child is this test program running only VideoPositionsChild.Run, with its video, report
    // path and number of saves passed in the environment.
    return test_child_start(child, L"VideoPositionsChild.Run",
                            {{L"VELISK_POSITIONS_CHILD", L"save"},
                             {L"VELISK_POSITIONS_VIDEO", video},
                             {L"VELISK_POSITIONS_REPORT", report},
                             {L"VELISK_POSITIONS_COUNT", std::to_wstring(count)}});
}

// The data file as a reader finds it: whole (opens, no torn tail) or absent.
bool whole_or_absent(RecordStoreOpenResult* why)
{
    const std::string path = utf8(data_file());
    // A store that does not open is acceptable only when the file is missing or unusable; any
    // other reason, such as a bad header, makes this return false.
    RecordStore* store = recstore_open_result(recstore_system_file_calls(), path.c_str(), 0, 0, why);
    if (!store)
        return *why == RECSTORE_NOT_FOUND || *why == RECSTORE_UNUSABLE;
    uint64_t size = 0;
    store->calls->size(store->calls->context, store->file, &size);
    // The file counts as whole only when the offset where the store would append next equals the
    // file size, so no bytes follow the last record it read.
    const bool whole = store->append_offset == size;
    recstore_close(store);
    return whole;
}

// Current time for the injected clock; test_clock returns it once it is installed through
// video_positions_clock_override_for_test.
uint64_t g_clock = 0;
uint64_t test_clock() { return g_clock; }

class VideoPositions : public ::testing::Test {
protected:
    // Each test starts with the setting on, no data file and no leftover temporary files.
    void SetUp() override
    {
        settings_.set(L"VideoRememberPosition", 1);
        // Checked first, because an empty path would turn the deletes below into deletes of
        // nothing.
        ASSERT_FALSE(data_file().empty());
        DeleteFileW(data_file().c_str());
        remove_temp_files();
        dir_ = test_temp_dir(L"video_positions");
    }
    void TearDown() override
    {
        // Removes the injected clock so later tests save with the real one.
        video_positions_clock_override_for_test(nullptr);
        DeleteFileW(data_file().c_str());
        remove_temp_files();
        test_remove_tree(dir_);
    }
    // Creates a file of `bytes` 'v' characters in the test folder; its size is part of the
    // identity that video_file_identity reports.
    std::wstring video(const std::wstring& name, size_t bytes = 1000)
    {
        const std::wstring path = dir_ + name;
        write_file(path, std::string(bytes, 'v'));
        return path;
    }
    SettingsOverride settings_;
    std::wstring dir_;
};

TEST_F(VideoPositions, ResumeCasesOnTheRealFile)
{
    struct Row {
        uint64_t position, duration;
        bool ended;
        uint64_t resume;
    };
    // Each row is position, duration, ended and expected resume: 999 ms gives 0 while 1000
    // resumes; 55000 of 60000 leaves 5000 ms and gives 0 while 54999 leaves 5001 and resumes; an
    // ended save and 60000 of 64000 give 0.
    const Row rows[] = {
        {999, 0, false, 0},         {1000, 0, false, 1000},      {55000, 60000, false, 0},
        {54999, 60000, false, 54999}, {30000, 64000, true, 0},     {60000, 64000, false, 0},
        {30000, 64000, false, 30000},
    };
    const std::wstring clip = video(L"clip.mp4");
    // Every row saves over the same clip, so each load sees only that row's save.
    for (const Row& r : rows) {
        ASSERT_TRUE(video_positions_save(clip.c_str(), r.position, r.duration, r.ended)) << r.position;
        EXPECT_EQ(video_positions_load(clip.c_str()), r.resume) << r.position << " of " << r.duration;
    }
    EXPECT_EQ(temp_files(), 0);

    // Touching the video (a new last-write time) forgets its position.
    HANDLE file = CreateFileW(clip.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    FILETIME later = {};
    GetSystemTimeAsFileTime(&later);
    // Adding 1 to the high word adds 2^32 ticks of 100 ns, about 429 s, so the new time cannot
    // equal the one in the stored record.
    later.dwHighDateTime += 1;
    ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &later));
    CloseHandle(file);
    EXPECT_EQ(video_positions_load(clip.c_str()), 0u);
}

TEST_F(VideoPositions, TheKeyIsTheLowerCasedPathInUtf8)
{
    const std::wstring clip = video(L"\u00c4RGER Clip.MP4");
    uint64_t write_time = 0, size = 0;
    char* key = video_file_identity(clip.c_str(), &write_time, &size);
    ASSERT_NE(key, nullptr);
    std::wstring lower = clip;
    // The expected key lowers Ä to ä explicitly rather than relying on towlower for it.
    for (wchar_t& c : lower)
        c = c == L'\u00c4' ? L'\u00e4' : static_cast<wchar_t>(towlower(c));
    EXPECT_EQ(std::string(key), utf8(lower));
    EXPECT_EQ(size, 1000u);
    EXPECT_NE(write_time, 0u);
    free(key);
    // A folder and a missing path both give a null key.
    EXPECT_EQ(video_file_identity(dir_.c_str(), &write_time, &size), nullptr) << "a folder has no identity";
    EXPECT_EQ(video_file_identity((dir_ + L"missing.mp4").c_str(), &write_time, &size), nullptr);

    // The same file under another case of its path finds the same record.
    ASSERT_TRUE(video_positions_save(clip.c_str(), 12000, 0, false));
    std::wstring upper = clip;
    // The whole path, folder part included, is upper-cased; it still names the same file.
    for (wchar_t& c : upper)
        c = static_cast<wchar_t>(towupper(c));
    EXPECT_EQ(video_positions_load(upper.c_str()), 12000u);
}

TEST_F(VideoPositions, SettingOffWritesNothing)
{
    settings_.set(L"VideoRememberPosition", 0);
    const std::wstring clip = video(L"clip.mp4");
    // With the setting off, the save reports false and creates neither the data file nor a
    // temporary file.
    EXPECT_FALSE(video_positions_save(clip.c_str(), 30000, 64000, false));
    EXPECT_FALSE(exists(data_file()));
    EXPECT_EQ(temp_files(), 0);
    settings_.set(L"VideoRememberPosition", 1);
    ASSERT_TRUE(video_positions_save(clip.c_str(), 30000, 64000, false));
    // The record written just before stays on disk, yet the load returns 0 while the setting is
    // off.
    settings_.set(L"VideoRememberPosition", 0);
    EXPECT_EQ(video_positions_load(clip.c_str()), 0u) << "read while the setting is off";
}

// 300 videos on file; the 301st save, with the clock injected, drops the
// one saved longest ago (which is not the first one saved).
TEST_F(VideoPositions, TheThreeHundredAndFirstDropsTheOldest)
{
    std::vector<std::wstring> clips;
    // The 300 records are appended straight to the store, bypassing the save, so their save times
    // can be chosen.
    RecordStore* store = recstore_open(utf8(data_file()).c_str(), 1, 1);
    ASSERT_NE(store, nullptr);
    for (int i = 0; i < 300; ++i) {
        clips.push_back(video(L"v" + std::to_wstring(i) + L".mp4"));
        uint64_t write_time = 0, size = 0;
        char* key = video_file_identity(clips.back().c_str(), &write_time, &size);
        ASSERT_NE(key, nullptr);
        // Saved at 1000000 + (i + 150) % 300: video 150 gets 1000000, the oldest; video 0 gets
        // 1000150 and video 149 gets 1000299.
        const VideoPosition position = {2000, 0, 1000000 + static_cast<uint64_t>((i + 150) % 300)};
        uint8_t data[kVideoPositionBytes];
        video_position_pack(&position, data);
        ASSERT_TRUE(recstore_append(store, key, kVideoPositionKind, write_time, size, data, sizeof data));
        free(key);
    }
    recstore_close(store);
    const std::wstring last = video(L"v300.mp4");
    // 2000000 is later than every stored time and becomes the new record's saved time, checked
    // below.
    g_clock = 2000000;
    video_positions_clock_override_for_test(test_clock);
    ASSERT_TRUE(video_positions_save(last.c_str(), 4000, 0, false));
    EXPECT_EQ(video_positions_load(last.c_str()), 4000u);
    for (int i = 0; i < 300; ++i)
        EXPECT_EQ(video_positions_load(clips[i].c_str()), i == 150 ? 0u : 2000u) << i;
    store = recstore_open(utf8(data_file()).c_str(), 0, 0);
    ASSERT_NE(store, nullptr);
    size_t live = 0;
    // Entries with no data are deletions; only the others count as stored positions.
    for (size_t i = 0; i < store->entry_count; ++i)
        live += store->entries[i].data_length != 0;
    uint8_t* data = nullptr;
    uint32_t length = 0;
    uint64_t write_time = 0, size = 0;
    char* key = video_file_identity(last.c_str(), &write_time, &size);
    ASSERT_TRUE(recstore_read(store, key, kVideoPositionKind, write_time, size, &data, &length));
    VideoPosition saved = {};
    EXPECT_TRUE(video_position_unpack(data, length, &saved));
    EXPECT_EQ(saved.saved_time, 2000000u);
    recstore_free_data(data);
    free(key);
    recstore_close(store);
    EXPECT_EQ(live, 300u);
}

// A backup or scanner holding the file without read sharing: the save is
// skipped and every stored position survives (it used to start from an
// empty store and replace the file).
TEST_F(VideoPositions, AFileHeldWithoutReadSharingIsKept)
{
    std::vector<std::wstring> clips;
    for (int i = 0; i < 3; ++i) {
        clips.push_back(video(L"kept" + std::to_wstring(i) + L".mp4"));
        ASSERT_TRUE(video_positions_save(clips[i].c_str(), 10000 + i * 1000, 0, false));
    }
    const std::wstring other = video(L"other.mp4");
    // Only FILE_SHARE_DELETE is granted, so no other open for reading succeeds while this handle
    // is held.
    HANDLE held = CreateFileW(data_file().c_str(), GENERIC_READ, FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    // The save is refused and leaves no temporary file; the three stored positions must still load
    // afterwards.
    EXPECT_FALSE(video_positions_save(other.c_str(), 20000, 0, false));
    EXPECT_EQ(temp_files(), 0);
    CloseHandle(held);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(video_positions_load(clips[i].c_str()), 10000u + i * 1000) << i;
    EXPECT_EQ(video_positions_load(other.c_str()), 0u);
    // The next period's save goes through.
    ASSERT_TRUE(video_positions_save(other.c_str(), 20000, 0, false));
    EXPECT_EQ(video_positions_load(other.c_str()), 20000u);
    EXPECT_EQ(video_positions_load(clips[0].c_str()), 10000u);
}

// A saver killed at random moments (also while it holds the mutex): the
// file always opens whole and holds the last reported save or the one after.
TEST_F(VideoPositions, ASaverKilledFiftyTimesLeavesAWholeFile)
{
    const std::wstring clip = video(L"killed.mp4");
    const std::wstring report = dir_ + L"report.txt";
    uint32_t seed = 0x5EED4321u;
    // A linear congruential step; the shift drops the low bits, which repeat with short periods,
    // and the sleep below becomes 0 to 19 ms.
    auto next_random = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    size_t known = 0;
    for (int kill = 0; kill < 50; ++kill) {
        DeleteFileW(report.c_str());
        TestChild child;
        // A million saves keeps the child saving until it is killed.
        ASSERT_TRUE(start_child(&child, clip, report, 1000000));
        const DWORD until = GetTickCount() + 30000;
        // Waits up to 30 s for the first reported save, stopping early if the child exits.
        while (test_reported_numbers(report).empty() && GetTickCount() < until &&
               WaitForSingleObject(child.process.hProcess, 1) == WAIT_TIMEOUT) {
        }
        Sleep(next_random() % 20);
        child.kill();
        const std::vector<uint32_t> numbers = test_reported_numbers(report);
        ASSERT_FALSE(numbers.empty()) << "the saver saved nothing (kill " << kill << ")";
        RecordStoreOpenResult why = RECSTORE_UNUSABLE;
        ASSERT_TRUE(whole_or_absent(&why)) << "kill " << kill;
        // At least one save was reported, so the file must exist and open, not merely be absent.
        ASSERT_EQ(why, RECSTORE_OPENED) << "kill " << kill;
        const uint64_t loaded = video_positions_load(clip.c_str());
        // A save can replace the file and be killed before append_line reports it, so the next
        // number's position is accepted too.
        EXPECT_TRUE(loaded == numbers.back() * 1000ull || loaded == (numbers.back() + 1) * 1000ull)
            << "kill " << kill << ": " << loaded << " after the save of " << numbers.back() * 1000;
        known += numbers.size();
    }
    std::printf("50 kills after %zu reported saves\n", known);
}

// Two instances save 200 times each while a third loads: every load sees a
// whole file, and both videos end with a position of their own saver.
TEST_F(VideoPositions, TwoSaversAndAReader)
{
    // The two videos differ in size as well as in name.
    const std::wstring a = video(L"a.mp4"), b = video(L"b.mp4", 2000);
    TestChild first, second;
    ASSERT_TRUE(start_child(&first, a, dir_ + L"a.txt", 200));
    ASSERT_TRUE(start_child(&second, b, dir_ + L"b.txt", 200));
    int loads = 0, opened = 0;
    HANDLE both[2] = {first.process.hProcess, second.process.hProcess};
    const DWORD until = GetTickCount() + 240000;
    // With bWaitAll TRUE and a zero timeout, WAIT_TIMEOUT means at least one saver still runs.
    while (WaitForMultipleObjects(2, both, TRUE, 0) == WAIT_TIMEOUT && GetTickCount() < until) {
        RecordStoreOpenResult why = RECSTORE_UNUSABLE;
        ASSERT_TRUE(whole_or_absent(&why)) << "load " << loads << " saw a torn file";
        // A reader may find the file missing but never with a damaged header.
        ASSERT_NE(why, RECSTORE_BAD_HEADER) << "load " << loads;
        opened += why == RECSTORE_OPENED;
        const uint64_t pa = video_positions_load(a.c_str()), pb = video_positions_load(b.c_str());
        // Each child saves n x 1000 for n = 2 to 201, so a load gives 0 before the first save or a
        // multiple of 1000 from 2000 to 201000.
        EXPECT_TRUE(pa == 0 || (pa >= 2000 && pa <= 201000 && pa % 1000 == 0)) << pa;
        EXPECT_TRUE(pb == 0 || (pb >= 2000 && pb <= 201000 && pb % 1000 == 0)) << pb;
        ++loads;
    }
    // WAIT_OBJECT_0 here means both savers have exited within the 240-s limit.
    ASSERT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_OBJECT_0) << "the savers did not finish";
    for (HANDLE process : both) {
        // Starts at 1, so a failed GetExitCodeProcess fails the check.
        DWORD code = 1;
        GetExitCodeProcess(process, &code);
        EXPECT_EQ(code, 0u);
    }
    const std::vector<uint32_t> saved_a = test_reported_numbers(dir_ + L"a.txt"), saved_b = test_reported_numbers(dir_ + L"b.txt");
    std::printf("%d loads (%d found the file); saves: %zu and %zu of 200\n", loads, opened, saved_a.size(),
                saved_b.size());
    ASSERT_FALSE(saved_a.empty());
    ASSERT_FALSE(saved_b.empty());
    // Each child saves rising positions and reports only saves that succeeded, so its last
    // reported save must be the final one, and the other saver must not have dropped it.
    EXPECT_EQ(video_positions_load(a.c_str()), saved_a.back() * 1000ull);
    EXPECT_EQ(video_positions_load(b.c_str()), saved_b.back() * 1000ull);
    EXPECT_EQ(temp_files(), 0);
}

}  // namespace
