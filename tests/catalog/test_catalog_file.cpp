// The catalog file in a data folder of its own (a portable setup in a temp
// folder): the first save moves, later ones replace and keep ".bak"; a
// damaged file is never used or overwritten; each way ReplaceFileW can fail
// leaves the last good catalog for the next start; one process owns the
// catalog; refused renames reload and say so.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "catalog/catalog.h"
#include "core/settings_portable.h"
#include "core/ui_modal.h"
#include "tests/catalog/catalog_memory_stream.h"
#include "tests/support/test_paths.h"

namespace {

std::string bytes_of(const Catalog* c)
{
    CatalogMemoryStream s;
    EXPECT_TRUE(catalog_write_stream(&s.stream, c));
    return std::string(s.bytes.begin(), s.bytes.end());
}

void write_file(const std::wstring& path, const std::string& bytes)
{
    FILE* f = _wfopen(path.c_str(), L"wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    fclose(f);
}

bool exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

int g_boxes;
int count_box(void*, const wchar_t* caption, const wchar_t*, UINT)
{
    if (std::wstring(caption) == L"Tags / Alben")
        ++g_boxes;
    return IDOK;
}

class CatalogFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = test_temp_dir(L"catalog_file");
        write_file(dir_ + L"Velisk.ini", "");
        settings_portable_decide((dir_ + L"Velisk.exe").c_str(), &state_);
        ASSERT_EQ(state_.portable, 1);
        settings_portable_use_for_test(&state_);
        file_ = std::wstring(state_.data_folder) + L"\\Velisk.catalog";
        g_boxes = 0;
        ui_modal_set_hook(&count_box, nullptr);
    }
    void TearDown() override
    {
        catalog_shutdown();
        catalog_use_file_calls_for_test(nullptr);
        ui_modal_set_hook(nullptr, nullptr);
        settings_portable_use_for_test(nullptr);
        test_remove_tree(dir_);
    }
    // A valid file with entries a.jpg, b.jpg and the tag "rot" on a.jpg.
    std::string sample()
    {
        Catalog c{};
        int32_t tag = catalog_find_tag(&c, L"rot", CATALOG_KIND_TAG, true);
        catalog_set_tag(&c, catalog_find_entry(&c, L"C:\\a.jpg", true), tag, true);
        catalog_find_entry(&c, L"C:\\b.jpg", true);
        std::string bytes = bytes_of(&c);
        catalog_clear(&c);
        return bytes;
    }
    int32_t locked_add(const wchar_t* path)
    {
        AcquireSRWLockExclusive(&g_catalog_lock);
        int32_t index = catalog_find_entry(&g_catalog, path, true);
        ReleaseSRWLockExclusive(&g_catalog_lock);
        return index;
    }
    std::wstring dir_, file_;
    PortableState state_{};
};

TEST_F(CatalogFile, FirstSaveMovesLaterSavesReplaceAndKeepTheBackup)
{
    ASSERT_FALSE(exists(file_));
    ASSERT_EQ(catalog_open(), 1);
    ASSERT_EQ(catalog_add_path(L"C:\\Bilder\\eins.jpg"), 0);
    ASSERT_EQ(catalog_save(), 1);
    const std::string first = test_read_file(file_);
    EXPECT_EQ(first, bytes_of(&g_catalog));
    EXPECT_FALSE(exists(file_ + L".bak"));
    ASSERT_EQ(catalog_add_path(L"C:\\Bilder\\zwei.jpg"), 1);
    ASSERT_EQ(catalog_save(), 1);
    EXPECT_EQ(test_read_file(file_), bytes_of(&g_catalog));
    EXPECT_EQ(test_read_file(file_ + L".bak"), first);
    EXPECT_FALSE(exists(file_ + L".tmp"));
    // The next start reads what was saved.
    catalog_shutdown();
    ASSERT_EQ(catalog_open(), 1);
    EXPECT_EQ(g_catalog.entry_count, 2u);
}

