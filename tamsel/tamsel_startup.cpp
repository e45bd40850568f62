#include "tamsel/tamsel_startup.h"

#include <windows.h>

#include "core/settings.h"

namespace {

wchar_t** g_tamsel_slots;
int g_tamsel_cpu_count = 1;
uint64_t g_tamsel_cpu_mask = 1;
int g_tamsel_german;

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
    if (GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask) && process_mask) {
        g_tamsel_cpu_mask = process_mask;
        g_tamsel_cpu_count = count_bits(process_mask);
        return;
    }
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    const DWORD processors = info.dwNumberOfProcessors;
    if (processors > 64) {
        g_tamsel_cpu_count = 64;
        g_tamsel_cpu_mask = ~0ull;
        return;
    }
    g_tamsel_cpu_count = processors ? static_cast<int>(processors) : 1;
    g_tamsel_cpu_mask = g_tamsel_cpu_count == 64 ? ~0ull : (1ull << g_tamsel_cpu_count) - 1;
}

// German or English: the stored code, else the user's interface language.
int choose_german(void)
{
    SettingsKey key = nullptr;
    if (settings_open_key(HKEY_CURRENT_USER, SETTINGS_KEY_TAMSEL, KEY_READ, &key) == ERROR_SUCCESS) {
        wchar_t code[16] = {};
        DWORD type = 0, size = sizeof code - sizeof(wchar_t);
        const LONG status = settings_query_value(key, L"Language", &type, code, &size);
        settings_close_key(key);
        if (status == ERROR_SUCCESS && type == REG_SZ) {
            if (lstrcmpW(code, L"de") == 0)
                return 1;
            if (lstrcmpW(code, L"en") == 0)
                return 0;
        }
    }
    return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_GERMAN;
}

}  // namespace

void tamsel_startup(wchar_t** slots)
{
    g_tamsel_slots = slots;
    read_cpu_count();
    g_tamsel_german = choose_german();
}

int tamsel_cpu_count(void) { return g_tamsel_cpu_count; }
uint64_t tamsel_cpu_mask(void) { return g_tamsel_cpu_mask; }
int tamsel_is_german(void) { return g_tamsel_german; }

const wchar_t* tamsel_start_failure_text(void)
{
    return g_tamsel_german ? L"Das Programm konnte nicht gestartet werden." : L"The program could not start.";
}

int app_avif_available(void) { return 1; }
