/*
 * Checks and builds the section names that stand for keys in the portable INI file.
 * settings_ini_root_ok accepts a path only when it begins with SETTINGS_KEY_VELISK or
 * SETTINGS_KEY_TAMSEL as a whole component. settings_ini_section_join checks the combined length
 * and the sub-key's characters before it writes parent, separator and sub-key into out.
 */
#include "core/settings_ini_section.h"

#include "core/settings_catalog.h"
#include "core/settings_ini_codec.h"

namespace {

size_t text_length(const wchar_t* text)
{
    size_t n = 0;
    if (text) {
        while (text[n])
            ++n;
    }
    return n;
}

uint32_t ascii_lower(wchar_t ch)
{
    const uint32_t c = static_cast<uint32_t>(ch);
    return c >= 'A' && c <= 'Z' ? c + 32 : c;
}

int has_root(const wchar_t* path, const wchar_t* root)
{
    size_t i = 0;
    for (; root[i]; ++i) {
        if (ascii_lower(path[i]) != ascii_lower(root[i]))
            return 0;
    }
    // Example with a root "Ab": "ab\x" and "AB" match, while "Abc" does not, because the unit
    // after the root is neither the end nor '\'.
    return path[i] == 0 || path[i] == L'\\';
}

}  // namespace

int settings_ini_root_ok(const wchar_t* key_path)
{
    if (!key_path)
        return 0;
    return has_root(key_path, SETTINGS_KEY_VELISK) || has_root(key_path, SETTINGS_KEY_TAMSEL);
}

int32_t settings_ini_section_join(const wchar_t* parent, const wchar_t* subkey, wchar_t* out, size_t out_units)
{
    const size_t parent_length = text_length(parent);
    const size_t sub_length = text_length(subkey);
    if (out && out_units > 0)
        out[0] = 0;
    // The +2 counts a separator and a terminator even when no separator is added. For example, a
    // 10-unit parent and a 5-unit sub-key need 17 units, and the result uses 16 of them plus the
    // terminator.
    if (!out || parent_length + sub_length + 2 > SETTINGS_KEY_PATH_LIMIT ||
        parent_length + sub_length + 2 > out_units)
        return SETTINGS_MORE_DATA;
    for (size_t i = 0; i < sub_length; ++i) {
        if (static_cast<uint32_t>(subkey[i]) < 0x20 || subkey[i] == L']')
            return SETTINGS_INVALID;
    }
    size_t n = 0;
    for (size_t i = 0; i < parent_length; ++i)
        out[n++] = parent[i];
    if (parent_length > 0 && sub_length > 0)
        out[n++] = L'\\';
    for (size_t i = 0; i < sub_length; ++i)
        out[n++] = subkey[i];
    out[n] = 0;
    return SETTINGS_OK;
}
