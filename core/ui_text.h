// Translating wrappers around the Windows calls that take user-visible text,
// and the language switch that puts open windows into the other language.
//
// Texts are written in German in the program. Each wrapper passes its text
// argument(s) through ui_tr and leaves every other argument and the result
// alone:
//
//   ui_set_dlg_item_text_tr(dialog, 3063, L"Keine");       // "None" in English
//   ui_send_message_tr(combo, CB_ADDSTRING, 0, (LPARAM)L"Halb");
//
// Only program literals are translated (see ui_tr), so file names, typed text
// and formatted messages pass unchanged even when they equal a table text.
// The wrappers and ui_tr may run on any thread; retranslation and the
// language switch touch windows and belong to the user-interface thread.
#pragma once
#include <windows.h>

#include <cstddef>

#include "core/text_table.h"

// ui_format_tr writes at most this many characters including the NUL, like
// wvsprintfW; its buffer must hold at least this many.
constexpr std::size_t kUiFormatMax = 1024;

// Translates `text` when it is a literal of the program: a pointer above
// 0xFFFF into read-only memory of a loaded image (MEM_IMAGE with
// PAGE_READONLY or PAGE_EXECUTE_READ, as VirtualQuery reports it). Any other
// pointer - stack and heap buffers, resource numbers - comes back unchanged.
const wchar_t* ui_tr(const wchar_t* text);

BOOL ui_append_menu_tr(HMENU menu, UINT flags, UINT_PTR id, const wchar_t* text);
wchar_t* ui_strcpy_tr(wchar_t* target, const wchar_t* source);
wchar_t* ui_strcpyn_tr(wchar_t* target, const wchar_t* source, int count);
HWND ui_create_window_tr(DWORD ex_style, const wchar_t* class_name, const wchar_t* text, DWORD style,
                         int x, int y, int width, int height, HWND parent, HMENU menu,
                         HINSTANCE instance, void* param);

// Message box through the project's modal hook (core/ui_modal.h), so that
// automated runs answer it instead of blocking.
int ui_message_box_tr(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type);

// Formats with the translated format string (core/text_format.h semantics:
// %s is a wide string, %hs narrow, %f, %zu and %lld work). Arguments are
// never translated.
// ui_format_tr: buffer of kUiFormatMax characters; the result is cut to fit
// and the number of characters stored is returned (-1 and an empty buffer
// for an unusable format).
int ui_format_tr(wchar_t* buffer, const wchar_t* format, ...);
// ui_snformat_tr: buffer of `count` characters; text_vformat's result (the
// length, or -1 when cut or unusable).
int ui_snformat_tr(wchar_t* buffer, std::size_t count, const wchar_t* format, ...);

BOOL ui_set_dlg_item_text_tr(HWND dialog, int id, const wchar_t* text);
BOOL ui_set_window_text_tr(HWND window, const wchar_t* text);

// SendMessageW with the message's text translated:
//   WM_SETTEXT, SB_SETTEXTW, CB_ADDSTRING, CB_INSERTSTRING, LB_ADDSTRING,
//   LB_INSERTSTRING: the text in lParam;
//   LVM_SETITEMW, LVM_INSERTITEMW: pszText when the mask has LVIF_TEXT;
//   LVM_SETITEMTEXTW: pszText whatever the mask;
//   LVM_SETCOLUMNW, LVM_INSERTCOLUMNW: pszText when the mask has LVCF_TEXT;
//   TTM_ADDTOOLW, TTM_UPDATETIPTEXTW: lpszText.
// The structure messages send a translated copy; the caller's structure is
// never modified, and a null lParam is passed on. Other messages pass as
// they are.
LRESULT ui_send_message_tr(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT ui_send_dlg_item_msg_tr(HWND dialog, int id, UINT message, WPARAM wparam, LPARAM lparam);

// Inserts `count` report-view columns into a list view: titles[i] (German,
// translated like the messages above) at widths[i] pixels.
void ui_list_add_columns(HWND list, const wchar_t* const* titles, const int* widths, int count);

// Puts every item text of `menu` and its sub-menus that the table knows
// into the current language. Items without text and unknown texts stay.
void ui_retranslate_menu(HMENU menu);

// EnumThreadWindows callback: a window of the program's own module (see
// ui_text_set_module), its controls and its menu bar go into the current
// language, then the window is redrawn. Windows of other modules (common
// dialogs, message boxes) are skipped. The parameter is ignored; always TRUE.
BOOL CALLBACK ui_retranslate_top_window(HWND window, LPARAM parameter);

// EnumChildWindows callback for one control, by window class: edit and
// hot-key controls and the list part of combo boxes keep their text; combo
// boxes are retranslated only as drop-down lists (CBS_DROPDOWNLIST) and not
// when their id is 3600; list boxes only when not owner-drawn; list views get
// their column headers retranslated (items stay); every other window its
// text of 1 to 16383 characters. Always TRUE.
BOOL CALLBACK ui_retranslate_child(HWND window, LPARAM parameter);

// Re-adds the items of a list box or combo box (is_combo 1) with translated
// texts, keeping each item's data and the selection. Lists of more than
// 10000 items, empty lists and lists whose items cannot all be read stay as
// they are.
void ui_retranslate_list_items(HWND window, int is_combo);

// The module whose windows retranslation touches. The viewer records its
// instance at start; until then the executable's module counts.
void ui_text_set_module(HINSTANCE module);

// Windows told about a language switch: the compact menu bar gets the private
// message 0x8276 (it passes it on to its owner), the language toggle is
// repainted. Either may be null; the bar's creator records them and the
// viewer clears them when it tears the bar down.
constexpr UINT kUiMsgLanguageSwitched = 0x8276;
void ui_language_set_windows(HWND menu_bar, HWND toggle);

// Switches the interface language (english 1 or 0) on the user-interface
// thread: the flag, the thread's UI language, the stored setting `Language`
// ("en"/"de"; a failure to store it is ignored), every window of this thread,
// then the menu bar and the toggle.
void settings_set_language(int english);

// SetThreadUILanguage (looked up at run time in kernel32, skipped when
// missing) with 1033 in English, else 1031, so that system dialogs and
// message-box buttons follow the interface language.
void settings_apply_thread_ui_language();
