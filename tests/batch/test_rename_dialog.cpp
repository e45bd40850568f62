// Batch rename (dialog 231) and the viewer's own rename (dialog 210) and
// delete, driven through the dialog hook on a real folder, with the viewer's
// real main window.
#include <windows.h>
#include <commctrl.h>
#include <gdiplus.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "batch/batch_rename.h"
#include "batch/batch_rename_files.h"
#include "batch/batch_single.h"
#include "core/ui_file_dialog.h"
#include "core/ui_modal.h"
#include "resources/resource_ids.h"
#include "tests/support/modal_recorder.h"
#include "tests/support/test_paths.h"
#include "tests/viewer/viewer_window_fixture.h"
#include "viewer/viewer_commands_rules.h"
#include "viewer/viewer_open.h"
#include "viewer/viewer_state.h"

namespace {

// Drives the batch rename dialog and the viewer's own rename and delete against real files. A
// Script names a control that only the target dialog has, and DialogHook installs on_dialog for
// its scope, so the hook is cleared even when an ASSERT returns early. BatchRenameDialog gives
// each test a temp folder with a journals subfolder registered as the journal folder;
// ShownFileTest opens a PNG in the viewer's real window and sends it menu commands. Message boxes
// go to a ModalRecorder, answered with IDOK or IDNO. The move operation, the open dialog, the
// delete call and the shift state are replaced through setter hooks and reset after use or in
// TearDown.
std::wstring item_text(HWND dialog, int id)
{
    wchar_t text[1024] = {};
    GetDlgItemTextW(dialog, id, text, 1024);
    return text;
}

// Reads one list-view cell; column 0 is the current name, 1 the new name and 2 the state.
std::wstring cell(HWND list, int row, int column)
{
    wchar_t text[512] = {};
    LVITEMW item = {};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = 512;
    SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return text;
}

// Sent synchronously, so the dialog has finished handling the click when the call returns.
void click(HWND dialog, int id)
{
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// What the hook does with the dialog under test; nested dialogs (the wait
// dialog) run by themselves.
struct Script {
    int dialog_id;  // a control that only this dialog has
    std::function<void(HWND)> act;
};

void on_dialog(void* context, HWND dialog)
{
    Script* s = static_cast<Script*>(context);
    if (GetDlgItem(dialog, s->dialog_id))
        s->act(dialog);
}

// The destructor clears the hook on every exit from the scope, so a later dialog never reaches a
// Script that has gone.
struct DialogHook {
    explicit DialogHook(Script* s) { ui_modal_set_dialog_hook(on_dialog, s); }
    ~DialogHook() { ui_modal_set_dialog_hook(nullptr, nullptr); }
};

// CREATE_NEW fails on an existing file; a failed ASSERT here only leaves this helper, and the
// calling test goes on.
void write_file(const std::wstring& path, const std::string& bytes)
{
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(f);
}

class BatchRenameDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = test_temp_dir(L"batch_rename_dialog");
        // Kept inside folder_, so TearDown's tree removal deletes the journals too.
        journals_ = folder_ + L"journals";
        CreateDirectoryW(journals_.c_str(), nullptr);
        batch_rename_set_journal_folder(journals_.c_str());
    }
    void TearDown() override
    {
        // Hooks are reset before the folder is removed, so no later test writes journals into a
        // deleted folder or uses a replaced move.
        batch_rename_set_journal_folder(nullptr);
        batch_rename_set_ops_hook(nullptr);
        test_remove_tree(folder_);
    }
    void open(const std::vector<std::wstring>& names)
    {
        // full owns the strings that paths points into, so it has to live until batch_rename_open
        // returns.
        std::vector<std::wstring> full;
        std::vector<const wchar_t*> paths;
        for (const std::wstring& n : names)
            full.push_back(folder_ + n);
        for (const std::wstring& f : full)
            paths.push_back(f.c_str());
        batch_rename_open(nullptr, GetModuleHandleW(nullptr), folder_.c_str(), paths.data(),
                          static_cast<uint32_t>(paths.size()));
    }
    std::wstring folder_, journals_;
};

