// Dialog 215 under Wine through the dialog hook: the enabling of quality and
// lossless, the checks before a start, and a run from Start to "Fertig".
#include <windows.h>
#include <commctrl.h>
#include <gdiplus.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "batch/batch_convert.h"
#include "core/file_io.h"
#include "core/ui_file_dialog.h"
#include "core/ui_modal.h"
#include "resources/resource_ids.h"
#include "tests/image/gdiplus_fixture.h"
#include "tests/support/modal_recorder.h"
#include "tests/support/test_paths.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

// Drives the batch-convert dialog through the modal dialog hook: each test puts a script in a
// Hook, opens the dialog with or without the two source files, and the script then works the
// controls with synthesized messages and records texts and enabled states. The dialog must be
// ended from inside, by a posted Cancel or Close, for batch_convert_open to return so the results
// can be checked. SetUp writes b.png and then a.png (saved with kPng as the encoder) into a fresh
// temp folder, and TearDown clears the hook and removes the folder. ModalRecorder answers every
// message box with IDOK and keeps its text. When a run has to finish, the script has to return so
// the dialog's own loop can go on, so a second thread polls the status and ends the dialog.
constexpr CLSID kPng = {0x557CF406, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};

// The buffer starts zeroed and WM_GETTEXT is limited to 1024 characters, so longer text is cut
// off.
std::wstring text_of(HWND dialog, int id)
{
    wchar_t text[1024] = {};
    SendMessageW(GetDlgItem(dialog, id), WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text));
    return text;
}

// iSubItem picks the column (0 is the first) and row picks the item; cell text is read into a
// 512-character buffer.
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

// CB_SETCURSEL sent by a program sends no notification, so CBN_SELCHANGE is sent by hand; without
// it the dialog would never update the quality and lossless controls.
void choose_format(HWND dialog, int format)
{
    SendDlgItemMessageW(dialog, IDC_BCV_FORMAT, CB_SETCURSEL, static_cast<WPARAM>(format), 0);
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_BCV_FORMAT, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDC_BCV_FORMAT)));
}

// Sent rather than posted, so the dialog's handler has finished when click returns and the test
// can read the results right away; lParam carries the control's handle, as a real click would.
void click(HWND dialog, int id)
{
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

bool enabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != 0; }

// open passes the address of the Hook as the hook context, so it has to outlive the modal call.
struct Hook {
    std::function<void(HWND)> act;
};

// Runs the script only for a dialog that has an IDC_BCV_LIST control, so other dialogs the hook
// reports are left alone.
void on_dialog(void* context, HWND dialog)
{
    if (GetDlgItem(dialog, IDC_BCV_LIST))
        static_cast<Hook*>(context)->act(dialog);
}

class ConvertDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        root_ = test_temp_dir(L"batch_convert_dialog");
        // Written b first, so the a-before-b order that the list shows has to come from sorting
        // and not from the order the paths were passed in.
        for (const wchar_t* name : {L"b.png", L"a.png"}) {
            // A 3 by 2 image whose six pixels all have the same opaque colour.
            GpImage* image = test_bitmap_argb(3, 2, std::vector<uint32_t>(6, 0xFF208040u));
            ASSERT_EQ(GdipSaveImageToFile(image, (root_ + name).c_str(), &kPng, nullptr), Ok);
            GdipDisposeImage(image);
            sources_.push_back(root_ + name);
        }
    }
    void TearDown() override
    {
        // Clears the hook again in case a failed ASSERT left open before it could reset it, so no
        // later dialog calls a Hook that no longer exists.
        ui_modal_set_dialog_hook(nullptr, nullptr);
        test_remove_tree(root_);
    }
    void open(Hook* hook, bool with_files)
    {
        std::vector<const wchar_t*> paths;
        for (const std::wstring& s : sources_)
            paths.push_back(s.c_str());
        // The hook is set only while the modal call runs; batch_convert_open returns only once the
        // dialog has ended.
        ui_modal_set_dialog_hook(on_dialog, hook);
        // With with_files false the count is 0, so the dialog starts with an empty list even
        // though paths holds both files.
        batch_convert_open(nullptr, GetModuleHandleW(nullptr), root_.c_str(), paths.data(),
                           with_files ? static_cast<uint32_t>(paths.size()) : 0);
        ui_modal_set_dialog_hook(nullptr, nullptr);
    }
    std::wstring root_;
    std::vector<std::wstring> sources_;
};

