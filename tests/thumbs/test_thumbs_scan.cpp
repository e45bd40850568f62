// The folder scan thread on real temporary folders: what is listed (hidden
// files yes, links and depth 65 no), display names and both sort orders with
// the system's ordinal comparison, the cache choice and prune calls under
// their lock (never after an error), the finish message with its
// generation, 100,001 files, an unreadable folder, a folder changing while
// it is listed, and a cancelled scan that is superseded by a new one.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/test_paths.h"
#include "thumbs/thumbs_scan.h"

namespace {

// Records each cache callback. inside counts callbacks running right now; overlapped counts
// entries that found another callback already running.
struct Calls {
    std::mutex lock;
    std::vector<std::wstring> chosen;
    std::vector<std::wstring> pruned_folders;
    std::vector<std::vector<std::wstring>> pruned_files;
    std::vector<int> pruned_recursive;
    std::atomic<int> inside{0};
    std::atomic<int> overlapped{0};
};
Calls* g_calls = nullptr;

void enter()
{
    // fetch_add returns the previous value, so any nonzero result means two callbacks ran at once.
    if (g_calls->inside.fetch_add(1) != 0)
        g_calls->overlapped.fetch_add(1);
    Sleep(5);  // widen the window in which a second thread would get in
}
void leave() { g_calls->inside.fetch_sub(1); }

void record_choose(const wchar_t* folder)
{
    enter();
    {
        std::lock_guard<std::mutex> hold(g_calls->lock);
        g_calls->chosen.push_back(folder);
    }
    leave();
}

void record_prune(const wchar_t* folder, const wchar_t* const* files, size_t count, int recursive)
{
    enter();
    {
        std::lock_guard<std::mutex> hold(g_calls->lock);
        g_calls->pruned_folders.push_back(folder);
        // The file array is copied into a vector, so the record does not depend on the caller's
        // pointers after the call.
        g_calls->pruned_files.emplace_back(files, files + count);
        g_calls->pruned_recursive.push_back(recursive);
    }
    leave();
}

// Filled on the test thread when pump dispatches a scan-done message. Each entry is the generation
// carried in wParam.
std::vector<WPARAM> g_posted;
LRESULT CALLBACK sink_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == THUMBS_MSG_SCAN_DONE) {
        g_posted.push_back(wparam);
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

void make_file(const std::wstring& path, uint64_t write_time = 0, DWORD attributes = FILE_ATTRIBUTE_NORMAL)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, attributes, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
    // A write_time of 0 leaves the file's time as created. Otherwise the 64-bit FILETIME is split
    // into its low and high 32 bits.
    if (write_time) {
        FILETIME t = {static_cast<DWORD>(write_time), static_cast<DWORD>(write_time >> 32)};
        SetFileTime(file, nullptr, nullptr, &t);
    }
    CloseHandle(file);
}

struct Result {
    std::vector<std::wstring> names, paths;
    std::vector<uint64_t> times;
    // -1 means take_result never reported an error value.
    int32_t error = -1;
};

// Access denied for every folder whose pattern contains "locked".
HANDLE WINAPI locked_find_first(LPCWSTR pattern, FINDEX_INFO_LEVELS level, LPVOID data, FINDEX_SEARCH_OPS search,
                                LPVOID filter, DWORD flags)
{
    // Matches any search pattern containing "locked", including one below that folder. Every other
    // pattern goes to the real call.
    if (wcsstr(pattern, L"locked")) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    return FindFirstFileExW(pattern, level, data, search, filter, flags);
}

class ThumbScan : public ::testing::Test {
protected:
    Calls calls;
    HWND sink = nullptr;
    std::wstring root;