TEST_F(BatchRenameDialog, NumbersOntoASelectedNameThenUndoes)
{
    write_file(folder_ + L"1.jpg", "first file");
    write_file(folder_ + L"2.jpg", "second file");
    ModalRecorder boxes(IDOK);
    std::vector<std::wstring> rows, after_run, after_undo;
    bool run_enabled = false, undo_enabled_after_run = false, undo_enabled_after_undo = true;
    Script s = {IDC_BRN_LIST, [&](HWND d) {
                    SetDlgItemTextW(d, IDC_BRN_PATTERN, L"{n}");
                    // With start 2 and one digit, 1.jpg and 2.jpg become 2.jpg and 3.jpg; the
                    // first target is the second file's current name, yet the run is expected to
                    // succeed.
                    SetDlgItemTextW(d, IDC_BRN_START, L"2");
                    SetDlgItemTextW(d, IDC_BRN_DIGITS, L"1");
                    HWND list = GetDlgItem(d, IDC_BRN_LIST);
                    click(d, IDOK);  // rebuilds the preview first, then runs
                    for (int r = 0; r < 2; ++r)
                        after_run.push_back(cell(list, r, 0) + L"|" + cell(list, r, 1) + L"|" + cell(list, r, 2));
                    // After a run, Undo is enabled and Run stays enabled.
                    undo_enabled_after_run = IsWindowEnabled(GetDlgItem(d, IDC_BRN_UNDO));
                    run_enabled = IsWindowEnabled(GetDlgItem(d, IDOK));
                    // Undo brings back 1.jpg and 2.jpg with their own contents, as checked after
                    // the dialog closes.
                    click(d, IDC_BRN_UNDO);
                    for (int r = 0; r < 2; ++r)
                        after_undo.push_back(cell(list, r, 0));
                    undo_enabled_after_undo = IsWindowEnabled(GetDlgItem(d, IDC_BRN_UNDO));
                    PostMessageW(d, WM_COMMAND, IDCANCEL, 0);
                }};
    {
        DialogHook hook(&s);
        open({L"1.jpg", L"2.jpg"});
    }
    EXPECT_TRUE(boxes.boxes.empty());
    // The list follows the files: after the run 2.jpg and 3.jpg, whose new
    // names (the same pattern) would be 2.jpg and 3.jpg again.
    EXPECT_EQ(after_run, (std::vector<std::wstring>{L"2.jpg|2.jpg|Unverändert", L"3.jpg|3.jpg|Unverändert"}));
    EXPECT_TRUE(run_enabled);
    EXPECT_TRUE(undo_enabled_after_run);
    EXPECT_EQ(after_undo, (std::vector<std::wstring>{L"1.jpg", L"2.jpg"}));
    EXPECT_FALSE(undo_enabled_after_undo);
    EXPECT_EQ(test_read_file(folder_ + L"1.jpg"), "first file");
    EXPECT_EQ(test_read_file(folder_ + L"2.jpg"), "second file");
    EXPECT_FALSE(file_exists((folder_ + L"3.jpg").c_str()));
}