// Records, for each format number, "q" when quality is enabled and "l" when lossless is: only
// JPEG, WebP and AVIF take a quality, and only WebP and AVIF offer lossless.
TEST_F(ConvertDialog, QualityAndLosslessFollowTheFormatAndStartChecksFirst)
{
    ModalRecorder boxes(IDOK);
    std::vector<std::string> states;
    Hook hook = {[&](HWND d) {
        EXPECT_EQ(text_of(d, IDC_BCV_TARGET), root_ + L"Velisk_Batch");
        EXPECT_EQ(text_of(d, IDC_BCV_STATUS), L"Noch keine Dateien ausgewählt.");
        const int formats[] = {BATCH_FORMAT_PNG, BATCH_FORMAT_JPEG, BATCH_FORMAT_WEBP, BATCH_FORMAT_AVIF,
                               BATCH_FORMAT_BMP, BATCH_FORMAT_TIFF, BATCH_FORMAT_GIF};
        for (int f : formats) {
            choose_format(d, f);
            states.push_back(std::to_string(f) + ":" + (enabled(d, IDC_BCV_QUALITY) ? "q" : "-") +
                             (enabled(d, IDC_BCV_LOSSLESS) ? "l" : "-"));
        }
        choose_format(d, BATCH_FORMAT_WEBP);
        // Setting the check state alone sends no notification; the click that follows makes the
        // dialog grey out quality for lossless WebP.
        CheckDlgButton(d, IDC_BCV_LOSSLESS, BST_CHECKED);
        click(d, IDC_BCV_LOSSLESS);
        states.push_back(std::string("webp lossless:") + (enabled(d, IDC_BCV_QUALITY) ? "q" : "-"));
        // With no files, Start shows "Bitte zuerst Bilder hinzufügen." and goes no further, which
        // is the only box that is expected.
        click(d, IDC_BCV_START);  // no files yet
        choose_format(d, BATCH_FORMAT_JPEG);
        // Quality 0 is left in the box, but Cancel follows without a Start, so no second box
        // appears.
        SetDlgItemTextW(d, IDC_BCV_QUALITY, L"0");
        // Posted, so the dialog ends from its own loop after the script has returned.
        PostMessageW(d, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    }};
    open(&hook, false);
    EXPECT_EQ(states, (std::vector<std::string>{"0:--", "1:q-", "2:ql", "3:ql", "4:--", "5:--", "6:--",
                                                 "webp lossless:-"}));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, L"Bitte zuerst Bilder hinzufügen.");
}

