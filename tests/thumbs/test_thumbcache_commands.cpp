// The browser's cache glue on real controls and the real wait dialog: the
// status lines and control states for the cache states a folder can be in,
// the delete question and its failure message, and the root change and
// compaction commands with the message shown when a change fails.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <thread>
#include <vector>

#include "core/settings.h"
#include "tests/support/modal_recorder.h"
#include "tests/support/test_paths.h"
#include "thumbs/thumbcache.h"
#include "thumbs/thumbcache_commands.h"

namespace {

// These message texts are compared exactly with what the commands show.
const wchar_t kChangeFailed[] =
    L"Der Cache konnte nicht geändert werden. Bitte Schreibrechte, freien Speicher und andere geöffnete "
    L"Velisk-Instanzen prüfen.";
const wchar_t kDeleteFailed[] =
    L"Die Cache-Datei konnte nicht gelöscht werden. Sie ist möglicherweise noch in einer anderen Velisk-Instanz "
    L"geöffnet.";

// Fixture with a hidden popup parent and real checkbox, button and static controls. Each test
// leaves the cache shut down and the records for root and root\sub removed.
class ThumbCacheCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        base_ = test_temp_dir(L"thumbcommands");
        while (!base_.empty() && base_.back() == L'\\')
            base_.pop_back();
        ASSERT_TRUE(CreateDirectoryW(at(L"\\root").c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryW(at(L"\\root\\sub").c_str(), nullptr));
        // The popup is never shown; destroying it in TearDown also destroys its child controls.
        parent_ = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(parent_, nullptr);
        auto make = [&](const wchar_t* cls, DWORD style) {
            return CreateWindowExW(0, cls, L"", WS_CHILD | style, 0, 0, 100, 20, parent_, nullptr, nullptr, nullptr);
        };
        controls_.subfolders = make(L"BUTTON", BS_AUTOCHECKBOX);
        controls_.in_folder = make(L"BUTTON", BS_AUTOCHECKBOX);
        controls_.delete_button = make(L"BUTTON", BS_PUSHBUTTON);
        controls_.compact_button = make(L"BUTTON", BS_PUSHBUTTON);
        controls_.status = make(L"STATIC", SS_LEFT);
    }
    void TearDown() override
    {
        DestroyWindow(parent_);
        // Shutdown closes the store before the tree is removed.
        thumbcache_shutdown();
        AcquireSRWLockExclusive(&g_thumbcache_lock);
        g_thumbcache_root[0] = g_thumbcache_file[0] = g_thumbcache_folder[0] = 0;
        ReleaseSRWLockExclusive(&g_thumbcache_lock);
        for (const wchar_t* sub : {L"\\root", L"\\root\\sub"}) {
            wchar_t digits[17];
            if (thumbcache_root_key(at(sub).c_str(), digits))
                RegDeleteTreeW(HKEY_CURRENT_USER,
                               (std::wstring(SETTINGS_KEY_THUMBNAIL_CACHES) + L"\\" + digits).c_str());
        }
        test_remove_tree(base_ + L"\\");
    }

public:
    std::wstring at(const wchar_t* sub) const { return base_ + sub; }
    std::wstring cache_file() const { return at(L"\\root\\" THUMBCACHE_FILE_NAME); }
    bool exists(const std::wstring& path) const { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }
    std::wstring text(HWND window) const
    {
        wchar_t buffer[512];
        GetWindowTextW(window, buffer, 512);
        return buffer;
    }
    // Converts the check state to 0 or 1 so it compares directly with the case table.
    int checked(HWND box) const { return SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED; }
    int enabled(HWND window) const { return IsWindowEnabled(window) ? 1 : 0; }
    std::wstring base_;
    HWND parent_ = nullptr;
    ThumbCacheControls controls_ = {};
};

