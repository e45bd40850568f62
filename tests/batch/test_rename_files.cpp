// Batch rename on a real folder under Wine: the moves, the identity checks,
// a failure injected at every move (through the operations seam) leaving
// every file under its original name, swaps, case-only renames, and a
// process killed at every step followed by the recovery at the next start.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "batch/batch_rename_files.h"
#include "batch/batch_rename_rules.h"
#include "core/file_io.h"
#include "tests/support/modal_recorder.h"
#include "tests/support/test_paths.h"

namespace {

void write_file(const std::wstring& path, const std::string& bytes)
{
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE) << "cannot create " << std::string(path.begin(), path.end());
    DWORD written = 0;
    WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(f);
}

// Every file name in the folder (and its sub-folders a and b), sorted.
std::vector<std::wstring> listing(const std::wstring& folder)
{
    std::vector<std::wstring> names;
    for (const wchar_t* sub : {L"", L"a\\", L"b\\"}) {
        WIN32_FIND_DATAW data;
        HANDLE find = FindFirstFileW((folder + sub + L"*").c_str(), &data);
        if (find == INVALID_HANDLE_VALUE)
            continue;
        do {
            if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                names.push_back(std::wstring(sub) + data.cFileName);
        } while (FindNextFileW(find, &data));
        FindClose(find);
    }
    std::sort(names.begin(), names.end());
    return names;
}

struct Batch {
    std::vector<std::wstring> from, to;  // relative to the folder
};

// A swap, a change of letter case only, a shift onto a selected name, two
// folders.
const Batch kSix = {
    {L"a\\a.jpg", L"a\\b.jpg", L"a\\photo.JPG", L"b\\1.jpg", L"b\\2.jpg", L"b\\x.png"},
    {L"a\\b.jpg", L"a\\a.jpg", L"a\\photo.jpg", L"b\\2.jpg", L"b\\3.jpg", L"b\\y.png"},
};

std::string content_of(size_t i)
{
    return "file " + std::to_string(i) + std::string(100 + i, static_cast<char>('A' + i));
}

struct Folder {
    std::wstring root;
    std::wstring journals;
    explicit Folder(const wchar_t* name) : root(test_temp_dir(name))
    {
        CreateDirectoryW((root + L"a").c_str(), nullptr);
        CreateDirectoryW((root + L"b").c_str(), nullptr);
        journals = root + L"data";
        CreateDirectoryW(journals.c_str(), nullptr);
        batch_rename_set_journal_folder(journals.c_str());
    }
    ~Folder()
    {
        batch_rename_set_journal_folder(nullptr);
        batch_rename_set_ops_hook(nullptr);
        test_remove_tree(root);
    }
    void fill(const Batch& batch) const
    {
        for (size_t i = 0; i < batch.from.size(); ++i)
            write_file(root + batch.from[i], content_of(i));
    }
    // Items for the batch, identities taken now.
    RenameItem* items(const Batch& batch) const
    {
        std::vector<std::wstring> from, to;
        std::vector<const wchar_t*> f, t;
        std::vector<FileIdentity> ids(batch.from.size());
        for (size_t i = 0; i < batch.from.size(); ++i) {
            from.push_back(root + batch.from[i]);
            to.push_back(root + batch.to[i]);
            EXPECT_TRUE(file_get_identity(from.back().c_str(), &ids[i]));
        }
        for (size_t i = 0; i < from.size(); ++i) {
            f.push_back(from[i].c_str());
            t.push_back(to[i].c_str());
        }
        RenameItem* out = nullptr;
        EXPECT_TRUE(batch_rename_make_items(f.data(), t.data(), ids.data(), static_cast<uint32_t>(from.size()), &out));
        return out;
    }
    // Each file's bytes under exactly the expected names, nothing else in
    // the folders.
    void expect_names(const Batch& batch, bool renamed) const
    {
        std::vector<std::wstring> expected;
        for (size_t i = 0; i < batch.from.size(); ++i) {
            const std::wstring& name = renamed ? batch.to[i] : batch.from[i];
            expected.push_back(name);
            EXPECT_EQ(test_read_file(root + name), content_of(i)) << std::string(name.begin(), name.end());
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(listing(root), expected);
    }
    // The same check without reporting: true when the files are exactly there.
    bool names_are(const Batch& batch, bool renamed) const
    {
        std::vector<std::wstring> expected;
        for (size_t i = 0; i < batch.from.size(); ++i) {
            const std::wstring& name = renamed ? batch.to[i] : batch.from[i];
            expected.push_back(name);
            if (test_read_file(root + name) != content_of(i))
                return false;
        }
        std::sort(expected.begin(), expected.end());
        return listing(root) == expected;
    }
    size_t journal_count() const
    {
        size_t n = 0;
        WIN32_FIND_DATAW data;
        HANDLE find = FindFirstFileW((journals + L"\\*.vlrj").c_str(), &data);
        if (find != INVALID_HANDLE_VALUE) {
            do
                ++n;
            while (FindNextFileW(find, &data));
            FindClose(find);
        }
        return n;
    }
};

// The seam: moves counted; the n-th fails like a locked file would.
struct MoveFaults {
    RenameOps real;
    int fail_at[2];
    int moves;
};
MoveFaults g_faults;

bool faulty_move(void* context, const wchar_t* from, const wchar_t* to)
{
    const int n = g_faults.moves++;
    if (n == g_faults.fail_at[0] || n == g_faults.fail_at[1]) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return false;
    }
    return g_faults.real.move(context, from, to);
}

