// libFuzzer target of the XCF reader. Besides the sanitizers it checks the
// reader's promises: a failure always names its reason, and a success
// gives a picture of the size the header announced.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "decode/xcf_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    uint8_t* rgba = nullptr;
    XcfInfo info;
    const bool ok = xcf_decode(data, size, &rgba, &info);
    if (ok != (info.failure == XCF_OK) || ok != (rgba != nullptr))
        std::abort();
    if (ok) {
        // Touch every byte so that a short buffer shows up.
        volatile uint32_t sum = 0;
        for (uint64_t i = 0; i < uint64_t(info.width) * info.height * 4; ++i)
            sum = sum + rgba[i];
    }
    xcf_free(rgba);
    return 0;
}
