// Storage device descriptors as a driver or a USB device might return them:
// the name stays terminated, at most 127 units, printable ASCII or '?'.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/file_storage_desc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An exact copy, so a read past the returned bytes is caught.
    std::vector<uint8_t> descriptor(data, data + size);
    wchar_t out[FILE_DRIVE_NAME_CAPACITY + 1];
    out[FILE_DRIVE_NAME_CAPACITY] = 0x5A5A;  // guard after the documented capacity
    const int found = file_storage_desc_name(descriptor.data(), descriptor.size(), out);
    size_t n = 0;
    while (n < FILE_DRIVE_NAME_CAPACITY && out[n])
        ++n;
    if (n >= FILE_DRIVE_NAME_CAPACITY || out[FILE_DRIVE_NAME_CAPACITY] != 0x5A5A || found != (n > 0))
        std::abort();
    for (size_t i = 0; i < n; ++i) {
        if (out[i] < 32 || out[i] > 126)
            std::abort();
    }
    // Texts are trimmed before the 127-unit cut, which may still end on a space.
    if (n > 0 && out[0] == L' ')
        std::abort();
    return 0;
}
