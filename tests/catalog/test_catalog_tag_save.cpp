// Tags saved into real files: the catalog first with its rollback, the
// refusals (file unchanged, references restored, no temporary file), a stop
// or a kill at each point of the rewrite (the photo is the old or the new
// bytes, never missing), the short temporary name of long file names; and
// the tag editor itself: chips with counts and colours, a click for all,
// closing during a slow save, the editor of a second owner.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "catalog/catalog.h"
#include "catalog/catalog_scan.h"
#include "catalog/catalog_tag_editor.h"
#include "catalog/catalog_tag_save.h"
#include "catalog/catalog_tags_dialog.h"
#include "core/settings.h"
#include "core/settings_portable.h"
#include "core/ui_modal.h"
#include "resources/resource_ids.h"
#include "tests/catalog/catalog_tag_test_support.h"
#include "tests/support/gui_driver.h"
#include "tests/support/test_paths.h"

namespace {

using Words = std::vector<std::string>;

// Builds the test photo: start marker, a JFIF APP0 segment, the caller's segments, the padded test
// scan and the end marker. Every case passes its XMP or refused segments as before_scan, so all
// photos share the same scan and the same end.
Bytes photo(const Bytes& before_scan)
{
    Bytes scan = test_scan();
    scan.insert(scan.end(), 70000, 0x22);  // more than two copy blocks
    return concat({Bytes{0xFF, 0xD8}, jpeg_segment(0xE0, ascii("JFIF")), before_scan, scan, Bytes{0xFF, 0xD9}});
}

// Reads the file back as Bytes, so it can be compared directly with what photo() built or handed
// to xmp_keywords.
Bytes read_all(const std::wstring& path)
{
    const std::string s = test_read_file(path);
    return Bytes(s.begin(), s.end());
}

// Writes the whole buffer in binary mode. A failed open or a short write fails the test through a
// fatal assertion, but that assertion only returns from this helper: the calling test goes on.
void write_all(const std::wstring& path, const Bytes& bytes)
{
    FILE* f = _wfopen(path.c_str(), L"wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    fclose(f);
}

// Lists the entries of dir, leaving out "." and "..". dir must end with a backslash because "*" is
// appended directly. A missing folder gives an empty list. The order is whatever FindNextFileW
// returns, so callers that compare more than one name sort first.
std::vector<std::wstring> folder_names(const std::wstring& dir)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((dir + L"*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do {
        if (wcscmp(data.cFileName, L".") && wcscmp(data.cFileName, L".."))
            names.push_back(data.cFileName);
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return names;
}

// The stored path's entry holds exactly this reference value.
bool entry_has(const std::wstring& path, uint32_t reference)
{
    wchar_t stored[FILE_PATH_CAPACITY];
    // A path that cannot be turned into its stored form counts as not having the reference.
    if (!settings_path_to_stored(stored, path.c_str()))
        return false;
    AcquireSRWLockShared(&g_catalog_lock);
    const int32_t entry = catalog_find_entry(&g_catalog, stored, false);
    // A negative index means there is no entry. The reference may carry the CATALOG_REMOVED bit,
    // and the match is exact: rot and rot | CATALOG_REMOVED are different values, which lets tests
    // tell a carried tag from its removal mark.
    const bool has = entry >= 0 && catalog_entry_has_tag(&g_catalog, static_cast<uint32_t>(entry), reference);
    ReleaseSRWLockShared(&g_catalog_lock);
    return has;
}

// What the seam does at each point.
struct PointScript {
    int fail_at = -1;               // at_point answers FALSE here
    int sleep_at = -1;              // and sleeps here
    DWORD sleep_ms = 0;
    int replace_at = -1;            // another program saves the photo (a rename over it) here
    std::wstring target, replacement;
    int kill_at = -1;               // the process ends here
    // Each point passed to at_point, in the order they came. Tests check its last element to prove
    // nothing ran past a stop.
    std::vector<int> seen;
    // The replace: 0 is the system's ReplaceFileW; an error fails it with
    // the target left alone, or first deleted (ReplaceFileW without a
    // backup after it removed the target: error 1176).
    DWORD replace_error = 0;
    bool replace_drops_target = false;
    std::wstring replace_saved_by_other;  // or another program saved the target over it just before
    DWORD move_error = 0;           // the move fails with this error
    // Counts every call, including the failing ones, so the refusal test can prove neither file
    // operation was tried.
    int replaces = 0, moves = 0;
    std::wstring replaced, replacement_name;
    // A copy of seen taken when the replace is called, showing which point came last before it.
    std::vector<int> seen_at_replace;
};

// The checks run in a fixed order: kill, sleep, replace, then the answer. A kill point therefore
// never sleeps or replaces. The rename by another program happens before the writer gets TRUE
// back, so the writer already meets the changed photo when it continues past this point.
BOOL at_point(void* context, int point)
{
    auto* s = static_cast<PointScript*>(context);
    s->seen.push_back(point);
    // Exit code 7 marks an end at a point. The child test ends with 9 if the write returns without
    // reaching its kill point.
    if (point == s->kill_at)
        TerminateProcess(GetCurrentProcess(), 7);
    if (point == s->sleep_at)
        Sleep(s->sleep_ms);
    if (point == s->replace_at)
        MoveFileExW(s->replacement.c_str(), s->target.c_str(), MOVEFILE_REPLACE_EXISTING);
    // FALSE asks the writer to stop. The stop test expects it to give up with ERROR_CANCELLED.
    return point == s->fail_at ? FALSE : TRUE;
}

// Plain pass-throughs for tests that only watch the points. The replace takes no backup name and
// no flags.
BOOL move_file(void*, const wchar_t* from, const wchar_t* to, DWORD flags) { return MoveFileExW(from, to, flags); }
BOOL replace_file(void*, const wchar_t* target, const wchar_t* replacement)
{
    return ReplaceFileW(target, replacement, nullptr, 0, nullptr, nullptr);
}

// Counts the call before failing. The scripted error is reported through SetLastError, as
// MoveFileExW itself reports errors.
BOOL scripted_move(void* context, const wchar_t* from, const wchar_t* to, DWORD flags)
{
    auto* s = static_cast<PointScript*>(context);
    ++s->moves;
    if (s->move_error) {
        SetLastError(s->move_error);
        return FALSE;
    }
    return MoveFileExW(from, to, flags);
}

// Records the target, the temporary name and the points seen so far. Without a scripted error it
// really replaces. With an error it may first delete the target (the 1176 case) and then rename
// another program's file over it, in that order, before failing.
BOOL scripted_replace(void* context, const wchar_t* target, const wchar_t* replacement)
{
    auto* s = static_cast<PointScript*>(context);
    ++s->replaces;
    s->replaced = target;
    s->replacement_name = replacement;
    s->seen_at_replace = s->seen;
    if (!s->replace_error)
        return ReplaceFileW(target, replacement, nullptr, 0, nullptr, nullptr);
    if (s->replace_drops_target)
        DeleteFileW(target);
    if (!s->replace_saved_by_other.empty())
        MoveFileExW(s->replace_saved_by_other.c_str(), target, MOVEFILE_REPLACE_EXISTING);
    SetLastError(s->replace_error);
    return FALSE;
}

// count_box is installed as the modal hook in SetUp. It counts every message box, keeps the last
// one as caption|text and answers IDOK, so no box ever waits for a user. Both values are reset for
// each test.
int g_boxes;
std::wstring g_last_box;
int count_box(void*, const wchar_t* caption, const wchar_t* text, UINT)
{
    ++g_boxes;
    g_last_box = std::wstring(caption) + L"|" + text;
    return IDOK;
}

class CatalogTagSave : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test gets its own folder. An empty Velisk.ini beside a would-be Velisk.exe there
        // makes settings_portable_decide choose portable mode, which the assertion checks, so the
        // settings and the catalog stay inside this folder.
        dir_ = test_temp_dir(L"catalog_tag_save");
        write_all(dir_ + L"Velisk.ini", {});
        settings_portable_decide((dir_ + L"Velisk.exe").c_str(), &state_);
        ASSERT_EQ(state_.portable, 1);
        settings_portable_use_for_test(&state_);
        photos_ = dir_ + L"photos\\";
        ASSERT_TRUE(CreateDirectoryW(photos_.c_str(), nullptr));
        g_boxes = 0;
        g_last_box.clear();
        // Installed before catalog_open, so a box raised while opening is counted as well.
        ui_modal_set_hook(&count_box, nullptr);
        ASSERT_EQ(catalog_open(), 1);
    }
    void TearDown() override
    {
        // File-call overrides are dropped before the catalog shuts down, then the hooks, then the
        // portable state.
        catalog_tag_use_file_calls_for_test(nullptr);
        catalog_shutdown();
        ui_modal_set_hook(nullptr, nullptr);
        settings_portable_use_for_test(nullptr);
        // Read-only or hidden photos left by a test would block removing the tree, so their
        // attributes are cleared first.
        for (const std::wstring& name : folder_names(photos_))
            SetFileAttributesW((photos_ + name).c_str(), FILE_ATTRIBUTE_NORMAL);
        test_remove_tree(dir_);
    }
    // Finds the tag, creating it where it is missing, which is why the lock is exclusive. The
    // lookup ignores case ("Rot" saved, "rot" found) but keeps blanks (" Urlaub " stays apart from
    // "Urlaub").
    uint32_t tag(const wchar_t* name)
    {
        AcquireSRWLockExclusive(&g_catalog_lock);
        const int32_t index = catalog_find_tag(&g_catalog, name, CATALOG_KIND_TAG, true);
        ReleaseSRWLockExclusive(&g_catalog_lock);
        EXPECT_GE(index, 0);
        return static_cast<uint32_t>(index);
    }
    // Runs the save thread's procedure here for the paths.
    void save(TagSaveJob* job, const std::vector<std::wstring>& paths, const wchar_t* name, bool add,
              const CatalogTagFileCalls* calls = nullptr)
    {
        // The job holds raw pointers into the caller's strings. They stay valid because the save
        // runs to its end before this method returns.
        pointers_.clear();
        for (const std::wstring& p : paths)
            pointers_.push_back(p.c_str());
        *job = TagSaveJob{};
        job->paths = pointers_.data();
        job->count = static_cast<uint32_t>(paths.size());
        job->tag = tag(name);
        job->add = add ? 1 : 0;
        wcsncpy(job->name, name, 255);
        job->calls = calls;
        catalog_tag_job_reset(job);
        // Runs the thread procedure on this thread, so every counter is final when it returns.
        catalog_tag_save_thread(job);
    }
    std::wstring dir_, photos_;
    PortableState state_{};
    std::vector<const wchar_t*> pointers_;
};

TEST_F(CatalogTagSave, JpegsGetTheKeywordOtherFilesOnlyTheCatalog)
{
    // The upper-case .JPEG extension still counts as a JPEG. The png file is not a real image and
    // is only meant to land in the catalog.
    const std::wstring a = photos_ + L"a.jpg", b = photos_ + L"B.JPEG", png = photos_ + L"c.png";
    write_all(a, photo({}));
    write_all(b, photo(xmp_app1(xmp_packet({"Alt", "rot"}))));
    write_all(png, ascii("not really a png"));
    TagSaveJob job;
    save(&job, {a, b, png}, L"Rot", true);
    // a.jpg is written. B.JPEG already carries "rot", which matches "Rot" regardless of case, so
    // it is counted as already saved and keeps its own spelling. The png is catalog only. done
    // counts all three.
    EXPECT_EQ(job.saved, 1u);
    EXPECT_EQ(job.already, 1u);
    EXPECT_EQ(job.catalog_only, 1u);
    EXPECT_EQ(job.errors, 0u);
    EXPECT_EQ(job.done, 3);
    EXPECT_EQ(job.catalog_changed, 1);
    EXPECT_EQ(xmp_keywords(read_all(a)), Words({"Rot"}));
    EXPECT_EQ(xmp_keywords(read_all(b)), Words({"Alt", "rot"}));
    const uint32_t rot = tag(L"rot");
    for (const std::wstring& p : {a, b, png})
        EXPECT_TRUE(entry_has(p, rot));
    // Exactly the three photos remain: no temporary file was left beside them.
    EXPECT_EQ(folder_names(photos_).size(), 3u);
    // The catalog was saved: a new start reads the same.
    catalog_shutdown();
    ASSERT_EQ(catalog_open(), 1);
    EXPECT_TRUE(entry_has(a, rot));
    // Removing leaves the removal mark and takes the keyword out.
    save(&job, {a, b}, L"ROT", false);
    EXPECT_EQ(job.saved, 2u);
    EXPECT_TRUE(xmp_keywords(read_all(a)).empty());
    EXPECT_EQ(xmp_keywords(read_all(b)), Words({"Alt"}));
    EXPECT_TRUE(entry_has(a, rot | CATALOG_REMOVED));
}

TEST_F(CatalogTagSave, RefusedFilesKeepBytesAndReferencesAndLeaveNoTemporaryFile)
{
    // An APP1 segment with the extended-XMP signature and 40 bytes of filler. The writer must
    // refuse it.
    Bytes extended = ascii("http://ns.adobe.com/xmp/extension/");
    extended.insert(extended.end(), 40, 'A');
    Bytes no_end = photo({});
    // Cutting the last two bytes drops the end marker.
    no_end.resize(no_end.size() - 2);
    // One photo per reason to refuse. Each case names the error the job must report first, and how
    // the file is prepared beyond its bytes.
    const struct {
        const wchar_t* name;
        Bytes bytes;
        DWORD error;
        int how;  // 0 plain, 1 read-only, 2 hard link, 3 changed meanwhile
    } cases[] = {
        {L"readonly.jpg", photo({}), ERROR_ACCESS_DENIED, 1},
        {L"linked.jpg", photo({}), ERROR_NOT_SUPPORTED, 2},
        {L"extended.jpg", photo(concat({xmp_app1(xmp_packet({"a"})), jpeg_segment(0xE1, extended)})),
         ERROR_INVALID_DATA, 0},
        {L"mpo.jpg", photo(jpeg_segment(0xE2, Bytes{'M', 'P', 'F', 0, 'I', 'I', 0x2A, 0})), ERROR_INVALID_DATA, 0},
        {L"signed.jpg", photo(jpeg_segment(0xEB, Bytes{'J', 'P', 0, 0, 0, 0, 0, 1})), ERROR_INVALID_DATA, 0},
        {L"two.jpg", photo(concat({xmp_app1(xmp_packet({"a"})), xmp_app1(xmp_packet({"b"}))})), ERROR_INVALID_DATA, 0},
        {L"cut.jpg", no_end, ERROR_INVALID_DATA, 0},
        {L"changed.jpg", photo({}), ERROR_FILE_INVALID, 3},
    };
    // Created once. Each case reuses it on a fresh photo.
    const uint32_t blau = tag(L"Blau");
    for (const auto& c : cases) {
        const std::wstring path = photos_ + c.name;
        write_all(path, c.bytes);
        // The entry held the tag's removal mark before: it must come back.
        wchar_t stored[FILE_PATH_CAPACITY];
        ASSERT_TRUE(settings_path_to_stored(stored, path.c_str()));
        AcquireSRWLockExclusive(&g_catalog_lock);
        // Passing false sets the tag's removal mark on a new entry. After a refusal the entry must
        // still hold exactly that mark.
        catalog_set_tag(&g_catalog, static_cast<uint32_t>(catalog_find_entry(&g_catalog, stored, true)), blau, false);
        ReleaseSRWLockExclusive(&g_catalog_lock);
        // The link name is built for every case, so the cleanup below can try to delete it even
        // where no link was made.
        std::wstring link = photos_ + L"link-" + c.name;
        if (c.how == 1)
            SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY);
        if (c.how == 2) {
            ASSERT_TRUE(CreateHardLinkW(link.c_str(), path.c_str(), nullptr));
        }
        PointScript script;
        const Bytes newer = photo(jpeg_segment(0xFE, ascii("saved by another program")));
        // Another program renames its file over the photo right after the new bytes are flushed.
        // The writer must notice the change, report ERROR_FILE_INVALID and leave the other
        // program's bytes in place.
        if (c.how == 3) {
            script.replace_at = CATALOG_TAG_AT_FLUSHED;
            script.target = path;
            script.replacement = photos_ + L"other-program.tmp";
            write_all(script.replacement, newer);
        }
        const CatalogTagFileCalls calls = {&script, &at_point, &scripted_move, &scripted_replace};
        TagSaveJob job;
        save(&job, {path}, L"Blau", true, &calls);
        EXPECT_EQ(job.errors, 1u) << c.name;
        EXPECT_EQ(job.first_error, c.error) << c.name;
        EXPECT_EQ(std::wstring(job.first_error_path), path) << c.name;
        EXPECT_EQ(job.catalog_changed, 0) << c.name;
        EXPECT_TRUE(entry_has(path, blau | CATALOG_REMOVED)) << c.name;
        EXPECT_FALSE(entry_has(path, blau)) << c.name;
        EXPECT_EQ(read_all(path), c.how == 3 ? newer : c.bytes) << c.name;
        // All refusals happen before either file operation, so no replace or move was ever called.
        EXPECT_EQ(script.replaces + script.moves, 0) << c.name;
        // Only the photo remains, plus its hard link in that case: no temporary file, and the
        // other program's file has gone into the photo.
        std::vector<std::wstring> expected = {c.name};
        if (c.how == 2)
            expected.push_back(link.substr(photos_.size()));
        std::vector<std::wstring> names = folder_names(photos_);
        std::sort(names.begin(), names.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(names, expected) << c.name;
        // Read-only must be cleared before DeleteFileW, so each case starts in an empty folder.
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(path.c_str());
        DeleteFileW(link.c_str());
    }
}

TEST_F(CatalogTagSave, AStopAtAnyPointKeepsTheOldPhotoAndNoTemporaryFile)
{
    const std::wstring path = photos_ + L"p.jpg";
    const Bytes old_bytes = photo(xmp_app1(xmp_packet({"Alt"})));
    // At each point the writer is told to stop once, starting again from the old bytes.
    for (int point = 0; point < CATALOG_TAG_POINT_COUNT; ++point) {
        write_all(path, old_bytes);
        PointScript script;
        script.fail_at = point;
        const CatalogTagFileCalls calls = {&script, &at_point, &scripted_move, &scripted_replace};
        DWORD error = 0;
        // The keyword is passed with its length: 3 here, 4 for "Lang" later.
        const int result = catalog_tag_write_jpeg(path.c_str(), "Neu", 3, 1, &calls, &error);
        if (point == CATALOG_TAG_AT_AFTER_MOVE) {
            // The new file is in place; nothing to stop any more.
            EXPECT_EQ(result, 1);
            EXPECT_EQ(xmp_keywords(read_all(path)), Words({"Alt", "Neu"}));
        } else {
            EXPECT_EQ(result, 0) << point;
            EXPECT_EQ(error, static_cast<DWORD>(ERROR_CANCELLED)) << point;
            EXPECT_EQ(read_all(path), old_bytes) << point;
        }
        // Every stop, including the one after the move, leaves no temporary file behind.
        EXPECT_EQ(folder_names(photos_), std::vector<std::wstring>({L"p.jpg"})) << point;
        // The stop point is the last one seen: the writer calls no further point after a FALSE.
        EXPECT_EQ(script.seen.back(), point);
    }
}

TEST_F(CatalogTagSave, TheCheckedPhotoIsReplacedInPlaceAndMovedOnlyWhereReplacingCannotBeUsed)
{
    // ReplaceFileW keeps what a move drops (alternate data streams such as
    // the internet zone mark, an explicit access list); where it cannot be
    // used the move does the work, and the old photo is never lost.
    const std::wstring path = photos_ + L"r.jpg";
    const Bytes old_bytes = photo(xmp_app1(xmp_packet({"Alt"})));
    const Bytes newer = photo(jpeg_segment(0xFE, ascii("saved by another program")));
    // Each case scripts the replace's error, what happens to the target and the move's error. It
    // then gives the expected result (1 written, 0 not), the number of moves, the reported error
    // and what is left under the photo's name.
    const struct {
        DWORD replace_error;
        int target;  // 0 left alone, 1 dropped by the replace, 2 saved by another program meanwhile
        DWORD move_error;
        int result;
        int moves;
        DWORD error;
        const char* left;  // "new", "old", "other", or "temporary": the new photo only under the temporary name
    } cases[] = {
        {0, 0, 0, 1, 0, 0, "new"},
        // Replacing cannot be used here; both names are as they were.
        {ERROR_UNABLE_TO_REMOVE_REPLACED, 0, 0, 1, 1, 0, "new"},
        {ERROR_ACCESS_DENIED, 0, 0, 1, 1, 0, "new"},
        {ERROR_NOT_SUPPORTED, 0, 0, 1, 1, 0, "new"},
        {ERROR_INVALID_FUNCTION, 0, 0, 1, 1, 0, "new"},
        {ERROR_INVALID_PARAMETER, 0, 0, 1, 1, 0, "new"},
        {ERROR_UNABLE_TO_REMOVE_REPLACED, 0, ERROR_SHARING_VIOLATION, 0, 1, ERROR_SHARING_VIOLATION, "old"},
        // The photo changed since the check: the move is not tried either.
        {ERROR_ACCESS_DENIED, 2, 0, 0, 0, ERROR_FILE_INVALID, "other"},
        // Another program holds the photo: nothing else is tried.
        {ERROR_SHARING_VIOLATION, 0, 0, 0, 0, ERROR_SHARING_VIOLATION, "old"},
        {ERROR_DISK_FULL, 0, 0, 0, 0, ERROR_DISK_FULL, "old"},
        // The old photo went and the new one did not come: it is moved in,
        // and where even that fails it stays under its temporary name.
        {ERROR_UNABLE_TO_MOVE_REPLACEMENT, 1, 0, 1, 1, 0, "new"},
        {ERROR_UNABLE_TO_MOVE_REPLACEMENT, 1, ERROR_ACCESS_DENIED, 0, 1, ERROR_ACCESS_DENIED, "temporary"},
    };
    for (const auto& c : cases) {
        // Labels each case by its two scripted errors, so a failure names the case.
        const std::string label = std::to_string(c.replace_error) + "/" + std::to_string(c.move_error);
        write_all(path, old_bytes);
        PointScript script;
        script.replace_error = c.replace_error;
        script.replace_drops_target = c.target == 1;
        if (c.target == 2) {
            script.replace_saved_by_other = photos_ + L"other-program.tmp";
            write_all(script.replace_saved_by_other, newer);
        }
        script.move_error = c.move_error;
        const CatalogTagFileCalls calls = {&script, &at_point, &scripted_move, &scripted_replace};
        DWORD error = 0;
        const int result = catalog_tag_write_jpeg(path.c_str(), "Neu", 3, 1, &calls, &error);
        EXPECT_EQ(result, c.result) << label;
        EXPECT_EQ(error, c.error) << label;
        // Always tried first, and only after the identity check passed.
        EXPECT_EQ(script.replaces, 1) << label;
        EXPECT_EQ(script.replaced, path) << label;
        // The temporary file sits beside the photo: its name starts with the photo's whole path
        // followed by ".vl-tags-".
        EXPECT_EQ(script.replacement_name.rfind(path + L".vl-tags-", 0), 0u) << label;
        ASSERT_FALSE(script.seen_at_replace.empty()) << label;
        // The last point before the replace is BEFORE_MOVE, so the identity check has already run.
        EXPECT_EQ(script.seen_at_replace.back(), CATALOG_TAG_AT_BEFORE_MOVE) << label;
        EXPECT_EQ(script.moves, c.moves) << label;
        const std::vector<std::wstring> names = folder_names(photos_);
        const std::string left = c.left;
        // Only the temporary file remains, with the new keywords. It is removed by hand and the
        // photo checks are skipped, since the photo's name is gone.
        if (left == "temporary") {
            ASSERT_EQ(names.size(), 1u) << label;
            EXPECT_EQ(photos_ + names[0], script.replacement_name) << label;
            EXPECT_EQ(xmp_keywords(read_all(photos_ + names[0])), Words({"Alt", "Neu"})) << label;
            DeleteFileW((photos_ + names[0]).c_str());
            continue;
        }
        EXPECT_EQ(names, std::vector<std::wstring>({L"r.jpg"})) << label;
        if (left == "old" || left == "other")
            EXPECT_EQ(read_all(path), left == "old" ? old_bytes : newer) << label;
        else
            EXPECT_EQ(xmp_keywords(read_all(path)), Words({"Alt", "Neu"})) << label;
    }
}

// Run by KilledAtEachPoint in a child process of this program (no fixture:
// the child touches nothing but the parent's photo).
TEST(CatalogTagSaveChild, RewriteEndsAtAPoint)
{
    wchar_t file[1024], point[16];
    // Both variables come from the parent through the inherited environment. A normal test run has
    // neither, so this test skips.
    if (!GetEnvironmentVariableW(L"VELISK_TAG_KILL_FILE", file, 1024) ||
        !GetEnvironmentVariableW(L"VELISK_TAG_KILL_POINT", point, 16))
        GTEST_SKIP() << "only as the child of KilledAtEachPointLeavesTheOldOrTheNewPhoto";
    PointScript script;
    // Only kill_at is scripted: at that point at_point ends this process with code 7.
    script.kill_at = _wtoi(point);
    const CatalogTagFileCalls calls = {&script, &at_point, &scripted_move, &scripted_replace};
    DWORD error = 0;
    catalog_tag_write_jpeg(file, "Neu", 3, 1, &calls, &error);
    // Reached only if the write returns without meeting the kill point. Exit code 9 then fails the
    // parent's check for 7.
    TerminateProcess(GetCurrentProcess(), 9);
}

TEST_F(CatalogTagSave, KilledAtEachPointLeavesTheOldOrTheNewPhoto)
{
    const std::wstring path = photos_ + L"k.jpg";
    const Bytes old_bytes = photo(xmp_app1(xmp_packet({"Alt"})));
    wchar_t self[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    for (int point = 0; point < CATALOG_TAG_POINT_COUNT; ++point) {
        write_all(path, old_bytes);
        SetEnvironmentVariableW(L"VELISK_TAG_KILL_FILE", path.c_str());
        SetEnvironmentVariableW(L"VELISK_TAG_KILL_POINT", std::to_wstring(point).c_str());
        // Starts this same test program, with the filter selecting only the child test. The
        // program path is quoted because it may contain blanks.
        std::wstring command = std::wstring(L"\"") + self + L"\" --gtest_filter=CatalogTagSaveChild.RewriteEndsAtAPoint";
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION child = {};
        // No handles are inherited and no window is shown. The null environment hands the two
        // variables set above to the child.
        ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                                   nullptr, &startup, &child));
        // A child that does not end within 60 seconds fails the test instead of hanging it.
        ASSERT_EQ(WaitForSingleObject(child.hProcess, 60000), WAIT_OBJECT_0);
        DWORD code = 0;
        GetExitCodeProcess(child.hProcess, &code);
        CloseHandle(child.hThread);
        CloseHandle(child.hProcess);
        EXPECT_EQ(code, 7u) << point;  // it ended at the point, not elsewhere
        const Bytes now = read_all(path);
        // New means the added keyword and every piece outside the XMP unchanged from the old
        // photo.
        const bool is_new = xmp_keywords(now) == Words({"Alt", "Neu"}) &&
                            pieces_without_xmp(now) == pieces_without_xmp(old_bytes);
        // Whatever the point, the photo is whole: either the old bytes or the complete new ones,
        // never missing or mixed.
        EXPECT_TRUE(now == old_bytes || is_new) << point;
        // Only a kill after the move leaves the new photo. At every earlier point the old one
        // stays.
        EXPECT_EQ(is_new, point == CATALOG_TAG_AT_AFTER_MOVE) << point;
        // A temporary file of the killed run may stay; clear it for the next.
        for (const std::wstring& name : folder_names(photos_)) {
            if (name != L"k.jpg")
                DeleteFileW((photos_ + name).c_str());
        }
    }
    // Cleared so a later run of the child test in this process skips again.
    SetEnvironmentVariableW(L"VELISK_TAG_KILL_FILE", nullptr);
    SetEnvironmentVariableW(L"VELISK_TAG_KILL_POINT", nullptr);
}