void install_faults(RenameOps* ops)
{
    g_faults.real = *ops;
    ops->move = faulty_move;
}

// The six files in a run that fails in phase 2 and whose first move back
// fails too: -1, the journal left behind; the items say where each file is.
int run_stuck(const Folder& folder, RenameItem** items, wchar_t* list_path)
{
    folder.fill(kSix);
    g_faults = {};
    g_faults.fail_at[0] = 8;  // phase 2, third file
    g_faults.fail_at[1] = 9;  // the first move back
    batch_rename_set_ops_hook(install_faults);
    *items = folder.items(kSix);
    const int result = batch_rename_run_items(nullptr, GetModuleHandleW(nullptr), *items, 6, list_path);
    batch_rename_set_ops_hook(nullptr);
    return result;
}

TEST(BatchRenameFiles, RenamesSwapsAndChangesCase)
{
    Folder folder(L"batch_rename_ok");
    folder.fill(kSix);
    RenameItem* items = folder.items(kSix);
    EXPECT_EQ(batch_rename_run_items(nullptr, GetModuleHandleW(nullptr), items, 6), 1);
    folder.expect_names(kSix, true);
    EXPECT_EQ(folder.journal_count(), 0u);
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(items[i].current, items[i].target);
    batch_rename_free_items(items, 6);
}

TEST(BatchRenameFiles, AFailedMoveAnywhereKeepsEveryOriginalName)
{
    Folder folder(L"batch_rename_fail");
    folder.fill(kSix);
    for (int fail = 0; fail < 12; ++fail) {
        SCOPED_TRACE(fail);
        g_faults = {};
        g_faults.fail_at[0] = fail;
        g_faults.fail_at[1] = -1;
        batch_rename_set_ops_hook(install_faults);
        RenameItem* items = folder.items(kSix);
        EXPECT_EQ(batch_rename_run_items(nullptr, GetModuleHandleW(nullptr), items, 6), 0);
        folder.expect_names(kSix, false);
        EXPECT_EQ(folder.journal_count(), 0u);
        batch_rename_free_items(items, 6);
    }
}

