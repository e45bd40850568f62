// The keyword scan thread. File reading happens outside the catalog lock;
// the unchanged-file test takes it shared, each file's update and the final
// save take it exclusively.
#include "catalog/catalog_scan.h"

#include <shlobj.h>
#include <shobjidl.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cwchar>

#include "catalog/catalog.h"
#include "catalog/catalog_keywords.h"
#include "core/file_path.h"
#include "core/settings.h"

// The property key that read_shell asks each file's property store for.
const PROPERTYKEY kCatalogKeywordsKey = {
    {0xF29F85E0, 0x4FF9, 0x1068, {0xAB, 0x91, 0x08, 0x00, 0x2B, 0x27, 0xB3, 0xD9}}, 5};

namespace {

// Handle of the single scan thread; null when none was started or after catalog_stop_scan.
HANDLE g_thread;
// Checked by the scan loop before each file, so a file already in progress still finishes.
std::atomic<uint32_t> g_stop{0};
// Set by tests; null means the shell's own property store.
CatalogOpenPropertyStore g_test_store;

HRESULT shell_store(const wchar_t* path, IPropertyStore** store)
{
    return SHGetPropertyStoreFromParsingName(path, nullptr, GPS_BESTEFFORT | GPS_OPENSLOWITEM,
                                             __uuidof(IPropertyStore), reinterpret_cast<void**>(store));
}

size_t file_read(void* context, void* buffer, size_t size) { return fread(buffer, 1, size, static_cast<FILE*>(context)); }

// Seeks instead of reading. _fseeki64 takes a 64-bit offset, so large counts are not cut to long;
// a seek past the end succeeds, so a short file shows up only at the next read.
bool file_skip(void* context, uint64_t count)
{
    return _fseeki64(static_cast<FILE*>(context), static_cast<int64_t>(count), SEEK_CUR) == 0;
}

// Judges by extension alone, ignoring case. The separator check rejects a dot inside a folder
// name: "C:\a.b\photo" finds ".b\photo" and is rejected.
bool is_jpeg_name(const wchar_t* path)
{
    const wchar_t* dot = std::wcsrchr(path, L'.');
    if (!dot || std::wcschr(dot, L'\\') || std::wcschr(dot, L'/'))
        return false;
    return _wcsicmp(dot, L".jpg") == 0 || _wcsicmp(dot, L".jpeg") == 0 || _wcsicmp(dot, L".jpe") == 0;
}

// NotJpeg: not a JPEG by name or by its first two bytes. Failed: the file could not be opened or
// parsed.
enum class JpegRead { NotJpeg, Read, Failed };

// The XMP keywords of a JPEG file, converted to UTF-16.
JpegRead read_jpeg(const wchar_t* path, CatalogWideList* keywords, CatalogXmpOutcome* outcome)
{
    *outcome = CATALOG_XMP_NONE;
    if (!is_jpeg_name(path))
        return JpegRead::NotJpeg;
    FILE* file = _wfopen(path, L"rb");
    if (!file)
        return JpegRead::Failed;
    uint8_t start[2] = {};
    // A file named .jpg that does not start with FF D8 is handled as a non-JPEG, so only the shell
    // property is read.
    if (fread(start, 1, 2, file) != 2 || start[0] != 0xFF || start[1] != 0xD8) {
        fclose(file);
        return JpegRead::NotJpeg;
    }
    MetaStringSet set = {};
    const CatalogByteSource source = {file, &file_read, &file_skip};
    bool ok = catalog_jpeg_read_keywords(&source, &set, outcome);
    fclose(file);
    // Converts every keyword; the first failure stops the loop and discards them all.
    for (uint32_t i = 0; ok && i < set.count; ++i)
        ok = catalog_wide_list_add(keywords, set.items[i]);
    meta_string_set_free(&set);
    // Nothing partial survives a failure: the list is emptied and the outcome reset.
    if (!ok) {
        catalog_free_wide_list(keywords);
        *outcome = CATALOG_XMP_NONE;
    }
    return ok ? JpegRead::Read : JpegRead::Failed;
}

// The shell's keywords property: one string or a vector of strings; other
// types give none. False when the store or the value cannot be had.
bool read_shell(const wchar_t* path, PROPVARIANT* value)
{
    IPropertyStore* store = nullptr;
    const CatalogOpenPropertyStore open = g_test_store ? g_test_store : &shell_store;
    // A null store with a success code still counts as failure.
    if (FAILED(open(path, &store)) || !store)
        return false;
    // GetValue fills value, and the caller clears it with PropVariantClear.
    const HRESULT hr = store->GetValue(kCatalogKeywordsKey, value);
    store->Release();
    return SUCCEEDED(hr);
}

// Any other type, VT_EMPTY included, gives zero keywords.
uint32_t shell_count(const PROPVARIANT* value)
{
    if (value->vt == VT_LPWSTR)
        return value->pwszVal ? 1 : 0;
    if (value->vt == (VT_VECTOR | VT_LPWSTR))
        return value->calpwstr.cElems;
    return 0;
}

const wchar_t* shell_item(const PROPVARIANT* value, uint32_t index)
{
    // Called only with index below shell_count, which is 0 for every other type.
    return value->vt == VT_LPWSTR ? value->pwszVal : value->calpwstr.pElems[index];
}

// Adds one keyword found in the file; false when a tag or reference could
// not be made.
bool add_keyword(uint32_t entry, const wchar_t* keyword)
{
    // Finds or creates a tag of kind CATALOG_KIND_TAG with that name, then links it to the entry.
    const int32_t tag = catalog_find_tag(&g_catalog, keyword, CATALOG_KIND_TAG, true);
    return tag >= 0 && catalog_add_file_keyword(&g_catalog, entry, static_cast<uint32_t>(tag));
}

// Collected over the whole job and posted to the window at the end.
struct ScanTally {
    uint32_t flags;
    // Files that were not fully read, sent as the message's LPARAM.
    uint32_t unreadable;
    // Set once any file's update ran, so the thread saves a single time at the end.
    bool changed;
    bool ended;  // the catalog turned unusable meanwhile: nothing more may change
};

void scan_file(const wchar_t* path, wchar_t* stored, ScanTally* tally)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path, GetFileExInfoStandard, &data)) {
        tally->flags |= CATALOG_SCAN_UNREADABLE;
        ++tally->unreadable;
        return;
    }
    // Size and last write time form the file's fingerprint: an entry with the same pair is skipped
    // without opening the file.
    const uint64_t size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    const uint64_t time =
        (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
    if (!settings_path_to_stored(stored, path)) {
        tally->flags |= CATALOG_SCAN_UNREADABLE;
        ++tally->unreadable;
        return;
    }
    // Only a shared lock for the lookup, and false creates no entry. The file is read after the
    // lock is released, so slow reads never hold back writers.
    AcquireSRWLockShared(&g_catalog_lock);
    const int32_t known = catalog_find_entry(&g_catalog, stored, false);
    const bool unchanged = known >= 0 && g_catalog.entries[known].file_size == size &&
                           g_catalog.entries[known].write_time == time;
    ReleaseSRWLockShared(&g_catalog_lock);
    if (unchanged)
        return;

    CatalogWideList xmp = {};
    CatalogXmpOutcome outcome = CATALOG_XMP_NONE;
    // A JPEG that fails to open or parse counts as unreadable and gets no keywords, not even from
    // the shell.
    if (read_jpeg(path, &xmp, &outcome) == JpegRead::Failed) {
        tally->flags |= CATALOG_SCAN_UNREADABLE;
        ++tally->unreadable;
        return;
    }
    PROPVARIANT shell;
    PropVariantInit(&shell);
    bool counted = false;
    // The shell is asked only when the XMP held no dc:subject. If that read fails, a file whose
    // XMP parsed without a subject still goes on with no keywords and its size and time recorded;
    // a file with no XMP counts as unreadable.
    if (outcome != CATALOG_XMP_SUBJECT && !read_shell(path, &shell)) {
        // Clear and then Init leave a VT_EMPTY variant, so shell_count gives 0 below.
        PropVariantClear(&shell);
        PropVariantInit(&shell);
        if (outcome == CATALOG_XMP_NONE) {
            tally->flags |= CATALOG_SCAN_UNREADABLE;
            ++tally->unreadable;
            catalog_free_wide_list(&xmp);
            return;
        }
    }

    AcquireSRWLockExclusive(&g_catalog_lock);
    // The catalog may have turned unusable while the file was read outside the lock, so this is
    // checked again under the exclusive lock before any change.
    if (!catalog_is_usable_locked()) {
        tally->ended = true;
    } else {
        const int32_t entry = catalog_find_entry(&g_catalog, stored, true);
        bool ok = entry >= 0;
        const uint32_t shell_keywords = shell_count(&shell);
        for (uint32_t i = 0; ok && i < shell_keywords; ++i) {
            const wchar_t* keyword = shell_item(&shell, i);
            if (!keyword || !keyword[0])
                continue;
            // An over-long shell keyword is skipped, but the file is marked as not fully read.
            if (std::wcslen(keyword) > CATALOG_NAME_MAX) {
                counted = true;
                continue;
            }
            ok = add_keyword(static_cast<uint32_t>(entry), keyword);
        }
        for (uint32_t i = 0; ok && i < xmp.count; ++i)
            ok = add_keyword(static_cast<uint32_t>(entry), xmp.items[i]);
        // Size and time are stored only after every keyword went in, so the next scan tries a
        // failed file again.
        if (ok) {
            g_catalog.entries[entry].file_size = size;
            g_catalog.entries[entry].write_time = time;
        } else {
            tally->flags |= CATALOG_SCAN_NO_MEMORY;
        }
        // Entries and tags made before a failure are changes too.
        tally->changed = true;
    }
    ReleaseSRWLockExclusive(&g_catalog_lock);
    if (counted) {
        tally->flags |= CATALOG_SCAN_UNREADABLE;
        // The count rises once per file, however many of its keywords were too long.
        ++tally->unreadable;
    }
    PropVariantClear(&shell);
    catalog_free_wide_list(&xmp);
}