TEST_F(ThumbCacheCommands, StatusOfEachCacheState)
{
    struct Case {
        const char* name;
        void (*prepare)(ThumbCacheCommands* self);
        const wchar_t* folder;
        const wchar_t* first_line;
        int sub_checked, sub_enabled, in_checked, in_enabled, del, compact;
    } const cases[] = {
        {"no cache", nullptr, L"\\root", L"Cache ausgeschaltet", 0, 1, 0, 0, 0, 0},
        {"own root",
         [](ThumbCacheCommands* self) { ASSERT_TRUE(thumbcache_write_root(self->at(L"\\root").c_str(), 1, 1)); },
         L"\\root", L"Cache für diesen Ordner\nDieser Zweig: 0.00 MiB\nCache-Datei: 0.00 MiB", 1, 1, 1, 1, 1, 1},
        {"inherited", nullptr, L"\\root\\sub", L"Cache über: root\nDieser Zweig: 0.00 MiB", 1, 0, 1, 0, 1, 1},
        {"switched off",
         [](ThumbCacheCommands* self) { ASSERT_TRUE(thumbcache_write_root(self->at(L"\\root").c_str(), 0, 1)); },
         L"\\root", L"Cache ausgeschaltet\nDieser Zweig", 0, 1, 0, 0, 1, 0},
    };
    for (const Case& c : cases) {
        if (c.prepare)
            c.prepare(this);
        // The second argument 0 means no folder scan is running; a 1 leaves the controls
        // untouched.
        thumbcache_open_for_folder(at(c.folder).c_str());
        ASSERT_TRUE(thumbcache_status_text(&controls_, 0)) << c.name;
        // rfind from position 0 tests that the status text begins with the expected lines. The
        // text is streamed as narrow characters on failure.
        EXPECT_EQ(text(controls_.status).rfind(c.first_line, 0), 0u) << c.name << ": " << std::string(
                                                                            text(controls_.status).begin(),
                                                                            text(controls_.status).end());
        EXPECT_EQ(checked(controls_.subfolders), c.sub_checked) << c.name;
        EXPECT_EQ(enabled(controls_.subfolders), c.sub_enabled) << c.name;
        EXPECT_EQ(checked(controls_.in_folder), c.in_checked) << c.name;
        EXPECT_EQ(enabled(controls_.in_folder), c.in_enabled) << c.name;
        EXPECT_EQ(enabled(controls_.delete_button), c.del) << c.name;
        EXPECT_EQ(enabled(controls_.compact_button), c.compact) << c.name;
    }
}

TEST_F(ThumbCacheCommands, StatusLeftAloneWhileBusyElsewhere)
{
    SetWindowTextW(controls_.status, L"before");
    // A folder scan runs: nothing changes.
    EXPECT_FALSE(thumbcache_status_text(&controls_, 1));
    // Another thread holds the lock: the UI thread does not wait for it.
    HANDLE held = CreateEventW(nullptr, TRUE, FALSE, nullptr), release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // The helper thread holds the lock until released, so the status call below must give up
    // instead of waiting. The events are manual-reset, and both waits time out after 10 seconds.
    std::thread holder([&] {
        AcquireSRWLockExclusive(&g_thumbcache_lock);
        SetEvent(held);
        WaitForSingleObject(release, 10000);
        ReleaseSRWLockExclusive(&g_thumbcache_lock);
    });
    WaitForSingleObject(held, 10000);
    const DWORD start = GetTickCount();
    EXPECT_FALSE(thumbcache_status_text(&controls_, 0));
    // A call that returns within a second proves the UI thread did not block on the held lock.
    EXPECT_LT(GetTickCount() - start, 1000u);
    SetEvent(release);
    holder.join();
    CloseHandle(held);
    CloseHandle(release);
    // A missing control: nothing either.
    ThumbCacheControls partial = controls_;
    // With any control null, the status update does nothing. The text set at the start is still
    // there after all three refusals.
    partial.compact_button = nullptr;
    EXPECT_FALSE(thumbcache_status_text(&partial, 0));
    EXPECT_EQ(text(controls_.status), L"before");
}