TEST_F(CatalogTagSave, LongNamesAndLongPathsTakeTheShortTemporaryNameAndAttributesStay)
{
    // A long name, and a short name whose whole path is long: either way the
    // photo's own name plus the suffix would reach MAX_PATH, which Windows
    // refuses (Wine does not), so the short name beside it is taken.
    const size_t deep = 235 - photos_.size() - 6;
    // Also catches a photos_ longer than 229 characters, where the unsigned subtraction would wrap
    // to a huge value.
    ASSERT_LT(deep, 255u);
    const struct {
        std::wstring folder, name;
    } cases[] = {{photos_, std::wstring(230, L'x') + L".jpg"}, {photos_ + std::wstring(deep, L'd') + L"\\", L"p.jpg"}};
    for (const auto& c : cases) {
        // The first case's folder already exists. The call then just fails, which is why its
        // result is not checked.
        CreateDirectoryW(c.folder.c_str(), nullptr);
        const std::wstring path = c.folder + c.name;
        write_all(path, photo({}));
        ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_HIDDEN));
        // Whether the file system keeps the attribute at all (Wine needs
        // extended attributes for it).
        const bool hidden = (GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_HIDDEN) != 0;
        struct Seen {
            std::wstring folder;
            std::vector<std::wstring> names;
        } seen{c.folder, {}};
        // The point hook lists the folder at TEMP_CREATED, the one moment the temporary file
        // exists beside the photo, and never stops the write.
        const CatalogTagFileCalls calls = {&seen,
                                           [](void* context, int point) -> BOOL {
                                               auto* s = static_cast<Seen*>(context);
                                               if (point == CATALOG_TAG_AT_TEMP_CREATED)
                                                   s->names = folder_names(s->folder);
                                               return TRUE;
                                           },
                                           &move_file, &replace_file};
        DWORD error = 0;
        ASSERT_EQ(catalog_tag_write_jpeg(path.c_str(), "Lang", 4, 1, &calls, &error), 1) << error;
        bool short_name = false;
        for (const std::wstring& name : seen.names)
            short_name = short_name || name.rfind(L".velisk-", 0) == 0;
        EXPECT_TRUE(short_name) << path.size();
        EXPECT_EQ(xmp_keywords(read_all(path)), Words({"Lang"}));
        // The hidden attribute survives the rewrite wherever the file system kept it to begin
        // with.
        EXPECT_EQ((GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_HIDDEN) != 0, hidden);
        // Only the photo remains in its folder after the write.
        EXPECT_EQ(folder_names(c.folder).size(), 1u);
        // SHFileOperation stops at paths past MAX_PATH: this one goes by hand.
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        EXPECT_TRUE(DeleteFileW(path.c_str()));
        if (c.folder != photos_) {
            EXPECT_TRUE(RemoveDirectoryW(c.folder.c_str()));
        }
    }
}

