// System libraries by full path only. A portable viewer often runs from a
// downloads folder where anyone can drop a DLL beside it; loading by bare name
// would search that folder first.
#pragma once
#include <windows.h>

// LoadLibraryW of <system folder>\<name>; null when the system folder is not
// available or the full path would exceed 259 units. The caller frees the
// module with FreeLibrary.
HMODULE file_load_system_library(const wchar_t* name);
