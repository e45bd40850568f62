// Differential libFuzzer target of the header check in front of the system
// decoders: each input goes to the check and to libjpeg-turbo's and giflib's
// reading, under the common and the viewer limit, and any disagreement
// stops the run (see tests/decode/header_guard_reference.h).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "image/image_limits.h"
#include "tests/decode/header_guard_reference.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (DecodeSizeCheck size_ok : {image_size_ok, image_viewer_size_ok}) {
        if (const char* fault = guard_reference_disagreement(data, size, size_ok)) {
            std::fprintf(stderr, "header check: %s (%s limit)\n", fault,
                         size_ok == image_size_ok ? "common" : "viewer");
            std::abort();
        }
    }
    return 0;
}
