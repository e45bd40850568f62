// The metadata dialog behind E (command 1023) on the real main window,
// driven through the dialog hook on files that exiftool wrote: the rows
// arrive from the reader thread, the GPS filter lists the position, rows
// answer a double click, "Alles kopieren" puts the report on the clipboard,
// the export writes the BOM and the same report and refuses the shown file
// under any of its names, and closing at once frees the job.
#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/ui_file_dialog.h"
#include "core/ui_modal.h"
#include "image/image_alloc.h"
#include "metadata/meta_read_job.h"
#include "metadata/meta_reader.h"
#include "metadata/meta_report.h"
#include "tests/metadata/meta_edit_test_support.h"
#include "tests/save/atomic_fault_calls.h"
#include "tests/save/atomic_test_files.h"
#include "tests/support/modal_recorder.h"
#include "tests/support/test_paths.h"
#include "tests/viewer/viewer_window_fixture.h"
#include "metadata/meta_dialog.h"
#include "metadata/meta_edit_dialog.h"
#include "viewer/viewer_commands_rules.h"
#include "viewer/viewer_state.h"

namespace {

// The dialog keeps its read job in DWLP_USER; the tests read its loaded flag, ok flag and list
// directly from there.
MetaReadJob* job_of(HWND dialog) { return reinterpret_cast<MetaReadJob*>(GetWindowLongPtrW(dialog, DWLP_USER)); }

// Runs the dialog's messages (the reader's timer among them) until the rows
// have been taken, at most five seconds.
bool wait_loaded(HWND dialog)
{
    // Each of 500 rounds pumps every waiting message on the thread, then sleeps 10 ms, about five
    // seconds in all. The rows arrive only when the dialog handles the reader's timer, so sleeping
    // without pumping would never see loaded.
    for (int i = 0; i < 500; ++i) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        // Checked after each round of pumping, since the rows are taken inside a handled message.
        if (job_of(dialog)->loaded)
            return true;
        Sleep(10);
    }
    return false;
}

std::wstring item_text(HWND dialog, int id)
{
    // 65536 characters leave room for a long status or value text; GetDlgItemTextW cuts anything
    // longer.
    std::vector<wchar_t> text(65536);
    GetDlgItemTextW(dialog, id, text.data(), static_cast<int>(text.size()));
    return text.data();
}

std::wstring cell(HWND dialog, int item, int column)
{
    // A cell longer than 511 characters comes back cut.
    wchar_t text[512] = {};
    LVITEMW lv = {};
    lv.iSubItem = column;
    lv.pszText = text;
    lv.cchTextMax = 512;
    SendDlgItemMessageW(dialog, META_ID_LIST, LVM_GETITEMTEXTW, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&lv));
    return text;
}

int item_count(HWND dialog) { return static_cast<int>(SendDlgItemMessageW(dialog, META_ID_LIST, LVM_GETITEMCOUNT, 0, 0)); }

int find_item(HWND dialog, const wchar_t* area, const wchar_t* tag)
{
    // Finds the first row whose column 0 is area and, unless tag is null, whose column 1 is tag,
    // or -1 when none matches.
    for (int i = 0; i < item_count(dialog); ++i)
        if (cell(dialog, i, 0) == area && (!tag || cell(dialog, i, 1) == tag))
            return i;
    return -1;
}

void click(HWND dialog, int id)
{
    // SendMessageW runs the handler synchronously, so the click's work, including any box it
    // shows, is done before click returns.
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

void choose_filter(HWND dialog, int filter)
{
    // CB_SETCURSEL sends no notification, so the change is reported by hand as CBN_SELCHANGE.
    SendDlgItemMessageW(dialog, META_ID_FILTER, CB_SETCURSEL, static_cast<WPARAM>(filter), 0);
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(META_ID_FILTER, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, META_ID_FILTER)));
}

void double_click(HWND dialog, int item)
{
    // A hand-built NM_DBLCLK naming the list as its sender, as the list itself would send it to
    // its parent.
    NMITEMACTIVATE activate = {};
    activate.hdr.hwndFrom = GetDlgItem(dialog, META_ID_LIST);
    activate.hdr.idFrom = META_ID_LIST;
    activate.hdr.code = NM_DBLCLK;
    activate.iItem = item;
    SendMessageW(dialog, WM_NOTIFY, META_ID_LIST, reinterpret_cast<LPARAM>(&activate));
}