TEST_F(ThumbCacheCommands, DeleteAsksFirstAndReportsFailure)
{
    ASSERT_TRUE(thumbcache_write_root(at(L"\\root").c_str(), 1, 1));
    thumbcache_open_for_folder(at(L"\\root\\sub").c_str());
    ASSERT_TRUE(exists(cache_file()));
    {
        // ModalRecorder answers each message box with the given button and records its text,
        // caption and type.
        ModalRecorder no(IDNO);
        EXPECT_FALSE(thumbcache_command_delete(parent_));
        ASSERT_EQ(no.boxes.size(), 1u);
        EXPECT_EQ(no.boxes[0].text,
                  L"Gemeinsamen Vorschau-Cache für \"root\" einschließlich Unterordnern löschen?");
        EXPECT_EQ(no.boxes[0].caption, L"Velisk");
        // The question offers Yes and No with the second button, No, as default. Answering No
        // keeps the file.
        EXPECT_EQ(no.boxes[0].type & (MB_TYPEMASK | MB_DEFMASK), UINT(MB_YESNO | MB_DEFBUTTON2));
        EXPECT_TRUE(exists(cache_file()));
    }
    {
        ModalRecorder yes(IDYES);
        EXPECT_TRUE(thumbcache_command_delete(parent_));
        EXPECT_EQ(yes.boxes.size(), 1u);
        EXPECT_FALSE(exists(cache_file()));
        int on = -1, portable = -1;
        // A confirmed delete switches the record off but keeps portable 1.
        ASSERT_TRUE(thumbcache_read_root(at(L"\\root").c_str(), &on, &portable));
        EXPECT_EQ(on, 0);
        EXPECT_EQ(portable, 1);
    }
    {
        // Nothing to delete any more: said so after the question.
        thumbcache_shutdown();
        AcquireSRWLockExclusive(&g_thumbcache_lock);
        // With the store shut down and the file path cleared, the question is still asked. The
        // delete then fails, and the failure text is shown as a second box.
        g_thumbcache_file[0] = 0;
        ReleaseSRWLockExclusive(&g_thumbcache_lock);
        ModalRecorder yes(IDYES);
        EXPECT_FALSE(thumbcache_command_delete(parent_));
        ASSERT_EQ(yes.boxes.size(), 2u);
        EXPECT_EQ(yes.boxes[1].text, kDeleteFailed);
    }
}

TEST_F(ThumbCacheCommands, RootChangeAndCompactionBehindTheWaitDialog)
{
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    // Every box in this test is answered with OK and recorded, so the count shows which steps
    // showed a message.
    ModalRecorder boxes(IDOK);
    // Enabling the root: made, no message.
    thumbcache_open_for_folder(at(L"\\root").c_str());
    // Enabling a root through the command runs behind the wait dialog and shows no message when it
    // succeeds.
    EXPECT_TRUE(thumbcache_command_set_root(parent_, instance, at(L"\\root").c_str(), 1, 1));
    EXPECT_TRUE(exists(cache_file()));
    EXPECT_EQ(g_thumbcache_active, 1);
    EXPECT_TRUE(boxes.boxes.empty());
    // Compaction of the active, writable cache: made.
    EXPECT_TRUE(thumbcache_command_compact(parent_, instance));
    EXPECT_TRUE(boxes.boxes.empty());
    // A root inside the active root is refused, and the user is told.
    thumbcache_open_for_folder(at(L"\\root\\sub").c_str());
    EXPECT_FALSE(thumbcache_command_set_root(parent_, instance, at(L"\\root\\sub").c_str(), 1, 1));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, kChangeFailed);
    // A refused change is reported with the information icon.
    EXPECT_EQ(boxes.boxes[0].type & MB_ICONMASK, UINT(MB_ICONINFORMATION));
    // Compaction without a usable cache: refused and told.
    thumbcache_shutdown();
    // After shutdown there is no usable cache, so compaction is refused and the same change-failed
    // text is shown.
    EXPECT_FALSE(thumbcache_command_compact(parent_, instance));
    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_EQ(boxes.boxes[1].text, kChangeFailed);
}

}  // namespace
