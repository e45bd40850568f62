// Convenience readers and writers: each opens, uses and closes its key, so a
// value written anywhere is seen by the next read.
#include "core/settings.h"
#include "core/settings_program_rules.h"

namespace {

const SIZE_T kStringBytes = SETTINGS_STRING_UNITS * sizeof(wchar_t);

// 1 and *value for a 4-byte REG_DWORD at key_path\name.
int read_dword_at(const wchar_t* key_path, const wchar_t* name, DWORD* value)
{
    SettingsKey key = nullptr;
    if (settings_open_key(HKEY_CURRENT_USER, key_path, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return 0;
    DWORD type = 0, stored = 0, size = sizeof stored;
    const LONG result = settings_query_value(key, name, &type, &stored, &size);
    settings_close_key(key);
    // The key is closed before the checks. A REG_DWORD of another size, or any other type, counts
    // as absent so that callers fall back to their default.
    if (result != ERROR_SUCCESS || type != REG_DWORD || size != sizeof stored)
        return 0;
    *value = stored;
    return 1;
}

LONG write_value_at(const wchar_t* key_path, const wchar_t* name, DWORD type, const void* data, DWORD size)
{
    SettingsKey key = nullptr;
    // The key is created if needed, and it is closed only when a handle came back.
    LONG result = settings_create_key(key_path, KEY_SET_VALUE, &key);
    if (result == ERROR_SUCCESS)
        result = settings_set_value(key, name, type, data, size);
    if (key)
        settings_close_key(key);
    return result;
}

// Neither medium promises a terminator: the registry stores what was
// written, and an INI entry may be edited by hand. The string ends inside the
// buffer, at its stored end or at the buffer's last unit.
void terminate_stored_string(wchar_t* text, DWORD size_bytes)
{
    const DWORD units = size_bytes / sizeof(wchar_t);
    // Example: 10 bytes give 5 units, so the terminator goes at index 5, and 11 bytes also give 5.
    // A value filling all SETTINGS_STRING_UNITS units gets its terminator on the last unit, which
    // drops one unit.
    text[units < SETTINGS_STRING_UNITS ? units : SETTINGS_STRING_UNITS - 1] = 0;
}

}  // namespace

DWORD settings_read_dword(const wchar_t* name, DWORD fallback)
{
    DWORD value = 0;
    return read_dword_at(SETTINGS_KEY_SETTINGS, name, &value) ? value : fallback;
}

int settings_read_string(const wchar_t* name, wchar_t* out)
{
    if (!out)
        return 0;
    out[0] = 0;
    SettingsKey key = nullptr;
    if (settings_open_key(HKEY_CURRENT_USER, SETTINGS_KEY_SETTINGS, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return 0;
    // out must hold SETTINGS_STRING_UNITS units, since that capacity in bytes is what the query
    // may fill. Only REG_SZ is accepted here; settings_read_expanded_string also takes
    // REG_EXPAND_SZ.
    DWORD type = 0, size = kStringBytes;
    const LONG result = settings_query_value(key, name, &type, out, &size);
    settings_close_key(key);
    if (result != ERROR_SUCCESS || type != REG_SZ) {
        out[0] = 0;
        return 0;
    }
    terminate_stored_string(out, size);
    return 1;
}

LONG settings_write_dword(const wchar_t* name, DWORD value)
{
    return write_value_at(SETTINGS_KEY_SETTINGS, name, REG_DWORD, &value, sizeof value);
}

LONG settings_write_string(const wchar_t* key_path, const wchar_t* name, const wchar_t* text)
{
    if (!text)
        text = L"";
    const size_t length = static_cast<size_t>(lstrlenW(text));
    // This keeps (length + 1) * 2 within a DWORD. The stored size includes the terminator.
    if (length >= MAXDWORD / sizeof(wchar_t))
        return ERROR_INVALID_PARAMETER;
    return write_value_at(key_path, name, REG_SZ, text, static_cast<DWORD>((length + 1) * sizeof(wchar_t)));
}

int settings_read_expanded_string(HKEY parent, const wchar_t* subkey, const wchar_t* name, REGSAM extra_access,
                                  wchar_t* out)
{
    if (!out)
        return 0;
    out[0] = 0;
    // A separate buffer is used because the expansion writes to out while it reads the stored
    // text.
    wchar_t* stored = static_cast<wchar_t*>(HeapAlloc(GetProcessHeap(), 0, kStringBytes));
    SettingsKey key = nullptr;
    int ok = stored && settings_open_key(parent, subkey, KEY_QUERY_VALUE | extra_access, &key) == ERROR_SUCCESS;
    DWORD type = 0, size = kStringBytes;
    ok = ok && settings_query_value(key, name, &type, stored, &size) == ERROR_SUCCESS &&
         (type == REG_SZ || type == REG_EXPAND_SZ) && size >= 2 && size <= kStringBytes;
    if (ok) {
        terminate_stored_string(stored, size);
        ok = settings_copy_stored_string(stored, type, out);
    }
    if (!ok)
        out[0] = 0;
    // Each resource is released only when it was obtained, whichever step failed.
    if (key)
        settings_close_key(key);
    if (stored)
        HeapFree(GetProcessHeap(), 0, stored);
    return ok;
}

DWORD settings_read_catalog(int id)
{
    const SettingDwordRule* rule = settings_catalog_rule(id);
    if (!rule)
        return 0;
    // The fallback may itself be another catalog setting, read first with its own rule.
    // settings_catalog_apply then receives it together with whether this value was present.
    const DWORD fallback = rule->default_from != SETTING_NONE ? settings_read_catalog(rule->default_from) : rule->fallback;
    DWORD stored = 0;
    const int present = read_dword_at(rule->key_path, rule->name, &stored);
    return settings_catalog_apply(rule, present, stored, fallback);
}

LONG settings_write_catalog(int id, DWORD value)
{
    const SettingDwordRule* rule = settings_catalog_rule(id);
    if (!rule)
        return ERROR_INVALID_PARAMETER;
    // The value is written unchanged; settings_catalog_apply is used only when reading.
    return write_value_at(rule->key_path, rule->name, REG_DWORD, &value, sizeof value);
}

int settings_program_path_valid(const wchar_t* path)
{
    if (!settings_program_path_shape_ok(path))
        return 0;
    const DWORD attributes = GetFileAttributesW(path);
    // The shape check runs first, so the file system is only asked about full .exe paths, and a
    // folder named like an .exe is refused.
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) ? 1 : 0;
}

int settings_copy_stored_string(const wchar_t* stored, DWORD type, wchar_t* out)
{
    if (type == REG_SZ) {
        lstrcpynW(out, stored, SETTINGS_STRING_UNITS);
        return 1;
    }
    // ExpandEnvironmentStringsW returns the units needed including the terminator, or 0 on
    // failure. A count above the buffer means the expansion did not fit, and out is emptied.
    const DWORD needed = ExpandEnvironmentStringsW(stored, out, SETTINGS_STRING_UNITS);
    if (needed > 0 && needed <= SETTINGS_STRING_UNITS)
        return 1;
    out[0] = 0;
    return 0;
}
