// ICO files and icon groups of program files are outside input. Feeds
// arbitrary bytes to the directory and image checks, as an ICO file and as a
// group resource, and checks that whatever they accept lies inside the bytes.
#include <cstdlib>

#include "decode/ico_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    IcoEntry entry;
    uint32_t count = 0;
    if (ico_read_directory(bytes, size, 0, &entry, &count)) {
        for (uint32_t i = 0; i < count; ++i) {
            if (!ico_read_directory(bytes, size, i, &entry, &count))
                abort();  // one directory, one answer for every index
            if (entry.offset < kIcoHeaderBytes + 16ull * count || entry.bytes == 0 ||
                static_cast<uint64_t>(entry.offset) + entry.bytes > size)
                abort();
            ico_check_image(entry, bytes + entry.offset, entry.bytes);
            uint8_t single[kIcoSingleHeaderBytes];
            ico_write_single_header(entry, single);
        }
    }
    if (ico_read_group_header(bytes, size, &count)) {
        if (kIcoHeaderBytes + static_cast<uint64_t>(kIcoGroupEntryBytes) * count > size)
            abort();
        for (uint32_t i = 0; i < count; ++i)
            ico_group_entry(bytes, i);
    }
    return 0;
}
