// Tamsel's 34 languages and the runtime texts built from them. Tamsel does
// not use the viewer's German/English table: each row here carries all 32
// texts of one language, and the 32 slots that the controls show are built
// from the current row.
//
//   int index = tamsel_choose_language(stored_code_or_null, GetUserDefaultUILanguage());
//   tamsel_build_slots(&g_tamsel_languages[index], png_lossless, slots);
//   // slots[27] is now a format such as "ORIGINAL  |  %u x %u px  |  %s"
//
// No Win32 here: the table, the slot building and the choice rules are also
// built natively and tested under the sanitizers.
#pragma once
#include <cstddef>
#include <cstdint>

enum {
    TAMSEL_LANGUAGE_COUNT = 34,
    TAMSEL_TEXT_COUNT = 32,   // T0..T31 of a row
    TAMSEL_SLOT_COUNT = 32,
    TAMSEL_SLOT_CHARS = 512,  // each slot's buffer, NUL included
};

// Indexes of the rows the program itself refers to.
enum { TAMSEL_LANGUAGE_GERMAN = 0, TAMSEL_LANGUAGE_ENGLISH = 1 };

// One row: 35 pointer-sized cells. `langid` holds the Windows LANGID in its
// low 16 bits. All texts are constant, NUL-terminated and never empty.
struct TamselLanguage {
    const wchar_t* code;  // "de", "pt-BR", ...: the stored `Language` value
    const wchar_t* name;  // shown beside the language's radio button
    uintptr_t langid;
    const wchar_t* texts[TAMSEL_TEXT_COUNT];
};

// Row index = language index.
extern const TamselLanguage g_tamsel_languages[TAMSEL_LANGUAGE_COUNT];

// The language index to use. `stored`: the stored code, or null when the
// setting is missing, not a string or too long; it counts only when it
// equals a row's code exactly (case-sensitive). Otherwise `ui_langid`, the
// user's interface language, decides: the first row with exactly that
// LANGID, else the first with the same primary language (low 10 bits), else
// English.
int tamsel_choose_language(const wchar_t* stored, uint16_t ui_langid);

// The language the DE|EN toggle and the about button switch to: English
// from German, German from any other language.
int tamsel_toggle_target(int index);

// Fills the 32 slots (TAMSEL_SLOT_CHARS wide characters each) from `row`.
// Slots 21..29 and 31 become format strings: a "%" inside an inserted text
// is doubled there, so it shows as itself and never becomes a conversion.
// Slot 30 is the PNG level label for `png_lossless`.
void tamsel_build_slots(const TamselLanguage* row, int png_lossless, wchar_t* const* slots);

// Inserts " / AVIF" after the first "WebP" of `slot` (TAMSEL_SLOT_CHARS
// characters). False, and the slot unchanged, when it has no "WebP" or the
// result would not stay below TAMSEL_SLOT_CHARS characters.
bool tamsel_label_webp_avif(wchar_t* slot);

// Writes slot 30, "PNG: <lossless or 256 colours> · <effort> 0–6", into
// `slot` (TAMSEL_SLOT_CHARS characters). A plain label, not a format.
void tamsel_write_png_level_label(const TamselLanguage* row, int png_lossless, wchar_t* slot);
