// Settings store: every persistent setting of Velisk and Tamsel, kept either
// below HKEY_CURRENT_USER or, in portable mode, in Velisk.ini (one section per
// key path, see core/settings_ini_codec.h for the value text). Callers see
// registry semantics in both media: Win32 error codes and registry value
// types.
//
//   SettingsKey key = nullptr;
//   if (settings_open_key(HKEY_CURRENT_USER, SETTINGS_KEY_SETTINGS, KEY_READ, &key) == ERROR_SUCCESS) {
//       DWORD type = 0, value = 0, size = sizeof value;
//       settings_query_value(key, L"PdfDpi", &type, &value, &size);
//       settings_close_key(key);
//   }
//   const DWORD dpi = settings_read_catalog(SETTING_PDF_DPI);   // the same, with the rules applied
//
// Error codes (both media): 0 success; 2 value (registry: or key) not found;
// 5 refused (portable: a key outside Software\Marnoth\Velisk and
// Software\Marnoth\Tamsel, another hive, or a data folder that is not
// ready); 8 out of memory; 13 malformed INI entry; 29 the INI write failed;
// 87 invalid parameter; 234 buffer too small.
//
// Thread-safe: the portable decision is taken once per process; nothing else
// is cached, so a value written anywhere is seen by the next read.
#pragma once
#include <windows.h>

#include "core/file_path.h"
#include "core/settings_catalog.h"

// A registry key, or in portable mode an owned heap string with the key's
// section name. Close every key with settings_close_key.
typedef HKEY SettingsKey;

// 1 in portable mode (a Velisk.ini file beside the executable), else 0.
int settings_is_portable(void);

// Opens `subkey` of `parent` (HKEY_CURRENT_USER or a key of this store).
// *out is null on failure.
LONG settings_open_key(HKEY parent, const wchar_t* subkey, REGSAM access, SettingsKey* out);
// Opens or creates `subkey` below HKEY_CURRENT_USER. In portable mode a
// missing section is no failure: it appears with its first value.
LONG settings_create_key(const wchar_t* subkey, REGSAM access, SettingsKey* out);
// RegQueryValueExW semantics: *size is the capacity of data in bytes on entry
// and the stored size on return (also with 234). `type` may be null; in
// portable mode `data` is required (87 without). The data is not terminated
// for the caller: string readers use settings_read_string.
LONG settings_query_value(SettingsKey key, const wchar_t* name, DWORD* type, void* data, DWORD* size);
// RegSetValueExW semantics. Portable: at most SETTINGS_INI_MAX_DATA_BYTES.
LONG settings_set_value(SettingsKey key, const wchar_t* name, DWORD type, const void* data, DWORD size);
// Accepts null (ERROR_INVALID_HANDLE).
LONG settings_close_key(SettingsKey key);

// Portable: builds the INI key handle of `subkey` below `parent` (see the
// error codes above). Registry mode never needs it.
LONG settings_ini_key_handle(HKEY parent, const wchar_t* subkey, SettingsKey* out);

// Convenience readers and writers. The first three use SETTINGS_KEY_SETTINGS.
// Reads: the stored value when it is a 4-byte REG_DWORD, else `fallback`.
DWORD settings_read_dword(const wchar_t* name, DWORD fallback);
// `out` holds SETTINGS_STRING_UNITS units and is always terminated inside
// them; anything but a REG_SZ leaves it empty. Returns 1 for a REG_SZ.
enum { SETTINGS_STRING_UNITS = 32768 };
int settings_read_string(const wchar_t* name, wchar_t* out);
LONG settings_write_dword(const wchar_t* name, DWORD value);
// Creates the key and writes a REG_SZ of (length + 1) x 2 bytes.
LONG settings_write_string(const wchar_t* key_path, const wchar_t* name, const wchar_t* text);
// set: creates the key and writes an empty REG_NONE value; else deletes the
// value. A missing key or value counts as success (0).
LONG settings_set_or_delete_marker(const wchar_t* key_path, const wchar_t* name, int set);
// REG_SZ or REG_EXPAND_SZ of 2 to 65536 bytes into `out` (SETTINGS_STRING_UNITS
// units, terminated); REG_EXPAND_SZ expanded. 0 with `out` empty on any
// failure, also when the expansion does not fit.
int settings_read_expanded_string(HKEY parent, const wchar_t* subkey, const wchar_t* name, REGSAM extra_access,
                                  wchar_t* out);
// A terminated REG_SZ (copied) or REG_EXPAND_SZ (expanded) into `out`
// (SETTINGS_STRING_UNITS units); 0 with `out` empty when the expansion does
// not fit.
int settings_copy_stored_string(const wchar_t* stored, DWORD type, wchar_t* out);

// A catalogue value (core/settings_catalog.h) from its own key, with its
// default and accepted range applied.
DWORD settings_read_catalog(int id);
LONG settings_write_catalog(int id, DWORD value);

// Data folders. `out` holds FILE_PATH_CAPACITY units; all return 1 on
// success and leave `out` empty with 0.
// Portable: settings_portable_data_path; else settings_appdata_path.
int settings_data_path(wchar_t* out, const wchar_t* sub);
// The folder "Velisk" in the user's local application data (created when
// missing), with `sub` appended when not empty (the sub-path is not created).
int settings_appdata_path(wchar_t* out, const wchar_t* sub);
// The portable data folder with `sub` appended; 0 when not portable or the
// data folder is not ready.
int settings_portable_data_path(wchar_t* out, const wchar_t* sub);
// The stored form of a path: in portable mode a leading portable drive letter
// (any case) and ':' become "@:". The key under which the catalog, thumbnail
// cache roots and video positions remember paths. 0 when the path does not
// fit (out empty).
int settings_path_to_stored(wchar_t* out, const wchar_t* path);

// 1 when `path` is a full path to an existing file (no folder) whose name ends
// in ".exe" (core/settings_program_rules.h); relative names never count.
int settings_program_path_valid(const wchar_t* path);
