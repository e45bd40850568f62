// Switching the language with windows open: a fixture window with the kinds
// of controls the program uses goes to English and back to German.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <string>

#include "core/settings.h"
#include "core/ui_text.h"
#include "tests/support/gui_driver.h"

namespace {

// Control ids of the fixture's children. The test expects the drop-list's entries to be
// translated, but not those of the editable combo or of the combo with id kTagCombo.
enum {
    kButton = 101,
    kStatic,
    kDropList,
    kEditableCombo,
    kListView,
    kEdit,
    kBigList,
    kSmallList,
    kTagCombo = 3600,
};

// Reads one entry's text into a fixed 256-character buffer; test texts must stay shorter than
// that.
std::wstring combo_item(HWND combo, int index)
{
    wchar_t text[256] = L"";
    SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
    return text;
}

// Same as combo_item, for a list box entry.
std::wstring list_item(HWND list, int index)
{
    wchar_t text[256] = L"";
    SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
    return text;
}

// Reads a list-view column header through LVCOLUMNW with only LVCF_TEXT requested, up to 256
// characters.
std::wstring column_text(HWND list_view, int column)
{
    wchar_t text[256] = L"";
    LVCOLUMNW info = {};
    info.mask = LVCF_TEXT;
    info.pszText = text;
    info.cchTextMax = 256;
    SendMessageW(list_view, LVM_GETCOLUMNW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&info));
    return text;
}

// Reads a menu item's text by position, not by command id, so separators and popups count as
// positions.
std::wstring menu_text(HMENU menu, int position)
{
    wchar_t text[256] = L"";
    GetMenuStringW(menu, static_cast<UINT>(position), text, 256, MF_BYPOSITION);
    return text;
}

// Counts kUiMsgLanguageSwitched messages with zero parameters in GWLP_USERDATA, which starts at
// zero for a new window. MenuBarIsToldAndTheSettingIsStored reads this count back; everything else
// goes to the default procedure.
LRESULT CALLBACK counting_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == kUiMsgLanguageSwitched && wparam == 0 && lparam == 0)
        SetWindowLongPtrW(window, GWLP_USERDATA, GetWindowLongPtrW(window, GWLP_USERDATA) + 1);
    return DefWindowProcW(window, message, wparam, lparam);
}

