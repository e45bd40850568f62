// Tamsel's language at start and on a switch, with the real settings store
// of the test prefix: what the stored `Language` value decides, what a
// switch stores, re-labels and posts, the decimal separator from the
// system's locale data, and the about dialog's texts on a fixture dialog.
#include <gtest/gtest.h>

#include <windows.h>

#include <cwchar>
#include <string>
#include <vector>

#include "core/settings.h"
#include "tamsel/tamsel_startup.h"
#include "tamsel/tamsel_window.h"

namespace {

// The dialog template is loaded from the test executable itself, through
// GetModuleHandleW(nullptr), so that template must be linked into the test binary.
const int kFixtureDialog = 9300;

wchar_t g_slot_text[TAMSEL_SLOT_COUNT][TAMSEL_SLOT_CHARS];
wchar_t* g_slot_ptr[TAMSEL_SLOT_COUNT];

// Every call re-points each slot at its own row of g_slot_text and hands back the same array. Each
// startup therefore writes into the same storage, and tamsel_slot can read it afterwards.
wchar_t** test_slots()
{
    for (int i = 0; i < TAMSEL_SLOT_COUNT; ++i)
        g_slot_ptr[i] = g_slot_text[i];
    return g_slot_ptr;
}

struct StoredValue {
    bool present;
    DWORD type;
    std::vector<BYTE> data;
};

// Reads at most 256 bytes and shrinks data to the size actually read. A missing key or a failed
// query leaves present false and data empty.
StoredValue read_language_value()
{
    StoredValue value = {false, 0, std::vector<BYTE>(256)};
    SettingsKey key = nullptr;
    if (settings_open_key(HKEY_CURRENT_USER, SETTINGS_KEY_TAMSEL, KEY_READ, &key) == ERROR_SUCCESS) {
        DWORD size = static_cast<DWORD>(value.data.size());
        value.present = settings_query_value(key, L"Language", &value.type, value.data.data(), &size) == ERROR_SUCCESS;
        value.data.resize(value.present ? size : 0);
        settings_close_key(key);
    }
    return value;
}

// ASSERT_EQ inside this void helper returns from the helper only. If creating the key fails, the
// test goes on without the write.
void write_language_value(DWORD type, const void* data, DWORD size)
{
    SettingsKey key = nullptr;
    ASSERT_EQ(settings_create_key(SETTINGS_KEY_TAMSEL, KEY_READ | KEY_WRITE, &key), ERROR_SUCCESS);
    EXPECT_EQ(settings_set_value(key, L"Language", type, data, size), ERROR_SUCCESS);
    settings_close_key(key);
}

void delete_language_value() { settings_set_or_delete_marker(SETTINGS_KEY_TAMSEL, L"Language", 0); }

// Keeps the test prefix's `Language` as it was before the test.
class TamselLanguageWin : public ::testing::Test {
protected:
    // Window locals are destroyed before TearDown runs, so these globals point at dead handles.
    // Clearing them keeps a later test from relabeling those windows. The saved value is then
    // written back with its original type and bytes.
    void SetUp() override { saved_ = read_language_value(); }
    void TearDown() override
    {
        g_tamsel_main_window = nullptr;
        g_tamsel_format_group = nullptr;
        g_tamsel_about_button = nullptr;
        g_tamsel_language_toggle = nullptr;
        if (saved_.present)
            write_language_value(saved_.type, saved_.data.data(), static_cast<DWORD>(saved_.data.size()));
        else
            delete_language_value();
    }
    StoredValue saved_;
};

// The byte count is passed explicitly, so a case can store a string without its terminator or with
// data after it. Each call runs a full startup.
int start_with(DWORD type, const std::wstring& text, DWORD bytes)
{
    write_language_value(type, text.c_str(), bytes);
    tamsel_startup(test_slots());
    return tamsel_language_index();
}

// Byte count including the terminator: "fr" gives 3 × 2 = 6 bytes.
DWORD with_zero(const std::wstring& text) { return static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)); }

