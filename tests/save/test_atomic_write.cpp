// Atomic replacement on real files under Wine: every failure point leaves the
// old target byte for byte and no temporary file; successes leave only the
// target; eight threads replacing one target leave one writer's whole
// content; names too long for the long temporary form still save.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "save/atomic_names.h"
#include "save/atomic_write.h"
#include "tests/save/atomic_fault_calls.h"
#include "tests/save/atomic_test_files.h"

namespace {

// Four 64 KiB blocks and a short fifth one: the third read and write lie
// inside the copy, and the last read returns nothing.
const size_t NEW_SIZE = 4 * 65536 + 1234;

// compare clips the range at the end of text, so a text shorter than the prefix never matches.
bool starts_with(const std::wstring& text, const std::wstring& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

TEST(AtomicWrite, EveryFailureKeepsTheOldTargetAndLeavesNoTemporary)
{
    // This per-test flag is reset before each row. Rows without a flag of their own get it, so the
    // save sees 0 unless the plan raises it.
    CancelFlag job_cancel{0};
    struct Row {
        const char* what;
        AtomicFaultPlan plan;
        int replace;
        int creations;  // expected creation tries
    };
    // creations counts tries to create a temporary: 100 when every name exists, 3 when two names
    // exist and the third try fails otherwise, and 1 for every failure after the temporary is
    // made. In the last row there is no fault; replace 0 refuses the existing target after one
    // creation.
    const Row rows[] = {
        {"100 names that all exist", {FAULT_CREATE_EXISTS_ALWAYS, 0, 0, nullptr}, 1, 100},
        {"creation: access denied", {FAULT_CREATE, 1, ERROR_ACCESS_DENIED, nullptr}, 1, 1},
        {"creation: two names exist, then path not found", {FAULT_CREATE, 3, ERROR_PATH_NOT_FOUND, nullptr}, 1, 3},
        {"seek to the start", {FAULT_SEEK, 1, 0, nullptr}, 1, 1},
        {"first read", {FAULT_READ, 1, 0, nullptr}, 1, 1},
        {"third read", {FAULT_READ, 3, 0, nullptr}, 1, 1},
        {"last, empty read", {FAULT_READ, 6, 0, nullptr}, 1, 1},
        {"first write", {FAULT_WRITE, 1, 0, nullptr}, 1, 1},
        {"third write", {FAULT_WRITE, 3, 0, nullptr}, 1, 1},
        {"short second write", {FAULT_SHORT_WRITE, 2, 0, nullptr}, 1, 1},
        {"flush", {FAULT_FLUSH, 1, 0, nullptr}, 1, 1},
        {"job cancelled during the copy", {FAULT_CANCEL_AT_READ, 2, 0, &job_cancel}, 1, 1},
        {"job cancelled after the flush, before the move", {FAULT_CANCEL_AT_FLUSH, 1, 0, &job_cancel}, 1, 1},
        {"process-wide flag raised before the move", {FAULT_CANCEL_AT_FLUSH, 1, 0, &g_cancel}, 1, 1},
        {"move refused", {FAULT_MOVE, 1, ERROR_ACCESS_DENIED, nullptr}, 1, 1},
        {"move refused: disk full", {FAULT_MOVE, 1, ERROR_DISK_FULL, nullptr}, 1, 1},
        {"replace 0 onto an existing target", {FAULT_NONE, 0, 0, nullptr}, 0, 1},
    };
    AtomicTempDir dir(L"atomic-faults");
    const std::wstring target = dir.path + L"bild.png";
    const std::string old_bytes = atomic_pattern(70000, 1);
    const std::string new_bytes = atomic_pattern(NEW_SIZE, 2);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The old content is rewritten before each row, so every row starts from the same target
        // and one row's outcome cannot hide another's.
        ASSERT_TRUE(atomic_write_plain(target, old_bytes));
        job_cancel.store(0);
        // The cancel state is cleared both before and after the save, so the row that raises the
        // process-wide flag does not cancel the rows that follow.
        ui_cancel_clear();
        AtomicFaultRecorder recorder(row.plan);
        IStream* stream = atomic_stream_of(new_bytes);
        ASSERT_NE(stream, nullptr);
        CancelFlag* flag = row.plan.cancel ? row.plan.cancel : &job_cancel;
        // The recorder's call table stands in for the file calls: it injects the planned fault and
        // counts opens, closes, creations and tried names.
        const int result = encode_atomic_write_with(&recorder.calls, stream, target.c_str(), flag, row.replace);
        stream->Release();
        ui_cancel_clear();

        EXPECT_EQ(result, 0);
        // A row whose fault point was never reached would pass without testing that failure.
        EXPECT_TRUE(recorder.fired || row.plan.fault == FAULT_NONE) << "the failure point was never reached";
        bool exists = false;
        EXPECT_TRUE(atomic_read_plain(target, &exists) == old_bytes) << "the old target changed";
        EXPECT_TRUE(exists);
        EXPECT_EQ(recorder.opened, recorder.closed) << "a handle stayed open";
        EXPECT_EQ(recorder.creations, row.creations);
        // Sorting a copy and checking that std::unique removes nothing shows that no name was
        // tried twice.
        std::vector<std::wstring> names = recorder.names;
        std::sort(names.begin(), names.end());
        EXPECT_EQ(std::unique(names.begin(), names.end()), names.end()) << "a name was tried twice";
        // The target is short, so every try uses the long form: the target itself followed by
        // ".velisk-".
        for (const std::wstring& name : recorder.names)
            EXPECT_TRUE(starts_with(name, target + L".velisk-"));
        EXPECT_EQ(atomic_folder_names(dir.path), std::vector<std::wstring>{L"bild.png"}) << "a temporary was left";
    }
}

TEST(AtomicWrite, SavesWholeContentAndLeavesOnlyTheTarget)
{
    struct Row {
        const char* what;
        std::wstring name;
        bool old_exists;
        int replace;
        size_t size;
        bool short_temp;  // the temporary is ".velisk-..." beside the target
    };
    AtomicTempDir dir(L"atomic-saves");
    // With the longest suffix (36 units) a whole path of 223 units gives a
    // temporary of 259, one below MAX_PATH.
    ASSERT_LT(dir.path.size() + 5, 223u);
    // dir.path, plus 223 - size - 4 letters, plus ".png" makes the whole path exactly 223 units.
    // whole224 is one unit longer, which moves it to the short temporary.
    const std::wstring whole223 = std::wstring(223 - dir.path.size() - 4, L'a') + L".png";
    const std::wstring whole224 = std::wstring(224 - dir.path.size() - 4, L'a') + L".png";
    // A name of 240 units exceeds the 219-unit name limit, so the short form is used however short
    // the folder.
    const std::wstring name240 = std::wstring(236, L'b') + L".png";
    const Row rows[] = {
        {"new file, replace 0", L"neu.png", false, 0, NEW_SIZE, false},
        {"over an old file", L"bild.png", true, 1, NEW_SIZE, false},
        {"empty stream", L"leer.png", true, 1, 0, false},
        {"exactly one block", L"block.png", true, 1, 65536, false},
        {"whole path of 223 units keeps the long temporary", whole223, true, 1, NEW_SIZE, false},
        {"whole path of 224 units saves through the short temporary", whole224, true, 1, NEW_SIZE, true},
        {"name of 240 units saves through the short temporary", name240, true, 1, NEW_SIZE, true},
        {"name of 240 units, new file", name240, false, 0, 100, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::wstring target = dir.path + row.name;
        // name240 is used by two rows, so deleting first makes sure the new-file row really starts
        // without a target.
        DeleteFileW(target.c_str());
        if (row.old_exists) {
            ASSERT_TRUE(atomic_write_plain(target, atomic_pattern(5000, 7)));
        }
        const std::string new_bytes = atomic_pattern(row.size, 8);
        AtomicFaultRecorder recorder({FAULT_NONE, 0, 0, nullptr});
        IStream* stream = atomic_stream_of(new_bytes);
        ASSERT_NE(stream, nullptr);
        CancelFlag cancel{0};
        // 1 means the save succeeded. replace 0 succeeds here because no target exists in those
        // rows.
        EXPECT_EQ(encode_atomic_write_with(&recorder.calls, stream, target.c_str(), &cancel, row.replace), 1);
        stream->Release();
        bool exists = false;
        EXPECT_TRUE(atomic_read_plain(target, &exists) == new_bytes);
        EXPECT_TRUE(exists);
        // A successful save opens and closes exactly one temporary handle and tries a single name.
        EXPECT_EQ(recorder.opened, 1);
        EXPECT_EQ(recorder.closed, 1);
        ASSERT_EQ(recorder.names.size(), 1u);
        // Whether the recorded name starts in the folder or after the whole target shows which
        // form was taken.
        EXPECT_TRUE(starts_with(recorder.names[0], row.short_temp ? dir.path + L".velisk-" : target + L".velisk-"));
        EXPECT_EQ(atomic_folder_names(dir.path), std::vector<std::wstring>{row.name});
        DeleteFileW(target.c_str());
    }
}

// The product's own file calls: a name too long for the long temporary, and
// a folder so deep that even the short temporary passes MAX_PATH (the file
// calls then get the "\\?\" form).
TEST(AtomicWrite, ProductCallsSaveLongNamesAndDeepFolders)
{
    struct Row {
        const char* what;
        size_t folder_at_least;  // subfolders of 60 units are added up to this length
        std::wstring name;
    };
    const Row rows[] = {
        {"name of 240 units", 0, std::wstring(236, L'c') + L".jpg"},
        {"folder past MAX_PATH", 280, L"bild.png"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        AtomicTempDir dir(L"atomic-product");
        std::wstring folder = dir.path;
        // Each level adds 60 letters and a backslash (61 units) until the folder reaches
        // folder_at_least. The directories are created in the "\\?\" form because the folder
        // passes MAX_PATH. The first row asks for 0 and adds no level.
        while (folder.size() < row.folder_at_least) {
            folder += std::wstring(60, L'd') + L"\\";
            ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + folder).c_str(), nullptr));
        }
        const std::wstring target = folder + row.name;
        ASSERT_TRUE(atomic_write_plain(L"\\\\?\\" + target, "old"));
        const std::string new_bytes = atomic_pattern(100000, 3);
        IStream* stream = atomic_stream_of(new_bytes);
        ASSERT_NE(stream, nullptr);
        // The production save gets the plain path and no cancel flag, while the test's own helpers
        // use the prefixed form.
        EXPECT_EQ(encode_atomic_write(stream, target.c_str(), nullptr, 1), 1);
        stream->Release();
        bool exists = false;
        EXPECT_TRUE(atomic_read_plain(L"\\\\?\\" + target, &exists) == new_bytes);
        EXPECT_EQ(atomic_folder_names(L"\\\\?\\" + folder), std::vector<std::wstring>{row.name});
        DeleteFileW((L"\\\\?\\" + target).c_str());
        // Levels are removed deepest first, 61 units at a time, until only the test's folder is
        // left.
        while (folder.size() > dir.path.size()) {
            RemoveDirectoryW((L"\\\\?\\" + folder).c_str());
            folder.resize(folder.size() - 61);
        }
    }
}

