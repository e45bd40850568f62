// The key layer: registry calls, or their INI equivalents in portable mode.
#include "core/settings.h"

#include "core/settings_ini_codec.h"
#include "core/settings_ini_section.h"
#include "core/settings_portable.h"

static_assert(SETTINGS_NOT_FOUND == ERROR_FILE_NOT_FOUND && SETTINGS_REFUSED == ERROR_ACCESS_DENIED &&
              SETTINGS_NO_MEMORY == ERROR_NOT_ENOUGH_MEMORY && SETTINGS_MALFORMED == ERROR_INVALID_DATA &&
              SETTINGS_WRITE_FAILED == ERROR_WRITE_FAULT && SETTINGS_INVALID == ERROR_INVALID_PARAMETER &&
              SETTINGS_MORE_DATA == ERROR_MORE_DATA);
static_assert(SETTINGS_TYPE_SZ == REG_SZ && SETTINGS_TYPE_EXPAND_SZ == REG_EXPAND_SZ &&
              SETTINGS_TYPE_BINARY == REG_BINARY && SETTINGS_TYPE_DWORD == REG_DWORD && SETTINGS_TYPE_NONE == REG_NONE);

namespace {

// The predefined keys (HKEY_CURRENT_USER and its kin) are sign-extended
// 32-bit values with the top bit set; no heap string lives up there.
int is_predefined_key(HKEY key)
{
    const ULONG_PTR value = reinterpret_cast<ULONG_PTR>(key);
    // On 64-bit Windows HKEY_CURRENT_USER is 0x80000001 sign-extended to 0xFFFFFFFF80000001.
    // Shifted right by 31 it equals all-ones shifted the same way, while any handle below
    // 0xFFFFFFFF80000000 gives a smaller value. On 32-bit Windows both sides are 1 exactly when
    // the top bit is set.
    return (value >> 31) == (~static_cast<ULONG_PTR>(0) >> 31);
}

// In portable mode a non-predefined SettingsKey is the heap copy of its section name made by
// settings_ini_key_handle.
const wchar_t* section_of(SettingsKey key) { return reinterpret_cast<const wchar_t*>(key); }

// The profile functions read a null or empty entry name as "list all
// entries"; the unnamed value has a name of its own in the file.
const wchar_t* entry_name(const wchar_t* name) { return name && name[0] ? name : L"@Default"; }

// This is the INI counterpart of RegQueryValueExW, but it needs a data buffer, so a null data
// pointer is refused instead of being answered with the size alone. An entry that is missing and
// one with empty text both read as length 0 and give ERROR_FILE_NOT_FOUND.
LONG ini_query_value(SettingsKey key, const wchar_t* name, DWORD* type, void* data, DWORD* size)
{
    if (!key || is_predefined_key(key) || !data || !size)
        return ERROR_INVALID_PARAMETER;
    if (!settings_ini_value_name_ok(name))
        return ERROR_INVALID_PARAMETER;
    const PortableState* state = settings_portable_state();
    // Without a usable data folder the file is never read, so the query reports access denied
    // rather than not found.
    if (!state->data_folder_ready)
        return ERROR_ACCESS_DENIED;
    wchar_t* text = static_cast<wchar_t*>(
        HeapAlloc(GetProcessHeap(), 0, static_cast<SIZE_T>(SETTINGS_INI_READ_BUFFER_UNITS) * sizeof(wchar_t)));
    if (!text)
        return ERROR_NOT_ENOUGH_MEMORY;
    LONG result = ERROR_FILE_NOT_FOUND;
    const DWORD length = GetPrivateProfileStringW(section_of(key), entry_name(name), L"", text,
                                                  SETTINGS_INI_READ_BUFFER_UNITS, state->ini_path);
    if (length > 0) {
        uint32_t stored_type = 0;
        uint32_t stored_size = *size;
        result = settings_ini_decode(text, length, state->drive_letter, &stored_type, static_cast<uint8_t*>(data),
                                     &stored_size);
        // Malformed text leaves *type and *size as the caller passed them. Any other result,
        // including one for a too-small buffer, hands back the decoder's type and size.
        if (result != ERROR_INVALID_DATA) {
            if (type)
                *type = stored_type;
            *size = stored_size;
        }
    }
    HeapFree(GetProcessHeap(), 0, text);
    return result;
}

LONG ini_set_value(SettingsKey key, const wchar_t* name, DWORD type, const void* data, DWORD size)
{
    // A null data pointer is allowed only with size 0, as for the REG_NONE markers written by
    // settings_set_or_delete_marker. Data above SETTINGS_INI_MAX_DATA_BYTES is refused before any
    // buffer is sized from it.
    if (!key || is_predefined_key(key) || size > SETTINGS_INI_MAX_DATA_BYTES || (!data && size != 0))
        return ERROR_INVALID_PARAMETER;
    if (!settings_ini_value_name_ok(name))
        return ERROR_INVALID_PARAMETER;
    const PortableState* state = settings_portable_state();
    if (!state->data_folder_ready)
        return ERROR_ACCESS_DENIED;
    const size_t units = settings_ini_text_units(size);
    wchar_t* text = static_cast<wchar_t*>(HeapAlloc(GetProcessHeap(), 0, units * sizeof(wchar_t)));
    if (!text)
        return ERROR_NOT_ENOUGH_MEMORY;
    LONG result = settings_ini_encode(type, static_cast<const uint8_t*>(data), size, state->drive_letter, text, units);
    // The file is written only when encoding succeeded. WritePrivateProfileStringW creates the
    // file and the section as needed, so a key shows up in the INI file once it holds a value.
    if (result == ERROR_SUCCESS &&
        !WritePrivateProfileStringW(section_of(key), entry_name(name), text, state->ini_path))
        result = ERROR_WRITE_FAULT;
    HeapFree(GetProcessHeap(), 0, text);
    return result;
}

LONG ini_delete_value(SettingsKey key, const wchar_t* name)
{
    if (!settings_ini_value_name_ok(name))
        return ERROR_INVALID_PARAMETER;
    const PortableState* state = settings_portable_state();
    // No file, no value: nothing to delete, and no empty file to leave behind.
    if (GetFileAttributesW(state->ini_path) == INVALID_FILE_ATTRIBUTES)
        return ERROR_SUCCESS;
    // A null string removes only this entry; the section and its other entries stay.
    return WritePrivateProfileStringW(section_of(key), entry_name(name), nullptr, state->ini_path)
               ? ERROR_SUCCESS
               : ERROR_WRITE_FAULT;
}

}  // namespace

