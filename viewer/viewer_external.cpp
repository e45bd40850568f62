/*
 * Starts other programs on the shown image through the shell, without waiting for them.
 * viewer_run_external_program reads a numbered program setting, checks it with the rules from
 * viewer_external_rules and passes the shown path in quotes. viewer_cmd_gimp gets its program from
 * viewer_find_gimp, which walks the search steps in order, and passes either the shown file or a
 * PNG written into a transfer folder. g_clock and g_transfer_counter feed the transfer names.
 * Every string buffer comes zero-filled from the process heap and is freed on every path.
 */
#include "viewer/viewer_external.h"

#include <shellapi.h>

#include "core/file_io.h"
#include "core/file_path.h"
#include "core/settings.h"
#include "core/text_format.h"
#include "core/ui_text.h"
#include "save/encode_formats.h"
#include "save/save_image.h"
#include "viewer/viewer_external_rules.h"
#include "viewer/viewer_state.h"

namespace {

// Null until a test sets it; write_transfer then uses the system time.
ViewerExternalClock g_clock;
// The counter is incremented atomically for each transfer name. Together with the time and the
// process id, it keeps two names made in the same clock tick apart.
LONG g_transfer_counter;

const wchar_t kGimpFailed[] =
    L"GIMP konnte nicht geöffnet werden. Unter Einstellungen > Externe Programme kann der Programmpfad festgelegt werden.";

wchar_t* alloc_units(size_t units)
{
    // HEAP_ZERO_MEMORY makes every buffer start as an empty string. viewer_cmd_gimp relies on
    // transfer[0] being 0 when no transfer file was written.
    return static_cast<wchar_t*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, units * sizeof(wchar_t)));
}

void free_units(wchar_t* p)
{
    if (p)
        HeapFree(GetProcessHeap(), 0, p);
}

bool is_existing_file(const wchar_t* path)
{
    // A missing path gives INVALID_FILE_ATTRIBUTES; a folder is rejected too.
    const DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The default value of an App Paths key (REG_SZ or REG_EXPAND_SZ, expanded)
// into `out` (SETTINGS_STRING_UNITS units). Read with the registry itself:
// these keys lie outside the settings store, also in portable mode.
int read_app_path(const GimpSearchStep& step, wchar_t* out)
{
    out[0] = 0;
    wchar_t subkey[160];
    // A key that does not fit 160 units fails the format, and the step yields no candidate.
    if (!viewer_gimp_app_paths_key(subkey, 160, step.text))
        return 0;
    const HKEY root = step.root == GIMP_ROOT_CURRENT_USER ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
    const REGSAM view = step.view_32 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, subkey, 0, KEY_QUERY_VALUE | view, &key) != ERROR_SUCCESS)
        return 0;
    wchar_t* stored = alloc_units(SETTINGS_STRING_UNITS + 1);
    // size leaves one unit spare in the SETTINGS_STRING_UNITS + 1 buffer, so the terminator
    // written below always fits. A larger value makes RegQueryValueExW fail, and the step is
    // skipped.
    DWORD type = 0, size = SETTINGS_STRING_UNITS * sizeof(wchar_t);
    int ok = stored && RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(stored), &size) ==
                           ERROR_SUCCESS &&
             (type == REG_SZ || type == REG_EXPAND_SZ);
    if (ok) {
        stored[size / sizeof(wchar_t)] = 0;  // the stored bytes need not end in 0
        ok = settings_copy_stored_string(stored, type, out);
    }
    if (!ok)
        out[0] = 0;
    free_units(stored);
    RegCloseKey(key);
    return ok;
}

int candidate_of(const GimpSearchStep& step, wchar_t* out)
{
    out[0] = 0;
    switch (step.kind) {
    case GIMP_SEARCH_SETTING:
        return settings_read_expanded_string(HKEY_CURRENT_USER, SETTINGS_KEY_SETTINGS, L"GimpProgram", 0, out);
    case GIMP_SEARCH_APP_PATH: return read_app_path(step, out);
    case GIMP_SEARCH_FIXED: {
        // ExpandEnvironmentStringsW returns the size it needs including the terminator, or 0 on
        // failure. A result above the buffer size means the text was cut, so the candidate is
        // dropped.
        const DWORD needed = ExpandEnvironmentStringsW(step.text, out, SETTINGS_STRING_UNITS);
        if (needed == 0 || needed > SETTINGS_STRING_UNITS) {
            out[0] = 0;
            return 0;
        }
        return 1;
    }
    default: return 0;
    }
}

