/*
 * Holds the state Tamsel sets up once at process start and reads for the rest of the run: the
 * processor count and affinity mask, the module handle, the current language and the runtime text
 * slots built from it. tamsel_startup must run first. It records the slot array, fills in the
 * processor data and picks the language from the stored `Language` value or the user's interface
 * language, and only then builds the slots. tamsel_set_language later changes the language, stores
 * it, rebuilds the slots and the decimal separator, and re-labels the main window's controls.
 */
#include "tamsel/tamsel_startup.h"

#include <atomic>
#include <cwchar>

#include "core/settings.h"
#include "core/text_format.h"
#include "tamsel/tamsel_extras.h"
#include "tamsel/tamsel_window.h"

uint32_t g_tamsel_cpu_choice;
HWND g_tamsel_format_group;
HWND g_tamsel_about_button;
HWND g_tamsel_language_toggle;

namespace {

// Null until tamsel_startup runs; tamsel_slot and the builders check it, so nothing is read or
// written through it before then.
wchar_t** g_tamsel_slots;
int g_tamsel_language = TAMSEL_LANGUAGE_ENGLISH;
int g_tamsel_german;
// Kept as 0 or 1 so that tamsel_build_strings rebuilds slot 30 with the last lossless state rather
// than the start value.
int g_tamsel_png_lossless;
int g_tamsel_cpu_count = 1;
uint64_t g_tamsel_cpu_mask = 1;
HMODULE g_tamsel_module;
// Atomic because it is the one value other threads may read while the interface thread changes it.
std::atomic<wchar_t> g_tamsel_decimal_separator{L'.'};

// The stored code is read into 32 bytes: every code of the table fits with
// room to spare, so a longer value is no language of ours.
enum { STORED_CODE_BYTES = 32 };

// Each turn clears the lowest set bit, so the loop runs once per set bit: 0b1011 takes three turns
// and gives 3.
int count_bits(uint64_t mask)
{
    int n = 0;
    for (; mask; mask &= mask - 1)
        ++n;
    return n;
}

void read_cpu_count(void)
{
    DWORD_PTR process_mask = 0, system_mask = 0;
    // A zero process mask gives no usable count, so it falls through to the system's processor
    // count just like a failed call.
    if (GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask) && process_mask) {
        g_tamsel_cpu_mask = process_mask;
        g_tamsel_cpu_count = count_bits(process_mask);
        return;
    }
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    const DWORD processors = info.dwNumberOfProcessors;
    // The mask has 64 bits, so a larger machine is capped at 64 processors with every bit set.
    if (processors > 64) {
        g_tamsel_cpu_count = 64;
        g_tamsel_cpu_mask = ~0ull;
        return;
    }
    g_tamsel_cpu_count = processors ? static_cast<int>(processors) : 1;
    // Shifting a 64-bit one by 64 is undefined, hence the separate full mask. For example, 8
    // processors give (1 << 8) - 1 = 0xFF, and a reported 0 counts as 1 with mask 1.
    g_tamsel_cpu_mask = g_tamsel_cpu_count == 64 ? ~0ull : (1ull << g_tamsel_cpu_count) - 1;
}