// --- The editor -----------------------------------------------------------

struct Driver {
    // Set from the dialog's thread by the hook and read from the user thread, hence atomic.
    std::atomic<HWND> dialog{nullptr};
};

void remember_dialog(void* context, HWND dialog) { static_cast<Driver*>(context)->dialog = dialog; }

// Polls for at most 500 × 20 ms, about ten seconds. Returns null if no dialog appeared by then.
HWND wait_dialog(Driver* driver)
{
    for (int i = 0; i < 500 && !driver->dialog; ++i)
        Sleep(20);
    return driver->dialog;
}

// The editor keeps its state behind DWLP_USER. The pointer is null until the dialog has stored it.
TagEditor* editor_of(HWND dialog) { return reinterpret_cast<TagEditor*>(GetWindowLongPtrW(dialog, DWLP_USER)); }

// Waits until no save runs (the title is back and the controls enabled).
// Clicks and commands that start a save are sent, not posted, before it:
// when the send returns the save has begun, however loaded the machine.
bool wait_idle(HWND dialog)
{
    // Gives up after about ten seconds, or as soon as the dialog is gone, returning false in both
    // cases.
    for (int i = 0; i < 500 && IsWindow(dialog); ++i) {
        TagEditor* editor = editor_of(dialog);
        if (editor && !editor->saving && IsWindowEnabled(GetDlgItem(dialog, IDC_CATALOG_ADD)))
            return true;
        Sleep(20);
    }
    return false;
}