TEST(AtomicWrite, TooLongTargetFailsBeforeCreatingAnything)
{
    AtomicFaultRecorder recorder({FAULT_NONE, 0, 0, nullptr});
    IStream* stream = atomic_stream_of("x");
    ASSERT_NE(stream, nullptr);
    const std::wstring target = L"C:\\" + std::wstring(32648, L'a');  // 32,651 units
    // This is one unit past the 32650-unit limit, so the save returns 0 before the recorder sees
    // any creation.
    EXPECT_EQ(encode_atomic_write_with(&recorder.calls, stream, target.c_str(), nullptr, 1), 0);
    stream->Release();
    EXPECT_EQ(recorder.creations, 0);
}

TEST(AtomicWrite, EightThreadsReplacingOneTarget)
{
    AtomicTempDir dir(L"atomic-threads");
    const std::wstring target = dir.path + L"ziel.png";
    enum { WRITERS = 8, ROUNDS = 4 };
    std::vector<std::string> contents;
    for (unsigned i = 0; i < WRITERS; ++i)
        contents.push_back(atomic_pattern(3 * 65536 + 1000 * i, 100 + i));
    for (int round = 0; round < ROUNDS; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(atomic_write_plain(target, "old"));
        // The event is manual-reset and starts unset, so one SetEvent releases every waiting
        // thread at once and the saves overlap.
        HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        ASSERT_NE(go, nullptr);
        int results[WRITERS] = {};
        std::vector<std::thread> threads;
        for (unsigned i = 0; i < WRITERS; ++i) {
            threads.emplace_back([&, i] {
                // The stream is built before the wait so that only the saves race. A null stream
                // yields -1, which fails the result check.
                IStream* stream = atomic_stream_of(contents[i]);
                WaitForSingleObject(go, INFINITE);
                results[i] = stream ? encode_atomic_write(stream, target.c_str(), nullptr, 1) : -1;
                if (stream)
                    stream->Release();
            });
        }
        SetEvent(go);
        for (std::thread& thread : threads)
            thread.join();
        CloseHandle(go);
        int saved = 0;
        for (int result : results) {
            EXPECT_TRUE(result == 0 || result == 1);
            saved += result == 1;
        }
        // At least one writer must win. The others may return 0 without failing the test.
        EXPECT_GE(saved, 1);
        bool exists = false;
        const std::string now = atomic_read_plain(target, &exists);
        ASSERT_TRUE(exists);
        int matches = -1;
        for (unsigned i = 0; i < WRITERS; ++i)
            if (now == contents[i])
                matches = static_cast<int>(i);
        EXPECT_NE(matches, -1) << "the target holds no writer's whole content (" << now.size() << " bytes)";
        // The surviving content must come from a writer that reported success.
        EXPECT_TRUE(matches < 0 || results[matches] == 1) << "the content of a failed writer arrived";
        // No temporary may remain, whether its writer won or lost.
        EXPECT_EQ(atomic_folder_names(dir.path), std::vector<std::wstring>{L"ziel.png"});
    }
}

