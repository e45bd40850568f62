// libFuzzer target of the go-to-time parser: the input as 16-bit units.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "video/video_time.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<wchar_t> text;
    for (size_t i = 0; i + 1 < size; i += 2)
        text.push_back(static_cast<wchar_t>(data[i] | (data[i + 1] << 8)));
    text.push_back(0);
    uint64_t target = 0;
    if (video_goto_time_parse(text.data(), &target) && target > 0x7FFFFFFFFFFFFFFFull)
        std::abort();
    return 0;
}
