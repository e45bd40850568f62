// Text form of registry values in the portable INI file, and the checks on
// names that go into it. No Win32 here: the codec also builds natively, where
// the tests and the fuzzer run it under the sanitizers.
//
// One entry per value:   Name=TTTTTTTT:DDDDDD...
//   T: the registry value type, 8 hexadecimal digits, most significant first;
//   D: every data byte in order, 2 hexadecimal digits, high nibble first.
// Digits are written in upper case and read in either case. A REG_SZ that
// starts with the portable drive letter and ':' is stored with '@' in place
// of the letter, so paths survive a new drive letter of a removable drive.
//
//   wchar_t text[SETTINGS_INI_MAX_ENTRY_UNITS + 1];
//   settings_ini_encode(SETTINGS_TYPE_DWORD, bytes, 4, L'E', text, ...);   // "00000004:01000000"
//   uint32_t type, size = sizeof buffer;
//   int32_t r = settings_ini_decode(text, length, L'F', &type, buffer, &size);
#pragma once
#include <cstddef>
#include <cstdint>

// Results, numbered as the Win32 error codes that the store returns.
enum : int32_t {
    SETTINGS_OK = 0,
    SETTINGS_NOT_FOUND = 2,       // ERROR_FILE_NOT_FOUND
    SETTINGS_REFUSED = 5,         // ERROR_ACCESS_DENIED
    SETTINGS_NO_MEMORY = 8,       // ERROR_NOT_ENOUGH_MEMORY
    SETTINGS_MALFORMED = 13,      // ERROR_INVALID_DATA
    SETTINGS_WRITE_FAILED = 29,   // ERROR_WRITE_FAULT
    SETTINGS_INVALID = 87,        // ERROR_INVALID_PARAMETER
    SETTINGS_MORE_DATA = 234,     // ERROR_MORE_DATA
};

// Registry value types the system stores.
enum : uint32_t {
    SETTINGS_TYPE_NONE = 0,
    SETTINGS_TYPE_SZ = 1,
    SETTINGS_TYPE_EXPAND_SZ = 2,
    SETTINGS_TYPE_BINARY = 3,
    SETTINGS_TYPE_DWORD = 4,
};

// The largest value the INI medium takes. Writer and reader both derive their
// limits from it, so every value that is written can be read back.
constexpr uint32_t SETTINGS_INI_MAX_DATA_BYTES = 131075;
// "TTTTTTTT:" and two digits per byte.
constexpr uint32_t SETTINGS_INI_HEADER_UNITS = 9;
constexpr uint32_t SETTINGS_INI_MAX_ENTRY_UNITS = SETTINGS_INI_HEADER_UNITS + 2 * SETTINGS_INI_MAX_DATA_BYTES;
// The profile read buffer: the longest entry, one unit more and the
// terminator. The profile functions cut an entry that does not fit and return
// the buffer size less one, so a cut entry is always longer than the longest
// accepted one and is refused as malformed rather than read as shorter data.
constexpr uint32_t SETTINGS_INI_READ_BUFFER_UNITS = SETTINGS_INI_MAX_ENTRY_UNITS + 2;

// Units the text of a value of `size` bytes needs, terminator included.
constexpr size_t settings_ini_text_units(uint32_t size)
{
    return SETTINGS_INI_HEADER_UNITS + 2 * static_cast<size_t>(size) + 1;
}

// 0..15 for '0'-'9', 'a'-'f', 'A'-'F'; -1 for anything else.
int settings_hex_digit(uint32_t ch);

// Writes the entry text of a value into `out` (terminated). `drive_letter` is
// the portable drive letter, 0 when the program has none. Returns
// SETTINGS_INVALID when size exceeds SETTINGS_INI_MAX_DATA_BYTES or data is
// null with a non-zero size, SETTINGS_MORE_DATA when out_units is smaller
// than settings_ini_text_units(size); out is then left empty when it has room.
int32_t settings_ini_encode(uint32_t type, const uint8_t* data, uint32_t size, wchar_t drive_letter, wchar_t* out,
                            size_t out_units);

// Reads an entry text of `length` units (no terminator needed). On entry
// *size is the capacity of `data` in bytes. Returns SETTINGS_MALFORMED for a
// text that is not a well-formed entry (type and size are then untouched);
// otherwise sets *type and *size to the stored type and byte count, and
// returns SETTINGS_MORE_DATA when the data does not fit (data untouched), or
// SETTINGS_OK with the bytes decoded. A REG_SZ of at least 4 bytes that
// begins "@:" gets `drive_letter` in place of the '@'; with no drive letter
// (0) it stays "@:".
int32_t settings_ini_decode(const wchar_t* text, size_t length, wchar_t drive_letter, uint32_t* type, uint8_t* data,
                            uint32_t* size);

// 1 when `ch` is the drive letter: the same unit, or the same ASCII letter in
// the other case. Never for drive letter 0.
int settings_same_drive_letter(uint32_t ch, wchar_t drive_letter);

// 1 when a REG_SZ of `size` bytes starts with the drive letter (ASCII letters
// compared without case) and ':'. Never for drive letter 0.
int settings_starts_with_drive(const uint8_t* data, uint32_t size, wchar_t drive_letter);

// 1 when a value name cannot break the INI file's structure: no control
// characters, no '=', and no '[' or ';' at the start (a section header or a
// comment line when the file is read again). Null and empty names are fine:
// they stand for the unnamed value.
int settings_ini_value_name_ok(const wchar_t* name);
