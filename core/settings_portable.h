// Portable mode: the decision, taken once per process, whether the settings
// live in Velisk.ini (and the data files in a data folder of their own) or in
// the registry and the local application-data folder.
//
// Velisk.ini beside the executable (a file, not a folder) makes the program
// portable. Its entry DataDirectory in the section "Portable" (plain text)
// may name the data folder, absolute or relative to the program's folder;
// then the settings live in <data folder>\Velisk.ini. Without it the file
// beside the executable holds the settings and the data folder is
// <program folder>\VeliskData.
#pragma once
#include <windows.h>

#include "core/file_path.h"

struct PortableState {
    int portable;
    // First unit of the program's path when the second is ':', else 0 (a
    // network path, or a path with the "\\?\" prefix).
    wchar_t drive_letter;
    int data_folder_ready;
    wchar_t ini_path[FILE_PATH_CAPACITY];
    wchar_t data_folder[FILE_PATH_CAPACITY];
};

// Takes the decision for this process once (thread-safe; later calls return
// at once).
void settings_portable_init(void);

// The decision, taken first when not yet taken. Read-only.
const PortableState* settings_portable_state(void);

// The decision for a program at `program_path` (full path of the
// executable), written into *out. Creates the data folder when portable.
// settings_portable_state uses it with GetModuleFileNameW's path.
void settings_portable_decide(const wchar_t* program_path, PortableState* out);

// Tests only: makes the store use `state` (kept alive by the caller) instead
// of the process's own decision; null returns to the process's decision.
void settings_portable_use_for_test(const PortableState* state);