TEST_F(ConvertDialog, RunsFromStartToFertig)
{
    ModalRecorder boxes(IDOK);
    std::wstring listed, status_before, final_status, quality_box;
    std::vector<std::wstring> rows;
    std::thread driver;
    std::atomic<bool> timed_out{false};
    Hook hook = {[&](HWND d) {
        HWND list = GetDlgItem(d, IDC_BCV_LIST);
        status_before = text_of(d, IDC_BCV_STATUS);
        // Path and state of the first row, read before any run.
        listed = cell(list, 0, 0) + L"|" + cell(list, 0, 1);
        // A bad quality for JPEG is refused; then WebP lossless runs.
        choose_format(d, BATCH_FORMAT_JPEG);
        // 101 is outside 1 to 100, so Start shows the settings box and nothing is converted; click
        // is synchronous, so the box has already been recorded on the next line.
        SetDlgItemTextW(d, IDC_BCV_QUALITY, L"101");
        click(d, IDC_BCV_START);
        quality_box = boxes.boxes.empty() ? L"" : boxes.boxes.back().text;
        choose_format(d, BATCH_FORMAT_WEBP);
        CheckDlgButton(d, IDC_BCV_LOSSLESS, BST_CHECKED);
        // Two workers for the two files.
        SetDlgItemTextW(d, IDC_BCV_PARALLEL, L"2");
        click(d, IDC_BCV_START);
        // Polls every 10 ms, up to 2000 times (about 20 s). On a status that starts with "Fertig"
        // it reads both rows and posts Cancel; on a timeout it sets timed_out and posts WM_CLOSE
        // so that open still returns. d and list are captured by value and the rest by reference,
        // which stays valid because the thread is joined after open.
        driver = std::thread([&, d, list] {
            for (int i = 0; i < 2000; ++i) {
                const std::wstring s = text_of(d, IDC_BCV_STATUS);
                // rfind from position 0 succeeds only on a match at the start, so this is a prefix
                // test.
                if (s.rfind(L"Fertig", 0) == 0) {
                    final_status = s;
                    for (int r = 0; r < 2; ++r)
                        rows.push_back(cell(list, r, 1) + L"|" + cell(list, r, 2));
                    PostMessageW(d, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
                    return;
                }
                Sleep(10);
            }
            timed_out = true;
            PostMessageW(d, WM_CLOSE, 0, 0);
        });
    }};
    open(&hook, true);
    // Not joinable if the script never ran, for example when the dialog failed to open.
    if (driver.joinable())
        driver.join();
    EXPECT_FALSE(timed_out.load());
    EXPECT_EQ(status_before, L"2 Dateien ausgewählt");
    EXPECT_EQ(listed, root_ + L"a.png|Bereit") << "sorted by path";
    EXPECT_EQ(quality_box, L"Bitte Zielordner, Qualität (1–100), Prozesse (1–8) und Dateinamenszusatz prüfen.");
    EXPECT_EQ(final_status, L"Fertig · Gespeichert 2 · Übersprungen 0 · Fehler 0 · Nicht verarbeitet 0");
    const std::wstring out = root_ + L"Velisk_Batch\\";
    // Targets go to Velisk_Batch under the source folder, with suffix _neu and the .webp
    // extension.
    EXPECT_EQ(rows, (std::vector<std::wstring>{L"Gespeichert|" + out + L"a_neu.webp",
                                               L"Gespeichert|" + out + L"b_neu.webp"}));
    EXPECT_FALSE(test_read_file(out + L"a_neu.webp").empty());
}

// The open dialog's answer: the folder, then the names.
std::vector<std::wstring> g_chosen;

// Fills lpstrFile in the multi-select layout: the folder and then each name, each ended by a null,
// with one more null closing the list. The block size is counted in characters and checked against
// nMaxFile before anything is written; if it does not fit, FALSE is returned and the buffer is
// left alone.
BOOL answer_open_dialog(void*, OPENFILENAMEW* dialog, int)
{
    std::wstring block;
    for (const std::wstring& part : g_chosen)
        block += part + L'\0';
    block += L'\0';
    if (block.size() > dialog->nMaxFile)
        return FALSE;
    std::copy(block.begin(), block.end(), dialog->lpstrFile);
    return TRUE;
}

TEST_F(ConvertDialog, AddedFilesAreSortedWithoutDuplicatesAndCanBeRemoved)
{
    ModalRecorder boxes(IDOK);
    // The folder ends in its separator (as a drive root does); b.png comes
    // twice, once in other letter case; notes.txt is no image.
    g_chosen = {root_, L"b.png", L"a.png", L"B.PNG", L"notes.txt"};
    // Created empty, so the name exists on disk and has to be dropped as a non-image rather than
    // as a missing file.
    HANDLE f = CreateFileW((root_ + L"notes.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    CloseHandle(f);
    std::vector<std::wstring> rows, after_remove;
    std::wstring status, status_cleared;
    Hook hook = {[&](HWND d) {
        HWND list = GetDlgItem(d, IDC_BCV_LIST);
        // The file dialog hook answers, and the four names come down to a.png and b.png: B.PNG
        // matches b.png when case is ignored, and notes.txt is left out.
        click(d, IDC_BCV_ADD_FILES);
        status = text_of(d, IDC_BCV_STATUS);
        for (int r = 0; r < static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)); ++r)
            rows.push_back(cell(list, r, 0));
        LVITEMW select = {};
        select.stateMask = LVIS_SELECTED;
        select.state = LVIS_SELECTED;
        // Selects row 0, which is a.png after sorting, so Remove takes a.png.
        SendMessageW(list, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&select));
        click(d, IDC_BCV_REMOVE);
        for (int r = 0; r < static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)); ++r)
            after_remove.push_back(cell(list, r, 0));
        click(d, IDC_BCV_CLEAR);
        status_cleared = text_of(d, IDC_BCV_STATUS);
        PostMessageW(d, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    }};
    // Context is null because answer_open_dialog reads the global g_chosen.
    ui_file_dialog_set_hook(answer_open_dialog, nullptr);
    open(&hook, false);
    ui_file_dialog_set_hook(nullptr, nullptr);
    // Duplicates and the non-image are dropped without any message box.
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(status, L"2 Dateien ausgewählt");
    EXPECT_EQ(rows, (std::vector<std::wstring>{root_ + L"a.png", root_ + L"b.png"}));
    EXPECT_EQ(after_remove, (std::vector<std::wstring>{root_ + L"b.png"}));
    EXPECT_EQ(status_cleared, L"0 Dateien ausgewählt");
}

