/*
 * Makes the entry's string decisions without any Win32 calls: the tool-word search in the
 * executable's file name, an ASCII-only case-insensitive comparison, the mode choice built on
 * both, and the exact-match recognition of the self-test switches.
 */
#include "app/app_modes.h"

#include <cwchar>

static wchar_t fold_ascii(wchar_t ch)
{
    return (ch >= L'A' && ch <= L'Z') ? static_cast<wchar_t>(ch - L'A' + L'a') : ch;
}

int app_name_has_tool_word(const wchar_t* module_path)
{
    static const wchar_t word[] = L"tamsel";
    if (!module_path)
        return 0;
    const wchar_t* name = module_path;
    // Leaves name just past the last separator, so a folder called tamsel does not count; with no
    // separator the whole path is the name.
    for (const wchar_t* p = module_path; *p; ++p) {
        if (*p == L'\\' || *p == L'/')
            name = p + 1;
    }
    for (const wchar_t* start = name; *start; ++start) {
        size_t i = 0;
        // word is already lower case, so only the candidate side is folded; e.g. "MyTAMSEL.exe"
        // matches at offset 2.
        while (word[i] && start[i] && fold_ascii(start[i]) == word[i])
            ++i;
        if (!word[i])
            return 1;
    }
    return 0;
}

int app_equals_ascii_nocase(const wchar_t* a, const wchar_t* b)
{
    if (!a || !b)
        return 0;
    while (*a && *b && fold_ascii(*a) == fold_ascii(*b)) {
        ++a;
        ++b;
    }
    // Equal only when both strings end together, so "-tamselx" does not match "-tamsel".
    return *a == 0 && *b == 0;
}

AppModeChoice app_choose_mode(int exe_name_has_word, int argc, const wchar_t* const* argv)
{
    AppModeChoice choice = {exe_name_has_word ? 1 : 0, -1, -1};
    if (!argv || argc < 2)
        return choice;
    // The explicit switch moves the file to argv[2]. A tool-word name without the switch gives
    // argv[1] to Tamsel, otherwise argv[1] goes to the viewer. Later arguments are ignored.
    if (app_equals_ascii_nocase(argv[1], L"-tamsel")) {
        choice.tamsel = 1;
        if (argc > 2)
            choice.tamsel_file = 2;
    } else if (choice.tamsel) {
        choice.tamsel_file = 1;
    } else {
        choice.viewer_file = 1;
    }
    return choice;
}

AppSelftest app_selftest_kind(int argc, const wchar_t* const* argv)
{
    if (!argv || argc != 2 || !argv[1])
        return APP_SELFTEST_NONE;
    if (std::wcscmp(argv[1], L"--vl-crash-clean-selftest") == 0)
        return APP_SELFTEST_CLEAN;
    if (std::wcscmp(argv[1], L"--vl-crash-selftest") == 0)
        return APP_SELFTEST_CRASH;
    return APP_SELFTEST_NONE;
}
