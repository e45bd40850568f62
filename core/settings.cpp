/*
 * Registry medium of the store: open and query pass straight to their Win32 calls and return the
 * Win32 error code unchanged.
 */
#include "core/settings.h"

LONG settings_open_key(HKEY parent, const wchar_t* subkey, REGSAM access, SettingsKey* out)
{
    *out = nullptr;
    return RegOpenKeyExW(parent, subkey, 0, access, out);
}

LONG settings_query_value(SettingsKey key, const wchar_t* name, DWORD* type, void* data, DWORD* size)
{
    return RegQueryValueExW(key, name, nullptr, type, static_cast<BYTE*>(data), size);
}

LONG settings_close_key(SettingsKey key) { return key ? RegCloseKey(key) : ERROR_INVALID_HANDLE; }