// A top-level window of this module with one control of each kind, created
// the way the program creates them: German literals through the wrappers.
class RetranslateFixture : public ::testing::Test {
protected:
    // The language is forced to German (0) before any window exists, so every literal is created
    // in German. The old value is kept for TearDown.
    void SetUp() override
    {
        saved_language_ = g_ui_english.exchange(0);
        instance_ = GetModuleHandleW(nullptr);
        WNDCLASSW window_class = {};
        window_class.lpfnWndProc = counting_proc;
        window_class.hInstance = instance_;
        window_class.lpszClassName = L"VeliskTextFixture";
        // The return value is not checked, so a later SetUp in the same process reuses the class
        // that is already registered.
        RegisterClassW(&window_class);

        // A menu bar with one popup, built through the translating wrapper. It has a nested popup
        // at position 2 and a file-name item at position 3, which the test expects to stay
        // "Urlaub.jpg" in English.
        menu_ = CreateMenu();
        HMENU file = CreatePopupMenu();
        HMENU append = CreatePopupMenu();
        ui_append_menu_tr(append, MF_STRING, 1026, L"Rechts anfügen");
        ui_append_menu_tr(file, MF_STRING, 1000, L"Öffnen...\tStrg+O");
        ui_append_menu_tr(file, MF_SEPARATOR, 0, nullptr);
        ui_append_menu_tr(file, MF_POPUP, reinterpret_cast<UINT_PTR>(append), L"Speziell einfügen (seitlich anfügen)");
        ui_append_menu_tr(file, MF_STRING, 1050, L"Urlaub.jpg");
        ui_append_menu_tr(menu_, MF_POPUP, reinterpret_cast<UINT_PTR>(file), L"&Datei");

        window_ = ui_create_window_tr(0, L"VeliskTextFixture", L"Velisk - Einstellungen", WS_OVERLAPPEDWINDOW, 0, 0,
                                      600, 400, nullptr, menu_, instance_, nullptr);
        ASSERT_NE(window_, nullptr);
        button_ = child(WC_BUTTONW, L"Abbrechen", BS_PUSHBUTTON, kButton);
        static_ = child(WC_STATICW, L"Bildschirm fotografieren...", 0, kStatic);

        // A sorted drop list, so switching language re-sorts its entries; "Nein" is selected to
        // check that the selection follows its text.
        drop_list_ = child(WC_COMBOBOXW, L"", CBS_DROPDOWNLIST | CBS_SORT, kDropList);
        fill_combo(drop_list_);
        SendMessageW(drop_list_, CB_SETCURSEL, find_combo(drop_list_, L"Nein"), 0);

        editable_ = child(WC_COMBOBOXW, L"", CBS_DROPDOWN, kEditableCombo);
        ui_send_message_tr(editable_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"Abbrechen"));
        tag_combo_ = child(WC_COMBOBOXW, L"", CBS_DROPDOWNLIST, kTagCombo);
        ui_send_message_tr(tag_combo_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"Abbrechen"));

        // The column headers are expected to be translated, while the row text inserted below
        // stays "Abbrechen" in English.
        list_view_ = child(WC_LISTVIEWW, L"", LVS_REPORT, kListView);
        add_column(0, L"Quelldatei");
        add_column(1, L"Gespeichert als");
        LVITEMW item = {};
        item.mask = LVIF_TEXT;
        item.pszText = const_cast<wchar_t*>(L"Abbrechen");
        ui_send_message_tr(list_view_, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));

        edit_ = child(WC_EDITW, L"Abbrechen", ES_AUTOHSCROLL, kEdit);

        // Item data 99 on the single entry must survive the entry being translated to "Done".
        small_list_ = child(WC_LISTBOXW, L"", 0, kSmallList);
        ui_send_message_tr(small_list_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"Fertig"));
        SendMessageW(small_list_, LB_SETITEMDATA, 0, 99);

        // 10001 entries are added with redraw off, so that each insert does not repaint. The test
        // expects these entries to stay German, with the count and selection 5000 unchanged,
        // unlike the one-entry list above.
        big_list_ = child(WC_LISTBOXW, L"", 0, kBigList);
        SendMessageW(big_list_, WM_SETREDRAW, FALSE, 0);
        for (int i = 0; i < 10001; ++i)
            ui_send_message_tr(big_list_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"Fertig"));
        SendMessageW(big_list_, LB_SETCURSEL, 5000, 0);
    }

    // The registered windows are cleared before the fixture window is destroyed, and then the
    // saved language is put back.
    void TearDown() override
    {
        ui_language_set_windows(nullptr, nullptr);
        if (window_)
            DestroyWindow(window_);
        g_ui_english.exchange(saved_language_);
    }

    // Creates a visible child of window_ through the translating wrapper; the id travels in the
    // HMENU argument, as Win32 expects for child windows.
    HWND child(const wchar_t* class_name, const wchar_t* text, DWORD style, int id)
    {
        return ui_create_window_tr(0, class_name, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 200, 200, window_,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance_, nullptr);
    }

    // Sorted German: Abbrechen, Ja, Nein; sorted English: Cancel, No, Yes.
    void fill_combo(HWND combo)
    {
        // The item data goes with the text, not the position. After the English re-sort the order
        // is Cancel 30, No 20, Yes 10, so the data must move along with each entry.
        const wchar_t* texts[] = {L"Ja", L"Nein", L"Abbrechen"};
        const LPARAM data[] = {10, 20, 30};
        for (int i = 0; i < 3; ++i) {
            const LRESULT index = ui_send_message_tr(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(texts[i]));
            SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(index), data[i]);
        }
    }

    // A start index of -1 searches the whole list; the result is an index or CB_ERR.
    static LRESULT find_combo(HWND combo, const wchar_t* text)
    {
        return SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text));
    }

    void add_column(int index, const wchar_t* text)
    {
        LVCOLUMNW column = {};
        column.mask = LVCF_TEXT | LVCF_WIDTH;
        column.cx = 80;
        column.pszText = const_cast<wchar_t*>(text);
        ui_send_message_tr(list_view_, LVM_INSERTCOLUMNW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&column));
    }

    // The "&Datei"/"&File" popup at position 0 of the bar.
    HMENU file_menu() const { return GetSubMenu(menu_, 0); }

    int saved_language_ = 0;
    HINSTANCE instance_ = nullptr;
    HMENU menu_ = nullptr;
    HWND window_ = nullptr, button_ = nullptr, static_ = nullptr, drop_list_ = nullptr, editable_ = nullptr,
         tag_combo_ = nullptr, list_view_ = nullptr, edit_ = nullptr, small_list_ = nullptr, big_list_ = nullptr;
};

}  // namespace