// Whether a capture of the window holds a pixel of this colour.
bool shows_colour(HWND window, uint32_t rgb)
{
    GuiPixels pixels{};
    if (!gui_capture_pixels(window, &pixels))
        return false;
    for (uint32_t p : pixels.rgb)
        if (p == rgb)
            return true;
    return false;
}

// A chip refers to its owner's record by index. The text is what the chip shows, name and counts.
std::wstring chip_text(TagChipList* list, int chip)
{
    wchar_t text[300];
    catalog_tag_chip_text(list->owner, &list->owner->records[list->chips[chip].record], text, 300);
    return text;
}

TEST_F(CatalogTagSave, ThreeFilesOneTaggedShowsYellowOneThirdAndAClickMakesItBlue)
{
    const std::vector<std::wstring> paths = {photos_ + L"a.jpg", photos_ + L"b.jpg", photos_ + L"c.png"};
    write_all(paths[0], photo({}));
    write_all(paths[1], photo({}));
    write_all(paths[2], ascii("png"));
    TagSaveJob job;
    // Only a.jpg carries Urlaub before the editor opens, so the editor starts at one of three.
    save(&job, {paths[0]}, L"Urlaub", true);
    ASSERT_EQ(job.saved, 1u);
    tag(L"Berg");  // a tag nobody carries: only in the all list
    std::vector<const wchar_t*> list = {paths[0].c_str(), paths[1].c_str(), paths[2].c_str()};
    Driver driver;
    ui_modal_set_dialog_hook(&remember_dialog, &driver);
    std::thread user([&] {
        HWND dialog = wait_dialog(&driver);
        ASSERT_NE(dialog, nullptr);
        SetForegroundWindow(dialog);
        TagEditor* editor = editor_of(dialog);
        // lists[0] holds the tags the chosen files carry now, and lists[1] holds all tags.
        TagChipList* current = &editor->lists[0];
        ASSERT_TRUE(wait_idle(dialog));
        ASSERT_EQ(current->count, 1);
        EXPECT_EQ(chip_text(current, 0), L"Urlaub  (1/3)");
        // The all list holds Urlaub and the unused Berg.
        EXPECT_EQ(editor->lists[1].count, 2);
        wchar_t header[128];
        GetDlgItemTextW(dialog, IDC_CATALOG_CURRENT_HEADER, header, 128);
        EXPECT_STREQ(header, L"Aktuell verwendete Tags (1)");
        // Waits for the chips to be painted before capturing pixels.
        Sleep(300);
        EXPECT_TRUE(shows_colour(current->window, 0xFFEAA3));  // RGB(255, 234, 163)
        gui_capture_png(dialog, test_output_dir() + L"tag_editor_one_of_three.png");
        const ChipRect r = current->chips[0].rect;
        // Chip rectangles are in content coordinates, so the scroll offset is subtracted to reach
        // the window's client position. The click is sent, so the save has begun when the call
        // returns.
        const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2 - current->scroll);
        SendMessageW(current->window, WM_LBUTTONDOWN, MK_LBUTTON, at);
        Sleep(200);
        ASSERT_TRUE(wait_idle(dialog));
        ASSERT_EQ(current->count, 1);
        EXPECT_EQ(chip_text(current, 0), L"Urlaub  (3/3)");
        wchar_t status[256];
        GetDlgItemTextW(dialog, IDC_CATALOG_STATUS, status, 256);
        // b.jpg was written, a.jpg already had the tag and c.png went into the catalog only.
        EXPECT_STREQ(status, L"JPG gespeichert: 1; bereits gespeichert: 1; nur Katalog: 1; Fehler: 0");
        Sleep(300);
        // Blue marks a tag carried by every chosen file. The yellow of a partial tag must be gone.
        EXPECT_TRUE(shows_colour(current->window, 0x3D51B8));  // RGB(61, 81, 184)
        EXPECT_FALSE(shows_colour(current->window, 0xFFEAA3));
        gui_capture_png(dialog, test_output_dir() + L"tag_editor_three_of_three.png");
        // A search that matches nothing.
        SetDlgItemTextW(dialog, IDC_CATALOG_SEARCH, L"zzz");
        GetDlgItemTextW(dialog, IDC_CATALOG_ALL_HEADER, header, 128);
        // The search matches neither of the two tags.
        EXPECT_STREQ(header, L"Alle Tags (0 von 2)");
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    // The dialog runs modally on this thread while the user thread drives it. Its last argument is
    // 0 for tags; the album test passes 1.
    catalog_tag_dialog(nullptr, list.data(), 3, 0);
    user.join();
    ui_modal_set_dialog_hook(nullptr, nullptr);
    const uint32_t urlaub = tag(L"Urlaub");
    for (const std::wstring& p : paths)
        EXPECT_TRUE(entry_has(p, urlaub));
    EXPECT_EQ(xmp_keywords(read_all(paths[1])), Words({"Urlaub"}));
    // Every message box shown is counted, so the last one's caption and text are printed if this
    // check fails.
    EXPECT_EQ(g_boxes, 0) << g_last_box;
}

// The keyword scan of these files, to its end.
void scan_keywords(const std::vector<std::wstring>& paths)
{
    // A message-only window whose only job is to receive the scan's done message.
    HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    std::vector<const wchar_t*> list;
    for (const std::wstring& p : paths)
        list.push_back(p.c_str());
    ASSERT_TRUE(catalog_start_scan(window, list.data(), static_cast<uint32_t>(list.size())));
    MSG msg;
    bool arrived = false;
    // Polls for at most 6000 × 10 ms, about a minute.
    for (int i = 0; i < 6000 && !arrived; ++i) {
        arrived = PeekMessageW(&msg, window, CATALOG_MSG_SCAN_DONE, CATALOG_MSG_SCAN_DONE, PM_REMOVE) != FALSE;
        if (!arrived)
            Sleep(10);
    }
    // The scan is stopped and the window destroyed before the assertion, so a timeout leaves
    // neither behind. A zero wParam is expected from a finished scan.
    catalog_stop_scan();
    DestroyWindow(window);
    ASSERT_TRUE(arrived);
    EXPECT_EQ(msg.wParam, 0u);
}

// Names are sorted, so comparisons do not depend on the catalog's order.
std::vector<std::wstring> tag_names()
{
    std::vector<std::wstring> names;
    AcquireSRWLockShared(&g_catalog_lock);
    for (uint32_t i = 0; i < g_catalog.tag_count; ++i)
        names.push_back(g_catalog.tags[i].name);
    ReleaseSRWLockShared(&g_catalog_lock);
    std::sort(names.begin(), names.end());
    return names;
}

// Matches the chip name exactly, case and blanks included. The click is posted, so callers sleep
// before waiting for idle. A name with no chip fails the test.
void click_chip(TagChipList* list, const wchar_t* name)
{
    for (int i = 0; i < list->count; ++i) {
        if (wcscmp(list->owner->records[list->chips[i].record].name, name) != 0)
            continue;
        const ChipRect r = list->chips[i].rect;
        PostMessageW(list->window, WM_LBUTTONDOWN, MK_LBUTTON,
                     MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2 - list->scroll));
        return;
    }
    ADD_FAILURE() << "no chip";
}

