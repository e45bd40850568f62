// Settings store: registry keys below HKEY_CURRENT_USER. Each function
// returns a Win32 error code (ERROR_SUCCESS = 0).
#pragma once
#include <windows.h>

typedef HKEY SettingsKey;

LONG settings_open_key(HKEY parent, const wchar_t* subkey, REGSAM access, SettingsKey* out);
LONG settings_query_value(SettingsKey key, const wchar_t* name, DWORD* type, void* data, DWORD* size);
LONG settings_close_key(SettingsKey key);