std::wstring clipboard_text()
{
    std::wstring text;
    // Returns an empty text when the clipboard cannot be opened or holds no Unicode text.
    if (!OpenClipboard(nullptr))
        return text;
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    if (const auto* p = data ? static_cast<const wchar_t*>(GlobalLock(data)) : nullptr) {
        text = p;
        GlobalUnlock(data);
    }
    CloseClipboard();
    return text;
}

std::wstring widen(const char* utf8)
{
    // The wide text is released with image_free; a null result gives an empty string.
    wchar_t* wide = meta_utf8_to_wide(utf8);
    std::wstring out = wide ? wide : L"";
    image_free(wide);
    return out;
}

// The hook's script: steps on the loaded dialog, then Cancel.
struct Script {
    std::function<void(HWND)> steps;
    std::function<void(HWND)> editor;  // steps on the JPEG editor; it is then cancelled
    // Counts the editor dialogs reached through the hook.
    int editors = 0;
    std::vector<int> editor_fields;    // the field each editor opened on
    // Cancels the metadata dialog before its rows load, to test that closing early still frees the
    // job.
    bool close_at_once = false;
    int dialogs = 0;
    // Whether wait_loaded saw the rows before the steps ran.
    bool loaded = false;
};

void drive(void* context, HWND dialog)
{
    auto* s = static_cast<Script*>(context);
    // The hook sees every modal dialog of the command. One with the field combo is the editor, one
    // with the list is the metadata dialog, and any other returns untouched.
    if (GetDlgItem(dialog, METAEDIT_ID_FIELD)) {
        ++s->editors;
        // Records the combo selection as the editor opens, which shows whether a row or a button
        // chose the field.
        s->editor_fields.push_back(
            static_cast<int>(SendDlgItemMessageW(dialog, METAEDIT_ID_FIELD, CB_GETCURSEL, 0, 0)));
        if (s->editor)
            s->editor(dialog);
        // The editor steps may already have closed the editor, so Cancel is sent only while the
        // window still exists.
        if (IsWindow(dialog))
            click(dialog, IDCANCEL);
        return;
    }
    if (!GetDlgItem(dialog, META_ID_LIST))
        return;
    ++s->dialogs;
    if (s->close_at_once) {
        click(dialog, IDCANCEL);
        return;
    }
    // Steps run only on loaded rows; a load that never arrives leaves loaded false for the test to
    // assert.
    s->loaded = wait_loaded(dialog);
    if (s->loaded && s->steps)
        s->steps(dialog);
    // Close as Escape does: with the list focused, OK (Enter) would open its row.
    click(dialog, IDCANCEL);
}

// What a save dialog was opened with.
struct OfferedSave {
    std::wstring proposed, title, default_extension, filter;
    DWORD flags;
    DWORD units;
};
// Global because the file dialog hook's context carries the answer path, not this record; TearDown
// clears it.
std::vector<OfferedSave> g_offered;

// The first save dialog proposed this name with these settings.
void expect_offered(const std::wstring& proposed, const wchar_t* title, const wchar_t* default_extension,
                    const wchar_t* filter)
{
    // Checks only the first save dialog of the test. The flags ask for an overwrite prompt, an
    // existing folder, an unchanged current directory and no read-only file, with a buffer of
    // 32768 characters.
    ASSERT_FALSE(g_offered.empty());
    const OfferedSave& offered = g_offered[0];
    EXPECT_EQ(offered.proposed, proposed);
    EXPECT_EQ(offered.title, title);
    EXPECT_EQ(offered.default_extension, default_extension);
    EXPECT_EQ(offered.filter, filter);
    EXPECT_EQ(offered.flags, static_cast<DWORD>(OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR |
                                                 OFN_NOREADONLYRETURN));
    EXPECT_EQ(offered.units, 32768u);
}