TEST(BatchRenameFiles, AnIncompleteRollbackIsListedAndRecoveredLater)
{
    Folder folder(L"batch_rename_stuck");
    RenameItem* items = nullptr;
    wchar_t list_path[FILE_PATH_CAPACITY];
    ASSERT_EQ(run_stuck(folder, &items, list_path), -1);
    EXPECT_EQ(folder.journal_count(), 1u);
    ASSERT_NE(list_path[0], 0);
    const std::string list = test_read_file(list_path);
    std::wstring text;
    for (size_t i = 2; i + 1 < list.size(); i += 2)
        text += static_cast<wchar_t>(static_cast<uint8_t>(list[i]) | static_cast<uint8_t>(list[i + 1]) << 8);
    EXPECT_EQ(list.substr(0, 2), "\xFF\xFE");
    std::wstring expected = L"Originaler Pfad\tAktueller Pfad\r\n";
    for (uint32_t i = 0; i < 6; ++i) {
        expected += std::wstring(items[i].original) + L"\t" + items[i].current + L"\r\n";
        EXPECT_TRUE(file_is_file(items[i].current)) << i;  // the list names where each file is
    }
    EXPECT_EQ(text, expected);
    DeleteFileW(list_path);
    batch_rename_free_items(items, 6);

    ModalRecorder boxes(IDOK);
    RenameRecoveryReport report = {};
    batch_rename_recover(nullptr, true, &report);
    EXPECT_EQ(report.restored, 1u);
    EXPECT_EQ(report.unfinished + report.damaged + report.skipped, 0u);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_NE(boxes.boxes[0].text.find(L"zurückgesetzt"), std::wstring::npos);
    folder.expect_names(kSix, false);
    EXPECT_EQ(folder.journal_count(), 0u);
}

size_t files_matching(const std::wstring& pattern)
{
    size_t n = 0;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(pattern.c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do
            ++n;
        while (FindNextFileW(find, &data));
        FindClose(find);
    }
    return n;
}

TEST(BatchRenameFiles, AJournalWhoseFileWasDeletedIsListedOnceAndCanBeEnded)
{
    Folder folder(L"batch_rename_vanished");
    RenameItem* items = nullptr;
    ASSERT_EQ(run_stuck(folder, &items, nullptr), -1);
    // The user deletes the first file under the name it was left with.
    ASSERT_TRUE(DeleteFileW(items[0].current));
    batch_rename_free_items(items, 6);
    const std::wstring lists = folder.root + L"a\\Velisk_Umbenennung_Wiederherstellung_*.txt";

    // Two starts at which the user keeps the journal: each asks again, the
    // list is not written again.
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        Sleep(20);  // a list written now would get a name of its own
        ModalRecorder boxes(IDNO);
        RenameRecoveryReport report = {};
        batch_rename_recover(nullptr, true, &report);
        EXPECT_EQ(report.unfinished, 1u);
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].type & MB_TYPEMASK, static_cast<UINT>(MB_YESNO));
        EXPECT_EQ(files_matching(lists), 1u);
        EXPECT_EQ(folder.journal_count(), 1u);
    }
    // Ended: the files still there keep their (original) names, and no later
    // start asks again.
    {
        ModalRecorder boxes(IDYES);
        batch_rename_recover(nullptr, true, nullptr);
        EXPECT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(folder.journal_count(), 0u);
    }
    ModalRecorder boxes(IDYES);
    RenameRecoveryReport report = {};
    batch_rename_recover(nullptr, true, &report);
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(report.restored + report.unfinished + report.damaged + report.skipped, 0u);
    EXPECT_EQ(files_matching(lists), 1u);
    EXPECT_EQ(files_matching(folder.journals + L"\\*"), 2u) << "only . and .. left in the journal folder";
    for (size_t i = 1; i < kSix.from.size(); ++i)
        EXPECT_EQ(test_read_file(folder.root + kSix.from[i]), content_of(i)) << i;
    EXPECT_EQ(listing(folder.root).size(), 6u) << "five files and the list";
}

