/*
 * Checks by text alone that a program path is a full path to an .exe file. is_full_path accepts a
 * drive-letter path or a UNC path that names server and share. has_relative_step rejects any "."
 * or ".." component. The exported check then compares the extension of the last name part.
 */
#include "core/settings_program_rules.h"

#include <cwchar>

namespace {

bool is_separator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool is_full_path(const wchar_t* p)
{
    const bool drive = ((p[0] >= L'A' && p[0] <= L'Z') || (p[0] >= L'a' && p[0] <= L'z')) && p[1] == L':' &&
                       is_separator(p[2]);
    if (drive) return true;
    // "\\server\share\..." with both the server and the share named; "\\?\" and
    // "\\.\" device forms are refused as well, being no program locations.
    if (!(is_separator(p[0]) && is_separator(p[1]))) return false;
    if (p[2] == L'?' || p[2] == L'.' || p[2] == 0 || is_separator(p[2])) return false;
    // Example: "\\srv\share\a.exe" passes, while "\\srv\\x" fails at the empty share and
    // "\\srv\share" fails for lack of anything after the share.
    const wchar_t* share = p + 2;
    while (*share && !is_separator(*share)) ++share;
    if (!*share || !share[1] || is_separator(share[1])) return false;
    const wchar_t* rest = share + 1;
    while (*rest && !is_separator(*rest)) ++rest;
    return *rest && rest[1];
}

bool has_relative_step(const wchar_t* p)
{
    for (const wchar_t* s = p; *s; ++s) {
        if (!is_separator(*s)) continue;
        const wchar_t* n = s + 1;
        // Only whole components count: "\.\" and "\..\" are rejected, while "\.config\" or
        // "\a..b\" are not.
        if (n[0] == L'.' && (n[1] == 0 || is_separator(n[1]))) return true;
        if (n[0] == L'.' && n[1] == L'.' && (n[2] == 0 || is_separator(n[2]))) return true;
    }
    return false;
}

}  // namespace

int settings_program_path_shape_ok(const wchar_t* path)
{
    if (!path || !path[0] || !is_full_path(path) || has_relative_step(path)) return 0;
    const wchar_t* name = path;
    for (const wchar_t* s = path; *s; ++s)
        if (is_separator(*s)) name = s + 1;
    const wchar_t* dot = std::wcsrchr(name, L'.');
    if (!dot) return 0;
    const wchar_t* ext = L".exe";
    // The loop stops at the first mismatch, so a name ending early, such as "app.ex", fails at its
    // terminator without reading past it.
    for (int i = 0; i < 4; ++i) {
        wchar_t c = dot[i];
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
        if (c != ext[i]) return 0;
    }
    return dot[4] == 0;
}
