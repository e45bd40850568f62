// The thumbnail cache's choice on a real folder tree with root records in
// the test prefix's registry: nested roots, a switched-off root, found files
// with header flags 0, 1 and 2 and a bad header, and a found file without
// the user's record, which must stay byte for byte as it was.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/settings.h"
#include "core/settings_portable.h"
#include "tests/support/test_paths.h"
#include "tests/thumbs/recstore_test_bytes.h"
#include "thumbs/thumbcache.h"

namespace {

// Reads the whole file as raw bytes; a file that cannot be opened yields an empty vector rather
// than an error.
std::vector<uint8_t> read_all(const std::wstring& path)
{
    std::ifstream in(path.c_str(), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Creates or truncates the file and writes the bytes unchanged, so each call replaces the previous
// content completely.
void write_all(const std::wstring& path, const Bytes& bytes)
{
    std::ofstream out(path.c_str(), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Fixture that builds a small folder tree under a temporary directory and undoes the cache's
// global state and the root records after each test. Tests share the globals g_thumbcache_*, which
// must be reset under g_thumbcache_lock.
class ThumbCacheTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Root records are expected in the registry here, so the tests must not start in portable
        // mode.
        ASSERT_EQ(settings_is_portable(), 0);
        base_ = test_temp_dir(L"thumbcache");
        // Trailing backslashes are stripped so that at(L"\\p") joins with exactly one separator
        // and matches the normalized paths the cache reports.
        while (!base_.empty() && base_.back() == L'\\')
            base_.pop_back();
        // Tree used by the tests: p, p\a and p\a\b for nested roots, and q with q\sub for files
        // found above a folder.
        for (const wchar_t* sub : {L"\\p", L"\\p\\a", L"\\p\\a\\b", L"\\q", L"\\q\\sub"})
            ASSERT_TRUE(CreateDirectoryW((base_ + sub).c_str(), nullptr));
    }
    void TearDown() override
    {
        // Portable mode is switched back off first, because a test may have routed root records
        // into an INI file.
        settings_portable_use_for_test(nullptr);
        // The store is closed and every global reset under the exclusive lock, so the next test
        // starts with no active cache.
        AcquireSRWLockExclusive(&g_thumbcache_lock);
        thumbcache_close();
        g_thumbcache_active = 0;
        g_thumbcache_root[0] = g_thumbcache_file[0] = g_thumbcache_folder[0] = 0;
        ReleaseSRWLockExclusive(&g_thumbcache_lock);
        // Each root path is hashed into its key again, in the same way the cache does, to remove
        // exactly the registry records this test wrote.
        for (const std::wstring& root : roots_) {
            wchar_t digits[17];
            if (thumbcache_root_key(root.c_str(), digits))
                RegDeleteTreeW(HKEY_CURRENT_USER,
                               (std::wstring(SETTINGS_KEY_THUMBNAIL_CACHES) + L"\\" + digits).c_str());
        }
        // The tree is removed last, after the store is closed, so no cache file is still held
        // open.
        test_remove_tree(base_ + L"\\");
    }
    std::wstring at(const wchar_t* sub) const { return base_ + sub; }
    // Writes a root record with the given enabled and portable values. The path is recorded in
    // roots_ before the assert, so TearDown removes the key even when the write fails.
    void root(const wchar_t* sub, int enabled, int portable)
    {
        roots_.push_back(at(sub));
        ASSERT_TRUE(thumbcache_write_root(at(sub).c_str(), enabled, portable));
    }
    // The wide literal separator and the file-name macro are joined at compile time into the cache
    // file's path inside that folder.
    std::wstring cache_file(const wchar_t* sub) const { return at(sub) + L"\\" THUMBCACHE_FILE_NAME; }
    ThumbCacheStatusLines status()
    {
        // Static keeps the two buffers of 32768 units each off the stack and alive after the call
        // returns.
        static wchar_t r[32768], f[32768];
        ThumbCacheStatus s;
        thumbcache_get_status(&s, r, f);
        return thumbcache_status_lines(&s);
    }
    std::wstring base_;
    std::vector<std::wstring> roots_;
};

TEST(ThumbCacheKeys, RootKeyAndFileNames)
{
    wchar_t digits[17];
    ASSERT_TRUE(thumbcache_root_key(L"D:\\Pics\\2024", digits));
    EXPECT_STREQ(digits, L"F9B06EFC9DB1A618");  // FNV-1a-64 of "d:\pics\2024" in UTF-16 units
    wchar_t path[32768];
    ASSERT_TRUE(thumbcache_file_path(L"D:\\Pics", path));
    EXPECT_STREQ(path, L"D:\\Pics\\Velisk.thumbnails.cache");
    ASSERT_TRUE(thumbcache_normalize_path(L"D:/Pics/2024/", path));
    EXPECT_STREQ(path, L"D:\\Pics\\2024");
}

TEST_F(ThumbCacheTree, NestedRootsTheOuterWins)
{
    root(L"\\p", 1, 1);
    root(L"\\p\\a", 1, 1);
    // Opening the deepest folder must pick the outermost enabled root, p, over the nearer root
    // p\a.
    thumbcache_open_for_folder(at(L"\\p\\a\\b").c_str());
    EXPECT_EQ(g_thumbcache_active, 1);
    EXPECT_EQ(g_thumbcache_writable, 1);
    EXPECT_STREQ(g_thumbcache_root, at(L"\\p").c_str());
    // The cache file is created at the outer root, not at p\a.
    EXPECT_EQ(GetFileAttributesW(cache_file(L"\\p").c_str()) != INVALID_FILE_ATTRIBUTES, true);
    const ThumbCacheStatusLines lines = status();
    EXPECT_STREQ(lines.line1, L"Cache über: %ls");
    EXPECT_STREQ(lines.line1_argument, L"p");
    // For a folder that inherits its cache from a root above, the subfolders option is disabled.
    EXPECT_EQ(lines.subfolders_enabled, 0);
}

TEST_F(ThumbCacheTree, SwitchedOffOuterRootLeavesTheInner)
{
    root(L"\\p", 0, 1);
    root(L"\\p\\a", 1, 1);
    write_all(cache_file(L"\\p"), test_file_header(1));  // not even probed: the user switched it off
    thumbcache_open_for_folder(at(L"\\p\\a\\b").c_str());
    EXPECT_EQ(g_thumbcache_active, 1);
    // Once the outer root is switched off, the next enabled root up the tree is chosen, and its
    // own file is created writable.
    EXPECT_STREQ(g_thumbcache_root, at(L"\\p\\a").c_str());
    EXPECT_EQ(g_thumbcache_writable, 1);
}

TEST_F(ThumbCacheTree, FoundFilesByHeaderFlags)
{
    struct Case {
        uint32_t flags;
        bool sound;
        int active;
    } const cases[] = {{0, true, 0}, {1, true, 1}, {2, true, 0}, {1, false, 0}};
    for (const Case& c : cases) {
        Bytes header = test_file_header(c.flags);
        if (!c.sound)
            header[29] ^= 0xFF;  // the CRC
        write_all(cache_file(L"\\q"), header);
        thumbcache_open_for_folder(at(L"\\q\\sub").c_str());
        // The flags and the soundness are streamed so a failure names its case.
        EXPECT_EQ(g_thumbcache_active, c.active) << c.flags << " " << c.sound;
        // A file found without the user's root record is never writable, whatever its flags are.
        EXPECT_EQ(g_thumbcache_writable, 0);
        // The found file must keep every byte, and no new cache file may appear in the opened
        // folder.
        EXPECT_EQ(read_all(cache_file(L"\\q")), header);
        EXPECT_EQ(GetFileAttributesW(cache_file(L"\\q\\sub").c_str()), INVALID_FILE_ATTRIBUTES);
        AcquireSRWLockExclusive(&g_thumbcache_lock);
        // Closing before the next case makes the next open read the rewritten header again.
        thumbcache_close();
        ReleaseSRWLockExclusive(&g_thumbcache_lock);
    }
}

// Someone else's cache file above the folder, with a torn last record: it
// is read but never written, cut or appended to.
TEST_F(ThumbCacheTree, FoundFileWithoutRecordStaysByteIdentical)
{
    Bytes planted = test_file_header(1);
    // The planted file holds a header, one whole record, and then the first 30 bytes of that
    // record once more as a torn tail.
    const Bytes record = test_record("sub/x.jpg", "data", 7, 1, 2);
    planted.insert(planted.end(), record.begin(), record.end());
    planted.insert(planted.end(), record.begin(), record.begin() + 30);
    write_all(cache_file(L"\\q"), planted);
    thumbcache_open_for_folder(at(L"\\q\\sub").c_str());
    AcquireSRWLockExclusive(&g_thumbcache_lock);
    EXPECT_EQ(g_thumbcache_active, 1);
    EXPECT_EQ(g_thumbcache_writable, 0);
    ASSERT_NE(g_thumbcache_store, nullptr);
    // An append into the found file is refused, so the torn tail is neither cut off nor extended.
    EXPECT_FALSE(recstore_append(g_thumbcache_store, "sub/y.jpg", 7, 1, 2, "z", 1));
    ReleaseSRWLockExclusive(&g_thumbcache_lock);
    EXPECT_STREQ(status().line1, L"Cache über: %ls");
    // Opening q itself, where the found file lies, gives the read-only status line instead of the
    // one naming the root above.
    thumbcache_open_for_folder(at(L"\\q").c_str());
    EXPECT_STREQ(status().line1, L"Cache nur lesbar");
    AcquireSRWLockExclusive(&g_thumbcache_lock);
    thumbcache_close();
    ReleaseSRWLockExclusive(&g_thumbcache_lock);
    EXPECT_EQ(read_all(cache_file(L"\\q")), planted);

    // A found file keeps no root of the user out: the folder below becomes
    // a root of its own and wins; the found file stays as it was.
    roots_.push_back(at(L"\\q\\sub"));
    thumbcache_open_for_folder(at(L"\\q\\sub").c_str());
    // Making q\sub a root while the found file sits above it succeeds, and the new root becomes
    // the active one with its own writable file.
    EXPECT_TRUE(thumbcache_set_root(at(L"\\q\\sub").c_str(), 1, 1, nullptr));
    EXPECT_STREQ(g_thumbcache_root, at(L"\\q\\sub").c_str());
    EXPECT_EQ(g_thumbcache_writable, 1);
    AcquireSRWLockExclusive(&g_thumbcache_lock);
    thumbcache_close();
    ReleaseSRWLockExclusive(&g_thumbcache_lock);
    // After the new root was set up and closed, the found file in q is still byte for byte the
    // planted content.
    EXPECT_EQ(read_all(cache_file(L"\\q")), planted);

    // The user's own enabled record for that folder makes it theirs: writable.
    root(L"\\q", 1, 1);
    // With an enabled record for q, q is now the outer root and wins over q\sub, and its existing
    // file becomes writable.
    thumbcache_open_for_folder(at(L"\\q\\sub").c_str());
    EXPECT_EQ(g_thumbcache_writable, 1);
}

// The record's key is derived from the path. A record whose stored Root value names another path
// is ignored, both when reading and when opening.
TEST_F(ThumbCacheTree, RootRecordNamingAnotherPathIsNotRead)
{
    root(L"\\p", 1, 1);
    wchar_t digits[17];
    ASSERT_TRUE(thumbcache_root_key(at(L"\\p").c_str(), digits));
    const std::wstring key = std::wstring(SETTINGS_KEY_THUMBNAIL_CACHES) + L"\\" + digits;
    const std::wstring other = at(L"\\q");
    // The Root value is overwritten with q's path, as a wide string of (length + 1) * 2 bytes
    // including the terminator.
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), L"Root", REG_SZ, other.c_str(),
                              static_cast<DWORD>((other.size() + 1) * 2)),
              ERROR_SUCCESS);
    int enabled = -1, portable = -1;
    EXPECT_FALSE(thumbcache_read_root(at(L"\\p").c_str(), &enabled, &portable));
    thumbcache_open_for_folder(at(L"\\p\\a").c_str());
    EXPECT_EQ(g_thumbcache_active, 0);
}