// The mark beside a journal says that its recovery list is written: it goes
// only together with the journal. A read-only journal cannot be deleted, by
// its handle or by name, so it stays and keeps its mark.
TEST(BatchRenameFiles, TheListMarkStaysWhileItsJournalDoes)
{
    Folder folder(L"batch_rename_mark");
    RenameItem* items = nullptr;
    wchar_t list_path[FILE_PATH_CAPACITY];
    ASSERT_EQ(run_stuck(folder, &items, list_path), -1);
    batch_rename_free_items(items, 6);
    DeleteFileW(list_path);
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((folder.journals + L"\\*.vlrj").c_str(), &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    FindClose(find);
    const std::wstring journal = folder.journals + L"\\" + data.cFileName;
    const std::wstring marks = folder.journals + L"\\*.vlrl";
    ASSERT_EQ(files_matching(marks), 1u);

    const struct {
        DWORD attributes;
        size_t left;  // journals and marks
    } kStarts[] = {{FILE_ATTRIBUTE_READONLY, 1}, {FILE_ATTRIBUTE_NORMAL, 0}};
    for (const auto& start : kStarts) {
        SCOPED_TRACE(start.attributes);
        ASSERT_TRUE(SetFileAttributesW(journal.c_str(), start.attributes));
        RenameRecoveryReport report = {};
        batch_rename_recover(nullptr, false, &report);
        EXPECT_EQ(report.restored, 1u);
        folder.expect_names(kSix, false);
        EXPECT_EQ(folder.journal_count(), start.left);
        EXPECT_EQ(files_matching(marks), start.left);
    }
}

TEST(BatchRenameFiles, AReplacedFileStopsTheRunBeforeAnyMove)
{
    Folder folder(L"batch_rename_replaced");
    folder.fill(kSix);
    RenameItem* items = folder.items(kSix);
    // Another program replaces b\2.jpg with a new file of the same name.
    const std::wstring replaced = folder.root + L"b\\2.jpg";
    ASSERT_TRUE(DeleteFileW(replaced.c_str()));
    write_file(replaced, content_of(4));
    EXPECT_EQ(batch_rename_run_items(nullptr, GetModuleHandleW(nullptr), items, 6), 0);
    folder.expect_names(kSix, false);
    batch_rename_free_items(items, 6);
}

TEST(BatchRenameFiles, ALiveRunsJournalIsLeftAlone)
{
    Folder folder(L"batch_rename_live");
    // A journal held open as a running batch rename holds it.
    const std::wstring path = folder.journals + L"\\Velisk_Umbenennung_1_2.vlrj";
    HANDLE held = CreateFileW(path.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(held, "VLRJ", 4, &written, nullptr);
    RenameRecoveryReport report = {};
    batch_rename_recover(nullptr, false, &report);
    EXPECT_EQ(report.skipped, 1u);
    CloseHandle(held);
    EXPECT_EQ(folder.journal_count(), 1u);
    // Once its process is gone, the cut journal says no move began.
    batch_rename_recover(nullptr, false, &report);
    EXPECT_EQ(report.restored, 1u);
    EXPECT_EQ(folder.journal_count(), 0u);
}

TEST(BatchRenameFiles, ADamagedJournalMovesNothingAndStays)
{
    Folder folder(L"batch_rename_damaged");
    folder.fill(kSix);
    // A journal of the six files whose end mark was overwritten.
    RenameItem* items = folder.items(kSix);
    size_t size = 0;
    uint8_t* bytes = batch_rename_journal_encode(items, 6, &size);
    ASSERT_NE(bytes, nullptr);
    bytes[size - 8] = 'X';
    // The files are where a phase 1 would have left the first one.
    ASSERT_TRUE(MoveFileExW(items[0].original, items[0].temporary, 0));
    write_file(folder.journals + L"\\Velisk_Umbenennung_9_9.vlrj", std::string(bytes, bytes + size));
    std::free(bytes);
    ModalRecorder boxes(IDOK);
    RenameRecoveryReport report = {};
    batch_rename_recover(nullptr, true, &report);
    EXPECT_EQ(report.damaged, 1u);
    EXPECT_EQ(report.restored + report.unfinished, 0u);
    EXPECT_EQ(folder.journal_count(), 1u) << "kept for a person to look at";
    EXPECT_TRUE(file_is_file(items[0].temporary)) << "nothing moved";
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_NE(boxes.boxes[0].text.find(L"unlesbar"), std::wstring::npos);
    batch_rename_free_items(items, 6);
}

// --- killed runs ---------------------------------------------------------
// The child (this program started again for the test below) runs the six
// renames and ends itself abruptly at step k: k = 0 the journal write, then
// every move, with a failure injected at move `fail` (or none) so that the
// moves back are reached too.

int g_kill_at = -1;
int g_steps = 0;

[[noreturn]] void die() { TerminateProcess(GetCurrentProcess(), 77); for (;;) Sleep(1000); }

int g_slow_ms = 0;  // a pause before every step, so that a kill from outside lands anywhere

bool killing_move(void* context, const wchar_t* from, const wchar_t* to)
{
    Sleep(static_cast<DWORD>(g_slow_ms));
    if (g_steps++ == g_kill_at)
        die();
    return faulty_move(context, from, to);
}

bool killing_journal(void* context, const uint8_t* bytes, size_t size)
{
    Sleep(static_cast<DWORD>(g_slow_ms));
    if (g_steps++ == g_kill_at) {
        // Half of it reached the disk.
        g_faults.real.journal_write(context, bytes, size / 2);
        die();
    }
    return g_faults.real.journal_write(context, bytes, size);
}

void install_killer(RenameOps* ops)
{
    install_faults(ops);
    ops->move = killing_move;
    ops->journal_write = killing_journal;
}

std::wstring env(const wchar_t* name)
{
    wchar_t value[FILE_PATH_CAPACITY];
    const DWORD n = GetEnvironmentVariableW(name, value, FILE_PATH_CAPACITY);
    return n && n < FILE_PATH_CAPACITY ? value : L"";
}

TEST(BatchRenameKill, Child)
{
    const std::wstring root = env(L"VELISK_KILL_ROOT");
    if (root.empty())
        GTEST_SKIP() << "started by BatchRenameKill.EveryStep only";
    g_kill_at = _wtoi(env(L"VELISK_KILL_AT").c_str());
    g_slow_ms = _wtoi(env(L"VELISK_KILL_SLOW").c_str());
    g_faults = {};
    g_faults.fail_at[0] = _wtoi(env(L"VELISK_KILL_FAIL").c_str());
    g_faults.fail_at[1] = -1;
    batch_rename_set_journal_folder((root + L"data").c_str());
    batch_rename_set_ops_hook(install_killer);
    std::vector<std::wstring> from, to;
    std::vector<const wchar_t*> f, t;
    std::vector<FileIdentity> ids(6);
    for (size_t i = 0; i < 6; ++i) {
        from.push_back(root + kSix.from[i]);
        to.push_back(root + kSix.to[i]);
        ASSERT_TRUE(file_get_identity(from[i].c_str(), &ids[i]));
    }
    for (size_t i = 0; i < 6; ++i) {
        f.push_back(from[i].c_str());
        t.push_back(to[i].c_str());
    }
    RenameItem* items = nullptr;
    ASSERT_TRUE(batch_rename_make_items(f.data(), t.data(), ids.data(), 6, &items));
    const std::wstring ready = env(L"VELISK_KILL_READY");
    if (!ready.empty()) {
        HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, ready.c_str());
        if (event) {
            SetEvent(event);
            CloseHandle(event);
        }
    }
    const int result = batch_rename_run_items(nullptr, GetModuleHandleW(nullptr), items, 6);
    batch_rename_free_items(items, 6);
    ExitProcess(result == 1 ? 10 : result == 0 ? 11 : 12);
}

// Starts the child; with a ready event and a delay, ends it from outside
// that many milliseconds after it signalled the start of the run.
DWORD run_child(const std::wstring& root, int kill_at, int fail, int slow_ms = 0, int outside_kill_ms = -1)
{
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    SetEnvironmentVariableW(L"VELISK_KILL_ROOT", root.c_str());
    SetEnvironmentVariableW(L"VELISK_KILL_AT", std::to_wstring(kill_at).c_str());
    SetEnvironmentVariableW(L"VELISK_KILL_FAIL", std::to_wstring(fail).c_str());
    SetEnvironmentVariableW(L"VELISK_KILL_SLOW", std::to_wstring(slow_ms).c_str());
    const std::wstring ready_name = L"velisk_rename_kill_" + std::to_wstring(GetCurrentProcessId());
    HANDLE ready = outside_kill_ms >= 0 ? CreateEventW(nullptr, TRUE, FALSE, ready_name.c_str()) : nullptr;
    SetEnvironmentVariableW(L"VELISK_KILL_READY", ready ? ready_name.c_str() : nullptr);
    std::wstring command = L"\"" + std::wstring(exe) + L"\" --gtest_filter=BatchRenameKill.Child";
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    DWORD code = 0;
    if (CreateProcessW(exe, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        if (ready) {
            HANDLE both[2] = {ready, pi.hProcess};
            if (WaitForMultipleObjects(2, both, FALSE, 30000) == WAIT_OBJECT_0) {
                Sleep(static_cast<DWORD>(outside_kill_ms));
                TerminateProcess(pi.hProcess, 99);
            }
        }
        WaitForSingleObject(pi.hProcess, 60000);
        GetExitCodeProcess(pi.hProcess, &code);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    SetEnvironmentVariableW(L"VELISK_KILL_ROOT", nullptr);
    if (ready)
        CloseHandle(ready);
    return code;
}

TEST(BatchRenameKill, EveryStepIsRecovered)
{
    // Without a failure: journal (0), 6 moves aside (1-6), 6 moves in (7-12).
    // With move 9 failing: journal, 6 + 3 moves, the failing one, then 3 + 6
    // moves back (steps 0-19).
    struct Run {
        int fail;
        int steps;
    } const runs[] = {{-1, 13}, {9, 20}};
    for (const Run& run : runs) {
        for (int k = 0; k <= run.steps; ++k) {
            SCOPED_TRACE(testing::Message() << "fail " << run.fail << " kill " << k);
            Folder folder(L"batch_rename_kill");
            folder.fill(kSix);
            const DWORD code = run_child(folder.root, k, run.fail);
            const bool finished = k == run.steps;
            if (!finished)
                EXPECT_EQ(code, 77u);
            else
                EXPECT_EQ(code, run.fail < 0 ? 10u : 11u);
            ModalRecorder boxes(IDOK);
            RenameRecoveryReport report = {};
            batch_rename_recover(nullptr, false, &report);
            EXPECT_EQ(report.unfinished + report.damaged + report.skipped, 0u);
            EXPECT_EQ(folder.journal_count(), 0u);
            folder.expect_names(kSix, finished && run.fail < 0);
        }
    }
}

TEST(BatchRenameKill, RandomKillsFromOutsideAreRecovered)
{
    // Every step pauses 15 ms; the parent ends the child 0..260 ms after the
    // run began: before the journal, between any two moves, or after the end.
    std::mt19937 random(24);
    int finished = 0;
    uint32_t rolled_back = 0;
    for (int round = 0; round < 50; ++round) {
        const int delay = static_cast<int>(random() % 261);
        SCOPED_TRACE(testing::Message() << "round " << round << ", kill after " << delay << " ms");
        Folder folder(L"batch_rename_random");
        folder.fill(kSix);
        const DWORD code = run_child(folder.root, -1, round % 3 == 0 ? 9 : -1, 15, delay);
        RenameRecoveryReport report = {};
        batch_rename_recover(nullptr, false, &report);
        EXPECT_EQ(report.unfinished + report.damaged + report.skipped, 0u);
        EXPECT_EQ(folder.journal_count(), 0u);
        rolled_back += report.restored;
        const bool original = folder.names_are(kSix, false);
        const bool renamed = folder.names_are(kSix, true);
        EXPECT_TRUE(original || renamed) << "exit code " << code;
        EXPECT_FALSE(renamed && round % 3 == 0) << "a failed run never renames";
        finished += renamed;
    }
    // Most kills landed inside a run and left a journal to roll back.
    EXPECT_LT(finished, 50);
    EXPECT_GE(rolled_back, 20u);
}

}  // namespace
