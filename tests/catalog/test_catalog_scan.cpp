// The keyword scan over JPEGs that ImageMagick and exiftool made, crafted
// damaged copies, and other files whose shell keywords come from a stand-in
// property store (Wine's shell has none). Checks the three XMP outcomes,
// when the shell is asked, what is counted, that unchanged files are not
// read again, that removed keywords stay removed, and the stop.
#include <gtest/gtest.h>
#include <windows.h>
#include <propkeydef.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "catalog/catalog_scan.h"
#include "core/file_path.h"
#include "core/settings.h"
#include "core/settings_portable.h"
#include "tests/support/test_paths.h"

namespace {

// Shell answers by file name: a list of keywords, one string, or failure.
struct ShellAnswer {
    // true: no store opens for this file, and the scan gets E_NOTIMPL.
    bool fails;
    // true: GetValue answers with one VT_LPWSTR holding the first keyword; false: with a VT_VECTOR
    // | VT_LPWSTR holding all of them.
    bool single;
    std::vector<std::wstring> keywords;
};
// Filled per test by file name; a name missing here fails just like one with fails set.
std::map<std::wstring, ShellAnswer> g_answers;
// open_stand_in runs on the scan's own thread, so g_asked is read and written only under this
// lock.
std::mutex g_asked_lock;
// The file names the scan asked the shell about, counted with repeats; scan() empties it before
// each run.
std::multiset<std::wstring> g_asked;
HANDLE g_slow_entered;  // set: the store waits 300 ms on its first call
// Set to 1 to make the next store open slow; exchange(0) lets only one call see it.
std::atomic<int> g_slow{0};

// Everything after the last backslash, or the whole path without one; g_answers and g_asked are
// keyed by this name.
std::wstring name_of(const wchar_t* path)
{
    const wchar_t* slash = wcsrchr(path, L'\\');
    return slash ? slash + 1 : path;
}

// Strings handed out in a PROPVARIANT come from CoTaskMemAlloc, the allocator that
// PropVariantClear frees them with.
wchar_t* co_copy(const std::wstring& text)
{
    wchar_t* copy = static_cast<wchar_t*>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    wcscpy(copy, text.c_str());
    return copy;
}

// A property store that offers only the keywords key and builds its reply from its own copy of a
// ShellAnswer.
class StandInStore final : public IPropertyStore {
public:
    explicit StandInStore(ShellAnswer answer) : answer_(std::move(answer)) {}
    virtual ~StandInStore() = default;
    // Answers IUnknown and IPropertyStore with this object and adds a reference; any other
    // interface gets null and E_NOINTERFACE.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override
    {
        if (riid == __uuidof(IUnknown) || riid == __uuidof(IPropertyStore)) {
            *out = this;
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    // Deletes the object when the count reaches zero; refs_ is atomic, so references dropped on
    // different threads are counted correctly.
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = --refs_;
        if (!left)
            delete this;
        return left;
    }
    // One property at every index: GetAt hands back the keywords key whatever index is asked for.
    HRESULT STDMETHODCALLTYPE GetCount(DWORD* count) override { *count = 1; return S_OK; }
    HRESULT STDMETHODCALLTYPE GetAt(DWORD, PROPERTYKEY* key) override { *key = kCatalogKeywordsKey; return S_OK; }
    HRESULT STDMETHODCALLTYPE GetValue(REFPROPERTYKEY key, PROPVARIANT* value) override
    {
        // Initialised first, so a request for any other key comes back as VT_EMPTY with S_OK.
        PropVariantInit(value);
        if (!IsEqualPropertyKey(key, kCatalogKeywordsKey))
            return S_OK;
        if (answer_.single) {
            value->vt = VT_LPWSTR;
            value->pwszVal = co_copy(answer_.keywords.at(0));
            return S_OK;
        }
        // The vector form: an array of cElems pointers, each to its own CoTaskMemAlloc copy of a
        // keyword.
        value->vt = VT_VECTOR | VT_LPWSTR;
        value->calpwstr.cElems = static_cast<ULONG>(answer_.keywords.size());
        value->calpwstr.pElems =
            static_cast<LPWSTR*>(CoTaskMemAlloc(answer_.keywords.size() * sizeof(LPWSTR) + sizeof(LPWSTR)));
        for (size_t i = 0; i < answer_.keywords.size(); ++i)
            value->calpwstr.pElems[i] = co_copy(answer_.keywords[i]);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetValue(REFPROPERTYKEY, REFPROPVARIANT) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Commit() override { return E_NOTIMPL; }

private:
    ShellAnswer answer_;
    // Starts at 1, the reference that the caller of open_stand_in owns.
    std::atomic<ULONG> refs_{1};
};

// The hook the catalog calls in place of the shell's property store: it records the name, may
// stall once, then opens a StandInStore or fails.
HRESULT open_stand_in(const wchar_t* path, IPropertyStore** store)
{
    const std::wstring name = name_of(path);
    {
        std::lock_guard<std::mutex> hold(g_asked_lock);
        // Recorded before the answer is looked up, so opens that fail count as asked too.
        g_asked.insert(name);
    }
    // Signals the event before stalling for 300 ms, so the test knows the scan thread is inside
    // this file.
    if (g_slow.exchange(0)) {
        SetEvent(g_slow_entered);
        Sleep(300);
    }
    auto found = g_answers.find(name);
    if (found == g_answers.end() || found->second.fails)
        return E_NOTIMPL;
    *store = new StandInStore(found->second);
    return S_OK;
}

void write_file(const std::wstring& path, const std::string& bytes)
{
    FILE* f = _wfopen(path.c_str(), L"wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    fclose(f);
}

// The last write time as the file system reports it; if the call fails, the zeroed data yields 0.
FILETIME write_time(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data);
    return data.ftLastWriteTime;
}

// Changes only the last write time and leaves the creation and access times as they are.
void set_write_time(const std::wstring& path, FILETIME time)
{
    HANDLE h = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    SetFileTime(h, nullptr, nullptr, &time);
    CloseHandle(h);
}

// What the scan-done message carried: flags from wParam, the unreadable count from lParam; arrived
// stays false on a timeout.
struct ScanResult {
    bool arrived;
    uint32_t flags;
    uint32_t unreadable;
};

class CatalogScan : public ::testing::Test {
protected:
    // An empty Velisk.ini beside the program path makes the setup portable, so the catalog and its
    // data live in the temp dir.
    void SetUp() override
    {
        fixtures_ = test_env_dir(L"VELISK_SCAN_FIXTURES");
        ASSERT_FALSE(fixtures_.empty()) << "VELISK_SCAN_FIXTURES is not set";
        dir_ = test_temp_dir(L"catalog_scan");
        write_file(dir_ + L"Velisk.ini", "");
        settings_portable_decide((dir_ + L"Velisk.exe").c_str(), &state_);
        ASSERT_EQ(state_.portable, 1);
        settings_portable_use_for_test(&state_);
        photos_ = dir_ + L"photos\\";
        CreateDirectoryW(photos_.c_str(), nullptr);
        // A message-only window that receives CATALOG_MSG_SCAN_DONE; the test pulls the message
        // off the queue itself.
        window_ = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        ASSERT_NE(window_, nullptr);
        // The hook is set and the answers are cleared before catalog_open, so each test starts
        // with no shell keywords.
        catalog_use_property_store_for_test(&open_stand_in);
        g_answers.clear();
        g_asked.clear();
        ASSERT_EQ(catalog_open(), 1);
    }
    void TearDown() override
    {
        // The scan is stopped before the catalog it writes into is shut down.
        catalog_stop_scan();
        catalog_shutdown();
        catalog_use_property_store_for_test(nullptr);
        settings_portable_use_for_test(nullptr);
        DestroyWindow(window_);
        test_remove_tree(dir_);
    }
    std::string fixture(const wchar_t* name)
    {
        std::string bytes = test_read_file(fixtures_ + name);
        EXPECT_FALSE(bytes.empty()) << "missing fixture";
        return bytes;
    }
    void put(const wchar_t* name, const std::string& bytes) { write_file(photos_ + name, bytes); }
    std::vector<std::wstring> paths(const std::vector<const wchar_t*>& names)
    {
        std::vector<std::wstring> out;
        for (const wchar_t* n : names)
            out.push_back(photos_ + n);
        return out;
    }
    // Starts a scan and waits up to 60 s for its message, then up to 5 s (1000 waits of 5 ms) for
    // the scan thread to end.
    ScanResult scan(const std::vector<std::wstring>& files)
    {
        std::vector<const wchar_t*> list;
        for (const std::wstring& f : files)
            list.push_back(f.c_str());
        {
            std::lock_guard<std::mutex> hold(g_asked_lock);
            // Cleared so that asked() reflects only this run.
            g_asked.clear();
        }
        ScanResult r = {};
        EXPECT_TRUE(catalog_start_scan(window_, list.data(), static_cast<uint32_t>(list.size())));
        const DWORD start = GetTickCount();
        MSG msg;
        while (!r.arrived && GetTickCount() - start < 60000) {
            // Removes only the scan-done message; any other message stays queued.
            if (PeekMessageW(&msg, window_, CATALOG_MSG_SCAN_DONE, CATALOG_MSG_SCAN_DONE, PM_REMOVE)) {
                r = {true, static_cast<uint32_t>(msg.wParam), static_cast<uint32_t>(msg.lParam)};
            } else {
                Sleep(5);
            }
        }
        EXPECT_TRUE(r.arrived);
        // The message is the thread's last act; its end follows at once.
        for (int i = 0; i < 1000 && catalog_scan_running(); ++i)
            Sleep(5);
        EXPECT_EQ(catalog_scan_running(), 0);
        return r;
    }
    // The tag names an entry carries (removal marks as "-name"); "<none>"
    // without an entry.
    int32_t entry_of(const wchar_t* name)
    {
        wchar_t stored[FILE_PATH_CAPACITY];
        // Entries are keyed by the stored form of the path, so the full path is converted first
        // and then looked up without creating an entry.
        EXPECT_TRUE(settings_path_to_stored(stored, (photos_ + name).c_str()));
        return catalog_find_entry(&g_catalog, stored, false);
    }
    std::set<std::wstring> tags_of(const wchar_t* name)
    {
        std::set<std::wstring> out;
        const int32_t entry = entry_of(name);
        if (entry < 0)
            return {L"<none>"};
        const CatalogEntry& e = g_catalog.entries[entry];
        for (uint32_t i = 0; i < e.ref_count; ++i) {
            // A ref holds the tag index with CATALOG_REMOVED as a flag bit, which is masked off
            // before the index is used on tags.
            const uint32_t tag = e.refs[i] & ~CATALOG_REMOVED;
            out.insert(std::wstring(e.refs[i] & CATALOG_REMOVED ? L"-" : L"") + g_catalog.tags[tag].name);
        }
        return out;
    }
    bool asked(const wchar_t* name)
    {
        std::lock_guard<std::mutex> hold(g_asked_lock);
        return g_asked.count(name) > 0;
    }
    std::wstring fixtures_, dir_, photos_;
    PortableState state_{};
    HWND window_ = nullptr;
};

// Returns the JPEG with its XMP made unparsable while every segment length stays valid.
std::string broken_xmp(std::string bytes)
{
    // "</rdf:RDF>" becomes "</rdf:RDX>", the same size: the end tag no
    // longer matches.
    const size_t at = bytes.find("</rdf:RDF>");
    EXPECT_NE(at, std::string::npos);
    // Offset 8 of "</rdf:RDF>" is the final F.
    bytes[at + 8] = 'X';
    return bytes;
}

}  // namespace

// Expected: a dc:subject, even an empty bag, keeps the shell out; title-only JPEGs, JPEGs without
// XMP (the capitalised .JPEG included) and text.jpg ask the shell; long-keyword.jpg keeps only
// Kurz and is not counted, while the shell's 300-letter keyword is counted.
TEST_F(CatalogScan, OutcomesShellKeywordsAndCountedFiles)
{
    put(L"subject.jpg", fixture(L"subject.jpg"));
    put(L"progressive.jpg", fixture(L"progressive-subject.jpg"));
    put(L"empty-bag.jpg", fixture(L"empty-bag.jpg"));
    put(L"title-only.jpg", fixture(L"title-only.jpg"));
    put(L"plain.JPEG", fixture(L"plain.jpg"));
    put(L"long-keyword.jpg", fixture(L"long-keyword.jpg"));
    put(L"broken-xmp.jpg", broken_xmp(fixture(L"subject.jpg")));
    put(L"truncated.jpg", fixture(L"subject.jpg").substr(0, 300));
    put(L"text.jpg", "not a JPEG at all");
    put(L"photo.png", "png bytes");
    put(L"shell-long.tif", "tif bytes");
    put(L"no-shell.webp", "webp bytes");
    const std::wstring long_keyword(300, L'S');
    g_answers[L"title-only.jpg"] = {false, true, {L"Titel"}};
    // The empty third keyword is dropped without being counted.
    g_answers[L"plain.JPEG"] = {false, false, {L"Eins", L"Zwei", L""}};
    g_answers[L"photo.png"] = {false, true, {L"Einzeln"}};
    g_answers[L"shell-long.tif"] = {false, false, {long_keyword, L"Ok"}};
    g_answers[L"text.jpg"] = {false, true, {L"Text"}};
    // These two must never reach the shell: XMP with dc:subject answers.
    g_answers[L"subject.jpg"] = {false, true, {L"Falsch"}};
    g_answers[L"empty-bag.jpg"] = {false, true, {L"Falsch"}};

    // missing.jpg is never written, so the scan meets a path that does not exist.
    const ScanResult r = scan(paths({L"subject.jpg", L"progressive.jpg", L"empty-bag.jpg", L"title-only.jpg",
                                     L"plain.JPEG", L"long-keyword.jpg", L"broken-xmp.jpg", L"truncated.jpg",
                                     L"text.jpg", L"photo.png", L"shell-long.tif", L"no-shell.webp",
                                     L"missing.jpg"}));
    // Counted: broken XMP, truncated JPEG, the 300-letter shell keyword, no
    // shell answer, the missing file.
    EXPECT_EQ(r.flags, CATALOG_SCAN_UNREADABLE);
    EXPECT_EQ(r.unreadable, 5u);

    using Tags = std::set<std::wstring>;
    const struct {
        const wchar_t* name;
        Tags tags;
        bool shell_asked;
    } expected[] = {
        {L"subject.jpg", {L"Baum", L"Straße", L"<Kö & Co>", L"東京"}, false},
        {L"progressive.jpg", {L"Fortschritt"}, false},
        {L"empty-bag.jpg", {}, false},
        {L"title-only.jpg", {L"Titel"}, true},
        {L"plain.JPEG", {L"Eins", L"Zwei"}, true},
        {L"long-keyword.jpg", {L"Kurz"}, false},
        {L"broken-xmp.jpg", {L"<none>"}, false},
        {L"truncated.jpg", {L"<none>"}, false},
        {L"text.jpg", {L"Text"}, true},
        {L"photo.png", {L"Einzeln"}, true},
        {L"shell-long.tif", {L"Ok"}, true},
        {L"no-shell.webp", {L"<none>"}, true},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(std::string(e.name, e.name + wcslen(e.name)));
        EXPECT_EQ(tags_of(e.name), e.tags);
        EXPECT_EQ(asked(e.name), e.shell_asked);
        const int32_t entry = entry_of(e.name);
        // An entry holds the file size, compared here with its low 32 bits, and the FILETIME
        // packed into one 64-bit value with the high word first.
        if (entry >= 0) {
            WIN32_FILE_ATTRIBUTE_DATA data = {};
            GetFileAttributesExW((photos_ + e.name).c_str(), GetFileExInfoStandard, &data);
            EXPECT_EQ(g_catalog.entries[entry].file_size, data.nFileSizeLow);
            EXPECT_EQ(g_catalog.entries[entry].write_time,
                      (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                          data.ftLastWriteTime.dwLowDateTime);
        }
    }
    // The scan saved: a new start reads the same tags.
    catalog_shutdown();
    // Reopening reads the file the scan saved, not the state held in memory.
    ASSERT_EQ(catalog_open(), 1);
    EXPECT_EQ(tags_of(L"subject.jpg"), (Tags{L"Baum", L"Straße", L"<Kö & Co>", L"東京"}));
}

TEST_F(CatalogScan, RescanReadsOnlyTouchedFilesAndKeepsRemovedKeywords)
{
    put(L"subject.jpg", fixture(L"subject.jpg"));
    put(L"empty-bag.jpg", fixture(L"empty-bag.jpg"));
    put(L"broken.jpg", broken_xmp(fixture(L"subject.jpg")));
    put(L"photo.png", "png bytes");
    put(L"other.png", "png bytes");
    g_answers[L"photo.png"] = {false, true, {L"Alt"}};
    g_answers[L"other.png"] = {false, true, {L"Alt"}};
    const auto files = paths({L"subject.jpg", L"empty-bag.jpg", L"broken.jpg", L"photo.png", L"other.png"});
    ScanResult r = scan(files);
    // Only broken.jpg is counted the first time.
    EXPECT_EQ(r.unreadable, 1u);

    // The user takes "Baum" off subject.jpg; the file still lists it.
    AcquireSRWLockExclusive(&g_catalog_lock);
    // The edit and the save both happen while the exclusive catalog lock is held.
    const int32_t entry = entry_of(L"subject.jpg");
    const int32_t baum = catalog_find_tag(&g_catalog, L"Baum", CATALOG_KIND_TAG, false);
    ASSERT_TRUE(entry >= 0 && baum >= 0);
    // Clearing the tag keeps the ref with the removed mark, which tags_of later shows as -Baum.
    ASSERT_TRUE(catalog_set_tag(&g_catalog, entry, baum, false));
    ASSERT_EQ(catalog_save(), 1);
    ReleaseSRWLockExclusive(&g_catalog_lock);

    // Unchanged size and time: not read, so neither the new shell answer of
    // other.png nor the XMP broken in place in empty-bag.jpg is seen.
    g_answers[L"photo.png"] = {false, true, {L"Neu"}};
    g_answers[L"other.png"] = {false, true, {L"Neu"}};
    const FILETIME bag_time = write_time(photos_ + L"empty-bag.jpg");
    // broken_xmp keeps the size, and the old time is put back, so both size and time still match
    // the record.
    put(L"empty-bag.jpg", broken_xmp(fixture(L"empty-bag.jpg")));
    set_write_time(photos_ + L"empty-bag.jpg", bag_time);
    // Touched: read again.
    FILETIME later = write_time(photos_ + L"photo.png");
    // Adding one to the high word moves the time 2^32 × 100 ns, about 429 s, later.
    later.dwHighDateTime += 1;
    set_write_time(photos_ + L"photo.png", later);
    // subject.jpg gets the same later time; its bytes are unchanged, yet it is read again.
    set_write_time(photos_ + L"subject.jpg", later);

    r = scan(files);
    EXPECT_EQ(r.flags, CATALOG_SCAN_UNREADABLE);
    EXPECT_EQ(r.unreadable, 1u);  // broken.jpg once more; never recorded, so read again
    EXPECT_TRUE(asked(L"photo.png"));
    EXPECT_FALSE(asked(L"other.png"));
    // The reread adds the new shell keyword and keeps the old one.
    EXPECT_EQ(tags_of(L"photo.png"), (std::set<std::wstring>{L"Alt", L"Neu"}));
    EXPECT_EQ(tags_of(L"other.png"), (std::set<std::wstring>{L"Alt"}));
    EXPECT_EQ(tags_of(L"empty-bag.jpg"), (std::set<std::wstring>{}));
    // The file still lists Baum, but the removal mark survives the reread.
    EXPECT_EQ(tags_of(L"subject.jpg"), (std::set<std::wstring>{L"-Baum", L"Straße", L"<Kö & Co>", L"東京"}));
    EXPECT_EQ(tags_of(L"broken.jpg"), (std::set<std::wstring>{L"<none>"}));

    // Adding it again by hand lifts the mark.
    AcquireSRWLockExclusive(&g_catalog_lock);
    // The change is made in memory only; no save follows.
    ASSERT_TRUE(catalog_set_tag(&g_catalog, entry, baum, true));
    ReleaseSRWLockExclusive(&g_catalog_lock);
    EXPECT_EQ(tags_of(L"subject.jpg"), (std::set<std::wstring>{L"Baum", L"Straße", L"<Kö & Co>", L"東京"}));
}

// A stop ends the run after the file in progress; files not reached keep
// no scan time and the message still comes.
TEST_F(CatalogScan, StopWaitsForTheFileInProgress)
{
    std::vector<const wchar_t*> names = {L"a.png", L"b.png", L"c.png"};
    for (const wchar_t* n : names) {
        put(n, "bytes");
        g_answers[n] = {false, true, {L"Tag"}};
    }
    const auto files = paths(names);
    std::vector<const wchar_t*> list;
    for (const std::wstring& f : files)
        list.push_back(f.c_str());
    // Manual-reset and unsignaled at first.
    g_slow_entered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // Only the first open, the one for a.png, stalls.
    g_slow = 1;
    ASSERT_TRUE(catalog_start_scan(window_, list.data(), 3));
    ASSERT_EQ(WaitForSingleObject(g_slow_entered, 30000), WAIT_OBJECT_0);
    EXPECT_EQ(catalog_scan_running(), 1);
    // Returns only once the file in progress is finished, so the running flag reads 0 right away.
    catalog_stop_scan();
    EXPECT_EQ(catalog_scan_running(), 0);
    CloseHandle(g_slow_entered);
    EXPECT_EQ(tags_of(L"a.png"), (std::set<std::wstring>{L"Tag"}));
    // b.png was never reached and so has no entry.
    EXPECT_EQ(tags_of(L"b.png"), (std::set<std::wstring>{L"<none>"}));
    MSG msg;
    // The done message was posted even though the run was stopped.
    EXPECT_TRUE(PeekMessageW(&msg, window_, CATALOG_MSG_SCAN_DONE, CATALOG_MSG_SCAN_DONE, PM_REMOVE));
    // The saved file holds the finished file.
    catalog_shutdown();
    ASSERT_EQ(catalog_open(), 1);
    EXPECT_EQ(tags_of(L"a.png"), (std::set<std::wstring>{L"Tag"}));
}
