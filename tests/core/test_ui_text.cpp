// The translating wrappers on real windows: which texts are translated, what
// the structure messages send, the message-box hook and the formatters.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

#include "core/text_table.h"
#include "core/ui_text.h"
#include "tests/core/format_row_cases.h"
#include "tests/support/gui_driver.h"
#include "tests/support/modal_recorder.h"

namespace {

// Sets the interface language for one test and puts the old one back.
class LanguageScope {
public:
    // exchange returns the value it replaced, so the destructor can put the old language back,
    // even when an ASSERT ends the test early.
    explicit LanguageScope(int english) : saved_(g_ui_english.exchange(english)) {}
    ~LanguageScope() { g_ui_english.exchange(saved_); }
    // Changes the language in the middle of a test while keeping the saved value for the
    // destructor.
    void set(int english) { g_ui_english.exchange(english); }

private:
    int saved_;
};

// A popup static control owned by this module, so the translating wrappers treat its texts like
// the program's own.
HWND make_static(const wchar_t* text)
{
    return CreateWindowExW(0, L"STATIC", text, WS_POPUP, 0, 0, 100, 20, nullptr, nullptr, GetModuleHandleW(nullptr),
                           nullptr);
}

// Stands in for a caller that writes into a changeable buffer.
wchar_t g_writable_text[] = L"Abbrechen";

}  // namespace

// ui_tr translates only pointers into the program's literal strings. The same German text in a
// stack copy, a heap copy or writable module data comes back as the very same pointer. Resource
// numbers and null also pass through unchanged.
TEST(UiTr, TranslatesProgramLiteralsOnly)
{
    LanguageScope english(1);
    const wchar_t* literal = L"Abbrechen";
    EXPECT_STREQ(ui_tr(literal), L"Cancel");
    EXPECT_STREQ(ui_tr(g_text_pairs[66].german), L"Cancel");

    wchar_t stack_copy[32];
    wcscpy(stack_copy, literal);
    EXPECT_EQ(ui_tr(stack_copy), stack_copy);
    wchar_t* heap_copy = _wcsdup(literal);
    ASSERT_NE(heap_copy, nullptr);
    EXPECT_EQ(ui_tr(heap_copy), heap_copy);
    free(heap_copy);
    // Writable data of the image: same module, but not a literal.
    EXPECT_EQ(ui_tr(g_writable_text), g_writable_text);

    const wchar_t* resource = MAKEINTRESOURCEW(101);
    EXPECT_EQ(ui_tr(resource), resource);
    EXPECT_EQ(ui_tr(nullptr), nullptr);
}

// Translation depends on where the pointer points and on the language at the time of the call.
// With German active, even a literal is set as it stands.
TEST(UiTr, WindowTextFromALiteralIsTranslatedFromAStackCopyItIsNot)
{
    LanguageScope english(1);
    HWND window = make_static(L"Vorschau");
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(ui_set_window_text_tr(window, L"Bildinformationen"));
    EXPECT_EQ(gui_window_text(window), L"Image information");

    wchar_t copy[64];
    wcscpy(copy, L"Bildinformationen");
    ui_set_window_text_tr(window, copy);
    EXPECT_EQ(gui_window_text(window), L"Bildinformationen");

    english.set(0);
    ui_set_window_text_tr(window, L"Bildinformationen");
    EXPECT_EQ(gui_window_text(window), L"Bildinformationen");
    DestroyWindow(window);
}