TEST_F(ThumbCacheTree, OwnSwitchedOffRootIsShownReadOnly)
{
    root(L"\\p", 1, 1);
    thumbcache_open_for_folder(at(L"\\p").c_str());
    ASSERT_EQ(g_thumbcache_writable, 1);
    // The record is rewritten as switched off while p's store is still open. Reopening leaves the
    // store loaded but inactive and not writable, so the file can still be deleted from the
    // status.
    root(L"\\p", 0, 1);
    thumbcache_open_for_folder(at(L"\\p").c_str());
    EXPECT_EQ(g_thumbcache_active, 0);
    EXPECT_EQ(g_thumbcache_writable, 0);
    EXPECT_NE(g_thumbcache_store, nullptr);
    const ThumbCacheStatusLines lines = status();
    EXPECT_STREQ(lines.line1, L"Cache ausgeschaltet");
    EXPECT_EQ(lines.delete_enabled, 1);
}

bool no_temp_files(const std::wstring& folder)
{
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW((folder + L"\\*.compacting-*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE)
        return true;
    FindClose(h);
    return false;
}

// Appends under the exclusive lock with the same kind and the values 1 and 2 that read_key and
// test_read use, so the appended entries can be read back. It returns false when no store is open.
bool append_locked(const char* key, const void* data, uint32_t length)
{
    AcquireSRWLockExclusive(&g_thumbcache_lock);
    const bool ok = g_thumbcache_store && recstore_append(g_thumbcache_store, key, THUMBCACHE_KIND_BASE, 1, 2, data, length);
    ReleaseSRWLockExclusive(&g_thumbcache_lock);
    return ok;
}

TEST_F(ThumbCacheTree, CompactionDropsDeadRecordsAndNeverLeavesItsCopy)
{
    root(L"\\p", 1, 1);
    thumbcache_open_for_folder(at(L"\\p").c_str());
    ASSERT_EQ(g_thumbcache_writable, 1);
    const std::string big(5000, 'x');
    // x.jpg is overwritten by a short body, and y.jpg is emptied by a zero-length record. This
    // leaves two dead 5000-byte bodies for compaction to drop.
    ASSERT_TRUE(append_locked("x.jpg", big.data(), 5000));
    ASSERT_TRUE(append_locked("x.jpg", "new", 3));
    ASSERT_TRUE(append_locked("y.jpg", big.data(), 5000));
    ASSERT_TRUE(append_locked("y.jpg", nullptr, 0));
    const std::vector<uint8_t> before = read_all(cache_file(L"\\p"));

    // Cancelled: nothing changes.
    CancelFlag cancel{1};
    // thumbcache_compact is entered with the lock held. The second acquire on this same thread
    // relies on compact having released the lock before it returns.
    AcquireSRWLockExclusive(&g_thumbcache_lock);
    EXPECT_FALSE(thumbcache_compact(&cancel));
    EXPECT_TRUE(no_temp_files(at(L"\\p")));
    AcquireSRWLockExclusive(&g_thumbcache_lock);
    thumbcache_close();
    ReleaseSRWLockExclusive(&g_thumbcache_lock);
    // The cancelled run left the cache file unchanged and left no temporary copy.
    EXPECT_EQ(read_all(cache_file(L"\\p")), before);

    thumbcache_open_for_folder(at(L"\\p").c_str());
    AcquireSRWLockExclusive(&g_thumbcache_lock);
    EXPECT_TRUE(thumbcache_compact(nullptr));
    EXPECT_TRUE(no_temp_files(at(L"\\p")));
    AcquireSRWLockExclusive(&g_thumbcache_lock);
    ASSERT_NE(g_thumbcache_store, nullptr);
    EXPECT_EQ(g_thumbcache_writable, 1);
    // After compaction, the latest value of x.jpg survives and the emptied y.jpg is gone.
    EXPECT_EQ(test_read(g_thumbcache_store, "x.jpg", THUMBCACHE_KIND_BASE, 1, 2), "new");
    EXPECT_EQ(recstore_find(g_thumbcache_store, "y.jpg"), nullptr);
    // With both 5000-byte dead bodies dropped, the append position ends up well under 200 bytes.
    EXPECT_LT(g_thumbcache_store->append_offset, 200u);
    ReleaseSRWLockExclusive(&g_thumbcache_lock);
}

TEST_F(ThumbCacheTree, DeleteSwitchesTheRootOff)
{
    root(L"\\p", 1, 1);
    thumbcache_open_for_folder(at(L"\\p\\a").c_str());
    ASSERT_EQ(g_thumbcache_active, 1);
    // Deleting the file also rewrites the root record as switched off, keeps its portable value,
    // and deactivates the cache. A second delete fails because no file is left.
    EXPECT_TRUE(thumbcache_delete_file());
    EXPECT_EQ(GetFileAttributesW(cache_file(L"\\p").c_str()), INVALID_FILE_ATTRIBUTES);
    int enabled = -1, portable = -1;
    ASSERT_TRUE(thumbcache_read_root(at(L"\\p").c_str(), &enabled, &portable));
    EXPECT_EQ(enabled, 0);
    EXPECT_EQ(portable, 1);
    EXPECT_EQ(g_thumbcache_active, 0);
    EXPECT_FALSE(thumbcache_delete_file());  // no file any more
}

TEST_F(ThumbCacheTree, PruneAndRetryOfFailedVideos)
{
    root(L"\\p", 1, 1);
    // Only here.jpg exists on disk. gone.jpg is recorded but absent, so pruning removes it.
    write_all(at(L"\\p\\a\\here.jpg"), Bytes{1});
    thumbcache_open_for_folder(at(L"\\p\\a").c_str());
    uint8_t marker[16];
    thumbcache_failure_marker(7, marker);
    ASSERT_TRUE(append_locked("a/here.jpg", "d", 1));
    ASSERT_TRUE(append_locked("a/gone.jpg", "d", 1));
    ASSERT_TRUE(append_locked("a/b/deeper.jpg", "d", 1));
    // clip.mp4 gets a failure marker for the value 7, which retrying failed videos clears.
    ASSERT_TRUE(append_locked("a/clip.mp4", marker, 16));
    ASSERT_TRUE(append_locked("other.jpg", "d", 1));

    thumbcache_retry_failed_videos(at(L"\\p\\a").c_str());
    const std::wstring here = at(L"\\p\\a\\here.jpg"), clip = at(L"\\p\\a\\clip.mp4");
    const wchar_t* files[] = {here.c_str(), clip.c_str()};
    // Pruning gets the two listed files of a and drops entries of a that are not listed. Entries
    // in a\b and outside a stay.
    thumbcache_prune_folder(at(L"\\p\\a").c_str(), files, 2, 0);
    AcquireSRWLockExclusive(&g_thumbcache_lock);
    std::vector<std::string> live;
    // An entry with data_length 0 is dead, so only entries with data are counted as live.
    for (size_t i = 0; i < g_thumbcache_store->entry_count; ++i)
        if (g_thumbcache_store->entries[i].data_length)
            live.emplace_back(g_thumbcache_store->entries[i].key);
    ReleaseSRWLockExclusive(&g_thumbcache_lock);
    EXPECT_EQ(live, (std::vector<std::string>{"a/here.jpg", "a/b/deeper.jpg", "other.jpg"}));
}

// Reads a value with the same kind and values that append_locked uses; "<closed>" marks that no
// store is open.
std::string read_key(const char* key)
{
    AcquireSRWLockExclusive(&g_thumbcache_lock);
    const std::string value =
        g_thumbcache_store ? test_read(g_thumbcache_store, key, THUMBCACHE_KIND_BASE, 1, 2) : std::string("<closed>");
    ReleaseSRWLockExclusive(&g_thumbcache_lock);
    return value;
}

TEST_F(ThumbCacheTree, EnableRefusesARootInsideTheActiveOneAndMergesRootsBelow)
{
    ASSERT_TRUE(CreateDirectoryW(at(L"\\p\\c").c_str(), nullptr));
    // These roots are made through thumbcache_set_root rather than root(), so they are listed here
    // for TearDown to remove their records.
    roots_.push_back(at(L"\\p"));
    roots_.push_back(at(L"\\p\\a\\b"));
    roots_.push_back(at(L"\\p\\c"));
    ASSERT_TRUE(thumbcache_set_root(at(L"\\p\\a\\b").c_str(), 1, 1, nullptr));
    ASSERT_STREQ(g_thumbcache_root, at(L"\\p\\a\\b").c_str());
    ASSERT_TRUE(append_locked("x.jpg", "bx", 2));
    ASSERT_TRUE(thumbcache_set_root(at(L"\\p\\c").c_str(), 1, 1, nullptr));
    ASSERT_TRUE(append_locked("y.jpg", "cy", 2));
    {
        const std::vector<uint8_t> header = read_all(cache_file(L"\\p\\c"));
        ASSERT_GE(header.size(), 32u);
        // Header flags 1 mark an enabled root's file.
        EXPECT_EQ(thumbcache_header_flags(header.data(), header.size()), 1);
    }

    // Enabling p merges the caches of the roots below it into p's file, with keys prefixed by
    // their path relative to p. It deletes their files and switches their records off.
    ASSERT_TRUE(thumbcache_set_root(at(L"\\p").c_str(), 1, 1, nullptr));
    EXPECT_STREQ(g_thumbcache_root, at(L"\\p").c_str());
    EXPECT_EQ(read_key("a/b/x.jpg"), "bx");
    EXPECT_EQ(read_key("c/y.jpg"), "cy");
    EXPECT_EQ(GetFileAttributesW(cache_file(L"\\p\\a\\b").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesW(cache_file(L"\\p\\c").c_str()), INVALID_FILE_ATTRIBUTES);
    int enabled = -1, portable = -1;
    ASSERT_TRUE(thumbcache_read_root(at(L"\\p\\c").c_str(), &enabled, &portable));
    EXPECT_EQ(enabled, 0);
    EXPECT_EQ(portable, 1);

    // A root inside the active one is refused.
    thumbcache_open_for_folder(at(L"\\p\\a").c_str());
    // p\a lies inside the active root p, so enabling it is refused and no record is written.
    EXPECT_FALSE(thumbcache_set_root(at(L"\\p\\a").c_str(), 1, 1, nullptr));
    EXPECT_FALSE(thumbcache_read_root(at(L"\\p\\a").c_str(), &enabled, &portable));

    // Disable keeps the file, marks its header and the record switched off.
    ASSERT_TRUE(thumbcache_set_root(at(L"\\p").c_str(), 0, 1, nullptr));
    const std::vector<uint8_t> header = read_all(cache_file(L"\\p"));
    ASSERT_GE(header.size(), 32u);
    // Switching p off keeps its file but writes header flags 0.
    EXPECT_EQ(thumbcache_header_flags(header.data(), header.size()), 0);
    ASSERT_TRUE(thumbcache_read_root(at(L"\\p").c_str(), &enabled, &portable));
    EXPECT_EQ(enabled, 0);
    EXPECT_EQ(g_thumbcache_active, 0);
}

// Wine's CopyFileExW calls no progress routine: this copy asks it once per
// 4 KiB chunk, as Windows does.
BOOL WINAPI chunked_copy(LPCWSTR from, LPCWSTR to, LPPROGRESS_ROUTINE progress, LPVOID data, LPBOOL, DWORD)
{
    const std::vector<uint8_t> bytes = read_all(from);
    LARGE_INTEGER total, done, zero;
    total.QuadPart = static_cast<LONGLONG>(bytes.size());
    zero.QuadPart = 0;
    std::ofstream out(to, std::ios::binary);
    for (size_t at = 0; at < bytes.size(); at += 4096) {
        // The last chunk is the remainder. For 20000 bytes that is 4 × 4096 = 16384, then 3616.
        const size_t n = std::min<size_t>(4096, bytes.size() - at);
        out.write(reinterpret_cast<const char*>(bytes.data() + at), static_cast<std::streamsize>(n));
        done.QuadPart = static_cast<LONGLONG>(at + n);
        if (progress(total, done, zero, zero, 1, CALLBACK_CHUNK_FINISHED, nullptr, nullptr, data) == PROGRESS_CANCEL) {
            out.close();
            DeleteFileW(to);
            SetLastError(ERROR_REQUEST_ABORTED);
            return FALSE;
        }
    }
    return TRUE;
}

TEST_F(ThumbCacheTree, CancelledMoveLeavesTheCacheWhereItWas)
{
    roots_.push_back(at(L"\\p"));
    ASSERT_TRUE(thumbcache_set_root(at(L"\\p").c_str(), 1, 1, nullptr));
    const std::string big(20000, 'b');
    ASSERT_TRUE(append_locked("x.jpg", big.data(), static_cast<uint32_t>(big.size())));
    // The store is closed before the snapshot, so the bytes on disk are complete.
    AcquireSRWLockExclusive(&g_thumbcache_lock);
    thumbcache_close();
    ReleaseSRWLockExclusive(&g_thumbcache_lock);
    const std::vector<uint8_t> before = read_all(cache_file(L"\\p"));

    // Moving into the folder q is not possible (it is no root), so the
    // move goes from the portable file to the central one; cancelled.
    wchar_t central[32768];
    ASSERT_TRUE(thumbcache_central_file_path(at(L"\\p").c_str(), central));
    thumbcache_set_copy_file(chunked_copy);
    CancelFlag cancel{1};
    // Switching portable from 1 to 0 moves the file to the central path. The preset cancel flag
    // stops the copy, and set_root fails.
    EXPECT_FALSE(thumbcache_set_root(at(L"\\p").c_str(), 1, 0, &cancel));
    thumbcache_set_copy_file(nullptr);
    EXPECT_EQ(GetFileAttributesW(central), INVALID_FILE_ATTRIBUTES);
    // Neither the central file nor its temporary .moving-<process id> copy may remain.
    EXPECT_EQ(GetFileAttributesW((std::wstring(central) + L".moving-" + std::to_wstring(GetCurrentProcessId())).c_str()),
              INVALID_FILE_ATTRIBUTES);
    AcquireSRWLockExclusive(&g_thumbcache_lock);
    thumbcache_close();
    ReleaseSRWLockExclusive(&g_thumbcache_lock);
    EXPECT_EQ(read_all(cache_file(L"\\p")), before);
    int enabled = -1, portable = -1;
    ASSERT_TRUE(thumbcache_read_root(at(L"\\p").c_str(), &enabled, &portable));
    // The record keeps portable 1 after the cancelled move.
    EXPECT_EQ(portable, 1);

    // Not cancelled: the file moves and the old one goes.
    thumbcache_set_copy_file(chunked_copy);
    EXPECT_TRUE(thumbcache_set_root(at(L"\\p").c_str(), 1, 0, nullptr));
    thumbcache_set_copy_file(nullptr);
    EXPECT_EQ(GetFileAttributesW(cache_file(L"\\p").c_str()), INVALID_FILE_ATTRIBUTES);
    // The active file is now the central one, and the old file in p is gone.
    EXPECT_STREQ(g_thumbcache_file, central);
    EXPECT_EQ(read_key("x.jpg"), big);
    AcquireSRWLockExclusive(&g_thumbcache_lock);
    thumbcache_close();
    ReleaseSRWLockExclusive(&g_thumbcache_lock);
    DeleteFileW(central);
}

TEST_F(ThumbCacheTree, MaintenanceJobs)
{
    roots_.push_back(at(L"\\p"));
    // Static keeps the job, including its folder buffer, off the stack.
    static ThumbCacheJob job;
    job.folder[0] = 0;
    job.enable = job.portable = job.result = 0;
    job.cancel = 0;
    job.compact = 1;
    // No root covers p yet, so a compaction job reports result 0.
    thumbcache_open_for_folder(at(L"\\p").c_str());  // no root: nothing to compact
    thumbcache_maintenance_task(&job);
    EXPECT_EQ(job.result, 0);

    job.compact = 0;
    job.enable = 1;
    job.portable = 1;
    // An enable job with portable 1 for p makes p a writable root.
    wcscpy(job.folder, at(L"\\p").c_str());
    thumbcache_maintenance_task(&job);
    EXPECT_EQ(job.result, 1);
    EXPECT_EQ(g_thumbcache_writable, 1);

    job.compact = 1;
    // The same job object is reused with compact set, so it compacts p's new cache.
    thumbcache_maintenance_task(&job);
    EXPECT_EQ(job.result, 1);
    EXPECT_TRUE(no_temp_files(at(L"\\p")));
}

// Portable mode: root records are INI sections, and the merge finds the
// sub-roots among the section names.
TEST_F(ThumbCacheTree, PortableRootRecordsAndMergeThroughTheIni)
{
    // An empty INI beside the program path given to settings_portable_decide selects portable
    // mode.
    write_all(at(L"\\Velisk.ini"), Bytes());
    static PortableState state;
    settings_portable_decide(at(L"\\Velisk.exe").c_str(), &state);
    ASSERT_EQ(state.portable, 1);
    settings_portable_use_for_test(&state);
    ASSERT_TRUE(CreateDirectoryW(at(L"\\p\\c").c_str(), nullptr));

    EXPECT_TRUE(thumbcache_set_root(at(L"\\p\\a\\b").c_str(), 1, 1, nullptr));
    EXPECT_TRUE(append_locked("x.jpg", "bx", 2));
    EXPECT_TRUE(thumbcache_set_root(at(L"\\p\\c").c_str(), 1, 1, nullptr));
    EXPECT_TRUE(append_locked("y.jpg", "cy", 2));
    EXPECT_TRUE(thumbcache_set_root(at(L"\\p").c_str(), 1, 1, nullptr));
    EXPECT_EQ(read_key("a/b/x.jpg"), "bx");
    EXPECT_EQ(read_key("c/y.jpg"), "cy");
    int enabled = -1, portable = -1;
    EXPECT_TRUE(thumbcache_read_root(at(L"\\p\\c").c_str(), &enabled, &portable));
    EXPECT_EQ(enabled, 0);
    const std::vector<uint8_t> ini = read_all(at(L"\\Velisk.ini"));
    // Root records appear as INI sections whose names start with ThumbnailCaches\.
    EXPECT_NE(std::string(ini.begin(), ini.end()).find("ThumbnailCaches\\"), std::string::npos);
    AcquireSRWLockExclusive(&g_thumbcache_lock);
    thumbcache_close();
    ReleaseSRWLockExclusive(&g_thumbcache_lock);
    settings_portable_use_for_test(nullptr);
    // Nothing went to the registry.
    wchar_t digits[17];
    ASSERT_TRUE(thumbcache_root_key(at(L"\\p").c_str(), digits));
    HKEY key = nullptr;
    // Opening p's registry key must fail, since portable mode wrote nothing there.
    EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, (std::wstring(SETTINGS_KEY_THUMBNAIL_CACHES) + L"\\" + digits).c_str(),
                            0, KEY_READ, &key),
              ERROR_SUCCESS);
}

TEST_F(ThumbCacheTree, AppendDuringCompactionDiscardsTheCopy)
{
    roots_.push_back(at(L"\\p"));
    ASSERT_TRUE(thumbcache_set_root(at(L"\\p").c_str(), 1, 1, nullptr));
    ASSERT_TRUE(append_locked("x.jpg", "old", 3));
    ASSERT_TRUE(append_locked("x.jpg", "new", 3));
    // The hook runs once compaction has copied the live records. An append at that point makes
    // compaction discard its copy and keep the original file.
    thumbcache_set_compact_copied_hook([](void*) { EXPECT_TRUE(append_locked("late.jpg", "l", 1)); }, nullptr);
    AcquireSRWLockExclusive(&g_thumbcache_lock);
    // Compaction returns false, and read_key can then take the lock, so compact has released it by
    // the time it returns.
    const bool compacted = thumbcache_compact(nullptr);
    thumbcache_set_compact_copied_hook(nullptr, nullptr);
    EXPECT_FALSE(compacted);
    EXPECT_TRUE(no_temp_files(at(L"\\p")));
    // Both the late append and the latest x.jpg are still readable from the original file.
    EXPECT_EQ(read_key("late.jpg"), "l");
    EXPECT_EQ(read_key("x.jpg"), "new");
}

}  // namespace
