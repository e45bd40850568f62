// The German/English text table of the viewer's interface and its lookup.
//
// Texts are written in German in the program. At the moment a text is handed
// to Windows, the translating wrappers (core/ui_text.h) pass it through the
// table so that the user sees the current interface language.
//
//   const wchar_t* shown = ui_tr_lookup(L"Abbrechen");   // "Cancel" in English
//
// No Win32 here: the table, the flag and the lookup build on every platform,
// so the table's integrity is also checked natively under the sanitizers.
#pragma once
#include <atomic>
#include <cstddef>

// One row: two constant, NUL-terminated texts in read-only data.
struct TextPair {
    const wchar_t* german;
    const wchar_t* english;
};

constexpr std::size_t kTextPairCount = 958;

// The rows in their fixed order. The first six are the menu titles. Where one
// English text belongs to two German rows, English-to-German lookup yields the
// earlier row.
extern const TextPair g_text_pairs[kTextPairCount];

// Interface language: 1 English, 0 German. Written with an atomic exchange on
// the user-interface thread; worker threads read it to format status texts.
extern std::atomic<int> g_ui_english;

// 1 when English is the current interface language, else 0.
int ui_lang_is_english();

// Translates any text into the current language by exact, case-sensitive
// comparison with the table, in both directions: in English a German text
// becomes its English row, in German an English text becomes the German text
// of its first row, so a window that shows English can be turned back. A
// pointer value up to 0xFFFF (a resource number or atom standing where a
// text may stand) and a text the table does not know come back unchanged.
// The result is either `text` itself or a pointer into the table.
const wchar_t* ui_tr_lookup(const wchar_t* text);

// The same lookup for an explicit language (english 1 or 0), independent of
// g_ui_english.
const wchar_t* text_table_lookup(const wchar_t* text, int english);
