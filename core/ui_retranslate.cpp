// Putting open windows into the current language: menus, windows and their
// controls, list and combo items, and the language switch itself.
#include "core/ui_text.h"

#include <commctrl.h>

#include <cstdint>
#include <cstdlib>
#include <cwchar>

#include "core/settings.h"

namespace {

HINSTANCE g_module;
HWND g_language_menu_bar;
HWND g_language_toggle;

constexpr int kMenuTextMax = 2048;
constexpr int kColumnTextMax = 2048;
constexpr int kWindowTextMax = 16383;
constexpr int kClassNameMax = 64;
constexpr LRESULT kListItemsMax = 10000;
constexpr LRESULT kListTextMax = 32767;
// Menus nest a few levels; the cap only guards against a menu that was made
// to contain itself.
constexpr int kMenuDepthMax = 16;

HINSTANCE program_module() { return g_module ? g_module : GetModuleHandleW(nullptr); }

bool class_is(const wchar_t* class_name, const wchar_t* wanted) { return lstrcmpiW(class_name, wanted) == 0; }

void retranslate_menu_at(HMENU menu, int depth)
{
    const int count = GetMenuItemCount(menu);
    for (int position = 0; position < count; ++position) {
        wchar_t text[kMenuTextMax];
        text[0] = 0;
        MENUITEMINFOW info = {};
        info.cbSize = sizeof info;
        info.fMask = MIIM_STRING | MIIM_SUBMENU;
        info.dwTypeData = text;
        info.cch = kMenuTextMax;
        if (!GetMenuItemInfoW(menu, static_cast<UINT>(position), TRUE, &info))
            continue;
        if (info.cch > 0 && text[0]) {
            text[kMenuTextMax - 1] = 0;
            const wchar_t* translated = ui_tr_lookup(text);
            if (translated != text) {
                MENUITEMINFOW change = {};
                change.cbSize = sizeof change;
                change.fMask = MIIM_STRING;
                change.dwTypeData = const_cast<wchar_t*>(translated);
                SetMenuItemInfoW(menu, static_cast<UINT>(position), TRUE, &change);
            }
        }
        if (info.hSubMenu && depth < kMenuDepthMax)
            retranslate_menu_at(info.hSubMenu, depth + 1);
    }
}

void retranslate_list_view_columns(HWND list_view)
{
    for (int column = 0;; ++column) {
        wchar_t text[kColumnTextMax];
        text[0] = 0;
        LVCOLUMNW info = {};
        info.mask = LVCF_TEXT;
        info.pszText = text;
        info.cchTextMax = kColumnTextMax;
        if (!SendMessageW(list_view, LVM_GETCOLUMNW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&info)))
            break;
        text[kColumnTextMax - 1] = 0;
        // The control may answer with a pointer of its own instead of
        // filling the buffer.
        const wchar_t* current = info.pszText ? info.pszText : text;
        const wchar_t* translated = ui_tr_lookup(current);
        if (translated == current)
            continue;
        LVCOLUMNW change = {};
        change.mask = LVCF_TEXT;
        change.pszText = const_cast<wchar_t*>(translated);
        SendMessageW(list_view, LVM_SETCOLUMNW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&change));
    }
}

void retranslate_window_text(HWND window)
{
    const int length = GetWindowTextLengthW(window);
    if (length < 1 || length > kWindowTextMax)
        return;
    wchar_t* text = static_cast<wchar_t*>(std::malloc((static_cast<std::size_t>(length) + 1) * sizeof(wchar_t)));
    if (text && GetWindowTextW(window, text, length + 1) > 0) {
        const wchar_t* translated = ui_tr_lookup(text);
        if (translated != text)
            SetWindowTextW(window, translated);
    }
    std::free(text);
}

// The messages of one list kind.
struct ListMessages {
    UINT get_count, get_selection, get_text_length, get_text, get_data;
    UINT reset, add, set_data, set_selection;
};

constexpr ListMessages kComboMessages = {CB_GETCOUNT,   CB_GETCURSEL,  CB_GETLBTEXTLEN, CB_GETLBTEXT, CB_GETITEMDATA,
                                         CB_RESETCONTENT, CB_ADDSTRING, CB_SETITEMDATA, CB_SETCURSEL};
constexpr ListMessages kListMessages = {LB_GETCOUNT,   LB_GETCURSEL,  LB_GETTEXTLEN, LB_GETTEXT, LB_GETITEMDATA,
                                        LB_RESETCONTENT, LB_ADDSTRING, LB_SETITEMDATA, LB_SETCURSEL};

struct ListItem {
    wchar_t* text;
    LRESULT data;
};

// Reads every item; false (and nothing kept) when one cannot be read.
bool copy_list_items(HWND window, const ListMessages& m, ListItem* items, LRESULT count)
{
    for (LRESULT i = 0; i < count; ++i) {
        const LRESULT length = SendMessageW(window, m.get_text_length, static_cast<WPARAM>(i), 0);
        if (length < 0 || length > kListTextMax)
            return false;
        items[i].text = static_cast<wchar_t*>(std::malloc((static_cast<std::size_t>(length) + 1) * sizeof(wchar_t)));
        if (!items[i].text)
            return false;
        items[i].text[0] = 0;
        const LRESULT copied =
            SendMessageW(window, m.get_text, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(items[i].text));
        if (copied < 0 || copied > length)
            return false;
        items[i].text[copied] = 0;
        items[i].data = SendMessageW(window, m.get_data, static_cast<WPARAM>(i), 0);
    }
    return true;
}