// The save dialog's answer: the path to write to.
BOOL answer_save(void* context, OPENFILENAMEW* dialog, int save)
{
    // The export and the copy both ask through a save dialog, never an open dialog.
    EXPECT_EQ(save, 1);
    std::wstring filter;
    // The filter is a sequence of NUL-terminated strings closed by an empty one; joining each with
    // | gives "Textdatei (*.txt)|*.txt|".
    for (const wchar_t* p = dialog->lpstrFilter; p && *p; p += wcslen(p) + 1)
        filter += std::wstring(p) + L"|";
    g_offered.push_back({dialog->lpstrFile, dialog->lpstrTitle ? dialog->lpstrTitle : L"",
                         dialog->lpstrDefExt ? dialog->lpstrDefExt : L"", filter, dialog->Flags, dialog->nMaxFile});
    const auto* path = static_cast<const std::wstring*>(context);
    // An empty answer returns FALSE, which acts as the user's cancel.
    if (path->empty())
        return FALSE;
    // Copies at most nMaxFile characters into the caller's buffer.
    lstrcpynW(dialog->lpstrFile, path->c_str(), static_cast<int>(dialog->nMaxFile));
    return TRUE;
}

class MetaDialogTest : public ViewerWindowTest {
protected:
    void SetUp() override
    {
        ViewerWindowTest::SetUp();
        // Fixtures come from the folder named by the environment variable; the test stops without
        // it.
        fixtures_ = test_env_dir(L"VELISK_META_FIXTURES");
        ASSERT_FALSE(fixtures_.empty());
        folder_ = test_temp_dir(L"meta_dialog");
        shown_ = folder_ + L"Tagged.jpg";
        // Works on a copy in a fresh folder, under a name that differs from the fixture's only in
        // letter case.
        ASSERT_TRUE(CopyFileW((fixtures_ + L"tagged.jpg").c_str(), shown_.c_str(), FALSE));
        // The bytes kept here let TearDown prove that the shown file was never written.
        original_ = test_read_file(shown_);
        ASSERT_FALSE(original_.empty());
        wcscpy(g_viewer.path, shown_.c_str());
    }
    void TearDown() override
    {
        // The hooks are cleared before the check, so a failed test cannot leave them set for the
        // next one.
        ui_file_dialog_set_hook(nullptr, nullptr);
        g_offered.clear();
        meta_set_open_address_hook(nullptr, nullptr);
        EXPECT_EQ(test_read_file(shown_), original_) << "the shown file is never written";
        g_viewer.path[0] = 0;
        ViewerWindowTest::TearDown();
        test_remove_tree(folder_);
    }
    void open(Script* script)
    {
        // The hook is set only while VCMD_METADATA runs, and SendMessageW returns only after the
        // modal dialogs it opened have closed.
        ui_modal_set_dialog_hook(drive, script);
        SendMessageW(window_, WM_COMMAND, VCMD_METADATA, 0);
        ui_modal_set_dialog_hook(nullptr, nullptr);
        pump();
    }
    std::wstring fixtures_, folder_, shown_;
    std::string original_;
    ModalRecorder messages_;
};