TEST_F(TamselLanguageWin, StoredValueOrInterfaceLanguageAtStart)
{
    // The language chosen from the user's interface language when nothing usable is stored. Every
    // rejected value below must produce this, so the test does not depend on the machine's
    // language.
    const int by_interface = tamsel_choose_language(nullptr, GetUserDefaultUILanguage());

    EXPECT_EQ(start_with(REG_SZ, L"fr", with_zero(L"fr")), 6);
    EXPECT_EQ(start_with(REG_SZ, L"pt-BR", with_zero(L"pt-BR")), 30);
    // 4 bytes hold "ja" with no zero after it, and it is still accepted.
    EXPECT_EQ(start_with(REG_SZ, L"ja", 4), 8) << "stored without its terminating zero";
    EXPECT_EQ(start_with(REG_SZ, L"EN", with_zero(L"EN")), by_interface);
    EXPECT_EQ(start_with(REG_SZ, L"xx", with_zero(L"xx")), by_interface);
    EXPECT_EQ(start_with(REG_SZ, L"", with_zero(L"")), by_interface);
    // "fr", its zero and padding: longer than any code, so no code at all.
    const std::wstring padded = std::wstring(L"fr") + L'\0' + std::wstring(30, L'x');
    // 34 characters with the zero give 68 bytes. The string stops at its first zero, but the
    // value's full length is checked against the longest code.
    EXPECT_EQ(start_with(REG_SZ, padded, with_zero(padded)), by_interface);
    const std::wstring overlong(40, L'd');
    EXPECT_EQ(start_with(REG_SZ, overlong, with_zero(overlong)), by_interface);
    EXPECT_EQ(start_with(REG_BINARY, L"fr", with_zero(L"fr")), by_interface) << "not a string";
    EXPECT_EQ(start_with(REG_EXPAND_SZ, L"fr", with_zero(L"fr")), by_interface) << "not a plain string";
    const DWORD number = 6;
    // The number 6 is French's row, but a REG_DWORD is never read as a language.
    write_language_value(REG_DWORD, &number, sizeof number);
    tamsel_startup(test_slots());
    EXPECT_EQ(tamsel_language_index(), by_interface);
    delete_language_value();
    tamsel_startup(test_slots());
    EXPECT_EQ(tamsel_language_index(), by_interface);

    // The slots follow the chosen row; the German flag only for German.
    start_with(REG_SZ, L"de", with_zero(L"de"));
    EXPECT_STREQ(tamsel_slot(0), L"Öffnen…");
    EXPECT_STREQ(tamsel_start_failure_text(), L"Das Programm konnte nicht gestartet werden.");
    EXPECT_EQ(tamsel_is_german(), 1);
    start_with(REG_SZ, L"ru", with_zero(L"ru"));
    // Row 15 is the row this test expects for "ru", so the slot must hold that row's first text.
    EXPECT_STREQ(tamsel_slot(0), g_tamsel_languages[15].texts[0]);
    EXPECT_EQ(tamsel_is_german(), 0);

    // The processor count is checked only against the range 1 to 64.
    EXPECT_GE(tamsel_cpu_count(), 1);
    EXPECT_LE(tamsel_cpu_count(), 64);
    EXPECT_NE(tamsel_module(), nullptr);
}

// Owns one window and destroys it at scope exit. Locals are destroyed in reverse order, so the
// children go before the main window.
struct Window {
    HWND handle = nullptr;
    ~Window()
    {
        if (handle)
            DestroyWindow(handle);
    }
};

// Removes every pending relabel message for main and reports whether there was at least one.
// Draining it once before the switch means later checks see only messages posted by that switch.
bool relabel_posted(HWND main)
{
    MSG msg;
    bool found = false;
    while (PeekMessageW(&msg, main, TAMSEL_MSG_RELABEL, TAMSEL_MSG_RELABEL, PM_REMOVE))
        found = true;
    return found;
}

std::wstring text_of(HWND window)
{
    wchar_t text[256] = {};
    GetWindowTextW(window, text, 256);
    return text;
}