TEST_F(CatalogTagSave, KeywordsWithBlanksAreTheTagsTheEditorRemovesAndAddsAgain)
{
    // Other programs write keywords with blanks around them; the scan takes
    // them as they are, and the editor must act on exactly those tags.
    const std::wstring path = photos_ + L"blanks.jpg";
    write_all(path, photo(xmp_app1(xmp_packet({" Urlaub ", "Meer "}))));
    scan_keywords({path});
    // Sorted order: the leading blank of " Urlaub " sorts before "Meer ".
    const std::vector<std::wstring> scanned = {L" Urlaub ", L"Meer "};
    ASSERT_EQ(tag_names(), scanned);
    const uint32_t urlaub = tag(L" Urlaub "), meer = tag(L"Meer ");
    ASSERT_TRUE(entry_has(path, urlaub));
    ASSERT_TRUE(entry_has(path, meer));
    const wchar_t* list[] = {path.c_str()};
    Driver driver;
    ui_modal_set_dialog_hook(&remember_dialog, &driver);
    // "-" marks a step that was never reached, as distinct from an empty keyword list.
    Words after_chip = {"-"}, after_combo = {"-"}, after_again = {"-"};
    std::thread user([&] {
        HWND dialog = wait_dialog(&driver);
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(wait_idle(dialog));
        TagEditor* editor = editor_of(dialog);
        ASSERT_EQ(editor->lists[0].count, 2);
        // The chip of the file's keyword, carried by all: a click removes it.
        click_chip(&editor->lists[0], L" Urlaub ");
        Sleep(200);
        ASSERT_TRUE(wait_idle(dialog));
        after_chip = xmp_keywords(read_all(path));
        // The name chosen from the combo box's list, and "Entfernen".
        HWND combo = GetDlgItem(dialog, IDC_CATALOG_NAME);
        // CB_FINDSTRINGEXACT searches from the start of the list. Its match ignores case but not
        // blanks, so the item found is the scanned name with its trailing blank.
        const LRESULT item = SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                          reinterpret_cast<LPARAM>(L"Meer "));
        ASSERT_GE(item, 0);
        SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(item), 0);
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_CATALOG_REMOVE, BN_CLICKED), 0);
        Sleep(200);
        ASSERT_TRUE(wait_idle(dialog));
        after_combo = xmp_keywords(read_all(path));
        // Carried by none now: its chip in the all list adds it again.
        click_chip(&editor->lists[1], L" Urlaub ");
        Sleep(200);
        ASSERT_TRUE(wait_idle(dialog));
        after_again = xmp_keywords(read_all(path));
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    catalog_tag_dialog(nullptr, list, 1, 0);
    user.join();
    ui_modal_set_dialog_hook(nullptr, nullptr);
    EXPECT_EQ(after_chip, Words({"Meer "}));
    EXPECT_EQ(after_combo, Words({}));
    EXPECT_EQ(after_again, Words({" Urlaub "}));
    // The count of tags and their exact names are unchanged: the editor acted on the scanned names
    // and created none of its own.
    EXPECT_EQ(tag_names(), scanned);  // no trimmed twin was made
    EXPECT_TRUE(entry_has(path, urlaub));
    // Meer was removed through the combo box, so its entry now holds the removal mark.
    EXPECT_TRUE(entry_has(path, meer | CATALOG_REMOVED));
    EXPECT_EQ(g_boxes, 0) << g_last_box;
}