    void SetUp() override
    {
        g_calls = &calls;
        g_posted.clear();
        WNDCLASSW wc = {};
        wc.lpfnWndProc = sink_proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"ScanSink";
        // Registration runs on every SetUp. A repeated registration of the same class fails, but
        // the class stays registered, so CreateWindowW still works.
        RegisterClassW(&wc);
        sink = CreateWindowW(L"ScanSink", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(sink, nullptr);
        root = test_temp_dir(L"scan");
    }
    void TearDown() override
    {
        // Clears the find-first hook so a failed test cannot leave it installed for the next one.
        thumbs_scan_set_find_first(nullptr);
        DestroyWindow(sink);
        test_remove_tree(root);
        g_calls = nullptr;
    }
    FolderScanJob* make(const std::wstring& folder, int32_t generation, int subfolders, int by_date)
    {
        FolderScanJob* job = thumbs_scan_job_create(sink, generation, folder.c_str(), subfolders, by_date);
        EXPECT_NE(job, nullptr);
        if (job) {
            // The callbacks are set before the job starts, so every cache call in the scan is
            // recorded.
            job->choose_cache = record_choose;
            job->prune_cache = record_prune;
        }
        return job;
    }
    // Waits for the done flag as timer 2 does, then for the message.
    Result finish(FolderScanJob* job, DWORD timeout_ms = 60000)
    {
        Result r;
        ScanFile* files = nullptr;
        int32_t count = 0;
        const DWORD start = GetTickCount();
        // Polls every 10 ms until the job reports it is done, failing after timeout_ms.
        while (!thumbs_scan_take_result(job, &files, &count, &r.error)) {
            if (GetTickCount() - start > timeout_ms) {
                ADD_FAILURE() << "the scan did not finish";
                return r;
            }
            Sleep(10);
        }
        // The file list is read after the job is freed, so it is released separately with
        // free_file_list.
        thumbs_free_scan_result(job);
        for (int32_t i = 0; i < count; ++i) {
            r.names.push_back(files[i].display_name);
            r.paths.push_back(files[i].path);
            r.times.push_back(files[i].write_time);
        }
        thumbs_free_file_list(files, static_cast<size_t>(count));
        // Dispatches pending messages for 100 ms, so the scan-done message reaches sink_proc
        // before the caller checks g_posted.
        pump(100);
        return r;
    }
    void pump(DWORD ms)
    {
        const DWORD start = GetTickCount();
        MSG msg;
        // Runs at least one dispatch pass, even for a zero duration.
        do {
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageW(&msg);
            Sleep(5);
        } while (GetTickCount() - start < ms);
    }
    Result scan(const std::wstring& folder, int32_t generation, int subfolders, int by_date)
    {
        FolderScanJob* job = make(folder, generation, subfolders, by_date);
        if (!job || !thumbs_scan_job_start(job)) {
            ADD_FAILURE() << "no scan";
            // Also runs when make returned null, so a failed start frees whatever exists.
            thumbs_free_scan_result(job);
            return Result{};
        }
        return finish(job);
    }
};

TEST_F(ThumbScan, ListsSortsPrunesAndPostsItsGeneration)
{
    // Small offsets from t0 give each file a distinct or deliberately equal write time.
    const uint64_t t0 = 132000000000000000ull;
    make_file(root + L"img2.jpg", t0 + 50);
    make_file(root + L"img10.jpg", t0 + 50);
    make_file(root + L"a.JPG", t0 + 90);
    make_file(root + L"B.png", t0 + 20);
    make_file(root + L"notes.txt", t0 + 99);
    make_file(root + L"h.jpg", t0 + 10, FILE_ATTRIBUTE_HIDDEN);
    CreateDirectoryW((root + L"sub").c_str(), nullptr);
    CreateDirectoryW((root + L"sub\\deeper").c_str(), nullptr);
    make_file(root + L"sub\\d.jpg", t0 + 70);
    make_file(root + L"sub\\deeper\\e.mp4", t0 + 60);

    // Not recursive, sorted by name: notes.txt is left out, the hidden h.jpg is listed, and
    // nothing from sub appears.
    Result r = scan(root, 7, 0, 0);
    EXPECT_EQ(r.error, 0);
    // CompareStringOrdinal: "img10" before "img2", case ignored.
    EXPECT_EQ(r.names, (std::vector<std::wstring>{L"a.JPG", L"B.png", L"h.jpg", L"img10.jpg", L"img2.jpg"}));
    EXPECT_EQ(r.paths[0], root + L"a.JPG");
    EXPECT_EQ(r.times[0], t0 + 90);
    EXPECT_EQ(g_posted, (std::vector<WPARAM>{7}));
    ASSERT_EQ(calls.chosen.size(), 1u);
    EXPECT_EQ(calls.chosen[0], root);
    ASSERT_EQ(calls.pruned_files.size(), 1u);
    EXPECT_EQ(calls.pruned_files[0], r.paths);
    EXPECT_EQ(calls.pruned_recursive[0], 0);

    // With sub-folders, newest first; equal times in name order.
    r = scan(root, 8, 1, 1);
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(r.names, (std::vector<std::wstring>{L"a.JPG", L"sub\\d.jpg", L"sub\\deeper\\e.mp4", L"img10.jpg",
                                                  L"img2.jpg", L"B.png", L"h.jpg"}));
    EXPECT_EQ(g_posted, (std::vector<WPARAM>{7, 8}));
    ASSERT_EQ(calls.pruned_files.size(), 2u);
    EXPECT_EQ(calls.pruned_recursive[1], 1);
    // Across both scans no two cache callbacks ran at the same time.
    EXPECT_EQ(calls.overlapped.load(), 0);

    // The video tools' comparator for other lists.
    const wchar_t* list[] = {L"b", L"A", L"a10", L"a2"};
    // Case is ignored and digits compare as characters, so a10 sorts before a2. a2 ends up in
    // list[2].
    qsort(list, 4, sizeof list[0], thumbs_compare_ordinal);
    EXPECT_STREQ(list[0], L"A");
    EXPECT_STREQ(list[1], L"a10");
    EXPECT_STREQ(list[3], L"b");
}

TEST_F(ThumbScan, DepthLinksAndUnreadableFoldersAreReportedNotFollowed)
{
    // 65 nested folders, one file in each: levels 1..64 listed, 65 not.
    std::wstring folder = root;
    // Each level adds one more "d" folder with one file, 65 in total.
    for (int level = 1; level <= 65; ++level) {
        folder += L"d\\";
        ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr)) << level;
        make_file(folder + L"f" + std::to_wstring(level) + L".jpg");
    }
    Result r = scan(root, 1, 1, 0);
    EXPECT_EQ(r.names.size(), 64u);
    bool has64 = false, has65 = false;
    for (const std::wstring& p : r.paths) {
        // "\\f64.jpg" is 8 characters; the size check keeps substr inside the string.
        has64 |= p.size() > 8 && p.substr(p.size() - 8) == L"\\f64.jpg";
        has65 |= p.size() > 8 && p.substr(p.size() - 8) == L"\\f65.jpg";
    }
    EXPECT_TRUE(has64);
    EXPECT_FALSE(has65);
    // Hitting the depth limit sets error 1: no prune happens, but the finish message is still
    // posted.
    EXPECT_EQ(r.error, 1);
    EXPECT_TRUE(calls.pruned_files.empty()) << "a scan with an error never prunes";
    EXPECT_EQ(g_posted.size(), 1u);  // the message still comes
    test_remove_tree(root + L"d");

    // A link back to the scanned folder is not entered.
    make_file(root + L"top.jpg");
    CreateDirectoryW((root + L"real").c_str(), nullptr);
    make_file(root + L"real\\inner.jpg");
    const std::wstring link = root + L"loop";
    // Creating a symbolic link may not be allowed for this account. The scan still runs, and the
    // final EXPECT reports that the loop case was skipped.
    const bool linked = CreateSymbolicLinkW(link.c_str(), root.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY) != 0;
    if (linked) {
        const DWORD attributes = GetFileAttributesW(link.c_str());
        EXPECT_NE(attributes & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
    }
    r = scan(root, 2, 1, 0);
    EXPECT_EQ(r.names, (std::vector<std::wstring>{L"real\\inner.jpg", L"top.jpg"}));
    EXPECT_EQ(r.error, 0);
    if (linked)
        RemoveDirectoryW(link.c_str());
    EXPECT_TRUE(linked) << "no directory link could be made here; the loop case was not tried";

    // A folder that cannot be read: reported, the rest listed, no prune.
    CreateDirectoryW((root + L"locked").c_str(), nullptr);
    make_file(root + L"locked\\secret.jpg");
    // The hook makes the locked folder unreadable. The scan lists the rest, sets error 1 and
    // leaves the prune count unchanged.
    thumbs_scan_set_find_first(locked_find_first);
    const size_t prunes = calls.pruned_files.size();
    r = scan(root, 3, 1, 0);
    EXPECT_EQ(r.names, (std::vector<std::wstring>{L"real\\inner.jpg", L"top.jpg"}));
    EXPECT_EQ(r.error, 1);
    EXPECT_EQ(calls.pruned_files.size(), prunes);
    thumbs_scan_set_find_first(nullptr);

    // An empty folder is no error; a vanished one is.
    CreateDirectoryW((root + L"empty").c_str(), nullptr);
    r = scan(root + L"empty", 4, 0, 0);
    EXPECT_TRUE(r.names.empty());
    EXPECT_EQ(r.error, 0);
    r = scan(root + L"gone", 5, 0, 0);
    EXPECT_EQ(r.error, 1);
}

