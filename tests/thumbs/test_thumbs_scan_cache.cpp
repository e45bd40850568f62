// The scan thread with its real cache callbacks: a complete scan chooses
// the cache of the folder's root and deletes the records of files it did not
// find; a scan that could not read a folder leaves every record.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "core/settings.h"
#include "tests/support/test_paths.h"
#include "thumbs/thumbcache.h"
#include "thumbs/thumbs_scan.h"

namespace {

// Stands in for FindFirstFileExW through thumbs_scan_set_find_first. Any search pattern containing
// "locked" fails with ERROR_ACCESS_DENIED, and every other pattern goes to the real call, so only
// the a\locked folder cannot be read.
HANDLE WINAPI deny_locked(LPCWSTR pattern, FINDEX_INFO_LEVELS level, LPVOID data, FINDEX_SEARCH_OPS search,
                          LPVOID filter, DWORD flags)
{
    if (wcsstr(pattern, L"locked")) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    return FindFirstFileExW(pattern, level, data, search, filter, flags);
}

// Adds one record under the cache lock. It returns false when no store is open, because the &&
// stops before recstore_append.
bool append(const char* key)
{
    AcquireSRWLockExclusive(&g_thumbcache_lock);
    const bool ok = g_thumbcache_store && recstore_append(g_thumbcache_store, key, THUMBCACHE_KIND_BASE, 1, 2, "d", 1);
    ReleaseSRWLockExclusive(&g_thumbcache_lock);
    return ok;
}

// Lists the keys whose record still holds data, in store order. A record with a data_length of
// zero is not counted, so this is the view that pruning changes.
std::vector<std::string> live_keys()
{
    std::vector<std::string> live;
    AcquireSRWLockExclusive(&g_thumbcache_lock);
    for (size_t i = 0; g_thumbcache_store && i < g_thumbcache_store->entry_count; ++i)
        if (g_thumbcache_store->entries[i].data_length)
            live.emplace_back(g_thumbcache_store->entries[i].key);
    ReleaseSRWLockExclusive(&g_thumbcache_lock);
    return live;
}

// Runs one scan to its end and returns its error code. It returns -1 when the job cannot be
// created or started, or when no result arrives within 3000 polls of 10 ms (about 30 s), since
// error keeps its starting value then.
int32_t run_scan(const std::wstring& folder, int subfolders)
{
    FolderScanJob* job = thumbs_scan_job_create(nullptr, 1, folder.c_str(), subfolders, 0);
    EXPECT_NE(job, nullptr);
    if (!job || !thumbs_scan_job_start(job)) {
        thumbs_free_scan_result(job);
        return -1;
    }
    ScanFile* files = nullptr;
    int32_t count = 0, error = -1;
    for (int i = 0; i < 3000 && !thumbs_scan_take_result(job, &files, &count, &error); ++i)
        Sleep(10);
    thumbs_free_scan_result(job);
    thumbs_free_file_list(files, static_cast<size_t>(count));
    return error;
}

TEST(ThumbScanCache, ACompleteScanPrunesAndAFailedOneDoesNot)
{
    // The cleanup deletes the root's key under HKEY_CURRENT_USER, so the test only runs outside
    // portable mode.
    ASSERT_EQ(settings_is_portable(), 0);
    std::wstring base = test_temp_dir(L"scan-cache");
    // The path from test_temp_dir ends in a backslash. Dropping it lets p and a join with one
    // separator and makes p compare equal to the root reported at the end.
    base.pop_back();
    const std::wstring p = base + L"\\p", a = p + L"\\a";
    ASSERT_TRUE(CreateDirectoryW(p.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(a.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((a + L"\\locked").c_str(), nullptr));
    for (const std::wstring& f : {a + L"\\here.jpg", a + L"\\locked\\inside.jpg"}) {
        HANDLE h = CreateFileW(f.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        CloseHandle(h);
    }
    // Makes p a cache root. The keys below are relative to p and use forward slashes, so a scan of
    // the subfolder a lands in p's cache.
    ASSERT_TRUE(thumbcache_write_root(p.c_str(), 1, 1));
    thumbcache_open_for_folder(a.c_str());
    ASSERT_EQ(g_thumbcache_writable, 1);
    ASSERT_TRUE(append("a/here.jpg"));
    ASSERT_TRUE(append("a/gone.jpg"));
    ASSERT_TRUE(append("a/locked/inside.jpg"));
    ASSERT_TRUE(append("a/locked/old.jpg"));

    // The locked folder cannot be read: nothing is pruned.
    thumbs_scan_set_find_first(deny_locked);
    // With subfolders read and a\locked denied, the scan reports error 1, and a/gone.jpg stays
    // even though no such file exists.
    EXPECT_EQ(run_scan(a, 1), 1);
    thumbs_scan_set_find_first(nullptr);
    EXPECT_EQ(live_keys(), (std::vector<std::string>{"a/here.jpg", "a/gone.jpg", "a/locked/inside.jpg",
                                                     "a/locked/old.jpg"}));

    // Complete: the records of vanished files go, found ones stay.
    EXPECT_EQ(run_scan(a, 1), 0);
    // gone.jpg and old.jpg were never created, so the complete scan drops them; the found records
    // keep their order.
    EXPECT_EQ(live_keys(), (std::vector<std::string>{"a/here.jpg", "a/locked/inside.jpg"}));
    wchar_t root[32768], file[32768];
    ThumbCacheStatus status;
    thumbcache_get_status(&status, root, file);
    EXPECT_EQ(std::wstring(root), p);

    // Closes the cache and clears the globals under the lock, so no later test inherits an open
    // store or root.
    AcquireSRWLockExclusive(&g_thumbcache_lock);
    thumbcache_close();
    g_thumbcache_active = 0;
    g_thumbcache_root[0] = g_thumbcache_file[0] = g_thumbcache_folder[0] = 0;
    ReleaseSRWLockExclusive(&g_thumbcache_lock);
    wchar_t digits[17];
    if (thumbcache_root_key(p.c_str(), digits))
        RegDeleteTreeW(HKEY_CURRENT_USER, (std::wstring(SETTINGS_KEY_THUMBNAIL_CACHES) + L"\\" + digits).c_str());
    test_remove_tree(base + L"\\");
}

}  // namespace
