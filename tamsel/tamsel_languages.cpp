/*
 * Holds the table of all language rows and turns one row into the window's text slots.
 * tamsel_choose_language picks a row index; tamsel_build_slots then copies plain texts into slots,
 * composes format strings from small templates, inserts " / AVIF" into some slots and writes slot
 * 30's PNG label. Every write goes through append, which keeps each slot within TAMSEL_SLOT_CHARS
 * including its NUL.
 */
#include "tamsel/tamsel_languages.h"

#include <cwchar>

const TamselLanguage g_tamsel_languages[TAMSEL_LANGUAGE_COUNT] = {
#include "tamsel/tamsel_texts.inc"
};

namespace {

// Appends `units` characters of `text` to out[*length] when they fit below
// TAMSEL_SLOT_CHARS - 1; false, and nothing appended, when not.
bool append(wchar_t* out, size_t* length, const wchar_t* text, size_t units)
{
    // length + units may reach 511 but not 512, so out[511] is always left for the NUL.
    if (*length + units > TAMSEL_SLOT_CHARS - 1)
        return false;
    wmemcpy(out + *length, text, units);
    *length += units;
    out[*length] = L'\0';
    return true;
}

// Formats a slot from a template that knows only "%s" (the next word) and
// "%%" (one "%"), the way the slots are written. With `as_format` the result
// is itself a format string for later use, so every "%" of a word is doubled
// on the way in. A result that does not fit is cut at a whole character or
// a whole doubled "%".
void format_slot(wchar_t* out, const wchar_t* pattern, const wchar_t* first, const wchar_t* second, bool as_format)
{
    const wchar_t* words[2] = {first, second};
    int next_word = 0;
    size_t length = 0;
    out[0] = L'\0';
    for (const wchar_t* p = pattern; *p; ++p) {
        // In a template "%%" yields one "%", so "%%u" becomes the conversion "%u" of the built
        // format and "%%%%" becomes "%%", which later prints one percent sign.
        if (p[0] == L'%' && p[1] == L'%') {
            if (!append(out, &length, p, 1))
                return;
            ++p;
            continue;
        }
        // Only the first two "%s" take words; a further "%s" is copied literally.
        if (p[0] == L'%' && p[1] == L's' && next_word < 2) {
            for (const wchar_t* w = words[next_word]; *w; ++w) {
                // Example: the word "50%" with as_format becomes "50%%"; the doubled sign is
                // appended in one call, so a cut never leaves a lone "%" that could start a
                // conversion.
                const bool fits = (as_format && *w == L'%') ? append(out, &length, L"%%", 2) : append(out, &length, w, 1);
                if (!fits)
                    return;
            }
            ++next_word;
            ++p;
            continue;
        }
        if (!append(out, &length, p, 1))
            return;
    }
}

void copy_slot(wchar_t* out, const wchar_t* text)
{
    size_t length = 0;
    out[0] = L'\0';
    // wcsnlen caps the copy at 511 characters, so append always succeeds and an overlong text is
    // cut.
    append(out, &length, text, wcsnlen(text, TAMSEL_SLOT_CHARS - 1));
}

// The low 10 bits of a LANGID are its primary language: 0x0407 and 0x0807 both give 0x07.
int primary_language(uintptr_t langid) { return static_cast<int>(langid & 0x3FF); }

}  // namespace

int tamsel_choose_language(const wchar_t* stored, uint16_t ui_langid)
{
    if (stored) {
        for (int i = 0; i < TAMSEL_LANGUAGE_COUNT; ++i) {
            if (wcscmp(stored, g_tamsel_languages[i].code) == 0)
                return i;
        }
    }
    // The passes run in priority order, an exact stored code, then the full LANGID, then the
    // primary language; within each pass the first matching row wins.
    for (int i = 0; i < TAMSEL_LANGUAGE_COUNT; ++i) {
        if ((g_tamsel_languages[i].langid & 0xFFFF) == ui_langid)
            return i;
    }
    for (int i = 0; i < TAMSEL_LANGUAGE_COUNT; ++i) {
        if (primary_language(g_tamsel_languages[i].langid) == primary_language(ui_langid))
            return i;
    }
    return TAMSEL_LANGUAGE_ENGLISH;
}