TEST_F(CatalogFile, DamagedFileIsNeitherUsedNorOverwritten)
{
    std::string bad = sample();
    bad[bad.size() / 2] ^= 0x10;
    write_file(file_, bad);
    EXPECT_EQ(catalog_open(), 0);
    EXPECT_EQ(g_catalog.entry_count, 0u);
    EXPECT_EQ(catalog_add_path(L"C:\\neu.jpg"), -1);
    catalog_shutdown();
    EXPECT_EQ(test_read_file(file_), bad);
}

// ReplaceFileW's documented failures, done the way they leave the files:
// 1175 and 1176 before anything moved, 1177 after the catalog became ".bak"
// (what Wine's two renames leave when the second fails).
struct FailingReplace {
    DWORD error;
    static BOOL replace(void* context, const wchar_t* target, const wchar_t*, const wchar_t* backup, DWORD* error)
    {
        auto* self = static_cast<FailingReplace*>(context);
        if (self->error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2)
            MoveFileExW(target, backup, MOVEFILE_REPLACE_EXISTING);
        *error = self->error;
        SetLastError(self->error);
        return FALSE;
    }
    static BOOL move(void*, const wchar_t* from, const wchar_t* to, DWORD flags)
    {
        return MoveFileExW(from, to, flags);
    }
};

TEST_F(CatalogFile, EachFailedReplacementLeavesTheLastGoodCatalog)
{
    const std::string good = sample();
    for (DWORD error : {DWORD{ERROR_UNABLE_TO_REMOVE_REPLACED}, DWORD{ERROR_UNABLE_TO_MOVE_REPLACEMENT},
                        DWORD{ERROR_UNABLE_TO_MOVE_REPLACEMENT_2}}) {
        write_file(file_, good);
        DeleteFileW((file_ + L".bak").c_str());
        FailingReplace failing{error};
        CatalogFileCalls calls = {&failing, &FailingReplace::replace, &FailingReplace::move};
        catalog_use_file_calls_for_test(&calls);
        ASSERT_EQ(catalog_open(), 1) << error;
        ASSERT_EQ(locked_add(L"C:\\c.jpg"), 2) << error;
        EXPECT_EQ(catalog_save(), 0) << error;
        EXPECT_EQ(test_read_file(file_), good) << error;
        EXPECT_FALSE(exists(file_ + L".tmp")) << error;
        catalog_reload();
        EXPECT_EQ(g_catalog.entry_count, 2u) << error;
        EXPECT_EQ(catalog_open(), 0) << error;
        EXPECT_EQ(catalog_add_path(L"C:\\d.jpg"), -1) << error;
        catalog_shutdown();
        catalog_use_file_calls_for_test(nullptr);
        ASSERT_EQ(catalog_open(), 1) << error;
        EXPECT_EQ(bytes_of(&g_catalog), good) << error;
        catalog_shutdown();
    }
}

// A process killed between ReplaceFileW's two renames leaves only ".bak".
TEST_F(CatalogFile, OpenRestoresAMissingCatalogFromTheBackup)
{
    const std::string good = sample();
    write_file(file_ + L".bak", good);
    ASSERT_EQ(catalog_open(), 1);
    EXPECT_EQ(bytes_of(&g_catalog), good);
    EXPECT_EQ(test_read_file(file_), good);
    // So the next save keeps it as the backup rather than overwriting it
    // with an empty catalog.
    ASSERT_EQ(catalog_save(), 1);
    EXPECT_EQ(test_read_file(file_ + L".bak"), good);
}

TEST_F(CatalogFile, AnotherOwnerOfTheMutexMakesTheCatalogUnusable)
{
    write_file(file_, sample());
    wchar_t name[64];
    swprintf(name, 64, L"Local\\Velisk.Catalog.%08x", catalog_text_hash32(file_.c_str()));
    HANDLE taken = CreateEventW(nullptr, TRUE, FALSE, nullptr), release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread owner([&] {
        HANDLE mutex = CreateMutexW(nullptr, TRUE, name);
        SetEvent(taken);
        WaitForSingleObject(release, INFINITE);
        ReleaseMutex(mutex);
        CloseHandle(mutex);
    });
    WaitForSingleObject(taken, INFINITE);
    EXPECT_EQ(catalog_open(), 0);
    EXPECT_EQ(g_catalog.entry_count, 0u);
    SetEvent(release);
    owner.join();
    // Asked once per process: the answer stays until the program ends.
    EXPECT_EQ(catalog_open(), 0);
    catalog_shutdown();
    EXPECT_EQ(catalog_open(), 1);
    EXPECT_EQ(g_catalog.entry_count, 2u);
    CloseHandle(taken);
    CloseHandle(release);
}

