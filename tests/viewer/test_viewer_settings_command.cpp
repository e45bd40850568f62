// Commands 1030 and 1090 open the settings dialog on their page, and the
// viewer takes over what OK wrote.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/settings.h"
#include "core/ui_modal.h"
#include "tests/viewer/viewer_window_fixture.h"
#include "viewer/viewer_commands_rules.h"
#include "viewer/viewer_settings_dialog.h"
#include "viewer/viewer_state.h"

namespace {

// What the dialog hook reports back to the test: the selected index of the page list and the page
// title, plus the text to type into the undo field before OK.
struct Seen {
    int page = -1;
    std::wstring title;
    const wchar_t* undo = nullptr;  // typed before OK; null: Cancel
};

// Runs inside the modal dialog once it exists: it reads the page list selection and the title,
// types the undo text when one is given, and posts a click on OK or, with no text, on Cancel,
// which ends the dialog after the hook returns.
void on_dialog(void* context, HWND dialog)
{
    Seen* seen = static_cast<Seen*>(context);
    seen->page = static_cast<int>(SendDlgItemMessageW(dialog, SETTINGS_PAGE_LIST, LB_GETCURSEL, 0, 0));
    wchar_t title[64] = {};
    // At most 63 characters and the terminator are read, so a longer title would be cut and fail
    // the comparison.
    GetDlgItemTextW(dialog, SETTINGS_PAGE_TITLE, title, 64);
    seen->title = title;
    if (seen->undo)
        SetDlgItemTextW(dialog, SETTINGS_UNDO_STEPS, seen->undo);
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(seen->undo ? IDOK : IDCANCEL, BN_CLICKED), 0);
}

// OK writes every value of the dialog: the Settings key's values are put
// back afterwards, also those that were absent.
class ViewerSettingsCommand : public ViewerWindowTest {
protected:
    // Copies every value of the Settings key, with its name, type and raw bytes, so TearDown can
    // restore them; when the key does not exist saved_ stays empty.
    void SetUp() override
    {
        ViewerWindowTest::SetUp();
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, SETTINGS_KEY_SETTINGS, 0, KEY_READ, &key) != ERROR_SUCCESS)
            return;
        for (DWORD i = 0;; ++i) {
            wchar_t name[256];
            // The first enumeration call passes no data buffer and only learns the value's size in
            // bytes; the second call fills a vector of that size.
            DWORD units = 256, type = 0, size = 0;
            if (RegEnumValueW(key, i, name, &units, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
                break;
            Saved saved = {name, type, std::vector<BYTE>(size)};
            // RegEnumValueW replaced units with the name's length, so it is set back to the buffer
            // size before the second call on the same index.
            units = 256;
            RegEnumValueW(key, i, name, &units, nullptr, &type, saved.bytes.data(), &size);
            saved_.push_back(saved);
        }
        RegCloseKey(key);
    }
    void TearDown() override
    {
        // Deleting the whole key first removes values that OK added; if the key had no values
        // before, nothing is written back and it stays absent.
        RegDeleteTreeW(HKEY_CURRENT_USER, SETTINGS_KEY_SETTINGS);
        for (const Saved& s : saved_)
            RegSetKeyValueW(HKEY_CURRENT_USER, SETTINGS_KEY_SETTINGS, s.name.c_str(), s.type, s.bytes.data(),
                            static_cast<DWORD>(s.bytes.size()));
        ViewerWindowTest::TearDown();
    }
    struct Saved {
        std::wstring name;
        DWORD type;
        std::vector<BYTE> bytes;
    };
    std::vector<Saved> saved_;
};

TEST_F(ViewerSettingsCommand, EachCommandOpensItsPageAndTheViewerAppliesTheValues)
{
    // A known starting value: the rows answered with Cancel must leave the limit at 10.
    settings_write_dword(L"UndoSteps", 10);
    struct Row {
        int command;
        const wchar_t* undo;
        int page;
        const wchar_t* title;
        uint32_t limit;
    } rows[] = {
        {VCMD_EDIT_SETTINGS, nullptr, SETTINGS_PAGE_EDIT, L"Bearbeiten", 10},
        {VCMD_SETTINGS, nullptr, SETTINGS_PAGE_FILE_TYPES, L"Dateitypen", 10},
        {VCMD_EDIT_SETTINGS, L"4", SETTINGS_PAGE_EDIT, L"Bearbeiten", 4},
    };
    for (const Row& row : rows) {
        Seen seen;
        seen.undo = row.undo;
        // The hook points at this iteration's local Seen, so it is cleared right after the command
        // returns, before that object goes out of scope.
        ui_modal_set_dialog_hook(on_dialog, &seen);
        SendMessageW(window_, WM_COMMAND, MAKEWPARAM(row.command, 0), 0);
        ui_modal_set_dialog_hook(nullptr, nullptr);
        EXPECT_EQ(seen.page, row.page) << row.command;
        EXPECT_EQ(seen.title, row.title);
        EXPECT_EQ(g_viewer.undo.limit, row.limit) << "the undo limit follows UndoSteps";
    }
}

}  // namespace