// The window class records the WM_SETTEXT pointer it receives. A resource number must reach it as
// the same value through both wrappers, while a literal arrives as a pointer to its English text.
TEST(UiTr, ResourceNumberInPlaceOfAWindowTextPassesUnchanged)
{
    LanguageScope english(1);
    // A window class that notes the text pointer it is handed instead of
    // reading it: a resource number must arrive as the number.
    static LPARAM seen_set_text;
    WNDCLASSW window_class = {};
    window_class.lpfnWndProc = [](HWND window, UINT message, WPARAM wparam, LPARAM lparam) -> LRESULT {
        if (message == WM_SETTEXT) {
            seen_set_text = lparam;
            return TRUE;
        }
        return DefWindowProcW(window, message, wparam, lparam);
    };
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"VeliskTextNumbers";
    RegisterClassW(&window_class);

    const wchar_t* number = MAKEINTRESOURCEW(4403);
    EXPECT_EQ(ui_tr(number), number);
    HWND window = ui_create_window_tr(0, L"VeliskTextNumbers", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                      GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    ui_set_window_text_tr(window, number);
    EXPECT_EQ(seen_set_text, reinterpret_cast<LPARAM>(number));
    ui_send_message_tr(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(number));
    EXPECT_EQ(seen_set_text, reinterpret_cast<LPARAM>(number));
    ui_send_message_tr(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"Bereit"));
    EXPECT_STREQ(reinterpret_cast<const wchar_t*>(seen_set_text), L"Ready");
    DestroyWindow(window);

    wchar_t target[16] = L"";
    // The n form copies at most n characters, including the terminator. With n 4, "Close" becomes
    // "Clo".
    EXPECT_EQ(ui_strcpyn_tr(target, L"Abbrechen", 16), target);
    EXPECT_STREQ(target, L"Cancel");
    EXPECT_EQ(ui_strcpyn_tr(target, L"Schließen", 4), target);
    EXPECT_STREQ(target, L"Clo");
    EXPECT_EQ(ui_strcpy_tr(target, L"Ja"), target);
    EXPECT_STREQ(target, L"Yes");
}

// SB_SETTEXTW has its text translated. SB_SETTIPTEXTW must reach the control with the caller's own
// pointer.
TEST(UiSendMessage, StatusBarTextIsTranslatedOtherStatusMessagesAreNot)
{
    LanguageScope english(1);
    HWND owner = make_static(L"");
    HWND status = CreateWindowExW(0, STATUSCLASSNAMEW, L"", WS_CHILD | SBARS_TOOLTIPS, 0, 0, 0, 0, owner, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(status, nullptr);
    // Notes the text pointer of the tip message on its way in.
    static WNDPROC original;
    static LPARAM tip_text;
    // The control is subclassed to record the tip pointer. The lambda has no capture, so it
    // reaches the old procedure through a static. The unary + turns it into a plain function
    // pointer.
    original = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
        status, GWLP_WNDPROC,
        reinterpret_cast<LONG_PTR>(+[](HWND window, UINT message, WPARAM wparam, LPARAM lparam) -> LRESULT {
            if (message == SB_SETTIPTEXTW)
                tip_text = lparam;
            return CallWindowProcW(original, window, message, wparam, lparam);
        })));

    ui_send_message_tr(status, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(L"Bereit"));
    wchar_t text[128] = L"";
    SendMessageW(status, SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, L"Ready");

    const wchar_t* tip = L"Bereit";
    ui_send_message_tr(status, SB_SETTIPTEXTW, 0, reinterpret_cast<LPARAM>(tip));
    EXPECT_EQ(tip_text, reinterpret_cast<LPARAM>(tip));
    DestroyWindow(owner);
}