TEST_F(MetaDialogTest, RowsFiltersActivationCopyAndMap)
{
    std::wstring address;
    // Catches the address the map button would open instead of opening it.
    meta_set_open_address_hook([](void* c, const wchar_t* a) { *static_cast<std::wstring*>(c) = a; }, &address);
    Script script;
    script.steps = [&](HWND dialog) {
        MetaReadJob* job = job_of(dialog);
        ASSERT_TRUE(job->ok);
        EXPECT_EQ(item_text(dialog, META_ID_PATH), shown_);
        // The list starts unfiltered, so its item count is every row the job read.
        const int all = item_count(dialog);
        EXPECT_EQ(static_cast<uint64_t>(all), job->list.row_count);
        EXPECT_NE(item_text(dialog, META_ID_STATUS).find(std::to_wstring(all) + L" Einträge"), std::wstring::npos)
            << item_text(dialog, META_ID_STATUS);
        for (int id : {META_ID_COPY, META_ID_EXPORT, META_ID_EDIT, META_ID_MAP, META_ID_PREVIEW})
            EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, id))) << id;

        // Filter index 2 must leave only GPS rows, one of which holds the latitude 48.5.
        choose_filter(dialog, 2);
        ASSERT_GT(item_count(dialog), 0);
        bool latitude = false;
        for (int i = 0; i < item_count(dialog); ++i) {
            EXPECT_EQ(cell(dialog, i, 0), L"GPS");
            latitude = latitude || cell(dialog, i, 3).find(L"48") != std::wstring::npos;
        }
        EXPECT_TRUE(latitude) << "the position exiftool wrote (48.5 N)";
        // The status keeps counting all rows while a filter hides some of them.
        EXPECT_NE(item_text(dialog, META_ID_STATUS).find(std::to_wstring(all) + L" Einträge"), std::wstring::npos)
            << "the count is that of all rows";

        // Goes back to all rows so the EXIF, IPTC and comment rows can be found.
        choose_filter(dialog, 0);
        const int exif = find_item(dialog, L"EXIF", nullptr);
        ASSERT_GE(exif, 0);
        // An EXIF row is read-only and gives one note box.
        double_click(dialog, exif);
        ASSERT_EQ(messages_.boxes.size(), 1u);
        EXPECT_EQ(messages_.boxes[0].text, L"Dieses Metadatenfeld ist schreibgeschützt. Bearbeitbar sind "
                                           L"JPEG-Kommentar und die unterstützten IPTC-Felder.");
        const int keywords = find_item(dialog, L"IPTC", L"2:25");
        ASSERT_GE(keywords, 0);
        // Keyword and comment rows open the editor, which the hook cancels, and show no note box.
        double_click(dialog, keywords);
        const int comment = find_item(dialog, L"Kommentar", L"JPEG COM");
        ASSERT_GE(comment, 0);
        double_click(dialog, comment);
        EXPECT_EQ(messages_.boxes.size(), 1u) << "the editor's rows give no read-only note";

        // Enter in the list (OK while the list has the focus) activates the selected row.
        LVITEMW pick = {};
        pick.stateMask = LVIS_SELECTED;
        // Clears every selection (item -1) before selecting the EXIF row alone.
        SendDlgItemMessageW(dialog, META_ID_LIST, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&pick));
        pick.state = LVIS_SELECTED;
        SendDlgItemMessageW(dialog, META_ID_LIST, LVM_SETITEMSTATE, static_cast<WPARAM>(exif), reinterpret_cast<LPARAM>(&pick));
        SetFocus(GetDlgItem(dialog, META_ID_LIST));
        // OK with the list focused opens the selected row instead of closing the dialog.
        click(dialog, IDOK);
        EXPECT_EQ(messages_.boxes.size(), 2u) << "the EXIF row's read-only note";
        EXPECT_TRUE(IsWindow(dialog));
        // Drops the second note so that the final count checks the first note alone.
        messages_.boxes.resize(1);

        // Selecting a row shows its value.
        LVITEMW state = {};
        state.stateMask = LVIS_SELECTED;
        // Selecting the comment row fills the value pane with its text.
        SendDlgItemMessageW(dialog, META_ID_LIST, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&state));
        state.state = LVIS_SELECTED;
        SendDlgItemMessageW(dialog, META_ID_LIST, LVM_SETITEMSTATE, static_cast<WPARAM>(comment),
                            reinterpret_cast<LPARAM>(&state));
        EXPECT_EQ(item_text(dialog, META_ID_VALUE), L"Hallo Welt");

        click(dialog, META_ID_COPY);
        char* report = meta_build_report(&job->list);
        ASSERT_NE(report, nullptr);
        // The clipboard holds exactly the report built from the same list, widened from UTF-8.
        EXPECT_EQ(clipboard_text(), widen(report));
        EXPECT_NE(clipboard_text().find(L"[Kommentar] JPEG COM  JPEG-Kommentar\r\nHallo Welt\r\n"), std::wstring::npos);
        image_free(report);

        click(dialog, META_ID_MAP);
        // The coordinates appear with eight decimals, the same in the query and in the map anchor,
        // at zoom 17.
        EXPECT_EQ(address, L"https://www.openstreetmap.org/?mlat=48.50000000&mlon=11.26000000"
                           L"#map=17/48.50000000/11.26000000");
    };
    open(&script);
    EXPECT_EQ(script.dialogs, 1);
    EXPECT_TRUE(script.loaded);
    EXPECT_EQ(messages_.boxes.size(), 1u);
    // The combo's field index is 5 for the keywords and 0 for the comment, in the order the rows
    // were double-clicked.
    EXPECT_EQ(script.editor_fields, (std::vector<int>{5, 0})) << "keywords, then the comment";
}

