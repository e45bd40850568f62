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
        // Touch the first and the last byte: AddressSanitizer reports a
        // buffer shorter than the picture at its end. (Reading every byte
        // costs seconds per large picture in this instrumented build.)
        volatile uint8_t ends = rgba[0];
        ends = ends + rgba[uint64_t(info.width) * info.height * 4 - 1];
        (void)ends;
    }
    xcf_free(rgba);
    return 0;
}