int settings_is_portable(void) { return settings_portable_state()->portable; }

// No file is touched here. The handle is the key's section name on the heap, freed by
// settings_close_key. Below HKEY_CURRENT_USER only paths inside the two roots pass, other
// predefined roots are refused, and a handle from an earlier call supplies its own section as the
// parent.
LONG settings_ini_key_handle(HKEY parent, const wchar_t* subkey, SettingsKey* out)
{
    if (!out)
        return ERROR_INVALID_PARAMETER;
    *out = nullptr;
    // This check runs before the parent check, so a portable program without a data folder gets
    // access denied for every key, even with a null parent.
    if (!settings_portable_state()->data_folder_ready)
        return ERROR_ACCESS_DENIED;
    if (!parent)
        return ERROR_INVALID_PARAMETER;
    const wchar_t* parent_section = L"";
    // Example: HKEY_CURRENT_USER with "Software\Marnoth\Velisk\Settings" passes the root check and
    // joins with the empty parent, so the section is that path unchanged.
    if (parent == HKEY_CURRENT_USER) {
        if (!settings_ini_root_ok(subkey))
            return ERROR_ACCESS_DENIED;
    } else if (is_predefined_key(parent)) {
        // HKEY_CLASSES_ROOT, HKEY_LOCAL_MACHINE, HKEY_USERS and the rest:
        // never in the INI file.
        return ERROR_ACCESS_DENIED;
    } else {
        parent_section = section_of(parent);
    }
    // The join refuses any result whose units plus terminator would exceed
    // SETTINGS_KEY_PATH_LIMIT, so this stack buffer always holds it.
    wchar_t section[SETTINGS_KEY_PATH_LIMIT];
    const LONG result = settings_ini_section_join(parent_section, subkey, section, SETTINGS_KEY_PATH_LIMIT);
    if (result != ERROR_SUCCESS)
        return result;
    // Only the used units and the terminator are copied; a 31-unit section, for example, takes 64
    // bytes.
    const SIZE_T bytes = (static_cast<SIZE_T>(lstrlenW(section)) + 1) * sizeof(wchar_t);
    wchar_t* copy = static_cast<wchar_t*>(HeapAlloc(GetProcessHeap(), 0, bytes));
    if (!copy)
        return ERROR_NOT_ENOUGH_MEMORY;
    CopyMemory(copy, section, bytes);
    *out = reinterpret_cast<SettingsKey>(copy);
    return ERROR_SUCCESS;
}