TEST_F(CatalogTagSave, ClosingDuringASlowSaveFinishesTheCurrentFileOnly)
{
    std::vector<std::wstring> paths;
    for (int i = 0; i < 4; ++i) {
        paths.push_back(photos_ + L"slow" + std::to_wstring(i) + L".jpg");
        write_all(paths.back(), photo({}));
    }
    const Bytes old_bytes = read_all(paths[0]);
    PointScript script;
    // Every copy pauses for 1.5 seconds mid-way, long enough to close the editor while the first
    // file is still being copied.
    script.sleep_at = CATALOG_TAG_AT_MID_COPY;
    script.sleep_ms = 1500;
    const CatalogTagFileCalls calls = {&script, &at_point, &scripted_move, &scripted_replace};
    // Makes the editor's own save thread use the scripted calls. TearDown drops them again.
    catalog_tag_use_file_calls_for_test(&calls);
    std::vector<const wchar_t*> list;
    for (const std::wstring& p : paths)
        list.push_back(p.c_str());
    Driver driver;
    ui_modal_set_dialog_hook(&remember_dialog, &driver);
    std::atomic<bool> ended_early{false};
    std::wstring note;
    std::thread user([&] {
        HWND dialog = wait_dialog(&driver);
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(wait_idle(dialog));
        // A typed name has its blanks and tab trimmed: the saved keyword is "Langsam".
        SetDlgItemTextW(dialog, IDC_CATALOG_NAME, L"  Langsam \t");
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_CATALOG_ADD, BN_CLICKED), 0);
        Sleep(500);  // the first file sleeps in its copy
        // The close arrives at about 500 ms, while the first file's copy is still asleep.
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        Sleep(300);
        // At about 800 ms, still short of the 1.5-second pause, the dialog must still exist and
        // show the note that the current file is being finished.
        ended_early = !IsWindow(dialog);
        wchar_t text[256] = {};
        GetDlgItemTextW(dialog, IDC_CATALOG_STATUS, text, 256);
        note = text;
    });
    catalog_tag_dialog(nullptr, list.data(), 4, 0);
    user.join();
    ui_modal_set_dialog_hook(nullptr, nullptr);
    EXPECT_FALSE(ended_early);
    EXPECT_EQ(note, L"Die aktuelle Datei wird noch abgeschlossen...");
    // The file in progress was finished, whole; the others were not begun.
    EXPECT_EQ(xmp_keywords(read_all(paths[0])), Words({"Langsam"}));
    // Apart from the XMP, the finished photo is byte for byte the old one.
    EXPECT_EQ(pieces_without_xmp(read_all(paths[0])), pieces_without_xmp(old_bytes));
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(read_all(paths[i]), old_bytes) << i;
    const uint32_t langsam = tag(L"Langsam");
    EXPECT_TRUE(entry_has(paths[0], langsam));
    EXPECT_FALSE(entry_has(paths[1], langsam));
    // And the catalog file holds it.
    catalog_shutdown();
    ASSERT_EQ(catalog_open(), 1);
    EXPECT_TRUE(entry_has(paths[0], tag(L"Langsam")));
}