// The activation hook retranslates every dialog each time it is activated;
// a list already in the current language is left alone instead of being
// rebuilt, which would also lose its scroll position.
bool any_text_changes(const ListItem* items, LRESULT count)
{
    for (LRESULT i = 0; i < count; ++i) {
        if (ui_tr_lookup(items[i].text) != items[i].text)
            return true;
    }
    return false;
}

void refill_list(HWND window, const ListMessages& m, const ListItem* items, LRESULT count, LRESULT selected)
{
    SendMessageW(window, WM_SETREDRAW, FALSE, 0);
    SendMessageW(window, m.reset, 0, 0);
    // A sorted list places each text where it belongs, which moves the items
    // behind it; follow the selected item through those moves.
    LRESULT new_selection = -1;
    for (LRESULT i = 0; i < count; ++i) {
        const LRESULT index =
            SendMessageW(window, m.add, 0, reinterpret_cast<LPARAM>(ui_tr_lookup(items[i].text)));
        if (index < 0)
            continue;
        SendMessageW(window, m.set_data, static_cast<WPARAM>(index), items[i].data);
        if (new_selection >= index)
            ++new_selection;
        if (i == selected)
            new_selection = index;
    }
    SendMessageW(window, m.set_selection, static_cast<WPARAM>(new_selection), 0);
    SendMessageW(window, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(window, nullptr, TRUE);
}

}  // namespace

void ui_text_set_module(HINSTANCE module) { g_module = module; }

void ui_language_set_windows(HWND menu_bar, HWND toggle)
{
    g_language_menu_bar = menu_bar;
    g_language_toggle = toggle;
}

void ui_retranslate_menu(HMENU menu)
{
    if (menu)
        retranslate_menu_at(menu, 0);
}

void ui_retranslate_list_items(HWND window, int is_combo)
{
    const ListMessages& m = is_combo ? kComboMessages : kListMessages;
    const LRESULT count = SendMessageW(window, m.get_count, 0, 0);
    if (count < 1 || count > kListItemsMax)
        return;
    const LRESULT selected = SendMessageW(window, m.get_selection, 0, 0);
    ListItem* items = static_cast<ListItem*>(std::calloc(static_cast<std::size_t>(count), sizeof(ListItem)));
    if (items && copy_list_items(window, m, items, count) && any_text_changes(items, count))
        refill_list(window, m, items, count, selected);
    if (items) {
        for (LRESULT i = 0; i < count; ++i)
            std::free(items[i].text);
    }
    std::free(items);
}

BOOL CALLBACK ui_retranslate_child(HWND window, LPARAM)
{
    wchar_t class_name[kClassNameMax + 1];
    if (!GetClassNameW(window, class_name, kClassNameMax + 1))
        return TRUE;
    const LONG style = GetWindowLongW(window, GWL_STYLE);
    // Edit and hot-key controls hold what the user typed; a combo box's list
    // part belongs to its combo box.
    if (class_is(class_name, L"Edit") || class_is(class_name, L"msctls_hotkey32") ||
        class_is(class_name, L"ComboLBox"))
        return TRUE;
    if (class_is(class_name, L"ComboBox")) {
        // Editable combo boxes hold user entries; 3600 is the tag editor's
        // name list, whose items are tag names.
        if ((style & 3) == CBS_DROPDOWNLIST && GetDlgCtrlID(window) != 3600)
            ui_retranslate_list_items(window, 1);
        return TRUE;
    }
    if (class_is(class_name, L"ListBox")) {
        if ((style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) == 0)
            ui_retranslate_list_items(window, 0);
        return TRUE;
    }
    if (class_is(class_name, L"SysListView32")) {
        retranslate_list_view_columns(window);
        return TRUE;
    }
    retranslate_window_text(window);
    return TRUE;
}

BOOL CALLBACK ui_retranslate_top_window(HWND window, LPARAM)
{
    if (!window || reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(window, GWLP_HINSTANCE)) != program_module())
        return TRUE;
    ui_retranslate_child(window, 0);
    EnumChildWindows(window, ui_retranslate_child, 0);
    // GetMenu of a child window answers its control id, not a menu.
    if ((GetWindowLongW(window, GWL_STYLE) & WS_CHILD) == 0) {
        HMENU menu = GetMenu(window);
        if (menu && IsMenu(menu))
            ui_retranslate_menu(menu);
    }
    RedrawWindow(window, nullptr, nullptr, RDW_FRAME | RDW_ALLCHILDREN | RDW_INVALIDATE);
    return TRUE;
}

void settings_apply_thread_ui_language()
{
    typedef LANGID(WINAPI * SetThreadUILanguageFn)(LANGID);
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    SetThreadUILanguageFn set_language =
        kernel ? reinterpret_cast<SetThreadUILanguageFn>(
                     reinterpret_cast<void*>(GetProcAddress(kernel, "SetThreadUILanguage")))
               : nullptr;
    if (set_language)
        set_language(static_cast<LANGID>(ui_lang_is_english() ? 1033 : 1031));
}

void settings_set_language(int english)
{
    g_ui_english.exchange(english ? 1 : 0);
    settings_apply_thread_ui_language();
    // A failure to remember the choice is ignored: the switch has happened.
    settings_write_string(SETTINGS_KEY_SETTINGS, L"Language", english ? L"en" : L"de");
    EnumThreadWindows(GetCurrentThreadId(), ui_retranslate_top_window, 0);
    if (g_language_menu_bar && IsWindow(g_language_menu_bar))
        SendMessageW(g_language_menu_bar, kUiMsgLanguageSwitched, 0, 0);
    if (g_language_toggle && IsWindow(g_language_toggle))
        InvalidateRect(g_language_toggle, nullptr, TRUE);
}