TEST_F(BatchRenameDialog, ConflictsDisableTheRunAndCaseOnlyIsCarriedOut)
{
    write_file(folder_ + L"a.JPG", "a");
    write_file(folder_ + L"b.jpg", "b");
    write_file(folder_ + L"c_x.JPG", "stranger");
    ModalRecorder boxes(IDOK);
    std::vector<std::wstring> conflict_rows;
    std::wstring hint;
    bool run_enabled = true;
    Script s = {IDC_BRN_LIST, [&](HWND d) {
                    HWND list = GetDlgItem(d, IDC_BRN_LIST);
                    // Both become c_x: the first is in the way of an unselected
                    // file, the second has the first one's name but for case.
                    SetDlgItemTextW(d, IDC_BRN_PATTERN, L"c_x");
                    // Timer 1 is sent directly so the preview is rebuilt now, before the rows are
                    // read.
                    SendMessageW(d, WM_TIMER, 1, 0);
                    for (int r = 0; r < 2; ++r)
                        conflict_rows.push_back(cell(list, r, 1) + L"|" + cell(list, r, 2));
                    run_enabled = IsWindowEnabled(GetDlgItem(d, IDOK));
                    hint = item_text(d, IDC_BRN_HINT);
                    // A change of letter case only.
                    SetDlgItemTextW(d, IDC_BRN_PATTERN, L"{name}");
                    // With {name}, replacing "a" with "A" turns a.JPG into A.JPG and leaves b.jpg
                    // as it is: a change of case only, which the run has to carry out.
                    SetDlgItemTextW(d, IDC_BRN_SEARCH, L"a");
                    SetDlgItemTextW(d, IDC_BRN_REPLACE, L"A");
                    click(d, IDOK);
                    PostMessageW(d, WM_COMMAND, IDCANCEL, 0);
                }};
    {
        DialogHook hook(&s);
        open({L"a.JPG", L"b.jpg"});
    }
    // Each new name keeps its source's extension in its own case, so the two targets differ only
    // in case and both count as conflicts.
    EXPECT_EQ(conflict_rows, (std::vector<std::wstring>{L"c_x.JPG|Konflikt / ungültig", L"c_x.jpg|Konflikt / ungültig"}));
    EXPECT_FALSE(run_enabled);
    EXPECT_EQ(hint, L"Bitte Namensmuster und Zielkonflikte prüfen.");
    EXPECT_TRUE(boxes.boxes.empty());
    // Names as stored (a lookup by name may ignore case).
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((folder_ + L"*.*").c_str(), &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    do {
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            names.push_back(data.cFileName);
    } while (FindNextFileW(find, &data));
    FindClose(find);
    std::sort(names.begin(), names.end());
    // A.JPG shows the case change was made on disk; c_x.JPG, which was not selected, keeps its
    // content.
    EXPECT_EQ(names, (std::vector<std::wstring>{L"A.JPG", L"b.jpg", L"c_x.JPG"}));
    EXPECT_EQ(test_read_file(folder_ + L"A.JPG"), "a");
    EXPECT_EQ(test_read_file(folder_ + L"b.jpg"), "b");
    EXPECT_EQ(test_read_file(folder_ + L"c_x.JPG"), "stranger");
}

// The seam: every move from the second on fails, so the run fails in phase
// 1 and its move back fails too.
RenameOps g_real;
// Counts calls to the replaced move; stuck_moves resets it to 0 when the hook is installed.
int g_moves = 0;
// Receives the real operations and keeps a copy in g_real. The new move captures nothing and
// reaches the copy through globals. Only the first call reaches the real move; every later call
// just counts itself and returns false.
void stuck_moves(RenameOps* ops)
{
    g_real = *ops;
    g_moves = 0;
    ops->move = [](void* c, const wchar_t* from, const wchar_t* to) {
        return g_moves++ == 0 && g_real.move(c, from, to);
    };
}

TEST_F(BatchRenameDialog, AnIncompleteRollbackBlocksTheDialogAndListsTheFiles)
{
    write_file(folder_ + L"p.jpg", "p");
    write_file(folder_ + L"q.jpg", "q");
    batch_rename_set_ops_hook(stuck_moves);
    ModalRecorder boxes(IDOK);
    std::wstring hint, first_row;
    bool run_enabled = true, undo_enabled = true;
    Script s = {IDC_BRN_LIST, [&](HWND d) {
                    // No pattern is set, so the run uses the dialog's default; p.jpg is moved to a
                    // temporary name, and the move of q.jpg and the move back both fail.
                    click(d, IDOK);
                    hint = item_text(d, IDC_BRN_HINT);
                    first_row = cell(GetDlgItem(d, IDC_BRN_LIST), 0, 0);
                    run_enabled = IsWindowEnabled(GetDlgItem(d, IDOK));
                    undo_enabled = IsWindowEnabled(GetDlgItem(d, IDC_BRN_UNDO));
                    PostMessageW(d, WM_COMMAND, IDCANCEL, 0);
                }};
    {
        DialogHook hook(&s);
        open({L"p.jpg", L"q.jpg"});
    }
    // Reset before the second open, so the restore there uses real moves.
    batch_rename_set_ops_hook(nullptr);
    EXPECT_EQ(hint, L"Rücksetzen unvollständig. Wiederherstellungsliste im ersten Quellordner gespeichert "
                    L"(Velisk_Umbenennung_Wiederherstellung_...).");
    EXPECT_EQ(first_row.rfind(L".vlrename-", 0), 0u) << "the list shows where p.jpg is now";
    EXPECT_FALSE(run_enabled);
    EXPECT_FALSE(undo_enabled);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, L"Ein Dateizugriff verhindert das vollständige Rücksetzen. Die Liste zeigt die "
                                   L"verbliebenen Dateinamen. Keine Datei wurde überschrieben.");
    WIN32_FIND_DATAW data;
    // The recovery list is written to the source folder under the name pattern given in the hint.
    HANDLE find = FindFirstFileW((folder_ + L"Velisk_Umbenennung_Wiederherstellung_*.txt").c_str(), &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    FindClose(find);

    // The next batch rename puts p.jpg back first.
    Script close = {IDC_BRN_LIST, [](HWND d) { PostMessageW(d, WM_COMMAND, IDCANCEL, 0); }};
    {
        DialogHook hook(&close);
        // Opening the dialog again, even for q.jpg alone, restores p.jpg from the journal and
        // reports it in a second box.
        open({L"q.jpg"});
    }
    EXPECT_EQ(test_read_file(folder_ + L"p.jpg"), "p");
    EXPECT_EQ(test_read_file(folder_ + L"q.jpg"), "q");
    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_NE(boxes.boxes[1].text.find(L"wurde zurückgesetzt"), std::wstring::npos);
}

// --- the viewer's own rename and delete ------------------------------------

class ShownFileTest : public ViewerWindowTest {
protected:
    void SetUp() override
    {
        ViewerWindowTest::SetUp();
        folder_ = test_temp_dir(L"batch_single");
        // An 8 by 4 PNG; bytes_ keeps its content so moved files can be compared with it.
        file_ = write_png(folder_, L"shown.png", 8, 4);
        bytes_ = test_read_file(file_);
        ASSERT_TRUE(viewer_open_path(file_.c_str()));
        ASSERT_EQ(std::wstring(g_viewer.path), file_);
    }
    void TearDown() override
    {
        // The replaced delete and shift functions are reset before the window goes away.
        batch_set_delete_function(nullptr);
        batch_set_shift_function(nullptr);
        ViewerWindowTest::TearDown();
        test_remove_tree(folder_);
    }
    // Sent like a menu item with no lParam, and it returns only after the command, including any
    // modal dialog, has finished.
    void command(int id) { SendMessageW(window_, WM_COMMAND, static_cast<WPARAM>(id), 0); }
    // Runs Rename with the names typed one after another; the last one is
    // confirmed and, when the dialog is still open, cancelled.
    void rename_to(std::vector<std::wstring> names)
    {
        // A refused name leaves the dialog open for the next one; names is captured by reference,
        // which holds because the hook only lives inside this call.
        Script s = {IDC_RENAME_NAME, [&](HWND d) {
                        for (const std::wstring& n : names) {
                            SetDlgItemTextW(d, IDC_RENAME_NAME, n.c_str());
                            click(d, IDOK);
                        }
                        PostMessageW(d, WM_COMMAND, IDCANCEL, 0);
                    }};
        DialogHook hook(&s);
        command(VCMD_RENAME);
    }
    // Every box is answered with No, which turns down the delete question.
    ModalRecorder messages_{IDNO};
    std::wstring folder_, file_;
    std::string bytes_;
};

TEST_F(ShownFileTest, RenameMovesTheFileAndTheViewerFollows)
{
    std::wstring selected;
    Script look = {IDC_RENAME_NAME, [&](HWND d) {
                       DWORD from = 0, to = 0;
                       // EM_GETSEL returns the start and end of the selection, so selected is the
                       // preselected part of the name.
                       SendDlgItemMessageW(d, IDC_RENAME_NAME, EM_GETSEL, reinterpret_cast<WPARAM>(&from),
                                           reinterpret_cast<LPARAM>(&to));
                       selected = item_text(d, IDC_RENAME_NAME).substr(from, to - from);
                       PostMessageW(d, WM_COMMAND, IDCANCEL, 0);
                   }};
    {
        DialogHook hook(&look);
        command(VCMD_RENAME);
    }
    EXPECT_EQ(selected, L"shown");
    // Invalid names are refused with the dialog kept open; the last one is taken.
    rename_to({L"con.txt", L"COM1.png", L"a.", L"COM0.png"});
    ASSERT_EQ(messages_.boxes.size(), 3u);
    for (const auto& box : messages_.boxes)
        EXPECT_EQ(box.text, L"Bitte einen gültigen Dateinamen ohne Pfad eingeben.");
    const std::wstring renamed = folder_ + L"COM0.png";
    EXPECT_EQ(std::wstring(g_viewer.path), renamed);
    EXPECT_EQ(test_read_file(renamed), bytes_);
    EXPECT_FALSE(file_exists(file_.c_str()));
    wchar_t title[512] = {};
    GetWindowTextW(window_, title, 512);
    // The window title starts with the new file name.
    EXPECT_EQ(std::wstring(title).find(L"COM0.png"), 0u);
}

TEST_F(ShownFileTest, RenameOntoAnExistingNameKeepsBothAndSaysWhy)
{
    write_file(folder_ + L"other.png", "other");
    rename_to({L"other.png"});
    ASSERT_EQ(messages_.boxes.size(), 1u);
    EXPECT_EQ(messages_.boxes[0].text.rfind(L"Die Datei konnte nicht umbenannt werden.", 0), 0u);
    EXPECT_NE(messages_.boxes[0].text.find(L"Fehlercode: 0xB7"), std::wstring::npos);  // ERROR_ALREADY_EXISTS
    EXPECT_EQ(test_read_file(file_), bytes_);
    EXPECT_EQ(test_read_file(folder_ + L"other.png"), "other");
    EXPECT_EQ(std::wstring(g_viewer.path), file_);
    // The same name again changes nothing.
    rename_to({L"shown.png"});
    EXPECT_EQ(messages_.boxes.size(), 1u);
    EXPECT_EQ(std::wstring(g_viewer.path), file_);
}

// The open dialog's answer for several files: the folder, then the names.
struct ChosenFiles {
    std::wstring folder;
    std::vector<std::wstring> names;
};

// Same layout as a multi-select answer; the ChosenFiles comes in through the hook context.
BOOL answer_open_dialog(void* context, OPENFILENAMEW* dialog, int)
{
    const ChosenFiles* chosen = static_cast<ChosenFiles*>(context);
    std::wstring block = chosen->folder + L'\0';
    for (const std::wstring& n : chosen->names)
        block += n + L'\0';
    block += L'\0';
    if (block.size() > dialog->nMaxFile)
        return FALSE;
    std::copy(block.begin(), block.end(), dialog->lpstrFile);
    return TRUE;
}

TEST_F(ShownFileTest, BatchRenameFromTheViewerTakesTheShownFileAlong)
{
    // The open dialog names a folder that ends in its separator (as a drive
    // root does): joined without doubling it, the paths match the viewer's.
    write_file(folder_ + L"other.png", "other");
    ChosenFiles chosen = {folder_, {L"shown.png", L"other.png"}};
    // The test depends on test_temp_dir returning a folder that ends in a backslash.
    ASSERT_EQ(chosen.folder.back(), L'\\');
    ui_file_dialog_set_hook(answer_open_dialog, &chosen);
    Script s = {IDC_BRN_LIST, [&](HWND d) {
                    SetDlgItemTextW(d, IDC_BRN_PATTERN, L"{name}_x");
                    click(d, IDOK);
                    PostMessageW(d, WM_COMMAND, IDCANCEL, 0);
                }};
    {
        DialogHook hook(&s);
        // Batch rename from the viewer asks for files with the open dialog first, which the file
        // dialog hook answers.
        command(VCMD_BATCH_RENAME);
    }
    ui_file_dialog_set_hook(nullptr, nullptr);
    EXPECT_TRUE(messages_.boxes.empty());
    // The viewer follows the renamed file it is showing.
    EXPECT_EQ(std::wstring(g_viewer.path), folder_ + L"shown_x.png");
    EXPECT_EQ(test_read_file(folder_ + L"shown_x.png"), bytes_);
    EXPECT_EQ(test_read_file(folder_ + L"other_x.png"), "other");
    wchar_t title[512] = {};
    GetWindowTextW(window_, title, 512);
    EXPECT_EQ(std::wstring(title).find(L"shown_x.png"), 0u);
}

// Records the last delete call; result and aborted are what recorded_delete hands back.
struct DeleteCall {
    int calls = 0;
    FILEOP_FLAGS flags = 0;
    std::wstring from;
    int result = 0;
    BOOL aborted = FALSE;
};
DeleteCall g_delete;

// pFrom is a double-null list; assigning it to a wstring keeps only the first path, which is all
// the viewer passes here.
int recorded_delete(SHFILEOPSTRUCTW* op)
{
    ++g_delete.calls;
    g_delete.flags = op->fFlags;
    g_delete.from = op->pFrom;
    op->fAnyOperationsAborted = g_delete.aborted;
    return g_delete.result;
}

TEST_F(ShownFileTest, DeleteAsksUnlessShiftAndNeverDeletesForGoodUnasked)
{
    batch_set_delete_function(recorded_delete);
    g_delete = {};
    // No to the question: nothing happens.
    batch_set_shift_function([] { return false; });
    // Without shift the viewer asks first, with No as the default button; the recorder answers No,
    // so the delete function is never called.
    command(VCMD_DELETE);
    ASSERT_EQ(messages_.boxes.size(), 1u);
    EXPECT_EQ(messages_.boxes[0].text, L"Soll \"shown.png\" in den Papierkorb verschoben werden?");
    EXPECT_EQ(messages_.boxes[0].type & MB_DEFMASK, static_cast<UINT>(MB_DEFBUTTON2));
    EXPECT_EQ(g_delete.calls, 0);
    // Shift skips the question, not the system's warning before a final
    // delete (FOF_WANTNUKEWARNING); an aborted delete keeps the image shown.
    batch_set_shift_function([] { return true; });
    // A delete reported as aborted leaves the image shown.
    g_delete.aborted = TRUE;
    command(VCMD_DELETE);
    EXPECT_EQ(messages_.boxes.size(), 1u);
    EXPECT_EQ(g_delete.calls, 1);
    EXPECT_EQ(g_delete.from, file_);
    EXPECT_EQ(g_delete.flags, FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_SILENT | FOF_WANTNUKEWARNING);
    EXPECT_NE(g_viewer.image, nullptr);
    // A refusal of a read-only file says so.
    SetFileAttributesW(file_.c_str(), FILE_ATTRIBUTE_READONLY);
    g_delete.aborted = FALSE;
    // With the file set read-only, the returned code leads to a message that names read-only and
    // shows the code.
    g_delete.result = 0x78;
    command(VCMD_DELETE);
    // Writable again, so TearDown can remove the folder.
    SetFileAttributesW(file_.c_str(), FILE_ATTRIBUTE_NORMAL);
    ASSERT_EQ(messages_.boxes.size(), 2u);
    EXPECT_NE(messages_.boxes[1].text.find(L"Die Datei ist schreibgeschützt."), std::wstring::npos);
    EXPECT_NE(messages_.boxes[1].text.find(L"Fehlercode: 0x78"), std::wstring::npos);
    EXPECT_NE(g_viewer.image, nullptr);
}

TEST_F(ShownFileTest, DeleteMovesTheFileIntoTheTestTrash)
{
    // The test's XDG_DATA_HOME (set by the build) holds Wine's trash.
    const std::wstring trash = test_env_dir(L"XDG_DATA_HOME");
    if (trash.empty())
        GTEST_SKIP() << "XDG_DATA_HOME not set for this test";
    test_remove_tree(trash + L"Trash");  // what earlier runs left
    // CreateDirectoryW makes one level at a time, so XDG_DATA_HOME itself ("") comes first, then
    // Trash, then its files and info folders.
    for (const wchar_t* sub : {L"", L"Trash", L"Trash\\files", L"Trash\\info"})
        CreateDirectoryW((trash + sub).c_str(), nullptr);
    batch_set_shift_function([] { return true; });
    command(VCMD_DELETE);
    EXPECT_TRUE(messages_.boxes.empty());
    EXPECT_FALSE(file_exists(file_.c_str()));
    // After a successful delete the viewer drops the image and clears its path.
    EXPECT_EQ(g_viewer.image, nullptr);
    EXPECT_EQ(g_viewer.path[0], 0);
    // The file arrives in Trash\\files under its own name with its bytes unchanged.
    EXPECT_EQ(test_read_file(trash + L"Trash\\files\\shown.png"), bytes_);
    test_remove_tree(trash + L"Trash");
}

}  // namespace
