// Section names of the portable INI file: a key's full path below
// HKEY_CURRENT_USER, for example "Software\Marnoth\Velisk\Settings". A
// sub-key's section is its parent's section, '\' and the sub-key path.
#pragma once
#include <cstddef>
#include <cstdint>

// length(parent section) + length(sub-key) + 2 may not exceed this, so a
// section name with its terminator always fits into this many units.
constexpr size_t SETTINGS_KEY_PATH_LIMIT = 1023;

// 1 when a key path given below HKEY_CURRENT_USER lies in one of the
// system's own trees, "Software\Marnoth\Velisk" or "Software\Marnoth\Tamsel"
// (ASCII letters compared without case; the root must be followed by the end
// or '\', so "Software\Marnoth\VeliskOther" is outside).
int settings_ini_root_ok(const wchar_t* key_path);

// Joins `parent` (a section name, "" for the hive) and `subkey` (null or
// empty: the parent itself) into `out`, which holds out_units units.
// SETTINGS_MORE_DATA when length(parent) + length(subkey) + 2 exceeds
// SETTINGS_KEY_PATH_LIMIT or out is too small; SETTINGS_INVALID for a
// sub-key with a control character or ']' (it would end the section header).
// On failure out is empty when it has room.
int32_t settings_ini_section_join(const wchar_t* parent, const wchar_t* subkey, wchar_t* out, size_t out_units);