TEST_F(CatalogTagSave, AlbumsAreReferencesOnly)
{
    const std::vector<std::wstring> paths = {photos_ + L"a.jpg", photos_ + L"b.jpg"};
    for (const std::wstring& p : paths)
        write_all(p, photo({}));
    const Bytes old_bytes = photo({});
    std::vector<const wchar_t*> list = {paths[0].c_str(), paths[1].c_str()};
    Driver driver;
    ui_modal_set_dialog_hook(&remember_dialog, &driver);
    std::wstring line, title, after_missing;
    int lines_after_missing = -1;
    std::thread user([&] {
        HWND dialog = wait_dialog(&driver);
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(wait_idle(dialog));
        wchar_t text[256] = {};
        GetWindowTextW(dialog, text, 256);
        title = text;
        // Album names are trimmed like typed tags: " Ferien " becomes "Ferien".
        SetDlgItemTextW(dialog, IDC_CATALOG_NAME, L" Ferien ");
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_CATALOG_ADD, BN_CLICKED), 0);
        Sleep(200);
        ASSERT_TRUE(wait_idle(dialog));
        HWND box = GetDlgItem(dialog, IDC_CATALOG_LIST);
        // The album list line is only read when exactly one album exists.
        if (SendMessageW(box, LB_GETCOUNT, 0, 0) == 1) {
            SendMessageW(box, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(text));
            line = text;
        }
        // Removing an album nobody has creates nothing and changes nothing.
        SetDlgItemTextW(dialog, IDC_CATALOG_NAME, L"Gibt es nicht");
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_CATALOG_REMOVE, BN_CLICKED), 0);
        Sleep(300);
        ASSERT_TRUE(wait_idle(dialog));
        lines_after_missing = static_cast<int>(SendMessageW(box, LB_GETCOUNT, 0, 0));
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    catalog_tag_dialog(nullptr, list.data(), 2, 1);
    user.join();
    ui_modal_set_dialog_hook(nullptr, nullptr);
    EXPECT_EQ(title, L"Virtuelle Alben");
    EXPECT_EQ(line, L"Ferien  (2/2)");
    EXPECT_EQ(lines_after_missing, 1);
    AcquireSRWLockShared(&g_catalog_lock);
    // Album lookup ignores case, so "ferien" finds "Ferien".
    const int32_t ferien = catalog_find_tag(&g_catalog, L"ferien", CATALOG_KIND_ALBUM, false);
    const int32_t missing = catalog_find_tag(&g_catalog, L"Gibt es nicht", CATALOG_KIND_ALBUM, false);
    ReleaseSRWLockShared(&g_catalog_lock);
    ASSERT_GE(ferien, 0);
    EXPECT_EQ(missing, -1);
    for (const std::wstring& p : paths) {
        EXPECT_TRUE(entry_has(p, static_cast<uint32_t>(ferien)));
        EXPECT_EQ(read_all(p), old_bytes);  // albums never go into files
    }
    EXPECT_EQ(g_boxes, 0) << g_last_box;
}