TEST_F(MetaDialogTest, ExportWritesBomAndReportAndRefusesTheShownFile)
{
    const std::wstring report_path = folder_ + L"bericht.txt";
    const std::wstring link = folder_ + L"link.jpg";
    // A second name for the same file, which the export must refuse just like the shown name.
    ASSERT_TRUE(CreateHardLinkW(link.c_str(), shown_.c_str(), nullptr));
    std::wstring answer;
    ui_file_dialog_set_hook(answer_save, &answer);
    std::string expected;
    Script script;
    script.steps = [&](HWND dialog) {
        answer = report_path;
        // The first export, to a fresh path, succeeds and writes the report.
        click(dialog, META_ID_EXPORT);
        char* report = meta_build_report(&job_of(dialog)->list);
        ASSERT_NE(report, nullptr);
        // The expected file contents: the UTF-8 BOM EF BB BF, then the report.
        expected = std::string("\xEF\xBB\xBF") + report;
        image_free(report);

        struct Refused {
            std::wstring path;
        } const refused[] = {{folder_ + L"TAGGED.JPG"}, {link}, {folder_ + L".\\sub\\..\\Tagged.jpg"}};
        // The sub folder must exist so that the path through it resolves to the shown file.
        CreateDirectoryW((folder_ + L"sub").c_str(), nullptr);
        for (const Refused& r : refused) {
            messages_.boxes.clear();
            answer = r.path;
            click(dialog, META_ID_EXPORT);
            ASSERT_EQ(messages_.boxes.size(), 1u);
            EXPECT_EQ(messages_.boxes[0].text, L"Bitte einen anderen Dateinamen wählen.");
            EXPECT_EQ(messages_.boxes[0].caption, L"Velisk – Metadaten");
        }
        messages_.boxes.clear();
        answer.clear();  // cancel ends silently
        click(dialog, META_ID_EXPORT);
        EXPECT_TRUE(messages_.boxes.empty());
    };
    open(&script);
    EXPECT_TRUE(script.loaded);
    // The report file holds what the first export wrote; the refused and cancelled exports left it
    // alone.
    EXPECT_EQ(test_read_file(report_path), expected);
    // The first dialog proposed the shown file's stem plus _metadaten.txt, in the same folder.
    expect_offered(folder_ + L"Tagged_metadaten.txt", L"Metadatenbericht speichern", L"txt",
                   L"Textdatei (*.txt)|*.txt|");
    WIN32_FIND_DATAW found;
    // Writes go through a temporary file, and none may remain in the folder.
    HANDLE search = FindFirstFileW((folder_ + L"*.tmp").c_str(), &found);
    EXPECT_EQ(search, INVALID_HANDLE_VALUE) << "no temporary file stays";
    if (search != INVALID_HANDLE_VALUE)
        FindClose(search);
}

TEST_F(MetaDialogTest, WithoutASavedFileAndClosingAtOnce)
{
    // With no saved path, the command shows one note and opens no dialog.
    g_viewer.path[0] = 0;
    Script none;
    open(&none);
    EXPECT_EQ(none.dialogs, 0);
    ASSERT_EQ(messages_.boxes.size(), 1u);
    EXPECT_EQ(messages_.boxes[0].text, L"Bitte zuerst eine gespeicherte Bilddatei öffnen.");
    EXPECT_EQ(messages_.boxes[0].caption, L"Velisk – Metadaten");

    wcscpy(g_viewer.path, shown_.c_str());
    // Jobs still alive from earlier tests form the baseline.
    const LONG live = meta_read_job_live_count();
    Script at_once;
    at_once.close_at_once = true;
    open(&at_once);
    EXPECT_EQ(at_once.dialogs, 1);
    // The reader may still be running after Cancel, so this waits up to about five seconds for it
    // to free the job.
    for (int i = 0; i < 500 && meta_read_job_live_count() > live; ++i)
        Sleep(10);
    EXPECT_EQ(meta_read_job_live_count(), live) << "the reader frees the job when it ends";
}

}  // namespace

namespace {

// Typing: a multi-line edit reports EN_CHANGE for replaced selections, not
// for WM_SETTEXT.
void type_text(HWND editor, const wchar_t* text)
{
    // Selects all text, then replaces it, so the field ends up holding exactly the given text and
    // the edit reports the change.
    SendDlgItemMessageW(editor, METAEDIT_ID_TEXT, EM_SETSEL, 0, -1);
    SendDlgItemMessageW(editor, METAEDIT_ID_TEXT, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text));
}