// The stored `Language` code into `code` (STORED_CODE_BYTES / 2 + 1 units).
// False when the key or value is missing, the value is no REG_SZ or longer
// than STORED_CODE_BYTES: then the user's interface language decides.
bool read_stored_code(wchar_t* code)
{
    SettingsKey key = nullptr;
    if (settings_open_key(HKEY_CURRENT_USER, SETTINGS_KEY_TAMSEL, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    wchar_t data[STORED_CODE_BYTES / sizeof(wchar_t)] = {};
    DWORD type = 0, size = sizeof data;
    const LONG status = settings_query_value(key, L"Language", &type, data, &size);
    settings_close_key(key);
    // The size check keeps units at 16 or fewer, so code[units] stays inside the caller's 17-unit
    // buffer. For example, a two-character code stored with its terminator is 6 bytes, which gives
    // units 3.
    if (status != ERROR_SUCCESS || type != REG_SZ || size > sizeof data)
        return false;
    const size_t units = size / sizeof(wchar_t);
    wmemcpy(code, data, units);
    code[units] = L'\0';  // a value stored without its terminating zero still counts
    return true;
}

int choose_start_language(void)
{
    wchar_t code[STORED_CODE_BYTES / sizeof(wchar_t) + 1];
    const bool stored = read_stored_code(code);
    // The code pointer is null when nothing usable is stored.
    return tamsel_choose_language(stored ? code : nullptr, GetUserDefaultUILanguage());
}

const TamselLanguage* current_row(void) { return &g_tamsel_languages[g_tamsel_language]; }

}  // namespace

void tamsel_startup(wchar_t** slots)
{
    g_tamsel_slots = slots;
    read_cpu_count();
    g_tamsel_cpu_choice = 0;
    // Takes the module that holds this function's code; because of the unchanged-refcount flag, no
    // release of the handle is owed.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&tamsel_startup), &g_tamsel_module);
    // The language must be chosen before tamsel_build_strings, which fills the slots from the
    // current row.
    g_tamsel_language = choose_start_language();
    tamsel_build_strings();
    g_tamsel_german = g_tamsel_language == TAMSEL_LANGUAGE_GERMAN;
}

int tamsel_cpu_count(void) { return g_tamsel_cpu_count; }
uint64_t tamsel_cpu_mask(void) { return g_tamsel_cpu_mask; }
HMODULE tamsel_module(void) { return g_tamsel_module; }
int tamsel_language_index(void) { return g_tamsel_language; }
int tamsel_is_german(void) { return g_tamsel_german; }

const wchar_t* tamsel_text(int t)
{
    // An out-of-range t gives the empty string instead of indexing past the row.
    return t >= 0 && t < TAMSEL_TEXT_COUNT ? current_row()->texts[t] : L"";
}

const wchar_t* tamsel_slot(int slot)
{
    return g_tamsel_slots && slot >= 0 && slot < TAMSEL_SLOT_COUNT ? g_tamsel_slots[slot] : L"";
}

wchar_t tamsel_decimal_separator(void) { return g_tamsel_decimal_separator.load(); }

void tamsel_build_strings(void)
{
    if (g_tamsel_slots)
        tamsel_build_slots(current_row(), g_tamsel_png_lossless, g_tamsel_slots);
}

void tamsel_png_level_label(int lossless)
{
    g_tamsel_png_lossless = lossless != 0;
    if (g_tamsel_slots)
        tamsel_write_png_level_label(current_row(), g_tamsel_png_lossless, g_tamsel_slots[30]);
}

void tamsel_update_decimal_separator(void)
{
    wchar_t text[8] = {};
    const LCID locale = MAKELCID(static_cast<LANGID>(current_row()->langid), SORT_DEFAULT);
    // GetLocaleInfoW returns 0 on failure, which sets '.'; only the first character of the
    // locale's separator is compared.
    const int length = GetLocaleInfoW(locale, LOCALE_SDECIMAL, text, 8);
    g_tamsel_decimal_separator.exchange(length > 0 && text[0] == L',' ? L',' : L'.');
}

void tamsel_set_language(int index)
{
    if (index < 0 || index >= TAMSEL_LANGUAGE_COUNT)
        return;
    // Slots and separator are rebuilt first, so the direct re-labels below and the later relabel
    // message read the new language's texts.
    g_tamsel_language = index;
    tamsel_build_strings();
    tamsel_update_decimal_separator();
    tamsel_busy_clear_text();
    g_tamsel_german = index == TAMSEL_LANGUAGE_GERMAN;
    // Stored so that read_stored_code picks the same language at the next start.
    settings_write_string(SETTINGS_KEY_TAMSEL, L"Language", current_row()->code);
    if (g_tamsel_format_group)
        SetWindowTextW(g_tamsel_format_group, tamsel_text(31));
    if (g_tamsel_about_button)
        SetWindowTextW(g_tamsel_about_button, tamsel_text(26));
    if (g_tamsel_language_toggle)
        InvalidateRect(g_tamsel_language_toggle, nullptr, TRUE);
    if (g_tamsel_main_window)
        PostMessageW(g_tamsel_main_window, TAMSEL_MSG_RELABEL, 0, 0);
}

void tamsel_about_init(HWND dialog)
{
    wchar_t about[TAMSEL_SLOT_CHARS];
    text_format(about, TAMSEL_SLOT_CHARS, L"Tamsel v0.4 build 10\r\n\r\n%s\r\nMarnoth\r\n\r\n%s", tamsel_text(22),
                tamsel_text(23));
    SetDlgItemTextW(dialog, 300, about);
    SetDlgItemTextW(dialog, 301, tamsel_text(24));
    SetDlgItemTextW(dialog, IDOK, tamsel_text(25));
    // Radio buttons missing from the dialog are skipped instead of being checked through a missing
    // control.
    for (int i = 0; i < TAMSEL_LANGUAGE_COUNT; ++i) {
        if (GetDlgItem(dialog, TAMSEL_ABOUT_FIRST_LANGUAGE_ID + i))
            CheckDlgButton(dialog, TAMSEL_ABOUT_FIRST_LANGUAGE_ID + i,
                           i == g_tamsel_language ? BST_CHECKED : BST_UNCHECKED);
    }
    SetWindowTextW(dialog, tamsel_text(26));
}

const wchar_t* tamsel_start_failure_text(void) { return tamsel_text(17); }

int app_avif_available(void) { return 1; }
