// Dialog helpers on real controls under Wine: number fields, up-downs, the
// translated file dialog, centring and DPI scaling.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <cmath>
#include <string>

#include "core/text_table.h"
#include "core/ui_dialog_fields.h"
#include "core/ui_dpi.h"
#include "core/ui_file_dialog.h"
#include "core/ui_updown.h"
#include "core/ui_window_place.h"
#include "viewer/viewer_state.h"

namespace {

// Control ids for the edit and the button. The helpers find the controls by these ids through the
// parent window.
const int kEdit = 100;
const int kButton = 101;

// A hidden top-level window with an edit control and a push button: what
// GetDlgItem-based helpers need of a dialog.
struct Form {
    HWND window = nullptr;
    HWND edit = nullptr;
    Form()
    {
        // The up-down class must be registered before the attachers create one.
        INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_UPDOWN_CLASS | ICC_STANDARD_CLASSES};
        InitCommonControlsEx(&controls);
        // A hidden STATIC window serves as the parent. GetDlgItem finds children by id under any
        // parent, so no dialog template is needed.
        window = CreateWindowExW(0, L"STATIC", L"form", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
        edit = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 10, 10, 200, 24, window,
                               reinterpret_cast<HMENU>(kEdit), GetModuleHandleW(nullptr), nullptr);
        CreateWindowExW(0, L"BUTTON", L"b", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 10, 40, 80, 24, window,
                        reinterpret_cast<HMENU>(kButton), GetModuleHandleW(nullptr), nullptr);
    }
    // Destroying the parent also destroys the edit and the button.
    ~Form() { DestroyWindow(window); }
    void set(const wchar_t* text) { SetWindowTextW(edit, text); }
    std::wstring text() const
    {
        wchar_t buffer[128];
        // Reads at most 127 units, enough for every text these tests set.
        GetWindowTextW(edit, buffer, 128);
        return buffer;
    }
};

// ui_get_dlg_item_double accepts 0 and 1000000 but refuses 1000000,5, negatives and overflow to
// HUGE_VAL. The positive variant refuses 0 but accepts 1000000,5. Only the plain variant leaves
// value untouched on failure.
TEST(DialogFields, NumberFieldRanges)
{
    Form form;
    ASSERT_NE(form.edit, nullptr);
    struct Row {
        const wchar_t* text;
        int ok;                // ui_get_dlg_item_double
        int positive_ok;       // ui_get_dlg_item_positive_double
        double value;
    };
    const Row rows[] = {
        {L"12,5 ", 1, 1, 12.5},        {L"12,5x", 0, 0, 12.5},
        {L"0", 1, 0, 0.0},             {L"1000000", 1, 1, 1000000.0},
        {L"1000000,5", 0, 1, 1000000.5}, {L"-0,5", 0, 0, -0.5},
        {L"1e400", 0, 0, HUGE_VAL},     {L"", 0, 0, 0.0},
        {L"\t3\t", 1, 1, 3.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << '"' << row.text << '"');
        form.set(row.text);
        double value = -7.0;
        EXPECT_EQ(ui_get_dlg_item_double(form.window, kEdit, &value), row.ok);
        EXPECT_EQ(value, row.ok ? row.value : -7.0) << "written only on success";
        double positive = -7.0;
        EXPECT_EQ(ui_get_dlg_item_positive_double(form.window, kEdit, &positive), row.positive_ok);
        EXPECT_EQ(positive, row.value) << "written in any case";
    }
}

TEST(DialogFields, DecimalText)
{
    Form form;
    // The field receives text_format_decimal's text, or the translated too-large text when that
    // refuses the value.
    text_set_dlg_item_decimal(form.window, kEdit, 2.5);
    EXPECT_EQ(form.text(), L"2.50");
    text_set_dlg_item_decimal(form.window, kEdit, 3.0);
    EXPECT_EQ(form.text(), L"3");
    text_set_dlg_item_decimal(form.window, kEdit, 32768.1);
    EXPECT_EQ(form.text(), L"zu groß");
    // EXPECT does not return, so the flag is reset to German even after a failed check.
    g_ui_english = 1;
    text_set_dlg_item_decimal(form.window, kEdit, -1.0);
    EXPECT_EQ(form.text(), L"too large");
    g_ui_english = 0;
}