void choose_field(HWND editor, int field)
{
    // Selecting by message sends no notification, so CBN_SELCHANGE is sent just as a user's choice
    // would send it.
    SendDlgItemMessageW(editor, METAEDIT_ID_FIELD, CB_SETCURSEL, static_cast<WPARAM>(field), 0);
    SendMessageW(editor, WM_COMMAND, MAKEWPARAM(METAEDIT_ID_FIELD, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(GetDlgItem(editor, METAEDIT_ID_FIELD)));
}

Bytes file_bytes(const std::wstring& path)
{
    const std::string text = test_read_file(path);
    return Bytes(text.begin(), text.end());
}

TEST_F(MetaDialogTest, EditorSavesACopyOnlyUnderAnotherJpegName)
{
    std::wstring answer;
    ui_file_dialog_set_hook(answer_save, &answer);
    const std::wstring copy = folder_ + L"kopie.jpg";
    std::vector<std::wstring> refusals;
    Script script;
    script.steps = [&](HWND dialog) {
        const int keywords = find_item(dialog, L"IPTC", L"2:25");
        ASSERT_GE(keywords, 0);
        double_click(dialog, keywords);
    };
    script.editor = [&](HWND editor) {
        // The editor opens on the keywords field, with the keywords joined by CRLF.
        EXPECT_EQ(item_text(editor, METAEDIT_ID_TEXT), L"Baum\r\nStraße");
        EXPECT_EQ(item_text(editor, METAEDIT_ID_LIMIT),
                  L"Stichwörter (eine Zeile je Begriff): maximal 64 Bytes je Stichwort. Leerer Text entfernt das Feld.");
        // Saving without changes gives the first box.
        click(editor, METAEDIT_ID_SAVE);  // nothing changed yet
        type_text(editor, L"Eins\r\nZwei\r\nDrei");
        // Switching to field 0 keeps the keyword edit and shows the comment.
        choose_field(editor, 0);
        EXPECT_EQ(item_text(editor, METAEDIT_ID_TEXT), L"Hallo Welt");
        EXPECT_EQ(item_text(editor, METAEDIT_ID_LIMIT),
                  L"JPEG-Kommentar: UTF-8, maximal 65530 Bytes. Leerer Text entfernt den Kommentar.");
        type_text(editor, L"Neuer Kommentar");
        // Field 7 is the date in YYYYMMDD form; 20241301 names month 13, so the save is refused
        // with the date box.
        choose_field(editor, 7);  // the date
        type_text(editor, L"20241301");
        answer = copy;
        click(editor, METAEDIT_ID_SAVE);  // month 13
        choose_field(editor, 7);
        type_text(editor, L"20241231");
        // The shown file under another letter case and a .png name are both refused, each with its
        // own box.
        for (const std::wstring& refused : {folder_ + L"TAGGED.JPG", folder_ + L"kopie.png"}) {
            answer = refused;
            click(editor, METAEDIT_ID_SAVE);
        }
        answer = copy;
        // Only now is every field valid and the name allowed, so the copy is written.
        click(editor, METAEDIT_ID_SAVE);
        // The boxes are read inside the editor step, before the hook cancels the editor.
        for (const auto& box : messages_.boxes)
            refusals.push_back(box.text);
    };
    open(&script);
    EXPECT_EQ(script.editors, 1);
    expect_offered(folder_ + L"Tagged_metadaten.jpg", L"JPEG-Kopie mit Metadaten speichern", L"jpg",
                   L"JPEG-Datei (*.jpg;*.jpeg)|*.jpg;*.jpeg|");
    // One box per save attempt, in order: no change, the bad date, the shown file's name, the
    // wrong extension, then success.
    EXPECT_EQ(refusals, (std::vector<std::wstring>{
                            L"Es wurden keine Felder geändert.",
                            L"IPTC-Feld „Erstellt am (JJJJMMTT)“: Wert/Format ungültig oder länger als 8 Bytes.",
                            L"Bitte einen anderen Dateinamen wählen. Die geöffnete Originaldatei wird hier nicht "
                            L"überschrieben.",
                            L"Bitte eine JPEG-Endung (.jpg oder .jpeg) verwenden.",
                            L"Die JPEG-Kopie wurde gespeichert. Bilddaten wurden nicht neu komprimiert. Die "
                            L"geöffnete Originaldatei bleibt unverändert."}));
    const Bytes written = file_bytes(copy);
    const Bytes source = file_bytes(shown_);
    // Apart from comment and APP13 segments, the copy keeps every segment and the bytes between
    // them identical, so the image data were not recoded.
    EXPECT_EQ(untouched_pieces(written), untouched_pieces(source));
    MetaList list = {};
    meta_read_container(&list, written.data(), written.size());
    EXPECT_EQ(std::string(list.comment_text ? list.comment_text : ""), "Neuer Kommentar");
    // Combo field 5 lands in iptc_texts[4] and field 7 in iptc_texts[6], so the IPTC index is the
    // combo index minus one.
    EXPECT_EQ(std::string(list.iptc_texts[4] ? list.iptc_texts[4] : ""), "Eins\r\nZwei\r\nDrei");
    EXPECT_EQ(std::string(list.iptc_texts[6] ? list.iptc_texts[6] : ""), "20241231");
    meta_list_free(&list);
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder_ + L"*.tmp").c_str(), &found);
    EXPECT_EQ(search, INVALID_HANDLE_VALUE) << "no temporary file stays";
    if (search != INVALID_HANDLE_VALUE)
        FindClose(search);
}