// settings_set_language switches the language and retranslates the open windows of this module in
// place; the checks cover each control kind, then the switch back.
TEST_F(RetranslateFixture, SwitchToEnglishAndBackKeepsDataAndSelection)
{
    settings_set_language(1);
    EXPECT_EQ(ui_lang_is_english(), 1);
    EXPECT_EQ(gui_window_text(window_), L"Velisk - Settings");
    EXPECT_EQ(gui_window_text(button_), L"Cancel");
    EXPECT_EQ(gui_window_text(static_), L"Capture screen...");

    EXPECT_EQ(combo_item(drop_list_, 0), L"Cancel");
    EXPECT_EQ(combo_item(drop_list_, 1), L"No");
    EXPECT_EQ(combo_item(drop_list_, 2), L"Yes");
    // The selection must still point at the same entry after re-sorting, with its data 20, even
    // though its index changed.
    const LRESULT selected = SendMessageW(drop_list_, CB_GETCURSEL, 0, 0);
    EXPECT_EQ(combo_item(drop_list_, static_cast<int>(selected)), L"No");
    EXPECT_EQ(SendMessageW(drop_list_, CB_GETITEMDATA, selected, 0), 20);
    EXPECT_EQ(SendMessageW(drop_list_, CB_GETITEMDATA, find_combo(drop_list_, L"Yes"), 0), 10);
    EXPECT_EQ(SendMessageW(drop_list_, CB_GETITEMDATA, find_combo(drop_list_, L"Cancel"), 0), 30);

    EXPECT_EQ(combo_item(editable_, 0), L"Abbrechen");
    EXPECT_EQ(combo_item(tag_combo_, 0), L"Abbrechen");
    EXPECT_EQ(column_text(list_view_, 0), L"Source file");
    EXPECT_EQ(column_text(list_view_, 1), L"Saved as");
    wchar_t item[64];
    ListView_GetItemText(list_view_, 0, 0, item, 64);
    EXPECT_STREQ(item, L"Abbrechen");
    EXPECT_EQ(gui_window_text(edit_), L"Abbrechen");
    EXPECT_EQ(list_item(small_list_, 0), L"Done");
    EXPECT_EQ(SendMessageW(small_list_, LB_GETITEMDATA, 0, 0), 99);

    EXPECT_EQ(list_item(big_list_, 0), L"Fertig");
    EXPECT_EQ(SendMessageW(big_list_, LB_GETCOUNT, 0, 0), 10001);
    EXPECT_EQ(SendMessageW(big_list_, LB_GETCURSEL, 0, 0), 5000);

    EXPECT_EQ(menu_text(menu_, 0), L"&File");
    EXPECT_EQ(menu_text(file_menu(), 0), L"Open...\tCtrl+O");
    EXPECT_EQ(menu_text(file_menu(), 2), L"Paste special (append)");
    EXPECT_EQ(menu_text(GetSubMenu(file_menu(), 2), 0), L"Append on the right");
    EXPECT_EQ(menu_text(file_menu(), 3), L"Urlaub.jpg");
    // The command id of the first item survives its text being replaced.
    EXPECT_EQ(GetMenuItemID(file_menu(), 0), 1000u);

    settings_set_language(0);
    EXPECT_EQ(ui_lang_is_english(), 0);
    EXPECT_EQ(gui_window_text(window_), L"Velisk - Einstellungen");
    EXPECT_EQ(gui_window_text(button_), L"Abbrechen");
    // Two German rows share "Capture screen..."; the way back takes the first.
    EXPECT_EQ(gui_window_text(static_), L"Fotografieren...");
    EXPECT_EQ(combo_item(drop_list_, 0), L"Abbrechen");
    EXPECT_EQ(combo_item(drop_list_, 1), L"Ja");
    EXPECT_EQ(combo_item(drop_list_, 2), L"Nein");
    const LRESULT back = SendMessageW(drop_list_, CB_GETCURSEL, 0, 0);
    EXPECT_EQ(combo_item(drop_list_, static_cast<int>(back)), L"Nein");
    EXPECT_EQ(SendMessageW(drop_list_, CB_GETITEMDATA, back, 0), 20);
    EXPECT_EQ(column_text(list_view_, 0), L"Quelldatei");
    EXPECT_EQ(list_item(small_list_, 0), L"Fertig");
    EXPECT_EQ(menu_text(menu_, 0), L"&Datei");
    EXPECT_EQ(menu_text(GetSubMenu(file_menu(), 2), 0), L"Rechts anfügen");
}

