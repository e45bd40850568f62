// libFuzzer target of the program-file header test: the input is the file.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "video/video_tool_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (video_pe_bytes_ok(data, size)) {
        uint32_t offset = 0;
        std::memcpy(&offset, data + 60, 4);
        if (size < 64 || data[0] != 'M' || offset + 28ull > size || std::memcmp(data + offset, "PE\0\0", 4) != 0)
            std::abort();
    }
    return 0;
}