// 100,001 supported files in 200 sub-folders, made once for the two tests.
// (Wine checks every name of a folder for a case-only clash on each create,
// so 100,001 files in one folder would take most of an hour to make.)
class ThumbScanLarge : public ThumbScan {
protected:
    static std::wstring big;
    static void SetUpTestSuite()
    {
        big = test_temp_dir(L"scan-big");
        std::wstring folder;
        // i runs from 0 through THUMBS_SCAN_MAX_FILES inclusive, one file more than the limit. A
        // new folder "dNNN" starts every 500 files.
        for (int i = 0; i <= THUMBS_SCAN_MAX_FILES; ++i) {
            wchar_t name[32];
            if (i % 500 == 0) {
                swprintf(name, 32, L"d%03d\\", i / 500);
                folder = big + name;
                CreateDirectoryW(folder.c_str(), nullptr);
            }
            swprintf(name, 32, L"p%06d.jpg", i);
            // CREATE_NEW with failures ignored makes an interrupted earlier setup harmless.
            HANDLE file = CreateFileW((folder + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
            if (file != INVALID_HANDLE_VALUE)
                CloseHandle(file);
        }
    }
    static void TearDownTestSuite() { test_remove_tree(big); }
};
std::wstring ThumbScanLarge::big;

TEST_F(ThumbScanLarge, StopsAtTheFileLimitWithoutPruning)
{
    Result r = scan(big, 1, 1, 0);
    EXPECT_EQ(r.names.size(), static_cast<size_t>(THUMBS_SCAN_MAX_FILES));
    EXPECT_EQ(r.error, 1);
    EXPECT_TRUE(calls.pruned_files.empty());
    // Zero-padded folder and file names make plain string order match the scan's name order here.
    EXPECT_TRUE(std::is_sorted(r.names.begin(), r.names.end()));
}

TEST_F(ThumbScanLarge, ACancelledScanIsSupersededAndNeverPrunesOrPosts)
{
    std::wstring small = root + L"new\\";
    CreateDirectoryW(small.c_str(), nullptr);
    make_file(small + L"only.jpg");

    FolderScanJob* old_job = make(big, 1, 1, 0);
    ASSERT_TRUE(thumbs_scan_job_start(old_job));
    HANDLE old_thread = nullptr;
    // A duplicated SYNCHRONIZE handle lets the test wait for the old thread after cancel has
    // cleared old_job.
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), old_job->thread, GetCurrentProcess(), &old_thread, SYNCHRONIZE,
                                FALSE, 0));
    Sleep(50);  // the old thread is listing
    thumbs_cancel_folder_thread(&old_job);
    EXPECT_EQ(old_job, nullptr);
    // The new scan runs while the old thread may still be listing the big tree.
    Result r = scan(small, 2, 0, 0);
    EXPECT_EQ(r.names, (std::vector<std::wstring>{L"only.jpg"}));
    EXPECT_EQ(WaitForSingleObject(old_thread, 60000), WAIT_OBJECT_0);
    CloseHandle(old_thread);
    pump(200);
    // Only generation 2 posts and only the small folder is pruned, so the cancelled scan did
    // neither.
    EXPECT_EQ(g_posted, (std::vector<WPARAM>{2}));  // nothing from generation 1
    ASSERT_EQ(calls.pruned_folders.size(), 1u);
    EXPECT_EQ(calls.pruned_folders[0], small);
    EXPECT_EQ(calls.overlapped.load(), 0);

    // Files vanishing and appearing while the folder is listed: no hang, no
    // crash, a sorted list of files that existed at some time.
    std::wstring busy = root + L"busy\\";
    CreateDirectoryW(busy.c_str(), nullptr);
    for (int i = 0; i < 4000; ++i)
        make_file(busy + L"f" + std::to_wstring(i) + L".png");
    std::atomic<bool> run{true};
    std::pair<std::wstring*, std::atomic<bool>*> changer_args(&busy, &run);
    // Deletes every even-numbered f file and creates an n file in its place while the scan lists
    // the folder.
    HANDLE changer = CreateThread(
        nullptr, 0,
        [](void* p) -> DWORD {
            auto* args = static_cast<std::pair<std::wstring*, std::atomic<bool>*>*>(p);
            for (int i = 0; i < 4000 && args->second->load(); i += 2) {
                DeleteFileW((*args->first + L"f" + std::to_wstring(i) + L".png").c_str());
                HANDLE f = CreateFileW((*args->first + L"n" + std::to_wstring(i) + L".png").c_str(), GENERIC_WRITE, 0,
                                       nullptr, CREATE_NEW, 0, nullptr);
                if (f != INVALID_HANDLE_VALUE)
                    CloseHandle(f);
            }
            return 0;
        },
        &changer_args, 0, nullptr);
    ASSERT_NE(changer, nullptr);
    r = scan(busy, 3, 0, 0);
    run = false;
    WaitForSingleObject(changer, 60000);
    CloseHandle(changer);
    // The 2000 odd-numbered f files are never touched, and at most all 4000 originals plus 2000
    // new files can be seen, so the count must fall within 2000 to 6000.
    EXPECT_GE(r.names.size(), 2000u);
    EXPECT_LE(r.names.size(), 6000u);
    for (size_t i = 1; i < r.names.size(); ++i)
        EXPECT_LT(CompareStringOrdinal(r.names[i - 1].c_str(), -1, r.names[i].c_str(), -1, TRUE), CSTR_GREATER_THAN);
}

}  // namespace