void free_job(CatalogScanJob* job)
{
    for (uint32_t i = 0; i < job->count; ++i)
        std::free(job->paths[i]);
    std::free(job->paths);
    std::free(job);
}

}  // namespace

DWORD WINAPI catalog_xmp_scan_thread(void* parameter)
{
    CatalogScanJob* job = static_cast<CatalogScanJob*>(parameter);
    // Multithreaded COM for the property store; CoUninitialize runs only if this call succeeded.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    ScanTally tally = {};
    wchar_t* stored = static_cast<wchar_t*>(std::malloc(FILE_PATH_CAPACITY * sizeof(wchar_t)));
    if (!stored)
        tally.flags |= CATALOG_SCAN_NO_MEMORY;
    // Ends early on a stop request, on a catalog turned unusable, or when the buffer is missing.
    for (uint32_t i = 0; stored && i < job->count && !tally.ended && !g_stop.load(); ++i)
        scan_file(job->paths[i], stored, &tally);
    std::free(stored);
    // One save for the whole run, made under the exclusive lock and skipped if the catalog became
    // unusable meanwhile.
    if (tally.changed) {
        AcquireSRWLockExclusive(&g_catalog_lock);
        const bool saved = catalog_is_usable_locked() && catalog_save();
        ReleaseSRWLockExclusive(&g_catalog_lock);
        // A failed or skipped save reloads the file, dropping this run's changes from memory;
        // CATALOG_SCAN_NOT_SAVED tells the window.
        if (!saved) {
            catalog_reload();
            tally.flags |= CATALOG_SCAN_NOT_SAVED;
        }
    }
    // The window is copied out before free_job frees the job.
    const HWND window = job->window;
    free_job(job);
    if (SUCCEEDED(com))
        CoUninitialize();
    if (window)
        PostMessageW(window, CATALOG_MSG_SCAN_DONE, tally.flags, static_cast<LPARAM>(tally.unreadable));
    return 0;
}