// The structure messages translate through a copy of the caller's structure. The control shows
// English, while the caller's pszText keeps its original pointer.
TEST(UiSendMessage, ListViewAndToolTipStructuresAreCopiedNotChanged)
{
    LanguageScope english(1);
    HWND owner = make_static(L"");
    HWND list = CreateWindowExW(0, WC_LISTVIEWW, L"", WS_CHILD | LVS_REPORT, 0, 0, 300, 200, owner, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(list, nullptr);
    wchar_t read[64];

    const wchar_t* column_text = L"Quelldatei";
    LVCOLUMNW column = {};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.cx = 100;
    column.pszText = const_cast<wchar_t*>(column_text);
    EXPECT_EQ(ui_send_message_tr(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column)), 0);
    EXPECT_EQ(column.pszText, column_text);
    LVCOLUMNW get = {};
    get.mask = LVCF_TEXT;
    get.pszText = read;
    get.cchTextMax = 64;
    SendMessageW(list, LVM_GETCOLUMNW, 0, reinterpret_cast<LPARAM>(&get));
    EXPECT_STREQ(read, L"Source file");

    const wchar_t* item_text = L"Fertig";
    LVITEMW item = {};
    item.mask = LVIF_TEXT;
    item.pszText = const_cast<wchar_t*>(item_text);
    EXPECT_EQ(ui_send_message_tr(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)), 0);
    EXPECT_EQ(item.pszText, item_text);
    ListView_GetItemText(list, 0, 0, read, 64);
    EXPECT_STREQ(read, L"Done");

    // LVM_SETITEMTEXTW translates whatever the mask says.
    LVITEMW sub = {};
    sub.iSubItem = 0;
    sub.pszText = const_cast<wchar_t*>(L"Übersprungen");
    ui_send_message_tr(list, LVM_SETITEMTEXTW, 0, reinterpret_cast<LPARAM>(&sub));
    ListView_GetItemText(list, 0, 0, read, 64);
    EXPECT_STREQ(read, L"Skipped");

    // Without LVIF_TEXT the text is not part of the message.
    LVITEMW state = {};
    state.mask = LVIF_PARAM;
    state.lParam = 77;
    state.pszText = const_cast<wchar_t*>(L"Fehler");
    EXPECT_TRUE(ui_send_message_tr(list, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&state)));
    ListView_GetItemText(list, 0, 0, read, 64);
    EXPECT_STREQ(read, L"Skipped");

    // A null structure pointer is passed through to the control, which rejects it.
    EXPECT_FALSE(ui_send_message_tr(list, LVM_SETITEMW, 0, 0));

    // A tool registered with the shorter, older TTTOOLINFOW.
    HWND tip = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP, 0, 0, 0, 0, owner, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(tip, nullptr);
    TTTOOLINFOW tool = {};
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.uFlags = TTF_IDISHWND;
    tool.hwnd = owner;
    tool.uId = reinterpret_cast<UINT_PTR>(list);
    tool.lpszText = const_cast<wchar_t*>(L"Bild öffnen");
    EXPECT_TRUE(ui_send_message_tr(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool)));
    wchar_t tip_text[80] = L"";
    TTTOOLINFOW query = {};
    query.cbSize = TTTOOLINFOW_V2_SIZE;
    query.hwnd = owner;
    query.uId = reinterpret_cast<UINT_PTR>(list);
    query.lpszText = tip_text;
    SendMessageW(tip, TTM_GETTEXTW, 80, reinterpret_cast<LPARAM>(&query));
    EXPECT_STREQ(tip_text, L"Open image");
    EXPECT_STREQ(tool.lpszText, L"Bild öffnen");
    DestroyWindow(tip);
    DestroyWindow(owner);
}

// Through the dialog-item form, a literal entry becomes "Half" while the same kind of call with a
// stack copy keeps "Doppelt".
TEST(UiSendMessage, DialogItemMessagesAndComboEntries)
{
    LanguageScope english(1);
    HWND owner = make_static(L"");
    HWND combo = CreateWindowExW(0, WC_COMBOBOXW, L"", WS_CHILD | CBS_DROPDOWNLIST, 0, 0, 100, 200, owner,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(4005)), GetModuleHandleW(nullptr),
                                 nullptr);
    ASSERT_NE(combo, nullptr);
    ui_send_dlg_item_msg_tr(owner, 4005, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"Halb"));
    wchar_t copy[16];
    wcscpy(copy, L"Doppelt");
    ui_send_dlg_item_msg_tr(owner, 4005, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(copy));
    wchar_t read[32];
    SendMessageW(combo, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(read));
    EXPECT_STREQ(read, L"Half");
    SendMessageW(combo, CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(read));
    EXPECT_STREQ(read, L"Doppelt");

    DestroyWindow(owner);
}