TEST(AtomicTempBeside, CreatesInTheTargetsFolder)
{
    AtomicTempDir dir(L"atomic-beside");
    ASSERT_TRUE(CreateDirectoryW((dir.path + L"sub").c_str(), nullptr));
    // The folder given with slashes: the temporary lands in sub, not beside it.
    std::wstring slashed = dir.path + L"sub/bild.png";
    std::vector<wchar_t> name(FILE_PATH_CAPACITY);
    HANDLE file = encode_create_temp_beside(slashed.c_str(), name.data());
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(file, "abc", 3, &written, nullptr));
    EXPECT_EQ(written, 3u);
    // No sharing: nobody else opens it while we write.
    HANDLE other = CreateFileW(name.data(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
    // Even when asking to share everything, a second open fails while the handle is held, so the
    // temporary was opened without sharing.
    EXPECT_EQ(other, INVALID_HANDLE_VALUE);
    if (other != INVALID_HANDLE_VALUE)
        CloseHandle(other);
    CloseHandle(file);
    // The returned name keeps the slash as given, and the file lands in sub.
    EXPECT_TRUE(starts_with(name.data(), dir.path + L"sub/.velisk-"));
    const std::vector<std::wstring> in_sub = atomic_folder_names(dir.path + L"sub\\");
    ASSERT_EQ(in_sub.size(), 1u);
    EXPECT_TRUE(starts_with(in_sub[0], L".velisk-"));
    EXPECT_EQ(atomic_folder_names(dir.path), std::vector<std::wstring>{L"sub"});
    // Closing the handle does not remove the temporary, so the test deletes it.
    EXPECT_TRUE(DeleteFileW(name.data()));
}

TEST(AtomicTempBeside, Failures)
{
    struct Row {
        const char* what;
        AtomicFaultPlan plan;
        size_t folder_length;  // with its separator; 0: the test's folder
        int creations;
    };
    // The beside helper gives up after 32 existing names. A folder part of 32501 units, one past
    // its limit, is refused before any creation is tried.
    const Row rows[] = {
        {"32 names that all exist", {FAULT_CREATE_EXISTS_ALWAYS, 0, 0, nullptr}, 0, 32},
        {"access denied", {FAULT_CREATE, 1, ERROR_ACCESS_DENIED, nullptr}, 0, 1},
        {"folder part of 32501 units", {FAULT_NONE, 0, 0, nullptr}, 32501, 0},
    };
    AtomicTempDir dir(L"atomic-beside-fail");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The non-zero row builds a folder part of exactly folder_length units under "C:\",
        // outside the test folder. Since it expects no creation, nothing is made there.
        const std::wstring target = row.folder_length ? L"C:\\" + std::wstring(row.folder_length - 4, L'f') + L"\\a.png"
                                                      : dir.path + L"a.png";
        AtomicFaultRecorder recorder(row.plan);
        std::vector<wchar_t> name(FILE_PATH_CAPACITY);
        EXPECT_EQ(encode_create_temp_beside_with(&recorder.calls, target.c_str(), name.data()), INVALID_HANDLE_VALUE);
        EXPECT_EQ(recorder.creations, row.creations);
        EXPECT_EQ(recorder.opened, 0);
        // No row opens a handle, and the test folder stays empty throughout.
        EXPECT_TRUE(atomic_folder_names(dir.path).empty());
    }
}

}  // namespace
