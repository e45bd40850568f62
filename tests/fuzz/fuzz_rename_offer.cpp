// libFuzzer target of the extension-correction decision. Input: 1 byte type
// choice, 2 bytes buffer capacity, then the path as 16-bit units.
#include <cstdint>
#include <cstdlib>
#include <cwchar>
#include <vector>

#include "batch/batch_file_name.h"
#include "viewer/rename_offer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    static const wchar_t* const kTypes[] = {L".png", L".jpg", L".gif", L".bmp", L".webp", L".ico"};
    const wchar_t* type = kTypes[data[0] % 6];
    // Bytes 1 and 2 form a little-endian capacity, reduced mod 40000; bytes 0x10 0x27 give 10000.
    const size_t capacity = (data[1] | (data[2] << 8)) % 40000;
    std::vector<wchar_t> path;
    // Each pair of bytes after the header becomes one 16-bit unit; an odd trailing byte is
    // dropped.
    for (size_t i = 3; i + 1 < size; i += 2)
        path.push_back(static_cast<wchar_t>(data[i] | (data[i + 1] << 8)));
    path.push_back(0);
    // One guard slot past capacity holds '#', so any write beyond capacity shows up even when
    // decoding fails.
    std::vector<wchar_t> out(capacity + 1, L'#');
    size_t offset = 0;
    if (decode_rename_target(path.data(), type, out.data(), capacity, &offset)) {
        const size_t length = std::wcslen(out.data());
        // A success must be shorter than capacity, valid as a name from offset, and end in the
        // chosen type.
        if (length >= capacity || length > 32767 || offset > length || !batch_valid_file_name(out.data() + offset) ||
            std::wcscmp(out.data() + length - std::wcslen(type), type) != 0)
            std::abort();
    }
    if (out[capacity] != L'#')
        std::abort();
    return 0;
}
