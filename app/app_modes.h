// Process mode decisions of the entry, kept free of Win32 so the whole
// table runs in the native sanitizer build too.
//
//   AppModeChoice c = app_choose_mode(app_name_has_tool_word(module_path), argc, argv);
//   if (c.tamsel) ... argv[c.tamsel_file] when c.tamsel_file >= 0
#pragma once

// 1 when the file-name component of `module_path` (after the last '\\' or
// '/') contains "tamsel"; only 'A'-'Z' are folded, nothing else. Null → 0.
int app_name_has_tool_word(const wchar_t* module_path);

struct AppModeChoice {
    int tamsel;       // 0 viewer, 1 Tamsel
    int tamsel_file;  // index into argv, or -1
    int viewer_file;  // index into argv, or -1
};

// Mode choice from the executable-name flag and the argument vector (argv may
// be null when CommandLineToArgvW failed; then argc is ignored).
AppModeChoice app_choose_mode(int exe_name_has_word, int argc, const wchar_t* const* argv);

enum AppSelftest {
    APP_SELFTEST_NONE = 0,
    APP_SELFTEST_CLEAN = 1,  // "--vl-crash-clean-selftest"
    APP_SELFTEST_CRASH = 2,  // "--vl-crash-selftest"
};

// Only a command line of exactly the program and one switch, compared
// case-sensitively, is a self-test.
AppSelftest app_selftest_kind(int argc, const wchar_t* const* argv);

// Case-insensitive comparison of ASCII letters, as used for the "-tamsel" switch.
int app_equals_ascii_nocase(const wchar_t* a, const wchar_t* b);