int tamsel_toggle_target(int index) { return index == TAMSEL_LANGUAGE_GERMAN ? TAMSEL_LANGUAGE_ENGLISH : TAMSEL_LANGUAGE_GERMAN; }

bool tamsel_label_webp_avif(wchar_t* slot)
{
    static const wchar_t kInsert[] = L" / AVIF";
    const size_t insert_units = sizeof kInsert / sizeof kInsert[0] - 1;
    const wchar_t* webp = wcsstr(slot, L"WebP");
    if (!webp)
        return false;
    const size_t length = wcslen(slot);
    // Checked on the whole slot before any move, so a slot too full to grow is left exactly as it
    // was.
    if (length + insert_units > TAMSEL_SLOT_CHARS - 1)
        return false;
    wchar_t* after = slot + (webp - slot) + 4;
    // Source and target overlap and the NUL moves too, which is why wmemmove is used.
    wmemmove(after + insert_units, after, wcslen(after) + 1);
    wmemcpy(after, kInsert, insert_units);
    return true;
}

void tamsel_write_png_level_label(const TamselLanguage* row, int png_lossless, wchar_t* slot)
{
    // png_lossless picks text 6 or text 30 as the mode word; as_format is false because slot 30 is
    // shown as is.
    format_slot(slot, L"PNG: %s \u00B7 %s 0\u20136", png_lossless ? row->texts[6] : row->texts[30], row->texts[7],
                false);
}

void tamsel_build_slots(const TamselLanguage* row, int png_lossless, wchar_t* const* slots)
{
    struct Plain {
        int slot, text;
    };
    // Each pair is {slot, text}; several slots share one text (slots 9, 10 and 12 all take text
    // 10), and the slots are not listed in order.
    static const Plain kPlain[21] = {
        {0, 0},   {1, 1},   {2, 2},   {3, 3},   {4, 4},   {5, 5},   {6, 7},   {7, 8},   {8, 9},   {9, 10},  {10, 10},
        {12, 10}, {11, 11}, {13, 12}, {14, 13}, {15, 14}, {16, 17}, {17, 18}, {18, 19}, {19, 20}, {20, 21},
    };
    for (const Plain& p : kPlain)
        copy_slot(slots[p.slot], row->texts[p.text]);

    const wchar_t* const* t = row->texts;
    format_slot(slots[21], L"%s", t[6], nullptr, false);
    format_slot(slots[22], L"PNG %s", t[27], nullptr, false);
    // Slot 23 then reads "PNG <t6>  |  <t7> %u  |  %s", ready for a later format call with a
    // number and a string.
    format_slot(slots[23], L"PNG %s  |  %s %%u  |  %%s", t[6], t[7], true);
    format_slot(slots[24], L"WebP  |  %s %%u  |  %%s", t[5], nullptr, true);
    format_slot(slots[25], L"WebP %s  |  %%s", t[6], nullptr, true);
    format_slot(slots[26], L"JPEG  |  %s %%u  |  %%s", t[5], nullptr, true);
    format_slot(slots[27], L"%s  |  %%u x %%u px  |  %%s", t[3], nullptr, true);
    format_slot(slots[28], L"%%u %%%% %s. %s", t[15], t[13], true);
    format_slot(slots[29], L"%%u %%%% %s. %s", t[16], t[13], true);
    format_slot(slots[31], L"PNG %s  |  %s %%u  |  %%s", t[30], t[7], true);

    // These run after the copies above because they edit the copied texts of slots 13, 17 and 7 in
    // place.
    tamsel_label_webp_avif(slots[13]);
    tamsel_label_webp_avif(slots[17]);
    tamsel_label_webp_avif(slots[7]);

    tamsel_write_png_level_label(row, png_lossless, slots[30]);
}
