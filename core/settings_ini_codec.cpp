/*
 * Converts registry values to and from the INI entry text and checks value names. Encode writes
 * the type as eight upper-case hex digits, a colon and two digits per byte. It then rewrites the
 * first two data bytes to '@' and 0 when a REG_SZ starts with the portable drive letter and ':'.
 * Decode first validates the whole text with entry_well_formed, so its digit conversions never see
 * a bad digit. It then rebuilds type and bytes and turns a leading "@:" back into the current
 * drive letter.
 */
#include "core/settings_ini_codec.h"

namespace {

const char kUpperHex[] = "0123456789ABCDEF";

uint32_t ascii_upper(uint32_t ch) { return ch >= 'a' && ch <= 'z' ? ch - 32 : ch; }

void put_hex_byte(uint32_t byte, wchar_t* out)
{
    out[0] = static_cast<wchar_t>(kUpperHex[(byte >> 4) & 15]);
    out[1] = static_cast<wchar_t>(kUpperHex[byte & 15]);
}

// Both digits were checked before: no -1 can reach here.
uint8_t hex_byte(const wchar_t* text)
{
    const int high = settings_hex_digit(static_cast<uint32_t>(text[0]));
    const int low = settings_hex_digit(static_cast<uint32_t>(text[1]));
    return static_cast<uint8_t>((high << 4) | low);
}

int entry_well_formed(const wchar_t* text, size_t length)
{
    if (!text || length < SETTINGS_INI_HEADER_UNITS || length > SETTINGS_INI_MAX_ENTRY_UNITS)
        return 0;
    // Position 8 must be the colon and data digits come in pairs; example: length 17 leaves 8
    // digits, 4 bytes, while length 18 leaves 9 and is refused.
    if (text[8] != L':' || (length - SETTINGS_INI_HEADER_UNITS) % 2 != 0)
        return 0;
    for (size_t i = 0; i < length; ++i) {
        if (i != 8 && settings_hex_digit(static_cast<uint32_t>(text[i])) < 0)
            return 0;
    }
    return 1;
}

}  // namespace

int settings_hex_digit(uint32_t ch)
{
    if (ch >= '0' && ch <= '9')
        return static_cast<int>(ch - '0');
    if (ch >= 'a' && ch <= 'f')
        return static_cast<int>(ch - 'a' + 10);
    if (ch >= 'A' && ch <= 'F')
        return static_cast<int>(ch - 'A' + 10);
    return -1;
}

int settings_same_drive_letter(uint32_t ch, wchar_t drive_letter)
{
    // Only the low 16 bits count, the unit a UTF-16 string stores, also where wchar_t is wider.
    const uint32_t letter = static_cast<uint32_t>(drive_letter) & 0xFFFF;
    if (letter == 0)
        return 0;
    if (ch == letter)
        return 1;
    const uint32_t upper = ascii_upper(ch);
    return upper >= 'A' && upper <= 'Z' && upper == ascii_upper(letter);
}

int settings_starts_with_drive(const uint8_t* data, uint32_t size, wchar_t drive_letter)
{
    if (!data || size < 4)
        return 0;
    // The data is UTF-16 little-endian: bytes 0-1 form the first unit and bytes 2-3 the second, so
    // "E:" arrives as 45 00 3A 00.
    const uint32_t first = data[0] | (static_cast<uint32_t>(data[1]) << 8);
    const uint32_t second = data[2] | (static_cast<uint32_t>(data[3]) << 8);
    return second == ':' && settings_same_drive_letter(first, drive_letter);
}

int32_t settings_ini_encode(uint32_t type, const uint8_t* data, uint32_t size, wchar_t drive_letter, wchar_t* out,
                            size_t out_units)
{
    if (size > SETTINGS_INI_MAX_DATA_BYTES || (!data && size != 0) || !out)
        return SETTINGS_INVALID;
    // Checked before any write, so a small buffer never holds a partial entry; example: 4 bytes
    // need 9 + 8 + 1 = 18 units.
    if (out_units < settings_ini_text_units(size)) {
        if (out_units > 0)
            out[0] = 0;
        return SETTINGS_MORE_DATA;
    }
    // Shifts of 28, 24 and so on down to 0 emit the type's nibbles from the most significant one,
    // so type 4 gives 00000004.
    for (int i = 0; i < 8; ++i)
        out[i] = static_cast<wchar_t>(kUpperHex[(type >> (28 - 4 * i)) & 15]);
    out[8] = L':';
    wchar_t* cursor = out + SETTINGS_INI_HEADER_UNITS;
    const int substitute = type == SETTINGS_TYPE_SZ && settings_starts_with_drive(data, size, drive_letter);
    for (uint32_t i = 0; i < size; ++i, cursor += 2)
        put_hex_byte(data[i], cursor);
    // Only the two bytes of the first unit are replaced; the ':' and the rest of the string keep
    // the digits written above.
    if (substitute) {
        put_hex_byte('@', out + SETTINGS_INI_HEADER_UNITS);
        put_hex_byte(0, out + SETTINGS_INI_HEADER_UNITS + 2);
    }
    *cursor = 0;
    return SETTINGS_OK;
}

int32_t settings_ini_decode(const wchar_t* text, size_t length, wchar_t drive_letter, uint32_t* type, uint8_t* data,
                            uint32_t* size)
{
    if (!type || !size)
        return SETTINGS_INVALID;
    if (!entry_well_formed(text, length))
        return SETTINGS_MALFORMED;
    uint32_t stored_type = 0;
    for (int i = 0; i < 8; ++i)
        stored_type = (stored_type << 4) | static_cast<uint32_t>(settings_hex_digit(static_cast<uint32_t>(text[i])));
    const uint32_t count = static_cast<uint32_t>((length - SETTINGS_INI_HEADER_UNITS) / 2);
    const uint32_t capacity = *size;
    *type = stored_type;
    *size = count;
    // Example: a capacity of 2 for a 4-byte entry returns SETTINGS_MORE_DATA with *size already 4,
    // so the caller can size a new buffer.
    if (capacity < count || (!data && count != 0))
        return SETTINGS_MORE_DATA;
    for (uint32_t i = 0; i < count; ++i)
        data[i] = hex_byte(text + SETTINGS_INI_HEADER_UNITS + 2 * i);
    // Without a drive letter (a program started from a network path) "@:"
    // stays as stored: an empty letter would end the string at its first unit.
    if (stored_type == SETTINGS_TYPE_SZ && count >= 4 && drive_letter != 0 && data[0] == '@' && data[1] == 0 &&
        data[2] == ':' && data[3] == 0) {
        const uint32_t letter = static_cast<uint32_t>(drive_letter) & 0xFFFF;
        // The letter goes back little-endian into the first unit, the inverse of the '@' and 0
        // that encode wrote.
        data[0] = static_cast<uint8_t>(letter & 0xFF);
        data[1] = static_cast<uint8_t>(letter >> 8);
    }
    return SETTINGS_OK;
}

int settings_ini_value_name_ok(const wchar_t* name)
{
    if (!name)
        return 1;
    // '[' and ';' are refused only as the first unit; elsewhere in a name they pass this check.
    if (name[0] == L'[' || name[0] == L';')
        return 0;
    for (const wchar_t* p = name; *p; ++p) {
        if (static_cast<uint32_t>(*p) < 0x20 || *p == L'=')
            return 0;
    }
    return 1;
}
