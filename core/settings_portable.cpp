/*
 * Decides once per process whether settings go to an INI file or to the registry, and where data
 * files live. The one-time initialisation takes the executable's path and passes it to
 * settings_portable_decide. That function zeroes the state, strips the file name to get the
 * program folder, and checks for a Velisk.ini file there. It then resolves the data folder from
 * the DataDirectory entry or the default name and creates it. settings_portable_state runs the
 * initialisation before every read and returns an installed test state in place of the process's
 * own.
 */
#include "core/settings_portable.h"

#include <atomic>

#include "core/file_io.h"

namespace {

PortableState g_portable;
INIT_ONCE g_portable_once = INIT_ONCE_STATIC_INIT;
// Null unless a test installed its own state, which settings_portable_state then returns instead
// of g_portable.
std::atomic<const PortableState*> g_portable_for_test{nullptr};

const wchar_t kIniName[] = L"Velisk.ini";

// The data folder named by DataDirectory (absolute, or relative to the
// program's folder) as a full path, and the settings file inside it.
int use_named_data_folder(const wchar_t* program_folder, const wchar_t* named, wchar_t* scratch, PortableState* out)
{
    const wchar_t* source = named;
    // Example: "Data" and "..\Data" count as relative and are joined to the program folder, while
    // "\Data" and "D:\Data" are used as given. GetFullPathNameW then resolves any "." and ".."
    // steps.
    if (named[0] != L'\\' && named[1] != L':') {
        if (!file_path_join(scratch, program_folder, named))
            return 0;
        source = scratch;
    }
    const DWORD length = GetFullPathNameW(source, FILE_PATH_CAPACITY, out->data_folder, nullptr);
    // A result at or above the capacity is the size GetFullPathNameW would need, so the path did
    // not fit.
    if (length == 0 || length >= FILE_PATH_CAPACITY) {
        out->data_folder[0] = 0;
        return 0;
    }
    return file_path_join(out->ini_path, out->data_folder, kIniName);
}

constexpr size_t kFolder = 0, kCandidate = 1, kNamed = 2, kScratch = 3, kBufferCount = 4;

// `buffers` holds kBufferCount paths of FILE_PATH_CAPACITY units.
void decide_with_buffers(const wchar_t* program_path, wchar_t* buffers, PortableState* out)
{
    wchar_t* folder = buffers + kFolder * FILE_PATH_CAPACITY;
    wchar_t* candidate = buffers + kCandidate * FILE_PATH_CAPACITY;
    wchar_t* named = buffers + kNamed * FILE_PATH_CAPACITY;
    wchar_t* scratch = buffers + kScratch * FILE_PATH_CAPACITY;

    lstrcpynW(folder, program_path, FILE_PATH_CAPACITY);
    wchar_t* last_separator = nullptr;
    for (wchar_t* p = folder; *p; ++p) {
        if (*p == L'\\')
            last_separator = p;
    }
    // A path without a backslash has no folder, and the state stays zeroed, meaning not portable.
    if (!last_separator)
        return;
    *last_separator = 0;
    // A folder named Velisk.ini does not make the program portable.
    if (!file_path_join(candidate, folder, kIniName) || !file_is_file(candidate))
        return;

    // From here on the program counts as portable even if the data folder fails below. In that
    // case data_folder_ready stays 0 and the INI operations answer access denied.
    out->portable = 1;
    out->drive_letter = program_path[0] && program_path[1] == L':' ? program_path[0] : 0;
    named[0] = 0;
    // DataDirectory is always read from the file beside the program, even when the settings then
    // live in another Velisk.ini.
    GetPrivateProfileStringW(L"Portable", L"DataDirectory", L"", named, FILE_PATH_CAPACITY, candidate);
    int placed = 0;
    if (named[0]) {
        placed = use_named_data_folder(folder, named, scratch, out);
    } else {
        lstrcpynW(out->ini_path, candidate, FILE_PATH_CAPACITY);
        placed = file_path_join(out->data_folder, folder, L"VeliskData");
    }
    // A file in the folder's place "exists" for the folder creation, yet
    // nothing can be stored below it.
    out->data_folder_ready = placed && file_create_dir_tree(out->data_folder) && file_is_folder(out->data_folder);
}

BOOL CALLBACK portable_init_once(PINIT_ONCE, PVOID, PVOID*)
{
    wchar_t* program = static_cast<wchar_t*>(HeapAlloc(GetProcessHeap(), 0, FILE_PATH_CAPACITY * sizeof(wchar_t)));
    if (program) {
        const DWORD length = GetModuleFileNameW(nullptr, program, FILE_PATH_CAPACITY);
        // A full buffer means the path was cut.
        if (length > 0 && length < FILE_PATH_CAPACITY)
            settings_portable_decide(program, &g_portable);
        HeapFree(GetProcessHeap(), 0, program);
    }
    // TRUE is returned even after a failure, so the attempt is not repeated and g_portable keeps
    // its zero, non-portable state.
    return TRUE;
}

}  // namespace

void settings_portable_decide(const wchar_t* program_path, PortableState* out)
{
    // The state is zeroed first, so every early exit, including a failed allocation or an
    // over-long path, leaves a non-portable state.
    ZeroMemory(out, sizeof *out);
    wchar_t* buffers = static_cast<wchar_t*>(
        HeapAlloc(GetProcessHeap(), 0, kBufferCount * FILE_PATH_CAPACITY * sizeof(wchar_t)));
    if (buffers && program_path && lstrlenW(program_path) < FILE_PATH_CAPACITY)
        decide_with_buffers(program_path, buffers, out);
    if (buffers)
        HeapFree(GetProcessHeap(), 0, buffers);
}

void settings_portable_init(void) { InitOnceExecuteOnce(&g_portable_once, portable_init_once, nullptr, nullptr); }

const PortableState* settings_portable_state(void)
{
    settings_portable_init();
    const PortableState* for_test = g_portable_for_test.load();
    return for_test ? for_test : &g_portable;
}

void settings_portable_use_for_test(const PortableState* state)
{
    settings_portable_init();
    g_portable_for_test.store(state);
}
