// The portable INI file is outside input: a person may edit it, another
// program may damage it. Feeds arbitrary entry texts to the value reader and
// checks that whatever it accepts writes back to an entry that reads the same.
//
// Input: byte 0 chooses the drive letter and a capacity limit; the rest are
// UTF-16LE units of the entry text.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/settings_catalog.h"
#include "core/settings_ini_codec.h"
#include "core/settings_ini_section.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t control = bytes[0];
    const wchar_t drive = (control & 1) ? static_cast<wchar_t>(L'A' + (control >> 1) % 26) : 0;
    std::vector<wchar_t> text((size - 1) / 2 + 1, 0);
    for (size_t i = 0; i + 1 < text.size(); ++i)
        text[i] = static_cast<wchar_t>(bytes[1 + 2 * i] | (bytes[2 + 2 * i] << 8));
    const size_t length = text.size() - 1;

    uint32_t capacity = (control & 2) ? SETTINGS_INI_MAX_DATA_BYTES : static_cast<uint32_t>(length / 3);
    std::vector<uint8_t> data(capacity + 1, 0xA5);
    uint32_t type = 0, stored = capacity;
    const int32_t result = settings_ini_decode(text.data(), length, drive, &type, data.data(), &stored);
    if (result != SETTINGS_OK && result != SETTINGS_MALFORMED && result != SETTINGS_MORE_DATA)
        abort();
    if (data[capacity] != 0xA5)
        abort();  // wrote past the caller's capacity
    if (result == SETTINGS_MORE_DATA && stored <= capacity)
        abort();

    if (result == SETTINGS_OK) {
        // Write back with the same letter and read again: the same value.
        std::vector<wchar_t> again(settings_ini_text_units(stored));
        if (settings_ini_encode(type, data.data(), stored, drive, again.data(), again.size()) != SETTINGS_OK)
            abort();
        const size_t again_length = again.size() - 1;
        if (again[again_length] != 0 || again_length != length)
            abort();
        std::vector<uint8_t> back(stored + 1);
        uint32_t back_type = 0, back_size = stored;
        if (settings_ini_decode(again.data(), again_length, drive, &back_type, back.data(), &back_size) != SETTINGS_OK)
            abort();
        // A path on the program's drive comes back with the letter as the
        // program's path spells it ("e:" read on drive E becomes "E:").
        if (type == SETTINGS_TYPE_SZ && settings_starts_with_drive(data.data(), stored, drive)) {
            data[0] = static_cast<uint8_t>(drive);
            data[1] = 0;
        }
        if (back_type != type || back_size != stored || std::memcmp(back.data(), data.data(), stored) != 0)
            abort();
    }

    // The same text as a key path and a value name: never out of bounds.
    wchar_t section[SETTINGS_KEY_PATH_LIMIT];
    settings_ini_section_join(SETTINGS_KEY_VELISK, text.data(), section, SETTINGS_KEY_PATH_LIMIT);
    settings_ini_root_ok(text.data());
    settings_ini_value_name_ok(text.data());
    return 0;
}
