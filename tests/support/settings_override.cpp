/*
 * Each set records a name's prior DWORD value, or that it had none, before writing the new one;
 * the destructor replays these records newest first under the same key.
 */
#include "tests/support/settings_override.h"

#include "core/settings_catalog.h"

void SettingsOverride::set(const wchar_t* name, DWORD value)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, SETTINGS_KEY_SETTINGS, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return;
    Saved saved = {name, false, 0};
    DWORD type = 0, size = sizeof saved.value;
    // A value of another type, or one larger than a DWORD, counts as absent, so at the end it is
    // deleted rather than restored.
    saved.existed = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&saved.value), &size) ==
                        ERROR_SUCCESS &&
                    type == REG_DWORD;
    saved_.push_back(saved);
    RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);
}

SettingsOverride::~SettingsOverride()
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, SETTINGS_KEY_SETTINGS, 0, KEY_WRITE, &key) != ERROR_SUCCESS)
        return;
    // Newest first matters when a name is set twice: for an absent A, set(A, 1) then set(A, 2)
    // records "absent" then 1, and undoing writes 1 and then deletes A.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
        if (it->existed)
            RegSetValueExW(key, it->name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&it->value),
                           sizeof it->value);
        else
            RegDeleteValueW(key, it->name.c_str());
    }
    RegCloseKey(key);
}
