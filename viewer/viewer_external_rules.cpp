/*
 * Makes decisions that need no window and no registry: the fixed table of search steps, the App
 * Paths key and transfer name built with text_format (anything cut is rejected), and string checks
 * on program paths and file names. viewer_external.cpp reads candidates in kSteps order and
 * applies viewer_external_path_is_full, viewer_external_is_exe and viewer_external_may_pass before
 * starting a program. full_shape and has_relative_step each walk the string once and accept either
 * slash as a separator.
 */
#include "viewer/viewer_external_rules.h"

#include "core/file_path.h"
#include "core/text_format.h"

namespace {

// Order matters, because viewer_find_gimp stops at the first valid entry: the setting wins over
// the registry, and the registry wins over the fixed paths. A view_32 of 1 selects the 32-bit
// registry view.
const GimpSearchStep kSteps[] = {
    {GIMP_SEARCH_SETTING, GIMP_ROOT_NONE, 0, nullptr},
    {GIMP_SEARCH_APP_PATH, GIMP_ROOT_CURRENT_USER, 0, L"gimp-3.exe"},
    {GIMP_SEARCH_APP_PATH, GIMP_ROOT_LOCAL_MACHINE, 0, L"gimp-3.exe"},
    {GIMP_SEARCH_APP_PATH, GIMP_ROOT_LOCAL_MACHINE, 1, L"gimp-3.exe"},
    {GIMP_SEARCH_APP_PATH, GIMP_ROOT_CURRENT_USER, 0, L"gimp-2.10.exe"},
    {GIMP_SEARCH_APP_PATH, GIMP_ROOT_LOCAL_MACHINE, 0, L"gimp-2.10.exe"},
    {GIMP_SEARCH_APP_PATH, GIMP_ROOT_LOCAL_MACHINE, 1, L"gimp-2.10.exe"},
    {GIMP_SEARCH_APP_PATH, GIMP_ROOT_CURRENT_USER, 0, L"gimp.exe"},
    {GIMP_SEARCH_APP_PATH, GIMP_ROOT_LOCAL_MACHINE, 0, L"gimp.exe"},
    {GIMP_SEARCH_APP_PATH, GIMP_ROOT_LOCAL_MACHINE, 1, L"gimp.exe"},
    {GIMP_SEARCH_FIXED, GIMP_ROOT_NONE, 0, L"%ProgramFiles%\\GIMP 3\\bin\\gimp-3.exe"},
    {GIMP_SEARCH_FIXED, GIMP_ROOT_NONE, 0, L"%LOCALAPPDATA%\\Programs\\GIMP 3\\bin\\gimp-3.exe"},
    {GIMP_SEARCH_FIXED, GIMP_ROOT_NONE, 0, L"%ProgramFiles%\\GIMP 2\\bin\\gimp-2.10.exe"},
    {GIMP_SEARCH_FIXED, GIMP_ROOT_NONE, 0, L"%ProgramFiles(x86)%\\GIMP 2\\bin\\gimp-2.10.exe"},
    {GIMP_SEARCH_FIXED, GIMP_ROOT_NONE, 0, L"%LOCALAPPDATA%\\Programs\\GIMP 2\\bin\\gimp-2.10.exe"},
};

bool is_separator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool full_shape(const wchar_t* p)
{
    // The drive form needs a letter, a colon and a separator, as in "C:\x"; the drive-relative
    // form "C:x" fails.
    const bool drive = ((p[0] >= L'A' && p[0] <= L'Z') || (p[0] >= L'a' && p[0] <= L'z')) && p[1] == L':' &&
                       is_separator(p[2]);
    if (drive)
        return true;
    // "\\server\share\name"; the "\\?\" and "\\.\" device forms are no
    // program locations.
    if (!(is_separator(p[0]) && is_separator(p[1])))
        return false;
    // This rejects "\\?\", "\\.\", a bare "\\" and a third leading separator.
    if (p[2] == L'?' || p[2] == L'.' || p[2] == 0 || is_separator(p[2]))
        return false;
    const wchar_t* share = p + 2;
    while (*share && !is_separator(*share))
        ++share;
    // The server name must be followed by a separator and then a share character, so "\\srv",
    // "\\srv\" and "\\srv\\x" all fail.
    if (!*share || !share[1] || is_separator(share[1]))
        return false;
    const wchar_t* rest = share + 1;
    while (*rest && !is_separator(*rest))
        ++rest;
    // The share must be followed by a separator and at least one more character, so "\\srv\sh" and
    // "\\srv\sh\" fail while "\\srv\sh\a.exe" passes.
    return *rest && rest[1];
}

bool has_relative_step(const wchar_t* p)
{
    // Only components right after a separator are checked. "C:\a\.\b" and "C:\a\.." are caught,
    // while "C:\a\.b" and "C:\a\..b" are ordinary names and pass.
    for (const wchar_t* s = p; *s; ++s) {
        if (!is_separator(*s))
            continue;
        const wchar_t* n = s + 1;
        if (n[0] == L'.' && (n[1] == 0 || is_separator(n[1])))
            return true;
        if (n[0] == L'.' && n[1] == L'.' && (n[2] == 0 || is_separator(n[2])))
            return true;
    }
    return false;
}

}  // namespace