TEST_F(RetranslateFixture, NothingSelectedStaysUnselectedAndRepeatedSwitchesChangeNothing)
{
    // An index of -1 clears the selection, which must not be restored by the switch.
    SendMessageW(drop_list_, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    settings_set_language(1);
    EXPECT_EQ(SendMessageW(drop_list_, CB_GETCURSEL, 0, 0), CB_ERR);
    // Switching to the language already active must leave the texts alone and must not add
    // entries; the count stays 3.
    settings_set_language(1);
    EXPECT_EQ(gui_window_text(button_), L"Cancel");
    EXPECT_EQ(combo_item(drop_list_, 1), L"No");
    EXPECT_EQ(SendMessageW(drop_list_, CB_GETCOUNT, 0, 0), 3);
}

// The window is registered under user32's module handle instead of this program's, so
// retranslation passes it by and its German text stays.
TEST_F(RetranslateFixture, WindowsOfOtherModulesAreSkipped)
{
    // A window that claims another module, as common dialogs and message
    // boxes do.
    HWND foreign = CreateWindowExW(0, WC_STATICW, L"Abbrechen", WS_POPUP, 0, 0, 50, 20, nullptr, nullptr,
                                   GetModuleHandleW(L"user32.dll"), nullptr);
    ASSERT_NE(foreign, nullptr);
    settings_set_language(1);
    EXPECT_EQ(gui_window_text(foreign), L"Abbrechen");
    EXPECT_EQ(gui_window_text(button_), L"Cancel");
    DestroyWindow(foreign);
}

TEST_F(RetranslateFixture, MenuBarIsToldAndTheSettingIsStored)
{
    // A second window of the counting class, registered as the first window argument of
    // ui_language_set_windows. The test expects one notification per switch, so two switches give
    // 2.
    HWND bar = CreateWindowExW(0, L"VeliskTextFixture", L"", WS_CHILD, 0, 0, 10, 10, window_, nullptr, instance_,
                               nullptr);
    ASSERT_NE(bar, nullptr);
    ui_language_set_windows(bar, nullptr);
    settings_set_language(1);
    settings_set_language(0);
    EXPECT_EQ(GetWindowLongPtrW(bar, GWLP_USERDATA), 2);

    // The choice is stored as the REG_SZ value "Language" under the settings key. Its size is 6
    // bytes: "en" plus its terminator, at two bytes per wchar_t.
    settings_set_language(1);
    SettingsKey key = nullptr;
    ASSERT_EQ(settings_open_key(HKEY_CURRENT_USER, SETTINGS_KEY_SETTINGS, KEY_READ | KEY_SET_VALUE, &key),
              ERROR_SUCCESS);
    wchar_t value[8] = L"";
    DWORD type = 0, size = sizeof value;
    EXPECT_EQ(settings_query_value(key, L"Language", &type, value, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(size, 6u);
    EXPECT_STREQ(value, L"en");
    settings_set_language(0);
    // The size is reset because the previous query replaced it with the stored length.
    size = sizeof value;
    settings_query_value(key, L"Language", &type, value, &size);
    EXPECT_STREQ(value, L"de");
    settings_close_key(key);
    settings_set_or_delete_marker(SETTINGS_KEY_SETTINGS, L"Language", 0);
}