// The shown file when GIMP may open it as it is: saved, an existing file,
// unchanged since loading and not an icon taken from a program file (GIMP
// cannot open an .exe or .dll).
bool shown_file_usable(void)
{
    // An unsaved image has an empty path. Equal generations mean nothing has been edited since the
    // commit.
    return g_viewer.path[0] && is_existing_file(g_viewer.path) && g_viewer.generation == g_viewer.loaded_generation &&
           g_viewer.doc_kind != VIEWER_DOC_PROGRAM_ICONS;
}

// Writes the shown image as PNG into a new transfer file. 1 written (name in
// `name`), -1 cancelled in the wait dialog, 0 failed. No file is left but a
// written one.
int write_transfer(HWND window, wchar_t* name)
{
    name[0] = 0;
    wchar_t* folder = alloc_units(FILE_PATH_CAPACITY);
    int result = 0;
    // A folder that already exists counts as success.
    if (folder && settings_data_path(folder, L"GimpTransfer") &&
        (CreateDirectoryW(folder, nullptr) || GetLastError() == ERROR_ALREADY_EXISTS)) {
        FILETIME now = {};
        if (g_clock)
            g_clock(&now);
        else
            GetSystemTimeAsFileTime(&now);
        // InterlockedIncrement returns the new value, so the first transfer name in a process gets
        // counter 1.
        const uint32_t counter = static_cast<uint32_t>(InterlockedIncrement(&g_transfer_counter));
        if (viewer_transfer_name(name, FILE_PATH_CAPACITY, folder, now.dwHighDateTime, now.dwLowDateTime,
                                 GetCurrentProcessId(), counter)) {
            // encode_save_image returns 1 when written and a negative value when cancelled. Any
            // result other than 1 deletes the partial file and is mapped to -1 or 0.
            result = encode_save_image(window, g_viewer.instance, name, g_viewer.image, ENCODE_FORMAT_PNG);
            if (result != 1) {
                DeleteFileW(name);
                name[0] = 0;
                result = result < 0 ? -1 : 0;
            }
        }
    }
    free_units(folder);
    return result;
}

}  // namespace

void viewer_external_set_clock(ViewerExternalClock clock) { g_clock = clock; }

int viewer_find_gimp(wchar_t* path)
{
    path[0] = 0;
    wchar_t* candidate = alloc_units(SETTINGS_STRING_UNITS);
    if (!candidate)
        return 0;
    size_t count = 0;
    const GimpSearchStep* steps = viewer_gimp_search_steps(&count);
    int found = 0;
    // The steps run in order and the loop stops at the first accepted candidate. A valid candidate
    // of FILE_PATH_CAPACITY units or more is skipped, because path cannot hold it, and the search
    // goes on.
    for (size_t i = 0; i < count && !found; ++i) {
        if (!candidate_of(steps[i], candidate) || !settings_program_path_valid(candidate))
            continue;
        if (lstrlenW(candidate) < FILE_PATH_CAPACITY) {
            lstrcpynW(path, candidate, FILE_PATH_CAPACITY);
            found = 1;
        }
    }
    free_units(candidate);
    return found;
}