BOOL refuse_replace(void*, const wchar_t*, const wchar_t*, const wchar_t*, DWORD* error)
{
    *error = ERROR_UNABLE_TO_REMOVE_REPLACED;
    return FALSE;
}
BOOL refuse_move(void*, const wchar_t*, const wchar_t*, DWORD)
{
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
}

TEST_F(CatalogTagSave, FailedFilesAndAFailedCatalogSaveAreReported)
{
    const std::wstring good = photos_ + L"good.jpg", locked = photos_ + L"locked.jpg";
    write_all(good, photo({}));
    write_all(locked, photo({}));
    // A read-only photo cannot be rewritten. It stays read-only through both runs below.
    SetFileAttributesW(locked.c_str(), FILE_ATTRIBUTE_READONLY);
    std::vector<const wchar_t*> list = {good.c_str(), locked.c_str()};
    Driver driver;
    ui_modal_set_dialog_hook(&remember_dialog, &driver);
    // Opens the editor once per call. The user thread types the name, starts adding and closes the
    // dialog unless the editor closed itself.
    auto add = [&](const wchar_t* name) {
        driver.dialog = nullptr;
        std::thread user([&] {
            HWND dialog = wait_dialog(&driver);
            ASSERT_NE(dialog, nullptr);
            ASSERT_TRUE(wait_idle(dialog));
            SetDlgItemTextW(dialog, IDC_CATALOG_NAME, name);
            PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_CATALOG_ADD, BN_CLICKED), 0);
            Sleep(200);
            // Idle again, or closed by the editor itself.
            for (int i = 0; i < 500 && IsWindow(dialog) && !wait_idle(dialog); ++i)
                Sleep(20);
            if (IsWindow(dialog))
                PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        });
        catalog_tag_dialog(nullptr, list.data(), 2, 0);
        user.join();
    };
    add(L"Eins");
    EXPECT_EQ(g_boxes, 1);
    // Error 5 is ERROR_ACCESS_DENIED, from the read-only photo.
    EXPECT_EQ(g_last_box, L"Tags|1 Datei(en) konnten nicht aktualisiert werden; ihre Tagzuordnungen wurden nicht "
                          L"geändert.\nErste Datei: " + locked + L"\nFehler: 5\n\nSchreibrechte prüfen. Nicht "
                          L"unterstütztes oder mehrdeutiges XMP, erweitertes XMP, MPO, signierte JPGs und Hardlinks "
                          L"werden nicht überschrieben.");
    const uint32_t eins = tag(L"Eins");
    // Only the photo that was written gains the tag. The refused one keeps its old references and
    // bytes.
    EXPECT_TRUE(entry_has(good, eins));
    EXPECT_FALSE(entry_has(locked, eins));
    EXPECT_EQ(read_all(locked), photo({}));
    // The catalog cannot be saved now: the editor says so and closes; the
    // catalog is read-only until the program ends.
    const CatalogFileCalls failing = {nullptr, &refuse_replace, &refuse_move};
    catalog_use_file_calls_for_test(&failing);
    g_boxes = 0;
    add(L"Zwei");
    catalog_use_file_calls_for_test(nullptr);
    // The read-only photo refuses again, but only the catalog box is shown, since the editor
    // closes at once.
    EXPECT_EQ(g_boxes, 1);  // only the catalog: the editor closes at once
    EXPECT_EQ(g_last_box, L"Tags|Der Katalog konnte nicht gespeichert werden. Einige JPG-Dateien können die "
                          L"Änderungen bereits enthalten. Velisk neu öffnen und diese Dateien prüfen.");
    // The catalog cannot be reopened in this process after its failed save.
    EXPECT_EQ(catalog_open(), 0);
    // The tag added in the failed run is not in the catalog.
    EXPECT_FALSE(entry_has(good, tag(L"Zwei")));
    ui_modal_set_dialog_hook(nullptr, nullptr);
}

TEST_F(CatalogTagSave, AnEditorWithoutTheCatalogShowsTheErrorBox)
{
    // Another process owns the catalog: this one never opened it.
    catalog_shutdown();
    wchar_t name[64];
    // The catalog's mutex is named from a hash of the catalog file's path in the data folder.
    const std::wstring file = std::wstring(state_.data_folder) + L"\\Velisk.catalog";
    swprintf(name, 64, L"Local\\Velisk.Catalog.%08x", catalog_text_hash32(file.c_str()));
    // Manual-reset events: taken tells this thread the mutex is held, and release lets the owner
    // thread let go.
    HANDLE taken = CreateEventW(nullptr, TRUE, FALSE, nullptr), release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread owner([&] {
        // The mutex is created already owned, so the owner thread holds it until release is set,
        // which keeps this thread from taking the catalog.
        HANDLE mutex = CreateMutexW(nullptr, TRUE, name);
        SetEvent(taken);
        WaitForSingleObject(release, INFINITE);
        ReleaseMutex(mutex);
        CloseHandle(mutex);
    });
    WaitForSingleObject(taken, INFINITE);
    const std::wstring path = photos_ + L"x.jpg";
    write_all(path, photo({}));
    const wchar_t* list[] = {path.c_str()};
    Driver driver;
    ui_modal_set_dialog_hook(&remember_dialog, &driver);
    catalog_tag_dialog(nullptr, list, 1, 0);
    ui_modal_set_dialog_hook(nullptr, nullptr);
    SetEvent(release);
    owner.join();
    CloseHandle(taken);
    CloseHandle(release);
    // No editor dialog was created at all: the hook never saw one.
    EXPECT_EQ(driver.dialog.load(), nullptr);
    EXPECT_EQ(g_boxes, 1);
    // The single box uses the "Tags / Alben" caption, and the photo keeps its bytes.
    EXPECT_EQ(g_last_box.rfind(L"Tags / Alben|", 0), 0u) << g_last_box;
    EXPECT_EQ(read_all(path), photo({}));
}

}  // namespace