const GimpSearchStep* viewer_gimp_search_steps(size_t* count)
{
    *count = sizeof kSteps / sizeof kSteps[0];
    return kSteps;
}

int viewer_gimp_app_paths_key(wchar_t* out, size_t capacity, const wchar_t* exe)
{
    // A result of capacity or more is treated as a cut key.
    const int n = text_format(out, capacity, L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\%ls", exe);
    if (n < 0 || static_cast<size_t>(n) >= capacity) {
        if (capacity)
            out[0] = 0;
        return 0;
    }
    return 1;
}

int viewer_transfer_name(wchar_t* out, size_t capacity, const wchar_t* folder, uint32_t time_high,
                         uint32_t time_low, uint32_t process_id, uint32_t counter)
{
    if (!out || !capacity)
        return 0;
    // Example: time_high 1, time_low 0x2A, process 40 and counter 3 give a name ending in
    // "-000000010000002A-40-3.png". A null folder makes the name start at the backslash.
    const int n = text_format(out, capacity, L"%ls\\Velisk-%08X%08X-%lu-%u.png", folder ? folder : L"", time_high,
                              time_low, static_cast<unsigned long>(process_id), counter);
    // Besides fitting capacity, the name must not exceed VIEWER_TRANSFER_NAME_MAX characters.
    if (n < 0 || static_cast<size_t>(n) >= capacity || n > VIEWER_TRANSFER_NAME_MAX) {
        out[0] = 0;
        return 0;
    }
    return 1;
}

int viewer_external_path_is_full(const wchar_t* path)
{
    return path && path[0] && full_shape(path) && !has_relative_step(path) ? 1 : 0;
}

int viewer_external_is_exe(const wchar_t* program)
{
    if (!program)
        return 0;
    // Only the name part is searched, so a dot in a folder name does not count. The last dot
    // decides, so "a.exe.bat" is not an exe and "run.EXE" is.
    const wchar_t* name = file_name_part(program);
    const wchar_t* dot = nullptr;
    for (const wchar_t* p = name; *p; ++p)
        if (*p == L'.')
            dot = p;
    if (!dot)
        return 0;
    const wchar_t* e = dot + 1;
    // Lowering covers A to Z only, by adding 32.
    auto lower = [](wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c + 32) : c; };
    // e[3] == 0 requires exactly three letters after the dot, so ".exes" fails; an empty extension
    // fails at the first comparison.
    return lower(e[0]) == L'e' && lower(e[1]) == L'x' && lower(e[2]) == L'e' && e[3] == 0 ? 1 : 0;
}

int viewer_external_may_pass(const wchar_t* program, const wchar_t* file)
{
    // An empty or null file is always allowed, and an .exe may receive any name; only a non-.exe
    // program is refused a name containing '%'.
    if (!file || !file[0] || viewer_external_is_exe(program))
        return 1;
    for (const wchar_t* p = file; *p; ++p)
        if (*p == L'%')
            return 0;
    return 1;
}
