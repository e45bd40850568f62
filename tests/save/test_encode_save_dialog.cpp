// The save dialog as the viewer runs it: proposal, remembered folder and
// format, the extension deciding the format, and the hook that keeps the
// typed extension in step with the file type. The common dialog itself is
// answered by ui_file_dialog's test hook.
#include <gtest/gtest.h>

#include <shlobj.h>

#include <string>
#include <vector>

#include "core/settings.h"
#include "core/ui_file_dialog.h"
#include "save/encode_formats.h"
#include "save/save_dialog.h"
#include "tests/support/modal_recorder.h"
#include "tests/support/test_paths.h"

namespace {

// What the dialog was shown with, and the name the "user" chooses.
struct DialogScript {
    // Filled by answer_dialog from the OPENFILENAMEW the save dialog is run with.
    std::wstring shown_name, title;
    DWORD filter_index = 0;
    std::wstring default_extension;
    bool hooked = false;
    const wchar_t* choose = nullptr;  // null: Cancel
};

// Records what the dialog was shown with, then answers like a user would. It returns FALSE for
// Cancel, or copies the chosen path into lpstrFile and returns TRUE.
BOOL answer_dialog(void* context, OPENFILENAMEW* dialog, int save)
{
    DialogScript* script = static_cast<DialogScript*>(context);
    EXPECT_EQ(save, 1);
    script->shown_name = dialog->lpstrFile;
    script->title = dialog->lpstrTitle ? dialog->lpstrTitle : L"";
    script->filter_index = dialog->nFilterIndex;
    script->default_extension = dialog->lpstrDefExt ? dialog->lpstrDefExt : L"";
    // Counts as hooked only when all three hold: the hook flag is set, the hook is
    // encode_save_dialog_hook, and an overwrite prompt is asked for.
    script->hooked = (dialog->Flags & OFN_ENABLEHOOK) && dialog->lpfnHook == encode_save_dialog_hook &&
                     (dialog->Flags & OFN_OVERWRITEPROMPT);
    if (!script->choose)
        return FALSE;
    wcscpy(dialog->lpstrFile, script->choose);
    return TRUE;
}

struct SaveDialogTest : ::testing::Test {
    DialogScript script;
    std::wstring folder;
    std::vector<wchar_t> path = std::vector<wchar_t>(ENCODE_SAVE_PATH_UNITS, 0);
    void SetUp() override
    {
        // The tests append file names straight to this folder, so it ends in a backslash.
        folder = test_temp_dir(L"save-dialog");
        ui_file_dialog_set_hook(answer_dialog, &script);
    }
    void TearDown() override
    {
        ui_file_dialog_set_hook(nullptr, nullptr);
        test_remove_tree(folder);
    }
    // Writes the folder and format that the dialog reads back for its proposal.
    void store(const wchar_t* save_folder, DWORD save_format)
    {
        ASSERT_EQ(settings_write_string(SETTINGS_KEY_SETTINGS, L"SaveFolder", save_folder), ERROR_SUCCESS);
        ASSERT_EQ(settings_write_dword(L"SaveFormat", save_format), ERROR_SUCCESS);
    }
};

// SHGetFolderPathW gives the folder without a trailing backslash, which is why the expected name
// adds one.
std::wstring desktop()
{
    wchar_t path[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, SHGFP_TYPE_CURRENT, path);
    return path;
}

}  // namespace

TEST_F(SaveDialogTest, ExtensionDecidesAndIsRemembered)
{
    // Stored format 6 proposes the WebP name in the stored folder, with filter 6 and default
    // extension webp. Choosing a .tiff name still returns 5 and stores 5, so the typed extension
    // decides the format, not the filter.
    store(folder.c_str(), 6);
    const std::wstring chosen = folder + L"bild.tiff";
    script.choose = chosen.c_str();
    EXPECT_EQ(encode_save_as_dialog(nullptr, 0, 0, 0, L"C:\\pics\\photo.jpg", path.data()), 5);
    EXPECT_EQ(std::wstring(path.data()), chosen);
    EXPECT_EQ(script.shown_name, folder + L"photo.webp");
    EXPECT_EQ(script.filter_index, 6u);
    EXPECT_EQ(script.default_extension, L"webp");
    EXPECT_EQ(script.title, L"Speichern unter");
    EXPECT_TRUE(script.hooked);
    EXPECT_EQ(settings_read_dword(L"SaveFormat", 0), 5u);
    std::vector<wchar_t> stored(SETTINGS_STRING_UNITS);
    ASSERT_TRUE(settings_read_string(L"SaveFolder", stored.data()));
    // The folder comes back from the settings without a trailing backslash; the test's folder has
    // one.
    EXPECT_EQ(std::wstring(stored.data()) + L"\\", folder);
}

TEST_F(SaveDialogTest, UnknownExtensionIsRefusedWithAMessage)
{
    store(folder.c_str(), 1);
    const std::wstring chosen = folder + L"bild.xyz";
    script.choose = chosen.c_str();
    ModalRecorder boxes;
    // An unknown extension returns 0 after exactly one message box.
    EXPECT_EQ(encode_save_as_dialog(nullptr, 0, 0, 0, nullptr, path.data()), 0);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, L"Bitte eine zum Ausgabeformat passende Dateiendung verwenden.");
    EXPECT_EQ(boxes.boxes[0].caption, L"Velisk");
    EXPECT_EQ(settings_read_dword(L"SaveFormat", 0), 1u) << "nothing remembered";
}