TEST_F(MetaDialogTest, EditorAsksBeforeDiscardingChanges)
{
    Script script;
    // The edit button opens the editor on the comment.
    script.steps = [&](HWND dialog) { click(dialog, META_ID_EDIT); };
    script.editor = [&](HWND editor) {
        type_text(editor, L"geändert");
        // No to the discard question keeps the editor open; the second Cancel asks again, and Yes
        // closes it.
        messages_.answer = IDNO;
        click(editor, IDCANCEL);
        messages_.answer = IDYES;
        click(editor, IDCANCEL);
    };
    open(&script);
    EXPECT_EQ(script.editor_fields, (std::vector<int>{0})) << "\"JPEG bearbeiten...\" opens the comment";
    ASSERT_EQ(messages_.boxes.size(), 2u) << "No keeps the editor open, so Cancel asks again";
    EXPECT_EQ(messages_.boxes[0].text, L"Nicht gespeicherte Änderungen verwerfen?");
    // The low four bits of the box type hold the button set.
    EXPECT_EQ(messages_.boxes[0].type & 0xF, static_cast<UINT>(MB_YESNO));
}

}  // namespace

namespace {

// Torn writes: every failure of the file calls leaves an existing target as
// it was, no temporary file behind and every handle closed, and says so.
TEST_F(MetaDialogTest, FailedWritesKeepTheTargetWhole)
{
    // Each fault is injected at its nth file call in both the report export and the editor's copy,
    // and the two paths word the same failure differently.
    struct Case {
        AtomicFault fault;
        int nth;
        const wchar_t* report_message;
        const wchar_t* copy_message;
    } const cases[] = {
        {FAULT_WRITE, 1, L"Der Bericht konnte nicht vollständig gespeichert werden.",
         L"Die Ausgabedatei konnte nicht vollständig geschrieben werden."},
        {FAULT_SHORT_WRITE, 2, L"Der Bericht konnte nicht vollständig gespeichert werden.",
         L"Die Ausgabedatei konnte nicht vollständig geschrieben werden."},
        {FAULT_FLUSH, 1, L"Der Bericht konnte nicht vollständig gespeichert werden.",
         L"Die Datei konnte nicht vollständig gespeichert werden."},
        {FAULT_MOVE, 1, L"Der Bericht konnte nicht vollständig gespeichert werden.",
         L"Die fertige Datei konnte nicht an das gewählte Ziel verschoben werden."},
        {FAULT_CREATE_EXISTS_ALWAYS, 0, L"Die Ausgabedatei konnte nicht angelegt werden.",
         L"Die temporäre Ausgabedatei konnte nicht angelegt werden."},
    };
    const std::wstring report = folder_ + L"bericht.txt";
    const std::wstring copy = folder_ + L"kopie.jpg";
    std::wstring answer;
    ui_file_dialog_set_hook(answer_save, &answer);
    for (const Case& c : cases) {
        // Both targets exist beforehand holding "alt", so a torn write would show up as changed
        // contents.
        ASSERT_TRUE(atomic_write_plain(report, "alt"));
        ASSERT_TRUE(atomic_write_plain(copy, "alt"));
        AtomicFaultRecorder export_calls({c.fault, c.nth, ERROR_ACCESS_DENIED, nullptr});
        AtomicFaultRecorder copy_calls({c.fault, c.nth, ERROR_ACCESS_DENIED, nullptr});
        // Separate recorders, so open and close counts are checked for each path on its own.
        meta_set_file_calls(&export_calls.calls);
        metaedit_set_file_calls(&copy_calls.calls);
        messages_.boxes.clear();
        Script script;
        script.steps = [&](HWND dialog) {
            answer = report;
            click(dialog, META_ID_EXPORT);
            click(dialog, META_ID_EDIT);
        };
        script.editor = [&](HWND editor) {
            type_text(editor, L"Neuer Kommentar");
            answer = copy;
            click(editor, METAEDIT_ID_SAVE);
            // The failed save leaves unsaved changes, so closing asks first, and IDYES lets the
            // hook's Cancel close the editor.
            messages_.answer = IDYES;  // discard on close
        };
        open(&script);
        // Resets the recorder's answer so that later cases get OK.
        messages_.answer = IDOK;
        meta_set_file_calls(nullptr);
        metaedit_set_file_calls(nullptr);
        std::vector<std::wstring> texts;
        for (const auto& box : messages_.boxes)
            texts.push_back(box.text);
        // Streams nth to show which case failed when fewer than two boxes came.
        ASSERT_GE(texts.size(), 2u) << c.nth;
        EXPECT_EQ(texts[0], c.report_message) << c.fault;
        EXPECT_EQ(texts[1], c.copy_message) << c.fault;
        EXPECT_EQ(test_read_file(report), "alt") << c.fault;
        EXPECT_EQ(test_read_file(copy), "alt") << c.fault;
        // Only the shown file and the two targets may remain in the folder.
        EXPECT_EQ(atomic_folder_names(folder_), (std::vector<std::wstring>{L"Tagged.jpg", L"bericht.txt", L"kopie.jpg"}))
            << "no temporary file stays (" << c.fault << ")";
        // Every handle opened during the failed writes was closed.
        EXPECT_EQ(export_calls.opened, export_calls.closed) << c.fault;
        EXPECT_EQ(copy_calls.opened, copy_calls.closed) << c.fault;
    }
}

}  // namespace

