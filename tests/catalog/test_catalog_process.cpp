// The catalog between processes, with copies of this test program as the
// other processes (CatalogChild.Run): a second instance gets no catalog
// while the first runs, nor does its tag editor, which shows the error box
// and writes nothing; the first's saves persist and a third reads them;
// a process killed at each point of a save, between the two renames of the
// replacement too, or at random moments while it saves again and again,
// leaves a catalog that the next start reads: the last one saved before,
// or the new one, never an empty one.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <algorithm>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "catalog/catalog_tags_dialog.h"
#include "core/settings_portable.h"
#include "core/ui_modal.h"
#include "tests/support/test_child.h"
#include "tests/support/test_paths.h"

namespace {

std::wstring env(const wchar_t* name)
{
    std::vector<wchar_t> value(32768);
    const DWORD length = GetEnvironmentVariableW(name, value.data(), 32768);
    return length > 0 && length < 32768 ? std::wstring(value.data(), length) : std::wstring();
}

bool exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void touch(const std::wstring& path)
{
    FILE* f = _wfopen(path.c_str(), L"wb");
    if (f)
        fclose(f);
}

// The portable setup in `dir` (Velisk.ini beside a program path there).
PortableState g_state;
void use_portable(const std::wstring& dir)
{
    if (!exists(dir + L"Velisk.ini"))
        touch(dir + L"Velisk.ini");
    settings_portable_decide((dir + L"Velisk.exe").c_str(), &g_state);
    settings_portable_use_for_test(&g_state);
}

// Adds entry "C:\f<n>.jpg" with tag `tag` and saves; false when refused.
bool add_and_save(uint32_t n, const wchar_t* tag)
{
    wchar_t path[64];
    swprintf(path, 64, L"C:\\f%u.jpg", n);
    AcquireSRWLockExclusive(&g_catalog_lock);
    const int32_t entry = catalog_find_entry(&g_catalog, path, true);
    const int32_t t = catalog_find_tag(&g_catalog, tag, CATALOG_KIND_TAG, true);
    bool ok = entry >= 0 && t >= 0 && catalog_set_tag(&g_catalog, entry, t, true) && catalog_save();
    ReleaseSRWLockExclusive(&g_catalog_lock);
    return ok;
}

// --- the child's save calls: ReplaceFileW as the two renames it is, with
// a stop at one point, where the child says so and waits to be killed ---

int g_stop_point = -1;
std::wstring g_reached;

void stop_here(int point)
{
    if (point != g_stop_point)
        return;
    touch(g_reached);
    Sleep(INFINITE);
}

BOOL stopping_replace(void*, const wchar_t* target, const wchar_t* replacement, const wchar_t* backup, DWORD* error)
{
    stop_here(0);
    if (!MoveFileExW(target, backup, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        *error = 1176;
        return FALSE;
    }
    stop_here(1);
    if (!MoveFileExW(replacement, target, MOVEFILE_WRITE_THROUGH)) {
        *error = 1177;
        return FALSE;
    }
    stop_here(2);
    return TRUE;
}

BOOL stopping_move(void*, const wchar_t* from, const wchar_t* to, DWORD flags)
{
    stop_here(3);
    const BOOL moved = MoveFileExW(from, to, flags);
    stop_here(4);
    return moved;
}

const CatalogFileCalls kStopping = {nullptr, &stopping_replace, &stopping_move};

}  // namespace

TEST(CatalogChild, Run)
{
    const std::wstring mode = env(L"VELISK_CATALOG_CHILD");
    if (mode.empty())
        GTEST_SKIP() << "runs only in a copy started by the process tests";
    const std::wstring dir = env(L"VELISK_CATALOG_DIR");
    use_portable(dir);
    if (mode == L"first") {
        // Owns the catalog, saves, says so, and saves once more when told.
        ASSERT_EQ(catalog_open(), 1);
        ASSERT_TRUE(add_and_save(1, L"Erster"));
        touch(dir + L"first-saved");
        for (int i = 0; i < 6000 && !exists(dir + L"go"); ++i)
            Sleep(10);
        ASSERT_TRUE(add_and_save(2, L"Zweiter"));
        catalog_shutdown();
    } else if (mode == L"second") {
        // Another instance runs: no catalog, nothing written.
        ASSERT_EQ(catalog_open(), 0);
        EXPECT_EQ(catalog_add_path(L"C:\\zweite-instanz.jpg"), -1);
        EXPECT_EQ(g_catalog.entry_count, 0u);
        catalog_shutdown();
    } else if (mode == L"third") {
        ASSERT_EQ(catalog_open(), 1);
        ASSERT_EQ(g_catalog.entry_count, 2u);
        EXPECT_EQ(std::wstring(g_catalog.tags[0].name), L"Erster");
        EXPECT_EQ(std::wstring(g_catalog.tags[1].name), L"Zweiter");
        catalog_shutdown();
    } else if (mode == L"stop") {
        // `base` entries saved normally, then one more with a stop.
        const uint32_t base = static_cast<uint32_t>(_wtoi(env(L"VELISK_CATALOG_BASE").c_str()));
        ASSERT_EQ(catalog_open(), 1);
        for (uint32_t n = 1; n <= base; ++n)
            ASSERT_TRUE(add_and_save(n, L"Tag"));
        g_stop_point = _wtoi(env(L"VELISK_CATALOG_POINT").c_str());
        g_reached = dir + L"reached";
        catalog_use_file_calls_for_test(&kStopping);
        add_and_save(base + 1, L"Tag");
        ADD_FAILURE() << "the stop point was never reached";
    } else if (mode == L"loop") {
        // Saves again and again, each save reported once it returned.
        ASSERT_EQ(catalog_open(), 1);
        const uint32_t start = g_catalog.entry_count;
        HANDLE report = CreateFileW((dir + L"report").c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(report, INVALID_HANDLE_VALUE);
        for (uint32_t n = start + 1; n < start + 100000; ++n) {
            ASSERT_TRUE(add_and_save(n, L"Tag"));
            const std::string line = std::to_string(n) + "\n";
            DWORD wrote = 0;
            WriteFile(report, line.data(), static_cast<DWORD>(line.size()), &wrote, nullptr);
        }
        ADD_FAILURE() << "the saver was never killed";
    }
}

namespace {

bool start_child(TestChild* child, const wchar_t* mode, const std::wstring& dir, int base = 0, int point = 0)
{
    return test_child_start(child, L"CatalogChild.Run",
                            {{L"VELISK_CATALOG_CHILD", mode},
                             {L"VELISK_CATALOG_DIR", dir},
                             {L"VELISK_CATALOG_BASE", std::to_wstring(base)},
                             {L"VELISK_CATALOG_POINT", std::to_wstring(point)}});
}

bool wait_file(const std::wstring& path, DWORD ms)
{
    for (DWORD waited = 0; waited < ms; waited += 10) {
        if (exists(path))
            return true;
        Sleep(10);
    }
    return false;
}

// The catalog as a new start sees it: its entry count, or -1 when unusable.
int64_t entries_at_open(const std::wstring& dir)
{
    use_portable(dir);
    const int64_t count = catalog_open() ? static_cast<int64_t>(g_catalog.entry_count) : -1;
    catalog_shutdown();
    settings_portable_use_for_test(nullptr);
    return count;
}

uint32_t last_reported(const std::wstring& path)
{
    const std::string text = test_read_file(path);
    uint32_t last = 0;
    size_t start = 0;
    for (size_t end = text.find('\n'); end != std::string::npos; start = end + 1, end = text.find('\n', start))
        last = static_cast<uint32_t>(std::stoul(text.substr(start, end - start)));
    return last;
}

}  // namespace

TEST(CatalogProcesses, SecondInstanceGetsNoCatalogAndAThirdReadsTheFirstsSaves)
{
    const std::wstring dir = test_temp_dir(L"catalog_processes");
    TestChild first;
    ASSERT_TRUE(start_child(&first, L"first", dir));
    ASSERT_TRUE(wait_file(dir + L"first-saved", 60000));
    {
        TestChild second;
        ASSERT_TRUE(start_child(&second, L"second", dir));
        EXPECT_EQ(second.wait_exit(), 0u);
    }
    touch(dir + L"go");
    EXPECT_EQ(first.wait_exit(), 0u);
    TestChild third;
    ASSERT_TRUE(start_child(&third, L"third", dir));
    EXPECT_EQ(third.wait_exit(), 0u);
    test_remove_tree(dir);
}

namespace {

int g_boxes;
std::wstring g_last_box;
int count_box(void*, const wchar_t* caption, const wchar_t* text, UINT)
{
    ++g_boxes;
    g_last_box = std::wstring(caption) + L"|" + text;
    return IDOK;
}

// An editor that opens anyway is noted and closed, so the test goes on.
int g_dialogs;
void close_dialog(void*, HWND dialog)
{
    ++g_dialogs;
    PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
}

// Every file of the folder with its bytes.
std::vector<std::pair<std::wstring, std::string>> folder_files(const std::wstring& dir)
{
    std::vector<std::pair<std::wstring, std::string>> files;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((dir + L"*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return files;
    do {
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            files.emplace_back(data.cFileName, test_read_file(dir + data.cFileName));
    } while (FindNextFileW(find, &data));
    FindClose(find);
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

TEST(CatalogProcesses, TheTagEditorOfASecondInstanceShowsTheErrorBoxAndWritesNothing)
{
    const std::wstring dir = test_temp_dir(L"catalog_editor_second");
    const std::string jpeg = test_read_file(test_data_dir() + L"edit\\fusion_bright.jpg");
    ASSERT_FALSE(jpeg.empty());
    const std::wstring photo = dir + L"foto.jpg";
    FILE* f = _wfopen(photo.c_str(), L"wb");
    ASSERT_NE(f, nullptr);
    fwrite(jpeg.data(), 1, jpeg.size(), f);
    fclose(f);
    TestChild first;
    ASSERT_TRUE(start_child(&first, L"first", dir));
    ASSERT_TRUE(wait_file(dir + L"first-saved", 60000));
    // This process is the second instance: its editor gets no catalog.
    use_portable(dir);
    const std::wstring data = std::wstring(g_state.data_folder) + L"\\";
    const auto before = folder_files(dir), data_before = folder_files(data);
    ASSERT_FALSE(data_before.empty()) << "the first's catalog is missing";
    g_boxes = 0;
    g_dialogs = 0;
    ui_modal_set_hook(&count_box, nullptr);
    ui_modal_set_dialog_hook(&close_dialog, nullptr);
    const wchar_t* list[] = {photo.c_str()};
    catalog_tag_dialog(nullptr, list, 1, 0);
    ui_modal_set_dialog_hook(nullptr, nullptr);
    ui_modal_set_hook(nullptr, nullptr);
    catalog_shutdown();
    settings_portable_use_for_test(nullptr);
    EXPECT_EQ(g_dialogs, 0);
    EXPECT_EQ(g_boxes, 1);
    EXPECT_EQ(g_last_box, L"Tags / Alben|Der Tag-/Albumkatalog konnte nicht sicher gespeichert oder geöffnet werden. "
                          L"Möglicherweise ist er bereits in einer anderen Velisk-Instanz geöffnet, beschädigt oder "
                          L"nicht beschreibbar. Vorhandene Katalogdateien und Bilddateien bleiben erhalten.");
    EXPECT_TRUE(folder_files(dir) == before) << "the second instance wrote a file";
    EXPECT_TRUE(folder_files(data) == data_before) << "the second instance wrote into the data folder";
    // The first saves once more and ends; a third start reads both saves
    // and no entry of the second.
    touch(dir + L"go");
    EXPECT_EQ(first.wait_exit(), 0u);
    TestChild third;
    ASSERT_TRUE(start_child(&third, L"third", dir));
    EXPECT_EQ(third.wait_exit(), 0u);
    test_remove_tree(dir);
}

TEST(CatalogProcesses, KilledAtEachPointOfASaveTheNextStartReadsACatalog)
{
    // base 0: the first save moves the file into place (points 3, 4);
    // base 2: later saves replace it, two renames (points 0, 1, 2).
    const struct {
        int base, point;
        int64_t expected;  // entries at the next start
    } cases[] = {
        {0, 3, 0}, {0, 4, 1}, {2, 0, 2}, {2, 1, 2}, {2, 2, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "base " << c.base << " point " << c.point);
        const std::wstring dir = test_temp_dir(L"catalog_kill_point");
        TestChild child;
        ASSERT_TRUE(start_child(&child, L"stop", dir, c.base, c.point));
        ASSERT_TRUE(wait_file(dir + L"reached", 60000));
        child.kill();
        EXPECT_EQ(entries_at_open(dir), c.expected);
        // And the next save after the restart keeps it.
        use_portable(dir);
        ASSERT_EQ(catalog_open(), 1);
        ASSERT_TRUE(add_and_save(100, L"Danach"));
        catalog_shutdown();
        settings_portable_use_for_test(nullptr);
        EXPECT_EQ(entries_at_open(dir), c.expected + 1);
        test_remove_tree(dir);
    }
}

TEST(CatalogProcesses, KilledWhileSavingAgainAndAgainLosesNoReportedSave)
{
    const std::wstring dir = test_temp_dir(L"catalog_kill_loop");
    srand(7);
    int64_t before = 0;  // entries after the previous round
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        DeleteFileW((dir + L"report").c_str());
        TestChild child;
        ASSERT_TRUE(start_child(&child, L"loop", dir));
        // Let it save a few times, then kill it somewhere inside a save.
        ASSERT_TRUE(wait_file(dir + L"report", 60000));
        Sleep(static_cast<DWORD>(rand() % 150));
        child.kill();
        const int64_t reported = std::max<int64_t>(last_reported(dir + L"report"), before);
        const int64_t found = entries_at_open(dir);
        EXPECT_GE(found, reported) << "a reported save was lost";
        EXPECT_LE(found, reported + 1);
        before = found;
    }
    test_remove_tree(dir);
}