LONG settings_open_key(HKEY parent, const wchar_t* subkey, REGSAM access, SettingsKey* out)
{
    if (!out)
        return ERROR_INVALID_PARAMETER;
    *out = nullptr;
    // settings_close_key makes the same mode check to decide whether the handle is freed from the
    // heap or closed in the registry.
    if (settings_is_portable())
        return settings_ini_key_handle(parent, subkey, out);
    return RegOpenKeyExW(parent, subkey, 0, access, out);
}

LONG settings_create_key(const wchar_t* subkey, REGSAM access, SettingsKey* out)
{
    if (!out)
        return ERROR_INVALID_PARAMETER;
    *out = nullptr;
    // In portable mode creating a key is the same as opening it, because the section only appears
    // in the file when a value is written.
    if (settings_is_portable())
        return settings_ini_key_handle(HKEY_CURRENT_USER, subkey, out);
    return RegCreateKeyExW(HKEY_CURRENT_USER, subkey, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, out,
                           nullptr);
}

LONG settings_query_value(SettingsKey key, const wchar_t* name, DWORD* type, void* data, DWORD* size)
{
    if (settings_is_portable())
        return ini_query_value(key, name, type, data, size);
    return RegQueryValueExW(key, name, nullptr, type, static_cast<BYTE*>(data), size);
}

LONG settings_set_value(SettingsKey key, const wchar_t* name, DWORD type, const void* data, DWORD size)
{
    if (settings_is_portable())
        return ini_set_value(key, name, type, data, size);
    return RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size);
}

LONG settings_close_key(SettingsKey key)
{
    if (!key)
        return ERROR_INVALID_HANDLE;
    // Predefined roots are never closed, in either mode.
    if (is_predefined_key(key))
        return ERROR_SUCCESS;
    // A portable handle is the heap string from settings_ini_key_handle.
    if (settings_is_portable())
        return HeapFree(GetProcessHeap(), 0, key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
    return RegCloseKey(key);
}

// Sets or clears a valueless REG_NONE marker under HKEY_CURRENT_USER\key_path. Setting creates the
// key if needed, while clearing only opens it.
LONG settings_set_or_delete_marker(const wchar_t* key_path, const wchar_t* name, int set)
{
    SettingsKey key = nullptr;
    LONG result = ERROR_SUCCESS;
    if (set) {
        result = settings_create_key(key_path, KEY_SET_VALUE, &key);
        if (result == ERROR_SUCCESS)
            result = settings_set_value(key, name, REG_NONE, nullptr, 0);
    } else {
        result = settings_open_key(HKEY_CURRENT_USER, key_path, KEY_SET_VALUE, &key);
        if (result == ERROR_SUCCESS)
            result = settings_is_portable() ? ini_delete_value(key, name) : RegDeleteValueW(key, name);
        // A missing key or value, reported by the open or by the delete, counts as already
        // cleared.
        if (result == ERROR_FILE_NOT_FOUND)
            result = ERROR_SUCCESS;
    }
    // The key is closed whenever it was opened, which includes a failed set after a successful
    // create.
    if (key)
        settings_close_key(key);
    return result;
}