TEST(UpDown, RangeAttacherClampsTheEditsNumber)
{
    struct Row {
        const wchar_t* text;
        int minimum, maximum, position;
    };
    // The position is the edit's number clamped to the range, and a text that is no number gives
    // the minimum. The up-down then writes that position back as the edit's text.
    const Row rows[] = {
        {L"50", 0, 100, 50}, {L"500", 0, 100, 100}, {L"abc", 5, 100, 5},   {L"2", 5, 100, 5},
        {L"-5", -10, 10, -5}, {L"-5", 0, 10, 0},    {L"-50", -10, 10, -10},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << '"' << row.text << "\" in " << row.minimum << ".." << row.maximum);
        // A new form for each row, so no up-down from an earlier row stays attached to the edit.
        Form form;
        form.set(row.text);
        HWND updown = ui_attach_updown_range(form.window, kEdit, row.minimum, row.maximum);
        ASSERT_NE(updown, nullptr);
        EXPECT_EQ(static_cast<int>(SendMessageW(updown, UDM_GETPOS32, 0, 0)), row.position);
        int low = 0, high = 0;
        SendMessageW(updown, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&low), reinterpret_cast<LPARAM>(&high));
        EXPECT_EQ(low, row.minimum);
        EXPECT_EQ(high, row.maximum);
        EXPECT_EQ(form.text(), std::to_wstring(row.position)) << "the up-down writes its position into the edit";
    }
}

TEST(UpDown, PlainAttacherKeepsTheEditAndTakesTheId)
{
    Form form;
    form.set(L"12.5");
    HWND updown = ui_attach_updown(form.window, kEdit, 7102);
    ASSERT_NE(updown, nullptr);
    EXPECT_EQ(GetDlgItem(form.window, 7102), updown);
    EXPECT_EQ(reinterpret_cast<HWND>(SendMessageW(updown, UDM_GETBUDDY, 0, 0)), form.edit);
    int low = 0, high = 0;
    SendMessageW(updown, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&low), reinterpret_cast<LPARAM>(&high));
    // Without a given range, the plain attacher uses -32768..32767.
    EXPECT_EQ(low, -32768);
    EXPECT_EQ(high, 32767);
    EXPECT_EQ(form.text(), L"12.5") << "no UDS_SETBUDDYINT: the dialog keeps its own text";

    form.set(L"40");
    // This variant takes both an id and a range, and its start position 40 comes from the edit's
    // text.
    HWND with_id = ui_attach_updown_id(form.window, kEdit, 7103, 1, 9600);
    ASSERT_NE(with_id, nullptr);
    EXPECT_EQ(GetDlgItem(form.window, 7103), with_id);
    EXPECT_EQ(static_cast<int>(SendMessageW(with_id, UDM_GETPOS32, 0, 0)), 40);
}

TEST(UpDown, ButtonImageWithoutPanelListsDoesNothing)
{
    Form form;
    HWND button = GetDlgItem(form.window, kButton);
    // Clears the panel image lists. The button call then changes nothing, and ids -1 and
    // UI_PANEL_IMAGE_LIST_MAX both give null.
    ui_set_panel_image_lists(nullptr, 0);
    ui_button_set_image(form.window, kButton, 3);
    BUTTON_IMAGELIST image = {};
    SendMessageW(button, BCM_GETIMAGELIST, 0, reinterpret_cast<LPARAM>(&image));
    EXPECT_EQ(image.himl, nullptr);
    EXPECT_EQ(ui_panel_image_list(-1), nullptr);
    EXPECT_EQ(ui_panel_image_list(UI_PANEL_IMAGE_LIST_MAX), nullptr);
}

// Records what the hook received in the translated record, for comparison after ui_file_dialog
// returns.
struct DialogSeen {
    std::wstring filter;  // with its NULs
    std::wstring title;
    int save = -1;
};

// Takes the place of the system dialog. The filter is a list of NUL-ended strings closed by an
// empty one. The walk stops on that final NUL, and p + 1 keeps it in the copy.
BOOL answer_dialog(void* context, OPENFILENAMEW* translated, int save)
{
    DialogSeen* seen = static_cast<DialogSeen*>(context);
    const wchar_t* p = translated->lpstrFilter;
    if (p) {
        while (*p)
            p += wcslen(p) + 1;
        seen->filter.assign(translated->lpstrFilter, p + 1);
    }
    seen->title = translated->lpstrTitle ? translated->lpstrTitle : L"";
    seen->save = save;
    // Writes results into the translated copy only. The tests check that ui_file_dialog copies
    // them back into the caller's record.
    translated->nFilterIndex = 3;
    translated->Flags |= OFN_EXTENSIONDIFFERENT;
    translated->nFileOffset = 3;
    translated->nFileExtension = 8;
    return TRUE;
}