TEST_F(TamselLanguageWin, SwitchStoresRelabelsAndPosts)
{
    Window main, group, about, toggle;
    main.handle = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPED, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(main.handle, nullptr);
    group.handle = CreateWindowExW(0, L"BUTTON", L"", WS_CHILD | BS_GROUPBOX, 0, 0, 100, 50, main.handle, nullptr,
                                   nullptr, nullptr);
    about.handle = CreateWindowExW(0, L"BUTTON", L"", WS_CHILD, 0, 60, 100, 20, main.handle, nullptr, nullptr, nullptr);
    toggle.handle = CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 0, 90, 20, 5, main.handle, nullptr, nullptr, nullptr);
    ASSERT_TRUE(group.handle && about.handle && toggle.handle);

    start_with(REG_SZ, L"fr", with_zero(L"fr"));
    ASSERT_EQ(tamsel_language_index(), 6);
    g_tamsel_main_window = main.handle;
    g_tamsel_format_group = group.handle;
    g_tamsel_about_button = about.handle;
    g_tamsel_language_toggle = toggle.handle;
    // Throws away anything posted before the globals were set.
    relabel_posted(main.handle);

    // The DE|EN toggle from French goes to German.
    tamsel_set_language(tamsel_toggle_target(tamsel_language_index()));
    EXPECT_EQ(tamsel_language_index(), 0);
    EXPECT_EQ(tamsel_is_german(), 1);
    EXPECT_STREQ(tamsel_slot(0), L"Öffnen…");
    EXPECT_STREQ(tamsel_slot(13), L"JPEG, PNG oder WebP / AVIF öffnen / hier ablegen");
    EXPECT_EQ(text_of(group.handle), L"Dateityp");
    EXPECT_EQ(text_of(about.handle), L"Info");
    EXPECT_TRUE(relabel_posted(main.handle));
    // The separator comes from the locale data for the chosen language, so German gives a comma.
    EXPECT_EQ(tamsel_decimal_separator(), L',');
    StoredValue stored = read_language_value();
    ASSERT_TRUE(stored.present);
    EXPECT_EQ(stored.type, static_cast<DWORD>(REG_SZ));
    // "de" in UTF-16 plus its terminator is 3 × 2 = 6 bytes.
    ASSERT_EQ(stored.data.size(), 6u) << "\"de\" with its terminating zero";
    EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(stored.data.data())), L"de");

    tamsel_set_language(8);
    EXPECT_EQ(tamsel_is_german(), 0);
    EXPECT_STREQ(tamsel_slot(0), L"開く…");
    EXPECT_EQ(text_of(group.handle), L"ファイル形式");
    EXPECT_TRUE(relabel_posted(main.handle));
    EXPECT_EQ(tamsel_decimal_separator(), L'.');
    stored = read_language_value();
    EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(stored.data.data())), L"ja");

    // Outside the table: nothing changes, nothing is posted or stored.
    for (int index : {34, -1, 1000}) {
        tamsel_set_language(index);
        EXPECT_EQ(tamsel_language_index(), 8) << index;
        EXPECT_FALSE(relabel_posted(main.handle)) << index;
        stored = read_language_value();
        EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(stored.data.data())), L"ja") << index;
    }

    // Separators as the languages write decimals.
    const struct {
        int index;
        wchar_t separator;
    } separators[] = {{1, L'.'}, {6, L','}, {15, L','}, {22, L'.'}, {0, L','}};
    for (const auto& s : separators) {
        tamsel_set_language(s.index);
        EXPECT_EQ(tamsel_decimal_separator(), s.separator) << s.index;
    }

    // A fresh start takes the stored choice.
    tamsel_set_language(27);
    tamsel_startup(test_slots());
    EXPECT_EQ(tamsel_language_index(), 27);
}

// Returns TRUE only for WM_INITDIALOG, so the dialog sets its default focus. Every other message
// goes to the default handling.
INT_PTR CALLBACK fixture_proc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

TEST_F(TamselLanguageWin, AboutInitFillsFixtureDialog)
{
    tamsel_startup(test_slots());
    Window dialog;
    dialog.handle = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kFixtureDialog), nullptr,
                                       fixture_proc, 0);
    ASSERT_NE(dialog.handle, nullptr);

    const struct {
        int index;
        const wchar_t* about;
        const wchar_t* heading;
        const wchar_t* close;
        const wchar_t* title;
    } cases[] = {
        {0, L"Tamsel v0.4 build 10\r\n\r\nEntwickelt von\r\nMarnoth\r\n\r\nVielen Dank an:", L"Sprache", L"Schließen",
         L"Info"},
        {1, L"Tamsel v0.4 build 10\r\n\r\nDeveloped by\r\nMarnoth\r\n\r\nMany thanks to:", L"Language", L"Close",
         L"About"},
        {28, nullptr, nullptr, nullptr, nullptr},
        {33, nullptr, nullptr, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        tamsel_set_language(c.index);
        tamsel_about_init(dialog.handle);
        const TamselLanguage& row = g_tamsel_languages[c.index];
        // For rows with no literal expectation, builds the text from row texts 22 and 23, placed
        // around the same fixed lines the German and English cases spell out.
        const std::wstring about = std::wstring(L"Tamsel v0.4 build 10\r\n\r\n") + row.texts[22] + L"\r\nMarnoth\r\n\r\n" +
                                   row.texts[23];
        // Control 300 holds the about text, 301 the heading and IDOK the close button. The caption
        // uses text 26.
        EXPECT_EQ(text_of(GetDlgItem(dialog.handle, 300)), c.about ? c.about : about) << c.index;
        EXPECT_EQ(text_of(GetDlgItem(dialog.handle, 301)), c.heading ? c.heading : row.texts[24]) << c.index;
        EXPECT_EQ(text_of(GetDlgItem(dialog.handle, IDOK)), c.close ? c.close : row.texts[25]) << c.index;
        EXPECT_EQ(text_of(dialog.handle), c.title ? c.title : row.texts[26]) << c.index;
        // Exactly one language button, the current row's, may be checked after each init.
        for (int i = 0; i < TAMSEL_LANGUAGE_COUNT; ++i) {
            EXPECT_EQ(IsDlgButtonChecked(dialog.handle, TAMSEL_ABOUT_FIRST_LANGUAGE_ID + i),
                      i == c.index ? static_cast<UINT>(BST_CHECKED) : static_cast<UINT>(BST_UNCHECKED))
                << "language " << c.index << ", button " << i;
        }
    }
}

}  // namespace