bool catalog_start_scan(HWND window, const wchar_t* const* paths, uint32_t count)
{
    // Only one scan at a time: a running scan is stopped and waited for first.
    catalog_stop_scan();
    CatalogScanJob* job = static_cast<CatalogScanJob*>(std::calloc(1, sizeof(CatalogScanJob)));
    if (!job)
        return false;
    job->window = window;
    // At least one slot, so a count of 0 still gets an array and a scan that has nothing to do.
    job->paths = static_cast<wchar_t**>(std::calloc(count ? count : 1, sizeof(wchar_t*)));
    bool ok = job->paths != nullptr;
    for (uint32_t i = 0; ok && i < count; ++i) {
        const size_t units = std::wcslen(paths[i]) + 1;
        job->paths[i] = static_cast<wchar_t*>(std::malloc(units * sizeof(wchar_t)));
        ok = job->paths[i] != nullptr;
        if (ok) {
            std::wmemcpy(job->paths[i], paths[i], units);
            // count follows the copies made so far, so after a failed allocation free_job frees
            // exactly those.
            job->count = i + 1;
        }
    }
    // Cleared before the thread starts, because catalog_stop_scan leaves it at 1.
    g_stop.store(0);
    if (ok)
        g_thread = CreateThread(nullptr, 0, &catalog_xmp_scan_thread, job, 0, nullptr);
    // On failure the job is freed here; once the thread starts, the thread owns and frees it.
    if (!ok || !g_thread) {
        free_job(job);
        return false;
    }
    return true;
}

// Running means the handle exists and is not yet signalled; a finished thread whose handle is
// still open counts as stopped.
int catalog_scan_running(void) { return g_thread && WaitForSingleObject(g_thread, 0) == WAIT_TIMEOUT ? 1 : 0; }

// A scan still running after catalog_clear would save a nearly empty catalog
// over the file: wait for it without a time limit, at exit too.
void catalog_stop_scan(void)
{
    if (!g_thread)
        return;
    g_stop.store(1);
    WaitForSingleObject(g_thread, INFINITE);
    CloseHandle(g_thread);
    g_thread = nullptr;
}

// Null restores the shell's property store.
void catalog_use_property_store_for_test(CatalogOpenPropertyStore open) { g_test_store = open; }