// Set to 1 by blocking_encoder, so the driver knows a worker is inside the encoder before it
// closes the dialog.
std::atomic<int> g_encoding{0};

// Installed through batch_set_encode_function, it marks that encoding has begun, then waits in 5
// ms steps until the job's cancel flag is set, and returns false so no file counts as saved.
bool blocking_encoder(BatchJob* job, void*, IStream*)
{
    g_encoding = 1;
    while (!util_flag_test(&job->cancel))
        Sleep(5);
    return false;
}

TEST_F(ConvertDialog, ClosingWhileRunningCancelsAndEndsWhenTheWorkersHaveEnded)
{
    ModalRecorder boxes(IDOK);
    batch_set_encode_function(blocking_encoder);
    g_encoding = 0;
    std::thread driver;
    std::wstring while_cancelling;
    bool close_enabled = true;
    Hook hook = {[&](HWND d) {
        click(d, IDC_BCV_START);
        driver = std::thread([&, d] {
            // Waits up to about 10 s for a worker to reach the encoder, so the close arrives in
            // the middle of a run.
            for (int i = 0; i < 2000 && !g_encoding; ++i)
                Sleep(5);
            // Commands other than Cancel are ignored while running.
            PostMessageW(d, WM_COMMAND, MAKEWPARAM(IDC_BCV_CLEAR, BN_CLICKED), 0);
            // A message sent from another thread blocks until the dialog's thread has handled it,
            // so the status and the Cancel state read next are those set by the close, while the
            // worker is still waiting in the encoder.
            SendMessageW(d, WM_CLOSE, 0, 0);
            while_cancelling = text_of(d, IDC_BCV_STATUS);
            close_enabled = IsWindowEnabled(GetDlgItem(d, IDCANCEL)) != 0;
        });
    }};
    open(&hook, true);
    if (driver.joinable())
        driver.join();
    batch_set_encode_function(nullptr);
    EXPECT_EQ(g_encoding.load(), 1);
    EXPECT_EQ(while_cancelling, L"Abbruch läuft. Aktuelle Verarbeitung wird beendet...");
    EXPECT_FALSE(close_enabled);
    EXPECT_TRUE(boxes.boxes.empty());
    // The encoder never succeeds, so no output file is written.
    EXPECT_FALSE(file_exists((root_ + L"Velisk_Batch\\a_neu.png").c_str()));
}

TEST_F(ConvertDialog, AFullListRefusesTheSelection)
{
    // Builds a job directly, with no dialog, to test the list limit in batch_add_file.
    BatchJob* job = batch_job_create(root_.c_str());
    ASSERT_NE(job, nullptr);
    // Fills every slot with zeroed items so the list counts as full without adding that many real
    // files.
    job->items = static_cast<BatchItem*>(std::calloc(BATCH_MAX_ENTRIES, sizeof(BatchItem)));
    ASSERT_NE(job->items, nullptr);
    job->capacity = job->count = BATCH_MAX_ENTRIES;
    // -1 means the list is full; the file itself exists and would be accepted otherwise.
    EXPECT_EQ(batch_add_file(job, sources_[0].c_str()), -1) << "the 100,001st entry";
    job->count = BATCH_MAX_ENTRIES - 1;
    // With one slot free, 1 means the file was added, and count grows to exactly
    // BATCH_MAX_ENTRIES.
    EXPECT_EQ(batch_add_file(job, sources_[0].c_str()), 1);
    EXPECT_EQ(job->count, static_cast<uint32_t>(BATCH_MAX_ENTRIES));
    // 0 means nothing was added; notes.txt is not created in this test, so both of these paths are
    // missing.
    EXPECT_EQ(batch_add_file(job, (root_ + L"missing.png").c_str()), 0);
    EXPECT_EQ(batch_add_file(job, (root_ + L"notes.txt").c_str()), 0);
    batch_job_free(job);
}

}  // namespace