TEST(FileDialog, CopyCarriesTheFilterAndResultsComeBack)
{
    // Longer than the first 64-unit filter buffer, so the buffer must grow.
    const wchar_t filter[] =
        L"Alle Bilder\0*.jpg;*.jpeg;*.png;*.gif;*.bmp;*.tif;*.tiff;*.webp;*.avif;*.heic\0"
        L"PNG-Bilder\0*.png\0Alle Dateien\0*.*\0";
    wchar_t file[MAX_PATH] = L"C:\\bild.png";
    OPENFILENAMEW dialog = {};
    dialog.lStructSize = sizeof(dialog);
    dialog.lpstrFilter = filter;
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = file;
    dialog.nMaxFile = MAX_PATH;
    dialog.lpstrTitle = L"Bild öffnen";
    dialog.Flags = OFN_FILEMUSTEXIST;

    DialogSeen seen;
    ui_file_dialog_set_hook(answer_dialog, &seen);
    const BOOL result = ui_file_dialog(&dialog, 1);
    ui_file_dialog_set_hook(nullptr, nullptr);

    EXPECT_TRUE(result);
    EXPECT_EQ(seen.save, 1);
    // In German mode the copy carries the filter unchanged, including both closing NULs.
    EXPECT_EQ(seen.filter, std::wstring(filter, sizeof(filter) / sizeof(wchar_t)));
    EXPECT_EQ(seen.title, L"Bild öffnen");
    EXPECT_EQ(dialog.lpstrFilter, filter) << "the caller's record keeps its own filter";
    EXPECT_EQ(dialog.nFilterIndex, 3u);
    EXPECT_EQ(dialog.Flags, static_cast<DWORD>(OFN_FILEMUSTEXIST | OFN_EXTENSIONDIFFERENT));
    EXPECT_EQ(dialog.nFileOffset, 3);
    EXPECT_EQ(dialog.nFileExtension, 8);
}

TEST(FileDialog, EnglishDescriptionsFromAnyBufferPatternsUnchanged)
{
    // The filter is assembled in writable memory, as callers that add a
    // format's patterns do; the descriptions are still translated.
    const wchar_t literal[] = L"Bilder\0*.png;*.jpg\0Alle Dateien\0*.*\0";
    std::wstring assembled(literal, sizeof(literal) / sizeof(wchar_t));
    OPENFILENAMEW dialog = {};
    dialog.lStructSize = sizeof(dialog);
    dialog.lpstrFilter = assembled.c_str();
    dialog.lpstrTitle = L"Bild öffnen";

    DialogSeen seen;
    g_ui_english = 1;
    ui_file_dialog_set_hook(answer_dialog, &seen);
    ui_file_dialog(&dialog, 0);
    ui_file_dialog_set_hook(nullptr, nullptr);
    g_ui_english = 0;

    const wchar_t expected[] = L"Images\0*.png;*.jpg\0All files\0*.*\0";
    // Only the descriptions are translated, and the patterns between them stay as written.
    EXPECT_EQ(seen.filter, std::wstring(expected, sizeof(expected) / sizeof(wchar_t)));
    EXPECT_EQ(seen.title, L"Open image");
    EXPECT_EQ(seen.save, 0);
}

TEST(WindowPlace, CentresOnOwner)
{
    HWND owner = CreateWindowExW(0, L"STATIC", L"owner", WS_POPUP, 100, 100, 400, 300, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
    HWND window = CreateWindowExW(0, L"STATIC", L"window", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(owner, nullptr);
    ASSERT_NE(window, nullptr);
    // The owner's centre is (300, 250), so the 200x100 window goes to 300 - 100 = 200 and 250 - 50
    // = 200, keeping its size.
    ui_center_on_owner(window, owner);
    RECT r = {};
    GetWindowRect(window, &r);
    EXPECT_EQ(r.left, 200);
    EXPECT_EQ(r.top, 200);
    EXPECT_EQ(r.right - r.left, 200);
    EXPECT_EQ(r.bottom - r.top, 100);
    DestroyWindow(window);
    DestroyWindow(owner);
}

TEST(Dpi, CachedDpiOfTheViewerWindow)
{
    // 144 / 96 is 1.5, so 100 scales to 150. A DPI of 0 means none has been recorded yet, and the
    // screen DPI is used instead.
    EXPECT_EQ(ui_scale_by_cached_dpi(100, 144), 150);
    EXPECT_EQ(ui_scale_by_cached_dpi(100, 0), ui_scale_by_screen_dpi(100)) << "not recorded yet: the screen's";
}

}  // namespace