// The viewer hands over real paths; the catalog keeps files on the
// program's drive as "@:...", so renames go through the stored form.
TEST_F(CatalogFile, RenamesSaveOrReloadWithTheErrorBox)
{
    const std::wstring a = dir_ + L"a.jpg", b = dir_ + L"b.jpg";
    Catalog c{};
    ASSERT_EQ(catalog_find_entry(&c, (L"@" + a.substr(1)).c_str(), true), 0);
    ASSERT_EQ(catalog_find_entry(&c, (L"@" + b.substr(1)).c_str(), true), 1);
    write_file(file_, bytes_of(&c));
    catalog_clear(&c);
    ASSERT_EQ(catalog_open(), 1);
    const wchar_t* swap_old[] = {a.c_str(), b.c_str()};
    const wchar_t* swap_new[] = {b.c_str(), a.c_str()};
    catalog_apply_renames(swap_old, swap_new, 2);
    EXPECT_EQ(g_boxes, 0);
    const std::string swapped = test_read_file(file_);
    EXPECT_EQ(swapped, bytes_of(&g_catalog));
    EXPECT_EQ(std::wstring(g_catalog.entries[0].path), L"@" + b.substr(1));
    EXPECT_EQ(catalog_find_entry(&g_catalog, (L"@" + b.substr(1)).c_str(), false), 0);

    const std::wstring upper_b = dir_ + L"B.JPG";
    const wchar_t* onto_old[] = {a.c_str()};
    const wchar_t* onto_new[] = {upper_b.c_str()};
    catalog_apply_renames(onto_old, onto_new, 1);
    EXPECT_EQ(g_boxes, 1);
    EXPECT_EQ(catalog_open(), 0);
    EXPECT_EQ(test_read_file(file_), swapped);
    EXPECT_EQ(bytes_of(&g_catalog), swapped);
}

// In portable mode a file on the program's drive is kept as "@:..." and
// handed out with the drive the program runs from.
TEST_F(CatalogFile, PortablePathsAndQueries)
{
    ASSERT_EQ(catalog_open(), 1);
    const std::wstring x = dir_ + L"x.jpg", y = dir_ + L"y.jpg";
    const int32_t entry = catalog_add_path(x.c_str());
    ASSERT_EQ(entry, 0);
    EXPECT_EQ(std::wstring(g_catalog.entries[0].path), L"@" + x.substr(1));
    AcquireSRWLockExclusive(&g_catalog_lock);
    const int32_t tag = catalog_find_tag(&g_catalog, L"rot", CATALOG_KIND_TAG, true);
    EXPECT_TRUE(catalog_set_tag(&g_catalog, entry, tag, true));
    uint32_t kind = 9;
    EXPECT_EQ(catalog_tag_name(tag, &kind), nullptr);  // a writer holds the lock: no waiting
    ReleaseSRWLockExclusive(&g_catalog_lock);
    wchar_t* name = catalog_tag_name(tag, &kind);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(std::wstring(name), L"rot");
    EXPECT_EQ(kind, CATALOG_KIND_TAG);
    free(name);
    EXPECT_EQ(catalog_tag_name(tag + 1, &kind), nullptr);
    uint32_t count = 0;
    wchar_t** paths = catalog_paths_with_tag(tag, &count);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(std::wstring(paths[0]), x);
    catalog_free_paths(paths, count);
    const wchar_t* selection[] = {x.c_str(), y.c_str(), nullptr};
    EXPECT_EQ(catalog_count_selected_with_tag(selection, 3, tag), 1u);
}

}  // namespace