INT_PTR viewer_run_external_program(HWND window, int n)
{
    wchar_t name[32];
    // Example: n = 2 reads the setting ExternalProgram2.
    text_format(name, 32, L"ExternalProgram%d", n);
    wchar_t* program = alloc_units(SETTINGS_STRING_UNITS);
    // The two extra units hold the quotes around a path of up to FILE_PATH_CAPACITY - 1 units; the
    // terminator takes the last unit.
    wchar_t* parameter = alloc_units(FILE_PATH_CAPACITY + 2);
    wchar_t* message = alloc_units(SETTINGS_STRING_UNITS + 256);
    INT_PTR result = 0;
    // Each branch ends in exactly one message box or one shell start. result carries either the
    // message box's return or the shell's handle value.
    if (!program || !parameter || !message) {
        result = ui_message_box_tr(window, L"Das externe Programm konnte nicht gestartet werden.", L"Velisk",
                                   MB_OK | MB_ICONERROR);
    } else if (!settings_read_string(name, program) || !program[0]) {
        ui_snformat_tr(message, SETTINGS_STRING_UNITS + 256, L"Für Shift+%d ist noch kein externes Programm eingestellt.",
                       n);
        result = ui_message_box_tr(window, message, L"Velisk", MB_OK | MB_ICONINFORMATION);
    } else if (!viewer_external_path_is_full(program) || !is_existing_file(program)) {
        // A relative value would be looked up in the current folder, often
        // the image's folder: it counts as not found.
        ui_snformat_tr(message, SETTINGS_STRING_UNITS + 256,
                       L"Das für Shift+%d eingestellte Programm wurde nicht gefunden:\r\n\r\n%s", n, program);
        result = ui_message_box_tr(window, message, L"Velisk", MB_OK | MB_ICONERROR);
    } else if (!viewer_external_may_pass(program, g_viewer.path)) {
        result = ui_message_box_tr(window, L"Das externe Programm konnte nicht gestartet werden.", L"Velisk",
                                   MB_OK | MB_ICONERROR);
    } else {
        // With no shown file, parameter stays empty from the zeroed allocation, and the shell gets
        // null parameters.
        if (g_viewer.path[0])
            text_format(parameter, FILE_PATH_CAPACITY + 2, L"\"%s\"", g_viewer.path);
        result = reinterpret_cast<INT_PTR>(
            ShellExecuteW(window, L"open", program, parameter[0] ? parameter : nullptr, nullptr, SW_SHOWNORMAL));
        // ShellExecuteW signals success with a value above 32; lower values are error codes and
        // get the message.
        if (result <= 32)
            result = ui_message_box_tr(window, L"Das externe Programm konnte nicht gestartet werden.", L"Velisk",
                                       MB_OK | MB_ICONERROR);
    }
    free_units(message);
    free_units(parameter);
    free_units(program);
    return result;
}

void viewer_cmd_gimp(HWND window, int)
{
    if (!g_viewer.image)
        return;
    wchar_t* gimp = alloc_units(FILE_PATH_CAPACITY);
    wchar_t* transfer = alloc_units(FILE_PATH_CAPACITY);
    wchar_t* parameter = alloc_units(FILE_PATH_CAPACITY + 2);
    // failed covers allocation failures and a program that cannot be found. On success gimp holds
    // the full path found by viewer_find_gimp.
    bool failed = !gimp || !transfer || !parameter || !viewer_find_gimp(gimp);
    bool cancelled = false;
    const wchar_t* file = nullptr;
    if (!failed) {
        if (shown_file_usable()) {
            file = g_viewer.path;
        } else {
            // Trace: a result of 1 passes the transfer file; -1 sets cancelled and shows no
            // message; 0 sets failed and shows the message.
            const int written = write_transfer(window, transfer);
            cancelled = written < 0;
            failed = written == 0;
            file = written == 1 ? transfer : nullptr;
        }
    }
    if (file) {
        text_format(parameter, FILE_PATH_CAPACITY + 2, L"\"%s\"", file);
        SHELLEXECUTEINFOW info = {};
        info.cbSize = sizeof info;
        // SEE_MASK_FLAG_NO_UI suppresses the shell's own error dialog, so only the kGimpFailed
        // message appears.
        info.fMask = SEE_MASK_FLAG_NO_UI;
        info.hwnd = window;
        info.lpVerb = L"open";
        info.lpFile = gimp;
        info.lpParameters = parameter;
        info.nShow = SW_SHOWNORMAL;
        if (!ShellExecuteExW(&info)) {
            // A started GIMP keeps its transfer file; a failed start leaves none.
            if (transfer[0])
                DeleteFileW(transfer);
            failed = true;
        }
    }
    // A transfer save cancelled in its wait dialog ends the command without
    // a word: the user chose to stop.
    if (failed && !cancelled)
        ui_message_box_tr(window, kGimpFailed, viewer_app_title(), MB_OK | MB_ICONINFORMATION);
    free_units(parameter);
    free_units(transfer);
    free_units(gimp);
}