TEST_F(SaveDialogTest, StoredValuesOutsideTheirRules)
{
    // A format of 9 proposes PNG; a folder that no longer exists the desktop.
    store((folder + L"gone").c_str(), 9);
    // choose is null, so the dialog is cancelled and returns 0. What it was shown with is still
    // recorded.
    EXPECT_EQ(encode_save_as_dialog(nullptr, 0, 0, 0, nullptr, path.data()), 0) << "cancelled";
    EXPECT_EQ(script.shown_name, desktop() + L"\\Bild.png");
    EXPECT_EQ(script.filter_index, 1u);
}

// A fourth argument of 1 proposes the shown file itself, with the filter of its type (2 for .jpg)
// and a different title. With 2 in the second and third arguments a PDF name gets _Seite_3, and
// with 1 an ICO name gets _Symbol_2, one more than passed.
TEST_F(SaveDialogTest, SaveInPlaceProposesTheShownFileOrItsPage)
{
    script.choose = nullptr;
    encode_save_as_dialog(nullptr, 0, 0, 1, L"C:\\pics\\photo.jpg", path.data());
    EXPECT_EQ(script.shown_name, L"C:\\pics\\photo.jpg");
    EXPECT_EQ(script.filter_index, 2u);
    EXPECT_EQ(script.title, L"Speichern – aktueller Ordner und Dateityp");
    encode_save_as_dialog(nullptr, 2, 2, 1, L"C:\\docs\\report.pdf", path.data());
    EXPECT_EQ(script.shown_name, L"C:\\docs\\report_Seite_3.png");
    encode_save_as_dialog(nullptr, 1, 1, 1, L"C:\\icons\\set.ico", path.data());
    EXPECT_EQ(script.shown_name, L"C:\\icons\\set_Symbol_2.png");
}

namespace {

// Stands in for the explorer dialog: answers the three messages the hook's
// worker sends.
struct FakeDialog {
    // spec is the text in the file name box. The other fields record the last CDM_SETDEFEXT and
    // CDM_SETCONTROLTEXT the hook sent.
    std::wstring spec, default_extension, control_text;
    int control = 0;
};

LRESULT CALLBACK fake_dialog_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    // The FakeDialog pointer lives in the window's user data. Until it is set, every message goes
    // to DefWindowProcW.
    FakeDialog* fake = reinterpret_cast<FakeDialog*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (fake && message == CDM_GETSPEC) {
        // As with the common dialog, CDM_GETSPEC returns the size needed including the terminator.
        // It copies only when the buffer size in wparam is large enough, so a caller can ask first
        // and then retry with a bigger buffer.
        const size_t needed = fake->spec.size() + 1;
        if (needed <= wparam)
            wcscpy(reinterpret_cast<wchar_t*>(lparam), fake->spec.c_str());
        return static_cast<LRESULT>(needed);
    }
    if (fake && message == CDM_SETDEFEXT) {
        fake->default_extension = reinterpret_cast<const wchar_t*>(lparam);
        return 0;
    }
    if (fake && message == CDM_SETCONTROLTEXT) {
        fake->control = static_cast<int>(wparam);
        fake->control_text = reinterpret_cast<const wchar_t*>(lparam);
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

// The hook is given a child window and talks to its parent, the fake dialog. The notification
// names that parent in hwndFrom and carries the OPENFILENAMEW whose filter index is the new type.
TEST(SaveDialogHook, TypeChangeRewritesTheTypedExtension)
{
    WNDCLASSW window_class = {};
    window_class.lpfnWndProc = fake_dialog_proc;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"VeliskTestFakeSaveDialog";
    RegisterClassW(&window_class);
    HWND dialog = CreateWindowW(window_class.lpszClassName, L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                window_class.hInstance, nullptr);
    ASSERT_NE(dialog, nullptr);
    HWND hook_window = CreateWindowW(L"STATIC", L"", WS_CHILD, 0, 0, 1, 1, dialog, nullptr,
                                     window_class.hInstance, nullptr);
    FakeDialog fake;
    SetWindowLongPtrW(dialog, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&fake));

    OPENFILENAMEW ofn = {};
    ofn.lStructSize = sizeof ofn;
    OFNOTIFYW notify = {};
    notify.hdr.hwndFrom = dialog;
    notify.hdr.code = CDN_TYPECHANGE;
    notify.lpOFN = &ofn;
    const struct {
        const wchar_t* typed;
        DWORD filter;
        const wchar_t* result;  // null: the box is left alone
    } cases[] = {
        {L"bild.png", 6, L"bild.webp"},
        {L"bild", 6, L"bild.webp"},
        {L"v1.2\\bild", 2, L"v1.2\\bild.jpg"},
        {L"", 6, nullptr},
        {L"bild.png", 9, nullptr},
    };
    // The rows cover replacing an extension, appending one, and a dot in a folder name that is not
    // taken as an extension. They also cover an empty box and filter 9, outside the formats, where
    // nothing is sent.
    for (const auto& c : cases) {
        // Reset each pass, so a control of 0 proves no CDM_SETCONTROLTEXT arrived in that pass.
        fake = FakeDialog{c.typed, L"", L"", 0};
        ofn.nFilterIndex = c.filter;
        encode_save_dialog_hook(hook_window, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&notify));
        if (c.result) {
            EXPECT_EQ(fake.control, 1152);
            EXPECT_EQ(fake.control_text, c.result);
            // The default extension becomes the format's written extension for that filter.
            EXPECT_EQ(fake.default_extension, encode_format_info(static_cast<int>(c.filter))->written);
        } else {
            EXPECT_EQ(fake.control, 0) << "left alone";
        }
    }
    DestroyWindow(dialog);
    UnregisterClassW(window_class.lpszClassName, window_class.hInstance);
}
