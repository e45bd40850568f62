#include "print/print_layout_store.h"

#include <windows.h>

#include "core/settings.h"

// Defaults are set first, so a missing key, a missing value, a wrong type or an invalid record all
// leave the defaults in place.
void print_layout_load(PrintLayout* out)
{
    print_layout_defaults(out);
    SettingsKey key = nullptr;
    if (settings_open_key(HKEY_CURRENT_USER, SETTINGS_KEY_PRINT, KEY_READ, &key) != ERROR_SUCCESS) return;
    // One byte more than the record, so that a longer value is seen as such.
    uint8_t bytes[kPrintLayoutBytes + 1];
    DWORD type = 0, size = sizeof bytes;
    if (settings_query_value(key, L"Layout", &type, bytes, &size) == ERROR_SUCCESS && type == REG_BINARY)
        print_layout_from_bytes(bytes, size, out);
    settings_close_key(key);
}

bool print_layout_save(const PrintLayout& layout)
{
    uint8_t bytes[kPrintLayoutBytes];
    print_layout_to_bytes(layout, bytes);
    SettingsKey key = nullptr;
    // Creates the key if it is absent, so the first save works.
    if (settings_create_key(SETTINGS_KEY_PRINT, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return false;
    bool ok = settings_set_value(key, L"Layout", REG_BINARY, bytes, sizeof bytes) == ERROR_SUCCESS;
    // The key is closed whether or not the write succeeded.
    settings_close_key(key);
    return ok;
}