TEST(UiMessageBox, TextAndCaptionReachTheHookTranslated)
{
    // The recorder logs each box's text, caption and type and answers IDNO, so no real dialog
    // waits for input.
    ModalRecorder seen(IDNO);
    LanguageScope english(1);
    EXPECT_EQ(ui_message_box_tr(nullptr, L"Nicht gespeicherte Änderungen verwerfen?", L"Bild speichern",
                                MB_YESNO | MB_ICONQUESTION),
              IDNO);
    ASSERT_EQ(seen.boxes.size(), 1u);
    EXPECT_EQ(seen.boxes[0].text, L"Discard unsaved changes?");
    EXPECT_EQ(seen.boxes[0].caption, L"Saving image");
    EXPECT_EQ(seen.boxes[0].type, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));

    // With German active, the text and caption reach the hook unchanged, and so does the caption
    // that has no table entry.
    english.set(0);
    ui_message_box_tr(nullptr, L"Nicht gespeicherte Änderungen verwerfen?", L"Velisk", MB_OK);
    ASSERT_EQ(seen.boxes.size(), 2u);
    EXPECT_EQ(seen.boxes[1].text, L"Nicht gespeicherte Änderungen verwerfen?");
    EXPECT_EQ(seen.boxes[1].caption, L"Velisk");
}

// Each case renders its row's German literal through ui_snformat_tr in both languages. The output
// must equal the row's text in the current language with the case's tokens filled in.
TEST(UiFormat, EveryFormatRowThroughTheTranslatingFormatter)
{
    LanguageScope language(0);
    for (const FormatRowCase& c : format_row_cases()) {
        for (int english = 0; english <= 1; ++english) {
            language.set(english);
            // The German literal of the table goes in; the current language comes out.
            const wchar_t* shown = english ? g_text_pairs[c.row].english : g_text_pairs[c.row].german;
            wchar_t buffer[2048];
            c.render(ui_snformat_tr, buffer, 2048, g_text_pairs[c.row].german);
            EXPECT_EQ(std::wstring(buffer), format_expected(shown, c.tokens))
                << "row " << c.row << (english ? " English" : " German");
        }
    }
}

TEST(UiFormat, FormatTrKeepsTheWindowsLimitOf1024Characters)
{
    LanguageScope english(1);
    wchar_t buffer[kUiFormatMax];
    // The return value is the number of characters stored without the terminator: "Processing
    // images: 3 / 10" has 25.
    EXPECT_EQ(ui_format_tr(buffer, L"Bilder verarbeiten: %ld / %u", 3l, 10u), 25);
    EXPECT_STREQ(buffer, L"Processing images: 3 / 10");

    std::wstring long_name(3000, L'a');
    // A 3000-character argument fills the buffer to kUiFormatMax-1 characters, and that count is
    // returned.
    const int stored = ui_format_tr(buffer, L"Soll \"%s\" in den Papierkorb verschoben werden?", long_name.c_str());
    EXPECT_EQ(stored, static_cast<int>(kUiFormatMax) - 1);
    EXPECT_EQ(std::wstring(buffer).substr(0, 6), L"Move \"");
    EXPECT_EQ(wcslen(buffer), kUiFormatMax - 1);

    // "%.1000s" of the output failure message keeps the path from overflowing it.
    std::vector<wchar_t> wide(4096);
    ui_snformat_tr(wide.data(), wide.size(), g_text_pairs[451].german, long_name.c_str());
    const std::wstring text(wide.data());
    // The run of 'a's ends the message and is exactly 1000 long, so the path is the message's last
    // part and is cut by the precision.
    EXPECT_EQ(text.size() - text.find(L"aaaa"), 1000u);

    wchar_t small[10];
    EXPECT_EQ(ui_snformat_tr(small, 10, L"Bereit"), 5);
    EXPECT_STREQ(small, L"Ready");
    // When the text does not fit, the result is -1 and the buffer holds the first 9 characters
    // plus the terminator.
    EXPECT_EQ(ui_snformat_tr(small, 10, L"Abbruch angefordert – warte auf den Druckertreiber (%u s) …", 3u), -1);
    EXPECT_STREQ(small, L"Cancellat");
}
