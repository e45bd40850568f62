#include "core/text_table.h"

#include <cstdint>
#include <cwchar>

// The rows live in a file of their own: 862 lines of texts would drown the
// little code there is.
const TextPair g_text_pairs[kTextPairCount] = {
#include "core/text_table_data.inc"
};

namespace {

// Counted a second time without a fixed bound: the definition above would
// silently fill a missing row with null pointers, and a row that lost its
// place shifts every later index.
constexpr TextPair kRowsAsWritten[] = {
#include "core/text_table_data.inc"
};

}  // namespace

static_assert(sizeof kRowsAsWritten / sizeof kRowsAsWritten[0] == kTextPairCount,
              "text_table_data.inc must hold exactly kTextPairCount rows");

std::atomic<int> g_ui_english{0};

int ui_lang_is_english() { return g_ui_english.load() != 0 ? 1 : 0; }

const wchar_t* text_table_lookup(const wchar_t* text, int english)
{
    // Values up to 0xFFFF are MAKEINTRESOURCE numbers and atoms, not texts.
    if (reinterpret_cast<std::uintptr_t>(text) <= 0xFFFF)
        return text;
    for (const TextPair& pair : g_text_pairs) {
        const wchar_t* from = english ? pair.german : pair.english;
        if (std::wcscmp(text, from) == 0)
            return english ? pair.english : pair.german;
    }
    return text;
}

const wchar_t* ui_tr_lookup(const wchar_t* text) { return text_table_lookup(text, ui_lang_is_english()); }
