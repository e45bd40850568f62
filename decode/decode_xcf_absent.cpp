// Until the XCF reader is part of the build, XCF files fail to decode.
#include "decode/decode_xcf.h"

int decode_xcf_to_bitmap(const uint8_t*, uint64_t, Gdiplus::GpImage** out)
{
    *out = nullptr;
    return 1;
}