namespace {

// "JPEG-Vorschaubild..." on an EXIF block whose IFD1 promises an
// uncompressed preview: the damaged-preview box, titled as the preview.
TEST_F(MetaDialogTest, DamagedExifPreviewIsNamed)
{
    TiffBuilder t(false);
    // IFD0's 7-byte text is stored after its IFD, so IFD1 starts further on.
    const uint32_t ifd0 = t.add_ifd({{271, 2, 7, ascii("Velisk")}});
    // Tag 259 is set to 1, and tags 513 and 514 give offset 8 and length 4, the preview that the
    // preview button must reject.
    const uint32_t ifd1 = t.add_ifd({{259, 3, 1, t.shorts({1})}, {513, 4, 1, t.longs({8})}, {514, 4, 1, t.longs({4})}});
    // IFD1 was written with next 0 after IFD0, so IFD0's link is patched afterwards.
    t.set_next(ifd0, ifd1);
    const std::string original = test_read_file(shown_);
    Bytes jpeg(original.begin(), original.end());
    const Bytes app1 = exif_app1(t.bytes);
    // The fixture's own EXIF APP1 gives way to the crafted one.
    uint64_t start = 0, end = 0;
    ASSERT_EQ(meta_find_exif_app1(jpeg.data(), jpeg.size(), &start, &end), 1);
    // Erases first, since start and end are offsets into the unchanged file; the crafted APP1 then
    // goes right after SOI at offset 2.
    jpeg.erase(jpeg.begin() + static_cast<std::ptrdiff_t>(start), jpeg.begin() + static_cast<std::ptrdiff_t>(end));
    jpeg.insert(jpeg.begin() + 2, app1.begin(), app1.end());
    const std::wstring crafted = folder_ + L"crafted.jpg";
    ASSERT_TRUE(atomic_write_plain(crafted, std::string(jpeg.begin(), jpeg.end())));
    // The command reads g_viewer.path, so the path points at the crafted file for this one run and
    // is set back before the asserts.
    wcscpy(g_viewer.path, crafted.c_str());
    Script script;
    script.steps = [](HWND dialog) { click(dialog, META_ID_PREVIEW); };
    open(&script);
    wcscpy(g_viewer.path, shown_.c_str());
    ASSERT_EQ(messages_.boxes.size(), 1u);
    EXPECT_EQ(messages_.boxes[0].text, L"Die EXIF-Vorschaudaten sind beschädigt oder nicht unterstützt.");
    // The box carries the preview's title, not the metadata dialog's.
    EXPECT_EQ(messages_.boxes[0].caption, L"JPEG-Vorschaubild");
}

}  // namespace
